/*
 * Draws the four navigation glyphs from character maps and turns them into pixmaps and a button
 * icon. NavGlyphBitmap paints the opaque two-colour image that both pixmap makers start from. Each
 * of them reads the background colour from the bottom-left pixel, so that corner has to stay "."
 * in every map. NavGlyphIcon joins the plain and the disabled form.
 */
#include "NavGlyphs.h"

#include <QImage>

namespace {
// The four glyphs, 16 x 16: "#" black, "." the light grey background.
constexpr const char* kGlyphs[4][16] = {
    {
        // first
        "................",
        "................",
        "................",
        ".....#.....#....",
        ".....#....##....",
        ".....#..####....",
        ".....#.#####....",
        ".....#######....",
        ".....#######....",
        ".....#######....",
        ".....#.#####....",
        ".....#..####....",
        ".....#....##....",
        ".....#.....#....",
        "................",
        "................",
    },
    {
        // back
        "................",
        "................",
        "................",
        "..........#.....",
        ".........##.....",
        ".......####.....",
        "......#####.....",
        ".....######.....",
        "....#######.....",
        ".....######.....",
        "......#####.....",
        ".......####.....",
        ".........##.....",
        "..........#.....",
        "................",
        "................",
    },
    {
        // next
        "................",
        "................",
        "................",
        ".....#..........",
        ".....##.........",
        ".....####.......",
        ".....#####......",
        ".....######.....",
        ".....#######....",
        ".....######.....",
        ".....#####......",
        ".....####.......",
        ".....##.........",
        ".....#..........",
        "................",
        "................",
    },
    {
        // last
        "................",
        "................",
        "....#.....#.....",
        "....##....#.....",
        "....####..#.....",
        "....#####.#.....",
        "....#######.....",
        "....#######.....",
        "....#######.....",
        "....#####.#.....",
        "....####..#.....",
        "....##....#.....",
        "....#.....#.....",
        "................",
        "................",
        "................",
    },
};
}  // namespace

QImage NavGlyphBitmap(TNavGlyph glyph) {
    QImage image(16, 16, QImage::Format_RGB32);
    // The enum's value is the index, unchecked: the maps must stand in the order First, Back,
    // Next, Last, and a new enumerator needs a map of its own.
    const auto& rows = kGlyphs[static_cast<int>(glyph)];
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            image.setPixel(x, y, rows[y][x] == '#' ? qRgb(0, 0, 0) : qRgb(192, 192, 192));
    return image;
}

QPixmap NavGlyph(TNavGlyph glyph) {
    // RGB32 keeps no alpha, so the pixels could not be cleared without this conversion. It makes
    // every pixel opaque, which leaves the comparison below exact.
    QImage image = NavGlyphBitmap(glyph).convertToFormat(QImage::Format_ARGB32);
    // The colour of the bottom-left pixel is drawn transparent.
    const QRgb transparent = image.pixel(0, image.height() - 1);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixel(x, y) == transparent) image.setPixel(x, y, qRgba(0, 0, 0, 0));
    return QPixmap::fromImage(image);
}

QPixmap DisabledNavGlyph(TNavGlyph glyph) {
    const QImage shape = NavGlyphBitmap(glyph);
    const QRgb background = shape.pixel(0, shape.height() - 1);
    QImage image(shape.size(), QImage::Format_ARGB32);
    // A new QImage holds undefined pixels, and the loop writes only the shape and its highlight.
    image.fill(Qt::transparent);
    // Positions outside the image count as background, so the look up and left from row 0 or
    // column 0 reads no pixel.
    const auto isShape = [&](int x, int y) {
        return x >= 0 && y >= 0 && x < shape.width() && y < shape.height() &&
               shape.pixel(x, y) != background;
    };
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            // The shape is tested first, so grey wins where it overlaps the white copy. In the
            // first glyph (5, 3) is black and turns grey; (6, 4) is background with (5, 3) up and
            // left of it, and turns white.
            if (isShape(x, y))
                image.setPixel(x, y, qRgb(128, 128, 128));
            else if (isShape(x - 1, y - 1))
                image.setPixel(x, y, qRgb(255, 255, 255));
        }
    return QPixmap::fromImage(image);
}

QIcon NavGlyphIcon(TNavGlyph glyph) {
    QIcon icon;
    icon.addPixmap(NavGlyph(glyph), QIcon::Normal);
    // Qt's own disabled form of a black shape is a dark grey hardly told from it.
    icon.addPixmap(DisabledNavGlyph(glyph), QIcon::Disabled);
    return icon;
}
