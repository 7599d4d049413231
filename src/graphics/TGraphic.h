#pragma once

#include <QByteArray>
#include <QImage>
#include <QRectF>
#include <QSize>
#include <memory>
#include <mutex>
#include <string>

class QMimeData;
class QPainter;

// One loaded picture of any kind. A graphic is immutable once loaded, so copies of a picture
// share it (no pixel copy) and it may be drawn from several threads. It keeps the bytes of its
// file and a reduced rendition; full-size pixels are decoded from the bytes on demand and kept
// only in a small shared cache.
class TGraphic {
  public:
    // keeper, when set, keeps bytes valid: they are a file mapping they do not own (FileBytes).
    explicit TGraphic(QByteArray bytes, std::shared_ptr<const void> keeper = {});
    virtual ~TGraphic();
    TGraphic(const TGraphic&) = delete;
    TGraphic& operator=(const TGraphic&) = delete;

    virtual int Width() const = 0;
    virtual int Height() const = 0;

    // Draws the picture into r, filling it exactly (aspect not kept). Icons override this to
    // draw at their own size at the rectangle's top left.
    virtual void StretchDraw(QPainter& painter, const QRectF& r) const;

    // Writes the picture in its own form: the bytes that were loaded, unchanged.
    virtual void SaveToFile(const std::string& path) const;

    // The clipboard form; the caller owns the result. Raster kinds offer their image.
    virtual std::unique_ptr<QMimeData> ClipboardData() const;

    // The file's bytes as loaded. They may be a mapping that lives as long as the graphic: a copy
    // must not outlive the graphic.
    const QByteArray& Bytes() const { return bytes_; }

    // Full-size pixels (decoded on demand, kept in the shared cache). Null if decoding fails.
    QImage FullImage() const;

    // Bytes of the pooled buffer (PixelBuffers) that decoding the full pixels takes; 0 for kinds
    // that do not decode into one.
    virtual uint64_t FullBufferBytes() const { return 0; }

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

  private:
    std::shared_ptr<const void> keeper_;
    QByteArray bytes_;
    QImage rendition_;
    // Held while the full pixels are decoded, so that a second thread asking for them (the
    // display while they are being read ahead) waits for that decode instead of repeating it.
    mutable std::mutex fullMutex_;
    mutable std::mutex scaledMutex_;
    mutable QImage scaled_;
};
