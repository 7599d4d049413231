// Text: decoding, placing and spacing runs of text.
#include <algorithm>
#include <cmath>

#include "../Limits.h"
#include "CharacterSet.h"
#include "MetafileFont.h"
#include "MetafilePlayer.h"
#include "PlayerGeometry.h"
#include "TextDecoding.h"

using namespace player_geometry;
// ---- text ----

void MetafilePlayer::TextOutBytes(QPointF p, const QByteArray& bytes, const QVector<double>& dx,
                                  uint32_t options, const QRectF* rect) {
    // Besides the text, decoding reports how many bytes each character took, which the advances
    // below are regrouped by.
    QVector<int> charBytes;
    const QString text = DecodeCharset(bytes, TextCharset(state_.font.charset, state_.font.face),
                                       &charBytes, SymbolFaceOf(state_.font.face));
    // The file spaces bytes; a character that took two bytes takes both advances.
    QVector<double> perChar;
    // Without advances perChar stays empty, which TextOut takes as a run to be measured by its
    // font.
    if (!dx.isEmpty()) {
        qsizetype b = 0;
        for (int n : charBytes) {
            double sum = 0;
            // Advances {5, 5, 8} with byte counts {2, 1} become {10, 8}. Bytes past the end of dx
            // add 0.
            for (int k = 0; k < n; ++k, ++b) sum += b < dx.size() ? dx[b] : 0;
            perChar.append(sum);
        }
    }
    TextOut(p, text, perChar, options, rect);
}

void MetafilePlayer::TextOutUnicode(QPointF p, const QString& text, const QVector<double>& dx,
                                    uint32_t options, const QRectF* rect) {
    const GdiFont& f = state_.font;
    if (TextCharset(f.charset, f.face) != charset::Symbol) {
        TextOut(p, text, dx, options, rect);
        return;
    }
    // A symbol font's glyphs are reached by their byte numbers, as such or in the private range
    // at 0xf000 that symbol fonts map them to.
    const SymbolFace face = SymbolFaceOf(f.face);
    QString mapped;
    QVector<double> spacing;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        const double advance = i < dx.size() ? dx[i] : 0;
        QString part(text[i]);
        // Both 0x41 and 0xf041 reduce to byte 0x41 and so reach the same glyph; characters outside
        // the two ranges pass through unchanged.
        if (c < 0x100 || (c >= 0xf000 && c <= 0xf0ff))
            part = DecodeCharset(QByteArray(1, static_cast<char>(c & 0xff)), charset::Symbol,
                                 nullptr, face);
        mapped += part;
        if (!dx.isEmpty()) {
            // If one character decodes to several UTF-16 units, the first takes the whole advance
            // and the others 0, so the run keeps its length.
            spacing.append(advance);
            for (qsizetype k = 1; k < part.size(); ++k) spacing.append(0);
        }
    }
    TextOut(p, mapped, spacing, options, rect);
}

