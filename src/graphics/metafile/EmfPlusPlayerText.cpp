// EMF+ text: strings laid out in rectangles, driver strings placed glyph by glyph.
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QRawFont>
#include <QTextLayout>
#include <algorithm>
#include <cmath>

#include "../Exception.h"
#include "EmfPlusPlayer.h"
#include "EmfPlusRecordType.h"
#include "MetafileFont.h"
#include "MetafilePlayer.h"

using namespace emfplus;

namespace {

// A string laid out in more lines than this shows the first ones.
constexpr int kMaxLines = 10000;

// The lines of text as a layout rectangle holds them: its own line breaks, and when wrap, breaks
// where a line would run past width (world units; the font is set at 100 pixels to an em of em
// units). Spaces at the end of a line take no room.
QStringList LayoutLines(const QString& text, const QFont& font, double em, double width,
                        bool wrap) {
    QStringList lines;
    for (QString paragraph : text.split(QLatin1Char('\n'))) {
        // Removing the carriage return makes both kinds of line ending give the same lines.
        paragraph.remove(QLatin1Char('\r'));
        // Text that is not wrapped stays whole, and an empty paragraph stays as a blank line so
        // that later lines keep their place. The test of em also guards the division below.
        if (!wrap || !(em > 0) || paragraph.isEmpty()) {
            lines << paragraph;
            continue;
        }
        QTextLayout layout(paragraph, font);
        QTextOption option;
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(option);
        layout.beginLayout();
        // Converts world units to pixels of the measuring font: with an em of 12, a width of 60
        // becomes 500. A width that the margins made negative counts as 0.
        const double lineWidth = std::clamp(width * 100 / em, 0.0, 1e7);
        while (lines.size() < kMaxLines) {
            QTextLine line = layout.createLine();
            if (!line.isValid()) break;
            // The width must be set before the length is read, since setting it is what breaks the
            // line.
            line.setLineWidth(lineWidth);
            lines << paragraph.mid(line.textStart(), line.textLength());
        }
        layout.endLayout();
        if (lines.size() >= kMaxLines) break;
    }
    // Trailing spaces would shift lines that are centred or aligned to the right.
    for (QString& line : lines)
        while (!line.isEmpty() && line.back().isSpace()) line.chop(1);
    // Paragraphs that were not wrapped bypass the limit in the loop, so it is applied once more
    // here.
    return lines.mid(0, kMaxLines);
}

}  // namespace

// Strings laid out in a rectangle, and glyphs placed one by one.
bool EmfPlusPlayer::PlayTextRecord(uint16_t type, uint16_t flags, ByteReader& r) {
    switch (type) {
        case emfplus::DrawString:
            DrawString(flags, r);
            break;
        case emfplus::DrawDriverString:
            DrawDriverString(flags, r);
            break;
        default:
            return false;
    }
    return true;
}

