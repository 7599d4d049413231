// The object table, stock objects, and the pens and brushes made from them for the sink.
#include <algorithm>
#include <cmath>

#include "../Limits.h"
#include "ClipMode.h"
#include "GdiObjectKind.h"
#include "MetafilePlayer.h"
#include "PlayerGeometry.h"

using namespace player_geometry;

namespace {

// The stock brushes: white, light grey, grey, dark grey, black, null, and the DC brush (white).
bool StockBrush(uint32_t id, GdiBrush& brush) {
    // The stock id is the index itself, so the five entries must stay in id order: id 2 gives
    // 0xff808080.
    static const QRgb kColors[] = {0xffffffff, 0xffc0c0c0, 0xff808080, 0xff404040, 0xff000000};
    // An id that is no brush returns before brush is touched; SelectStockObject passes
    // state_.brush straight in and relies on that.
    if (id > gdiobj::NullBrush && id != gdiobj::DcBrush) return false;
    brush = GdiBrush();
    brush.style = id == gdiobj::NullBrush ? GdiBrush::Null : GdiBrush::Solid;
    brush.color = id < gdiobj::NullBrush    ? QColor(kColors[id])
                  : id == gdiobj::NullBrush ? QColor(Qt::black)
                                            : QColor(Qt::white);
    return true;
}

}  // namespace

// Stores at an index chosen by the caller and replaces what was there. A gap is filled with
// default objects: index 7 in a table of 3 makes it 8 long. An index at or past the limit is
// dropped without notice. Growing can move the table, so a pointer from Object() must not be kept
// across this call.
void MetafilePlayer::PutObject(uint32_t index, GdiObject object) {
    if (index >= Limits::kMaxMetafileObjects) return;
    if (index >= objects_.size()) objects_.resize(index + 1);
    objects_[index] = std::move(object);
}

// Takes the lowest empty slot, the numbering WMF records count on, and returns its index. The
// limit is tested only after the search, so a table of full size can still take an object into a
// freed slot; -1 means there was neither a free slot nor room to grow.
int MetafilePlayer::AddObject(GdiObject object) {
    for (size_t i = 0; i < objects_.size(); ++i) {
        if (objects_[i].kind == GdiObject::Kind::Empty) {
            objects_[i] = std::move(object);
            return static_cast<int>(i);
        }
    }
    if (objects_.size() >= Limits::kMaxMetafileObjects) return -1;
    objects_.push_back(std::move(object));
    return static_cast<int>(objects_.size() - 1);
}

const GdiObject* MetafilePlayer::Object(uint32_t index) const {
    if (index >= objects_.size() || objects_[index].kind == GdiObject::Kind::Empty) return nullptr;
    return &objects_[index];
}

// Copies the brush out, so the result does not depend on the table afterwards. On false, for an
// unknown stock id, an empty slot or another kind of object, brush is left as it was.
bool MetafilePlayer::BrushAt(uint32_t index, GdiBrush& brush) {
    if (index & gdiobj::kStockBit) return StockBrush(index & ~gdiobj::kStockBit, brush);
    const GdiObject* o = Object(index);
    if (!o || o->kind != GdiObject::Kind::Brush) return false;
    brush = o->brush;
    return true;
}

// Copies the object into the drawing state, so deleting or replacing it in the table later leaves
// the selected pen, brush or font as it is. An index with no object changes nothing.
void MetafilePlayer::SelectObject(uint32_t index) {
    if (index & gdiobj::kStockBit) {
        SelectStockObject(index & ~gdiobj::kStockBit);
        return;
    }
    const GdiObject* o = Object(index);
    if (!o) return;
    switch (o->kind) {
        case GdiObject::Kind::Pen:
            state_.pen = o->pen;
            break;
        case GdiObject::Kind::Brush:
            state_.brush = o->brush;
            break;
        case GdiObject::Kind::Font:
            state_.font = o->font;
            break;
        case GdiObject::Kind::Region: {
            // Selecting a region makes it the clip (regions of a WMF are logical).
            QPainterPath device = Transform().map(o->region);
            // The path is mapped before the call because the state keeps its clip in device space.
            SelectClip(&device, clipmode::Copy);
            break;
        }
        default:
            break;
    }
}