void MetafilePlayer::TextOut(QPointF p, const QString& textIn, const QVector<double>& dx,
                             uint32_t options, const QRectF* rect) {
    if (!alive_) return;
    const QTransform& t = Transform();
    // The box is filled before the test for blank text, so a call with an empty string still
    // paints its rectangle.
    if (options & textopt::kOpaque && rect) {
        QPainterPath box;
        box.addRect(rect->normalized());
        GdiBrush bg;
        bg.color = state_.bkColor;
        // The mix mode is switched to a plain copy for the box alone and put back for what
        // follows.
        const int rop = state_.rop2;
        state_.rop2 = rop::CopyPen;
        FillDevice(t.map(box), bg);
        state_.rop2 = rop;
    }
    QString text = textIn;
    // Control characters draw nothing but keep their advance.
    for (QChar& c : text)
        if (c.unicode() < 0x20) c = QChar(' ');
    if (text.trimmed().isEmpty()) return;

    const bool updateCp = state_.textAlign & textopt::kUpdateCp;
    if (updateCp) p = state_.position;
    const QPointF origin = t.map(p);
    // Subtracting the mapped origin removes the translation, leaving the device vectors of one
    // logical unit along x and y; their lengths are the two scales.
    const QPointF ex = t.map(QPointF(1, 0)) - t.map(QPointF(0, 0));
    const QPointF ey = t.map(QPointF(0, 1)) - t.map(QPointF(0, 0));
    const double scaleX = std::hypot(ex.x(), ex.y());
    const double scaleY = std::hypot(ey.x(), ey.y());
    // Written as negated comparisons so that NaN is turned away along with 0; both scales are
    // divided by further down.
    if (!(scaleX > 0) || !(scaleY > 0)) return;

    SinkText st;
    st.text = text;
    st.origin = origin;
    const GdiFont& f = state_.font;
    const double logicalHeight =
        f.height == 0 ? 12.0 / scaleY : std::abs(static_cast<double>(f.height));
    double pixelHeight = logicalHeight * scaleY;
    if (!std::isfinite(pixelHeight) || pixelHeight > 1e5) return;
    st.font = MakeQFont(f);
    st.face = f.face;
    st.charset = TextCharset(f.charset, f.face);
    // In GDI a positive height measures the whole cell and a negative one the em, so only the
    // positive one is converted.
    if (f.height > 0) pixelHeight *= EmPerCellHeight(f.face, st.font);
    st.pixelHeight = pixelHeight;
    if (f.width != 0) {
        const double avg = AverageCharWidth(f.face, st.font, pixelHeight);
        // A width of 8 at scale 0.5 asks for 4 pixels; if the font averages 5, glyphs are squeezed
        // to 0.8.
        if (avg > 0) st.xScale = std::clamp(std::abs(f.width) * scaleX / avg, 0.05, 20.0);
    }
    // A page that mirrors x still writes text left to right with upright glyphs: only the world
    // transform turns the baseline.
    const QPointF baseline(pageMirrorsX_ ? -ex.x() : ex.x(), ex.y());
    // Escapement is in tenths of a degree, counterclockwise. Device y grows downwards, hence the
    // minus: a baseline of (0, -1) gives 90 degrees.
    st.angle = f.escapement / 10.0 + std::atan2(-baseline.y(), baseline.x()) * 180.0 / M_PI;
    double total = 0;
    for (double a : dx) {
        // The sink gets pixels, while total stays logical because it later moves the logical
        // current position.
        st.advances.append(a * scaleX);
        total += a;
    }
    if (st.advances.size() < text.size() && !st.advances.isEmpty()) {
        while (st.advances.size() < text.size()) st.advances.append(0);
    }
    const uint32_t align = state_.textAlign;
    const uint32_t h = align & textopt::kHorizontalMask, v = align & textopt::kVerticalMask;
    // The masked value is compared whole because GDI's centre value contains the bit for right.
    // The sink's codes are 0 left, 1 right, 2 centre, then 0 top, 1 bottom, 2 baseline.
    st.hAlign = h == textopt::kCenter ? 2 : h == textopt::kRight ? 1 : 0;
    st.vAlign = v == textopt::kBaseline ? 2 : v == textopt::kBottom ? 1 : 0;
    st.color = state_.textColor;
    // With the opaque option the rectangle is already painted, so the text brings no background of
    // its own.
    st.opaqueBackground =
        state_.bkMode == textopt::kOpaqueBackground && !(options & textopt::kOpaque);
    st.background = state_.bkColor;

    // A rough bound: without advances each unit counts as one pixel height, so 10 characters at 12
    // pixels reach 120 to either side of the origin, whichever way the run is aligned.
    const double approxWidth = dx.isEmpty() ? pixelHeight * text.size() : total * scaleX;
    const QRectF bounds(origin.x() - approxWidth, origin.y() - pixelHeight * 2, approxWidth * 2 + 1,
                        pixelHeight * 4 + 1);
    if (!Finite(bounds) || !Spend(bounds, static_cast<size_t>(text.size()))) return;

    const bool clipped = (options & textopt::kClipped) && rect;
    if (clipped) {
        QPainterPath box;
        box.addRect(rect->normalized());
        QPainterPath clip = t.map(box);
        // The narrowed clip goes to the sink only; state_.clip is unchanged, and ApplyClip
        // restores it after the text.
        if (state_.clip) clip = state_.clip->intersected(clip);
        sink_.SetClip(&clip);
    }
    sink_.DrawText(st);
    if (clipped) ApplyClip();
    if (updateCp) {
        double advance = total;
        // The measured width is in pixels and is divided back into logical units; total already is
        // logical.
        if (dx.isEmpty()) advance = TextWidth(st.font, pixelHeight, text) * st.xScale / scaleX;
        // Left-aligned text moves the position forward, right-aligned text moves it back, and
        // centred text leaves it.
        if ((align & textopt::kHorizontalMask) == 0) state_.position.rx() += advance;
        if ((align & textopt::kHorizontalMask) == textopt::kRight) state_.position.rx() -= advance;
    }
}