// Derives size, stretch and angle from where the device transform sends the world's unit vectors,
// then hands the sink a single piece of text in device units.
void EmfPlusPlayer::DrawText(const QString& text, const PlusFont& font, const QColor& color,
                             QPointF at, int hAlign, int vAlign, const QVector<double>& advances) {
    const QTransform t = DeviceTransform();
    // Subtracting the mapped origin removes the translation and leaves the direction and length of
    // a world unit.
    const QPointF ex = t.map(QPointF(1, 0)) - t.map(QPointF(0, 0));
    const QPointF ey = t.map(QPointF(0, 1)) - t.map(QPointF(0, 0));
    const double sx = std::hypot(ex.x(), ex.y()), sy = std::hypot(ey.x(), ey.y());
    // A transform that flattens an axis leaves nothing to draw and would make the division sx / sy
    // meaningless.
    if (!(sx > 0) || !(sy > 0)) return;
    double em = font.emSize;
    // DrawString and DrawGlyphs convert the em in the same way. The three must agree, or lines
    // would be measured for one size and drawn at another.
    if (font.unit != UnitWorld) em *= UnitPixels(font.unit) / PageFactor();
    SinkText st;
    st.text = text;
    st.origin = t.map(at);
    GdiFont g;
    g.face = font.family;
    g.weight = (font.style & FontStyleBold) ? 700 : 400;
    g.italic = font.style & FontStyleItalic;
    g.underline = font.style & FontStyleUnderline;
    g.strikeOut = font.style & FontStyleStrikeout;
    g.charset = 1;
    st.font = MakeQFont(g);
    st.face = font.family;
    st.charset = 1;
    st.pixelHeight = em * sy;
    if (!std::isfinite(st.pixelHeight) || st.pixelHeight > 1e5) return;
    // The height already carries sy, so only the ratio remains: a transform that doubles x alone
    // gives an em of 10 the pixel height 10 and a stretch of 2.
    st.xScale = std::clamp(sx / sy, 0.05, 20.0);
    // The sign of y is turned because device y runs downwards; a baseline pointing straight down
    // gives -90 degrees.
    st.angle = std::atan2(-ex.y(), ex.x()) * 180 / M_PI;
    st.advances = advances;
    st.hAlign = hAlign;
    st.vAlign = vAlign;
    st.color = color;
    st.hardEdges = !state_.smoothText;
    // A generous bound that holds for any angle and alignment: 5 characters of 20 pixels reach 20
    // * 7 = 140 to each side of the origin.
    const double reach = st.pixelHeight * (text.size() + 2);
    gdi_.DrawDeviceText(st,
                        QRectF(st.origin - QPointF(reach, reach), QSizeF(2 * reach, 2 * reach)));
}

// Measures and breaks the text in world units, finds the block's top and the lines' anchor, and
// draws line by line through DrawText with the clip narrowed for the while.
void EmfPlusPlayer::DrawString(uint16_t flags, ByteReader& r) {
    const uint32_t brushId = r.U32();
    const uint32_t formatId = r.U32();
    const uint32_t length = r.U32();
    const QRectF layout = ReadRectF(r);
    // Each character takes two bytes, and the check comes before the reservation so that a false
    // length cannot ask for a huge buffer.
    if (length > r.Remaining() / 2) throw EInvalidGraphic("text beyond the record");
    QString text;
    text.reserve(static_cast<qsizetype>(length));
    for (uint32_t i = 0; i < length; ++i) text.append(QChar(r.U16()));
    const PlusObject* font = Object(flags & FlagObjectId, ObjectFont);
    if (!font) return;
    SinkBrush brush;
    if (!Brush(flags & FlagColorBrush, brushId, brush)) return;
    PlusStringFormat format;
    // Without a format object the defaults apply, whereas a missing font or brush drops the
    // string.
    if (const PlusObject* f = Object(formatId, ObjectStringFormat)) format = f->format;

    double em = font->font.emSize;
    if (font->font.unit != UnitWorld) em *= UnitPixels(font->font.unit) / PageFactor();
    GdiFont g;
    g.face = font->font.family;
    g.weight = (font->font.style & FontStyleBold) ? 700 : 400;
    QFont q = MakeQFont(g);
    // LayoutLines counts on this size. Metrics taken at 100 pixels are scaled by em / 100, so a
    // line spacing of 115 with an em of 12 gives 13.8 world units.
    q.setPixelSize(100);
    const QFontMetricsF m(q);
    const double lineHeight = em * m.lineSpacing() / 100;
    const double ascent = em * m.ascent() / 100;

    // GDI+ keeps a sixth of an em clear at either end of a line.
    const double margin = em / 6;
    QStringList lines = LayoutLines(text, q, em, layout.width() - 2 * margin,
                                    layout.width() > 0 && !(format.flags & StringFormatNoWrap));
    // Keeps only lines that fit whole: a height of 50 with lines of 13.8 holds 3.6, so 3 remain.
    // The quotient is limited before the cast so that it fits the integer.
    if ((format.flags & StringFormatLineLimit) && layout.height() > 0 && lineHeight > 0)
        lines = lines.mid(
            0, static_cast<qsizetype>(std::min(layout.height() / lineHeight, double{kMaxLines})));
    const double block = lines.size() * lineHeight;
    double top = layout.top();
    if (format.lineAlign == StringAlignmentCenter) top = layout.center().y() - block / 2;
    if (format.lineAlign == StringAlignmentFar) top = layout.bottom() - block;
    // Right to left, the near side is the right one.
    uint32_t align = format.align;
    if ((format.flags & StringFormatDirectionRightToLeft) && align != StringAlignmentCenter)
        align = StringAlignmentFar - align;
    // The sink's alignments: 0 left, 1 right, 2 centre.
    const int hAlign = align == StringAlignmentCenter ? 2 : align == StringAlignmentFar ? 1 : 0;
    const double x = align == StringAlignmentCenter ? layout.center().x()
                     : align == StringAlignmentFar  ? layout.right() - margin
                                                    : layout.left() + margin;
    // Text stays inside a layout rectangle unless the format lets it out.
    const bool clipped =
        !(format.flags & StringFormatNoClip) && layout.width() > 0 && layout.height() > 0;
    if (clipped) {
        QPainterPath box;
        box.addRect(layout);
        box = DeviceTransform().map(box);
        // The box narrows the clip in force, or stands alone when there is none.
        const QPainterPath clip = state_.clip ? state_.clip->intersected(box) : box;
        gdi_.SetDeviceClip(&clip);
    }
    for (qsizetype i = 0; i < lines.size() && gdi_.Alive(); ++i) {
        // Blank lines draw nothing but still count in i, so those after them keep their height.
        if (lines[i].trimmed().isEmpty()) continue;
        DrawText(lines[i], font->font, brush.color, QPointF(x, top + i * lineHeight + ascent),
                 hAlign, 2, {});
    }
    // Puts the state's own clip back; otherwise later records would be cut to this rectangle.
    if (clipped) ApplyClip();
}

