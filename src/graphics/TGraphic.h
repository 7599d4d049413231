#pragma once

#include <QByteArray>
#include <QImage>
#include <QRectF>
#include <QSize>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "ClipboardForm.h"
#include "FileIO.h"

class QPainter;

// A rendition made before from the same bytes: a graphic made with it takes it instead of
// decoding the bytes again.
struct KeptRendition {
    QImage image;
};

// One loaded picture of any kind, and everything kept of it: the bytes of its file as they were
// read, the identity of that file, and a reduced rendition; full-size pixels are decoded from
// the bytes on demand and kept only in a small shared cache. A graphic is immutable once loaded,
// so copies of a picture share it (no pixel copy) and it may be drawn from several threads.
class TGraphic {
  public:
    explicit TGraphic(QByteArray bytes);
    virtual ~TGraphic();
    TGraphic(const TGraphic&) = delete;
    TGraphic& operator=(const TGraphic&) = delete;

    virtual int Width() const = 0;
    virtual int Height() const = 0;

    // Draws the picture into r, filling it exactly (aspect not kept). Icons override this to
    // draw at their own size at the rectangle's top left.
    virtual void StretchDraw(QPainter& painter, const QRectF& r) const;
    // As StretchDraw, for a thumbnail. Raster kinds draw from their rendition either way; kinds
    // that draw otherwise at full quality (metafiles) draw from it as long as it is big enough.
    virtual void DrawThumbnail(QPainter& painter, const QRectF& r) const {
        StretchDraw(painter, r);
    }

    // Writes the picture in its own form: the bytes that were loaded, unchanged.
    virtual void SaveToFile(const std::string& path) const;

    // The forms of the picture's own on the clipboard, besides its decoded image (FullImage),
    // which goes in every image format for every kind that has a clipboard form at all. Raster
    // kinds have none of their own. Throws EUnsupported for a kind with no clipboard form.
    virtual std::vector<ClipboardForm> ClipboardForms() const;

    // The file's bytes as loaded.
    const QByteArray& Bytes() const { return bytes_; }
    // The file they were read from, as it was then; empty for bytes that came from no file.
    const FileIdentity& Identity() const { return identity_; }
    void SetIdentity(const FileIdentity& identity) { identity_ = identity; }
    // That file's path (bytes); empty for bytes that came from no file.
    const std::string& Path() const { return path_; }
    void SetSource(const std::string& path, const FileIdentity& identity) {
        path_ = path;
        identity_ = identity;
    }
    // Whether the bytes are left in the file, to be read when needed (TDeferredGraphic).
    virtual bool Deferred() const { return false; }

    // Full-size pixels (decoded on demand, kept in the shared cache). Null if decoding fails.
    QImage FullImage() const;

    // The reduced rendition made at load time: at most Limits::kRenditionSide on its longest
    // side, or the full picture when that is smaller.
    QImage Rendition() const { return rendition_; }

    // The picture smoothly scaled to size, from the rendition or the full pixels, whichever
    // is enough; the last size asked for is kept, so a grid of equal cells scales once.
    QImage ScaledTo(QSize size) const;

  protected:
    // Decodes the full-size pixels from Bytes(); throws on failure. Raster kinds implement it.
    virtual QImage DecodeFull() const;

    // Sets the rendition from a decoded picture, scaling it down smoothly when it is larger than
    // the rendition size. Called by a reader's constructor.
    void SetRenditionFrom(const QImage& decoded);

    // Keeps freshly decoded full pixels in the cache, so that the first full draw needs no decode.
    void OfferFullImage(const QImage& full) const;

    // The picture drawn at one size, kept for the next paint of that size (one drawing a
    // picture, up to Limits::kKeptScaledPixels): null when the kept one is of another size.
    QImage KeptDrawing(QSize size) const;
    void KeepDrawing(const QImage& drawn) const;

  private:
    QByteArray bytes_;
    std::string path_;
    FileIdentity identity_;
    QImage rendition_;
    // Held while the full pixels are decoded, so that a second thread asking for them (the
    // display while they are being read ahead) waits for that decode instead of repeating it.
    mutable std::mutex fullMutex_;
    mutable std::mutex scaledMutex_;
    mutable QImage scaled_;
};