// Tries the brushes first: StockBrush writes into the state itself and returns false for other
// ids, which then go through the pens and fonts below.
void MetafilePlayer::SelectStockObject(uint32_t id) {
    if (StockBrush(id, state_.brush)) return;
    switch (id) {
        case gdiobj::WhitePen:
            // Starting from a default pen clears the width, dashes and caps of the pen selected
            // before.
            state_.pen = GdiPen();
            state_.pen.color = Qt::white;
            break;
        case gdiobj::BlackPen:
            state_.pen = GdiPen();
            break;
        case gdiobj::NullPen:
            state_.pen = GdiPen();
            state_.pen.style = gdiobj::PenNull;
            break;
        // These ids all select the same default font; pitch and character set are not told apart.
        case gdiobj::OemFixedFont:
        case gdiobj::AnsiFixedFont:
        case gdiobj::AnsiVarFont:
        case gdiobj::SystemFont:
        case gdiobj::DeviceDefaultFont:
        case gdiobj::SystemFixedFont:
        case gdiobj::DefaultGuiFont:
            state_.font = GdiFont();
            break;
        case gdiobj::DcPen:
            state_.pen = GdiPen();
            break;
        default:
            break;
    }
}

void MetafilePlayer::DeleteObject(uint32_t index) {
    // The slot is overwritten, not erased, because erasing would shift the index of every later
    // object.
    if (index < objects_.size()) objects_[index] = GdiObject();
}

// Turns the selected pen into device terms. The width comes first, since the dash lengths depend
// on it, and the cap must be known before the dashes are corrected for it.
SinkPen MetafilePlayer::MakePen() {
    const GdiPen& g = state_.pen;
    SinkPen p;
    p.color = g.color;
    p.rop = Rop2();
    const uint32_t style = g.style & gdiobj::kPenStyleMask;
    const bool geometric = (g.style & gdiobj::Geometric) != 0;
    double width = g.width * DeviceScale();
    // This also catches the NaN of a zero width times an infinite scale. The test on g.width has
    // to come after it, so that such a pen still ends at 0.
    if (!std::isfinite(width) || width > 1e6) width = 1e6;
    // A zero width is one device pixel whatever the mapping; others scale with the drawing.
    if (g.width <= 0) width = 0;
    p.width = width;
    switch (g.style & gdiobj::EndCapMask) {
        case gdiobj::EndCapSquare:
            p.cap = Qt::SquareCap;
            break;
        case gdiobj::EndCapFlat:
            p.cap = Qt::FlatCap;
            break;
        default:
            p.cap = Qt::RoundCap;
            break;
    }
    switch (g.style & gdiobj::JoinMask) {
        case gdiobj::JoinBevel:
            p.join = Qt::BevelJoin;
            break;
        case gdiobj::JoinMiter:
            p.join = Qt::MiterJoin;
            break;
        default:
            p.join = Qt::RoundJoin;
            break;
    }
    p.miterLimit = state_.miterLimit;
    // Dashes: a thin pen uses the display's fixed dash lengths, a geometric pen lengths in
    // multiples of its width; a thick pen made by CreatePen draws solid.
    const bool thin = width < 1.5;
    if (style >= gdiobj::Dash && style <= gdiobj::DashDotDot && (thin || geometric || g.extended)) {
        // Both tables are indexed by style - Dash, so their order must follow the style numbers
        // from Dash to DashDotDot. Entries alternate between dash and gap.
        static const QVector<qreal> kThin[] = {{18, 6}, {3, 3}, {9, 6, 3, 6}, {9, 3, 3, 3, 3, 3}};
        static const QVector<qreal> kWide[] = {{3, 1}, {1, 1}, {3, 1, 1, 1}, {3, 1, 1, 1, 1, 1}};
        p.style = Qt::CustomDashLine;
        p.dashes = thin ? kThin[style - gdiobj::Dash] : kWide[style - gdiobj::Dash];
        // Thin pens dash in device pixels; Qt counts in pen widths.
        if (thin && width > 0)
            for (qreal& d : p.dashes) d /= width;
        // With a square or round cap {3, 1} becomes {2, 2}: the caps add half a width at each end,
        // so 3 widths are inked and 1 stays open.
        if (!thin && p.cap != Qt::FlatCap) {
            // Qt adds the caps to every dash; GDI's lengths include them.
            for (int i = 0; i < p.dashes.size(); i += 2)
                p.dashes[i] = std::max(p.dashes[i] - 1, 0.01);
            for (int i = 1; i < p.dashes.size(); i += 2) p.dashes[i] += 1;
        }
    } else if (style == gdiobj::Alternate) {
        p.style = Qt::CustomDashLine;
        p.dashes = {1, 1};
    } else if (style == gdiobj::UserStyle && !g.userDashes.isEmpty()) {
        // User dashes are logical lengths: a dash of 6 at scale 0.5 is 3 pixels, which is 2 widths
        // of a 1.5 pixel pen. A zero-width pen counts as one pixel here.
        const double unit = width > 0 ? width : 1.0;
        QVector<qreal> d;
        for (double v : g.userDashes) d.append(std::clamp(v * DeviceScale() / unit, 0.01, 1e4));
        // Qt's dash patterns come in pairs of dash and gap, so {4, 2, 1} becomes {4, 2, 1, 1}.
        if (d.size() % 2) d.append(d.back());
        p.style = Qt::CustomDashLine;
        p.dashes = d;
    }
    return p;
}

