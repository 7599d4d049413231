#pragma once

#include <QByteArray>
#include <QRectF>
#include <QSize>

class MetafileSink;

// An enhanced metafile. The constructor checks the header (throws EInvalidGraphic); Play walks
// the records, each bounds-checked, and draws them. EMF+ records ride in comments: once they
// begin, they are drawn and the GDI records that stand for the same drawing are passed over.
class EmfReader {
  public:
    explicit EmfReader(const QByteArray& bytes);

    static bool LooksLikeEmf(const QByteArray& bytes);

    // Size at 96 pixels per inch, from the frame (0.01 mm units).
    QSize NaturalSize() const { return natural_; }
    // The frame in the reference device's pixels.
    QRectF DeviceFrame() const { return deviceFrame_; }
    double PixelsPerMm() const { return pixelsPerMm_; }

    void Play(MetafileSink& sink) const;
    // Whether a record fills from a point on the pixels drawn so far.
    bool FloodFills() const;

  private:
    const QByteArray& bytes_;
    QSize natural_;
    QRectF deviceFrame_;
    double pixelsPerMm_ = 96 / 25.4;
};
