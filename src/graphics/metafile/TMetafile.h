#pragma once

#include "../Limits.h"
#include "../TGraphic.h"

class MetafileSink;

// A Windows metafile (placeable or plain) or an enhanced metafile, told apart by content. It
// draws as vectors through its own player, stretched into any rectangle.
class TMetafile : public TGraphic {
  public:
    // Decodes bytes; throws EInvalidGraphic when they are not a valid picture of this kind.
    explicit TMetafile(QByteArray bytes);
    // Bytes whose rendition is known already: the records are read, not drawn.
    TMetafile(QByteArray bytes, const KeptRendition& kept);

    int Width() const override { return width_; }
    int Height() const override { return height_; }
    bool Enhanced() const { return enhanced_; }
    // Whether the records flood-fill: such a picture needs pixels to draw on.
    bool FloodFills() const { return floodFills_; }

    void StretchDraw(QPainter& painter, const QRectF& r) const override;
    // From the rendition while it is big enough. For a bigger one the records are played once
    // at that size and the drawing kept, so that repainting a cell is a copy, not a replay.
    void DrawThumbnail(QPainter& painter, const QRectF& r) const override;
    // Writes the loaded bytes in their own form; a name ending in ".wmf" always gets a
    // placeable Windows metafile (an enhanced one is converted, a plain one gains the header).
    void SaveToFile(const std::string& path) const override;
    // The metafile's own bytes under its type (besides its drawing at the natural size).
    std::vector<ClipboardForm> ClipboardForms() const override;

    // Plays the records into a sink (the display, a recorder, a writer).
    void Play(MetafileSink& sink) const;
    // The placeable Windows metafile that saving as ".wmf" writes.
    QByteArray ToPlaceableWmf() const;

    // Processor time that drawing the rendition may take (Limits::kMetafileDrawBudgetMs); a
    // metafile that takes longer fails to load. Tests shorten it.
    static inline int drawBudgetMs = Limits::kMetafileDrawBudgetMs;

  protected:
    QImage DecodeFull() const override;

  private:
    // Reads the header and the records, setting the size; throws when they are damaged.
    void ReadRecords();
    QImage Render(QSize size, QColor background) const;
    // The picture drawn at size as a thumbnail, kept for the next paint of that size.
    QImage CellDrawing(QSize size) const;

    bool enhanced_ = false;
    bool floodFills_ = false;
    int width_ = 0;
    int height_ = 0;
};