// Combines the given brush with the colours and mix mode of the current state. False means a null
// brush, for which there is nothing to fill; out then has its colours set but no kind chosen.
bool MetafilePlayer::MakeBrush(const GdiBrush& b, SinkBrush& out) {
    out.rop = Rop2();
    out.color = b.color;
    out.background = state_.bkColor;
    out.opaqueBackground = state_.bkMode == textopt::kOpaqueBackground;
    switch (b.style) {
        case GdiBrush::Null:
            return false;
        case GdiBrush::Hatched:
            out.kind = SinkBrush::Kind::Hatch;
            switch (b.hatch) {
                case gdiobj::Horizontal:
                    out.hatch = Qt::HorPattern;
                    break;
                case gdiobj::Vertical:
                    out.hatch = Qt::VerPattern;
                    break;
                case gdiobj::FDiagonal:
                    out.hatch = Qt::FDiagPattern;
                    break;
                case gdiobj::BDiagonal:
                    out.hatch = Qt::BDiagPattern;
                    break;
                case gdiobj::Cross:
                    out.hatch = Qt::CrossPattern;
                    break;
                case gdiobj::DiagCross:
                    out.hatch = Qt::DiagCrossPattern;
                    break;
                // An unknown hatch number fills solid in the brush colour instead of failing.
                default:
                    out.kind = SinkBrush::Kind::Solid;
                    break;
            }
            return true;
        case GdiBrush::Pattern:
        case GdiBrush::DibPattern:
        case GdiBrush::DibPatternPt:
            // A pattern brush without an image falls back to its plain colour.
            if (b.pattern.isNull()) {
                out.kind = SinkBrush::Kind::Solid;
                return true;
            }
            out.kind = SinkBrush::Kind::Pattern;
            out.pattern = b.pattern;
            // A monochrome pattern has no colours of its own: index 0 takes the text colour and
            // index 1 the background colour, both as they are at the time of the fill. QImage
            // detaches on setColor, so the brush's own image keeps its table.
            if (b.monochrome && b.pattern.colorCount() == 2) {
                out.pattern.setColor(0, state_.textColor.rgb());
                out.pattern.setColor(1, state_.bkColor.rgb());
            }
            return true;
        default:
            out.kind = SinkBrush::Kind::Solid;
            return true;
    }
}