void EmfPlusPlayer::DrawDriverString(uint16_t flags, ByteReader& r) {
    const uint32_t brushId = r.U32();
    const uint32_t options = r.U32();
    const uint32_t matrixPresent = r.U32();
    const uint32_t count = r.U32();
    // Each glyph takes 10 bytes, 2 for its code and 8 for its position.
    if (count > r.Remaining() / 10) throw EInvalidGraphic("glyphs beyond the record");
    QString text;
    QVector<quint32> glyphs;
    for (uint32_t i = 0; i < count; ++i) {
        const uint16_t code = r.U16();
        // The codes are kept in both readings: characters when the record asks for a character
        // lookup, glyph indices when it does not.
        text.append(QChar(code));
        glyphs.append(code);
    }
    const QPolygonF positions = emfplus::ReadPoints(r, count, false, false);
    QTransform matrix;
    if (matrixPresent) matrix = ReadMatrix(r);
    // Past this point there is a first position to read.
    if (count == 0) return;
    const PlusObject* font = Object(flags & FlagObjectId, ObjectFont);
    if (!font) return;
    SinkBrush brush;
    if (!Brush(flags & FlagColorBrush, brushId, brush)) return;
    if (!(options & DriverStringOptionsCmapLookup)) {
        DrawGlyphs(glyphs, positions, matrix, options & DriverStringOptionsRealizedAdvance,
                   font->font, brush);
        return;
    }
    const QTransform saved = state_.world;
    // The matrix acts before the world transform, so DrawText sees the turned and scaled axes. The
    // saved transform has to be put back at the end.
    state_.world = matrix * state_.world;
    const QTransform t = DeviceTransform();
    const QPointF ex = t.map(QPointF(1, 0)) - t.map(QPointF(0, 0));
    const double len = std::hypot(ex.x(), ex.y());
    QVector<double> advances;
    if (!(options & DriverStringOptionsRealizedAdvance) && len > 0) {
        const QPointF dir = ex / len;
        for (uint32_t i = 0; i + 1 < count; ++i) {
            // The positions are not subject to the matrix, but t now includes it, so its inverse
            // cancels it. The step is then measured along the baseline: x positions 10 and 22 at a
            // scale of 2 give an advance of 24.
            const QPointF d = t.map(matrix.inverted().map(positions[i + 1])) -
                              t.map(matrix.inverted().map(positions[i]));
            advances.append(d.x() * dir.x() + d.y() * dir.y());
        }
        // The last glyph has no successor; the 0 makes one advance per character.
        advances.append(0);
    }
    DrawText(text, font->font, brush.color, matrix.inverted().map(positions[0]), 0, 2, advances);
    state_.world = saved;
}

