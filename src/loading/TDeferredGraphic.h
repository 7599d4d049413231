#pragma once

#include <QSize>
#include <memory>
#include <string>

#include "graphics/TGraphic.h"
#include "graphics/TPicture.h"

// A picture known by its rendition and its file's identity alone: its bytes stay in the file and
// are read when they are needed (the full picture, saving, the clipboard). The file read then
// must still be the one the picture was made from (device, inode, size, modification time);
// one that differs is a file that cannot be read, never other bytes. Made from the desktop's
// thumbnail cache, or from a loaded picture whose bytes are given up to keep within memory.
class TDeferredGraphic : public TGraphic {
  public:
    // The picture of the file at path, as identity says it was, drawn small as rendition;
    // size is the picture's own (invalid when unknown: the rendition's size stands for it).
    TDeferredGraphic(std::string path, const FileIdentity& identity, const QImage& rendition,
                     QSize size);

    // The same picture with its bytes left in its file; null for one that came from no file.
    static std::shared_ptr<const TGraphic> From(const TGraphic& loaded);

    int Width() const override;
    int Height() const override;
    bool Deferred() const override { return true; }

    // From the rendition alone, scaled as needed: drawing never reads the file. An icon is drawn
    // at its own size at the top left, as icons are.
    void StretchDraw(QPainter& painter, const QRectF& r) const override;
    void DrawThumbnail(QPainter& painter, const QRectF& r) const override {
        StretchDraw(painter, r);
    }
    void SaveToFile(const std::string& path) const override;
    std::vector<ClipboardForm> ClipboardForms() const override;

    // The picture read from its file now; throws EFOpenError when the file cannot be read or is
    // not the one listed, and an Exception when it does not decode. A JPEG comes with its full
    // pixels decoded and this rendition.
    std::shared_ptr<const TGraphic> Read() const;

  protected:
    QImage DecodeFull() const override;

  private:
    std::string extension_;
    QSize size_;
};

// The picture with its file's bytes: picture itself, or, when its bytes are left in its file, the
// picture read from it now. Throws EFOpenError when the file cannot be read or is no longer the
// one the picture was made from, and an Exception when it does not decode.
TPicture Loaded(const TPicture& picture);
