#pragma once

#include <QRect>
#include <memory>
#include <string>
#include <vector>

#include "TGraphic.h"

class QPainter;

// The picture object: empty, or holding one graphic of a kind chosen by the file's extension.
// Copies share the graphic, which never changes once loaded.
class TPicture {
  public:
    TPicture() = default;
    explicit TPicture(std::shared_ptr<const TGraphic> graphic) : graphic_(std::move(graphic)) {}

    // Loads by the extension of path, letter case ignored: bmp, ico, wmf/emf, jpg/jpeg. Any other
    // extension, no extension, an unreadable file or content that does not decode fails with an
    // Exception and leaves the picture empty; the lcGraphics log says why. Paths are bytes and
    // are never decoded. The file is read into memory: changing it afterwards changes nothing
    // that the picture shows, saves or copies.
    void LoadFromFile(const std::string& path);

    bool Empty() const { return !graphic_; }
    int Width() const { return graphic_ ? graphic_->Width() : 0; }
    int Height() const { return graphic_ ? graphic_->Height() : 0; }
    const TGraphic* Graphic() const { return graphic_.get(); }
    std::shared_ptr<const TGraphic> SharedGraphic() const { return graphic_; }
    void Assign(const TPicture& other) { graphic_ = other.graphic_; }
    void Clear() { graphic_.reset(); }
    // Whether the picture's bytes are left in its file (see TDeferredGraphic).
    bool Deferred() const { return graphic_ && graphic_->Deferred(); }

    // Draws into r as the kind draws (see TGraphic::StretchDraw); an empty picture draws nothing.
    void StretchDraw(QPainter& painter, const QRectF& r) const;
    // The same for a thumbnail: from the reduced rendition wherever it is big enough.
    void DrawThumbnail(QPainter& painter, const QRectF& r) const;

    // Writes the picture in its own form; fails with EFCreateError. An empty picture writes
    // nothing and fails.
    void SaveToFile(const std::string& path) const;

    // The forms of the picture's own on the clipboard besides its image (TGraphic::ClipboardForms);
    // fails with an Exception for a kind that has none, and for an empty picture.
    std::vector<ClipboardForm> ClipboardForms() const;

    // The graphic a file's bytes make, chosen by the extension; throws on failure.
    static std::shared_ptr<const TGraphic> LoadGraphic(const std::string& extension,
                                                       QByteArray bytes);
    // The same for bytes read from the file at path, whose identity they had then.
    // shownRendition, when given, is the rendition those bytes made before: the picture is
    // about to be shown whole, and a kind that can decodes its full pixels at once and keeps
    // that rendition instead of making it again.
    static std::shared_ptr<const TGraphic> LoadGraphic(const std::string& extension,
                                                       QByteArray bytes, const std::string& path,
                                                       const FileIdentity& identity,
                                                       const QImage* shownRendition = nullptr);

    // The graphic of bytes read from the file at path whose rendition was made before from the
    // same bytes (the file's identity has not changed since): the bytes are not decoded again,
    // only their header is read. Throws as LoadGraphic does on a damaged header.
    static std::shared_ptr<const TGraphic> KeepGraphic(const std::string& extension,
                                                       QByteArray bytes, const std::string& path,
                                                       const FileIdentity& identity,
                                                       const KeptRendition& kept);

  private:
    std::shared_ptr<const TGraphic> graphic_;
};