void EmfPlusPlayer::DrawGlyphs(const QVector<quint32>& glyphs, const QPolygonF& positions,
                               const QTransform& matrix, bool realizedAdvance, const PlusFont& font,
                               SinkBrush brush) {
    // Glyph indices name glyphs of the font the file was made with: they are drawn only when
    // that very family is here, and then as the outlines of its glyphs. Another family, even one
    // made to stand in for it, numbers its glyphs otherwise.
    if (font.family.isEmpty() || !QFontDatabase::hasFamily(font.family))
        throw EInvalidGraphic("glyph indices of a font that is not here");
    QFont q(font.family);
    q.setBold(font.style & FontStyleBold);
    q.setItalic(font.style & FontStyleItalic);
    constexpr int kPixels = 256;
    q.setPixelSize(kPixels);
    const QRawFont raw = QRawFont::fromFont(q);
    // Qt may answer with a substitute font, so the family it really chose is compared.
    if (!raw.isValid() || raw.familyName().compare(font.family, Qt::CaseInsensitive) != 0)
        throw EInvalidGraphic("glyph indices of a font that is not here");
    // The number of glyphs the font has, from its maximum profile table.
    const QByteArray maxp = raw.fontTable("maxp");
    if (maxp.size() < 6) throw EInvalidGraphic("glyph indices of a font without a glyph count");
    // The count is stored with its high byte first: bytes 1 and 44 give 300.
    const quint32 glyphCount = (static_cast<uchar>(maxp[4]) << 8) | static_cast<uchar>(maxp[5]);

    double em = font.emSize;
    if (font.unit != UnitWorld) em *= UnitPixels(font.unit) / PageFactor();
    if (!(em > 0) || !std::isfinite(em)) return;
    // Outlines are taken at 256 pixels to an em and scaled to world units by this factor.
    const double k = em / kPixels;
    // The glyphs' own shapes turn with the matrix; their places are in world units.
    const QTransform turn(matrix.m11(), matrix.m12(), matrix.m21(), matrix.m22(), 0, 0);
    QVector<QPointF> advances;
    if (realizedAdvance) advances = raw.advancesForGlyphIndexes(glyphs);
    QPainterPath outlines;
    outlines.setFillRule(Qt::WindingFill);
    QPointF at = positions.value(0);
    constexpr qsizetype kMaxGlyphs = 1 << 16;
    for (qsizetype i = 0; i < glyphs.size() && i < positions.size() && i < kMaxGlyphs; ++i) {
        if (!realizedAdvance) at = positions[i];
        // An index beyond the font's glyphs draws nothing, but the position still moves on.
        if (glyphs[i] < glyphCount) {
            const QTransform place =
                QTransform::fromScale(k, k) * turn * QTransform::fromTranslate(at.x(), at.y());
            outlines.addPath(place.map(raw.pathForGlyph(glyphs[i])));
        }
        // Only realized advances accumulate, scaled and turned like the glyphs: 128 pixels with an
        // em of 16 move 8 units along the turned baseline.
        if (realizedAdvance && i < advances.size()) at += turn.map(advances[i] * k);
    }
    QPainterPath device = DeviceTransform().map(outlines);
    // With the winding rule, glyphs that overlap do not cut holes in each other.
    device.setFillRule(Qt::WindingFill);
    brush.hardEdges = !state_.smoothText;
    gdi_.FillDevicePath(device, brush);
}
