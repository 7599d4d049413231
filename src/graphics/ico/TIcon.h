#pragma once

#include <QImage>

#include "../TGraphic.h"

// An icon (.ico; cursor files are read the same way). Every image of the file is read and
// checked when it loads; the one closest to the icon size with the most colours is shown, scaled
// smoothly to kIconSize × kIconSize when its size differs. An icon always reports that size and
// is drawn at it, unstretched, at the top left of the rectangle it is given.
class TIcon : public TGraphic {
  public:
    // Decodes bytes; throws EInvalidGraphic when they are not a valid picture of this kind.
    explicit TIcon(QByteArray bytes);

    int Width() const override;
    int Height() const override;

    // Draws Image32() at r's top left at its own size, through its transparency.
    void StretchDraw(QPainter& painter, const QRectF& r) const override;

    // An icon has no clipboard form: throws EUnsupported.
    std::vector<ClipboardForm> ClipboardForms() const override;

    // The shown image at the icon size, ARGB32 (not premultiplied): its alpha holds the
    // transparency, from the AND mask or the image's own alpha.
    QImage Image32() const { return Rendition(); }

    // The transparency mask at the icon size, Format_Mono: 1 where the icon is opaque (alpha at
    // least 128), 0 where it is transparent, as a QBitmap mask has it.
    QImage Mask32() const;

    // Which image of the file is shown (an index into the directory), and its own size.
    int PickedEntry() const { return picked_; }
    QSize PickedSize() const { return pickedSize_; }

  protected:
    QImage DecodeFull() const override;

  private:
    int picked_ = 0;
    QSize pickedSize_;
};
