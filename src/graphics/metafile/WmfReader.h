#pragma once

#include <QByteArray>
#include <QRectF>
#include <QSize>
#include <cstddef>

class MetafileSink;

// A Windows metafile, placeable or plain. The constructor checks the headers (throws
// EInvalidGraphic); Play walks the records, each bounds-checked, and draws them.
class WmfReader {
  public:
    explicit WmfReader(const QByteArray& bytes);

    static bool LooksLikeWmf(const QByteArray& bytes);

    bool Placeable() const { return placeable_; }
    // Size at 96 pixels per inch: the placeable bounds over units per inch, or the window of a
    // plain file.
    QSize NaturalSize() const { return natural_; }
    // Where the records begin (after the placeable header and the metafile header) and where
    // the metafile header begins.
    size_t HeaderOffset() const { return placeable_ ? 22 : 0; }
    // The logical rectangle the picture shows.
    QRectF Window() const { return window_; }

    void Play(MetafileSink& sink) const;
    // Whether a record fills from a point on the pixels drawn so far.
    bool FloodFills() const;

  private:
    void ScanWindow();

    const QByteArray& bytes_;
    bool placeable_ = false;
    QRectF window_;
    QSize natural_;
    size_t recordsStart_ = 0;
};
