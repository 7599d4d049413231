/*
 * Draws two small folder icons in code, so no image file is needed. A character grid becomes an
 * RGB image, one colour per character, and the background is then cut out by its colour. Nothing
 * is cached: each call builds a new pixmap.
 */
#include "FolderImages.h"

#include <QBitmap>
#include <QImage>
#include <array>

namespace {

using PixelTable = std::array<const char*, 16>;

// '.' mask, 'g' grey outline, 'y' yellow, 'w' white highlight, 'k' black shadow.
constexpr PixelTable closedTable = {
    "................",  //
    "................",  //
    "..ggggg.........",  //
    ".gwwwwwg........",  //
    ".gwyyyyyggggggg.",  //
    ".gwwwwwwwwwwwwgk",  //
    ".gwyyyyyyyyyyygk",  //
    ".gwyyyyyyyyyyygk",  //
    ".gwyyyyyyyyyyygk",  //
    ".gwyyyyyyyyyyygk",  //
    ".gwyyyyyyyyyyygk",  //
    ".gwyyyyyyyyyyygk",  //
    ".gwyyyyyyyyyyygk",  //
    ".ggggggggggggggk",  //
    "..kkkkkkkkkkkkkk",  //
    "................",  //
};

constexpr PixelTable openTable = {
    "................",  //
    "................",  //
    "..ggggg.........",  //
    ".gwwwwwg........",  //
    ".gwyyyyyggggggg.",  //
    ".gwyyyyyyyyyyyg.",  //
    ".gwyyggggggggggg",  //
    ".gwygwwwwwwwwwgk",  //
    ".gwygwyyyyyyyygk",  //
    ".gwgwyyyyyyyygk.",  //
    ".gwgwyyyyyyyygk.",  //
    ".ggwyyyyyyyygk..",  //
    ".ggwyyyyyyyygk..",  //
    ".gggggggggggk...",  //
    "..kkkkkkkkkkk...",  //
    "................",  //
};

// Any character outside the four codes, '.' included, gets the mask colour, so a mistyped cell
// turns transparent instead of failing.
QRgb ColourOf(char code) {
    switch (code) {
        case 'g':
            return qRgb(128, 128, 128);
        case 'y':
            return qRgb(255, 255, 0);
        case 'w':
            return qRgb(255, 255, 255);
        case 'k':
            return qRgb(0, 0, 0);
        default:
            return qRgb(255, 0, 255);
    }
}

// Rows come first: table[2][3] is the pixel at x 3, y 2. Each row needs 16 characters, as x runs
// to 15 unchecked.
QPixmap PictureFrom(const PixelTable& table) {
    QImage image(16, 16, QImage::Format_RGB32);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) image.setPixel(x, y, ColourOf(table[y][x]));
    QPixmap picture = QPixmap::fromImage(image);
    // Pixels of exactly this colour become transparent, so it must equal ColourOf's default.
    picture.setMask(picture.createMaskFromColor(QColor(255, 0, 255), Qt::MaskInColor));
    return picture;
}

}  // namespace

QPixmap FolderClosedPicture() {
    return PictureFrom(closedTable);
}
QPixmap FolderOpenPicture() {
    return PictureFrom(openTable);
}
