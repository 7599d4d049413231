// EMF+ objects: kept by index as records define them, some in parts; brushes and
// pens made ready for the sink.
#include <QLinearGradient>
#include <QRadialGradient>
#include <algorithm>
#include <cmath>

#include "../Exception.h"
#include "EmfPlusPlayer.h"
#include "EmfPlusRecordType.h"

using namespace emfplus;

namespace {

// Keeps the objects that EMF+ records define in a table of 64 slots and turns the brushes and pens
// among them into what the sink draws with. DefineObject gathers objects that come in parts
// through pending_ and hands whole ones to BuildObject, which parses them into their slot. Drawing
// code then looks them up by id and type through Object, or asks Brush and Pen for a converted
// copy. Conversion uses the transforms in force at that moment, so it belongs at drawing time and
// its result should not be kept across state changes.
Qt::BrushStyle HatchPattern(uint32_t style) {
    switch (style) {
        case HatchStyleHorizontal:
            return Qt::HorPattern;
        case HatchStyleVertical:
            return Qt::VerPattern;
        case HatchStyleForwardDiagonal:
            return Qt::FDiagPattern;
        case HatchStyleBackwardDiagonal:
            return Qt::BDiagPattern;
        case HatchStyleLargeGrid:
            return Qt::CrossPattern;
        case HatchStyleDiagonalCross:
            return Qt::DiagCrossPattern;
        default:
            break;
    }
    // The percentage styles (5 % to 90 %) by their density; the rest as a middle one.
    static const Qt::BrushStyle kPercent[] = {
        Qt::Dense7Pattern, Qt::Dense7Pattern, Qt::Dense6Pattern, Qt::Dense6Pattern,
        Qt::Dense5Pattern, Qt::Dense5Pattern, Qt::Dense4Pattern, Qt::Dense3Pattern,
        Qt::Dense3Pattern, Qt::Dense2Pattern, Qt::Dense2Pattern, Qt::Dense1Pattern};
    // The table has one entry for each style in this range, lightest first; Qt's Dense7 is the
    // sparsest pattern and Dense1 the densest.
    if (style >= HatchStyle05Percent && style <= HatchStyle90Percent)
        return kPercent[style - HatchStyle05Percent];
    return Qt::Dense4Pattern;
}

// Averages each channel, alpha included: opaque red and opaque blue give an opaque purple with red
// and blue at one half.
QColor Mix(const QColor& a, const QColor& b) {
    return QColor::fromRgbF((a.redF() + b.redF()) / 2, (a.greenF() + b.greenF()) / 2,
                            (a.blueF() + b.blueF()) / 2, (a.alphaF() + b.alphaF()) / 2);
}

// The linear gradient built here varies along x only, so a flip in x mirrors it while a flip in y
// alone is a plain repeat.
QGradient::Spread Spread(int wrap) {
    switch (wrap) {
        case WrapModeTileFlipX:
        case WrapModeTileFlipXY:
            return QGradient::ReflectSpread;
        case WrapModeClamp:
            return QGradient::PadSpread;
        default:
            return QGradient::RepeatSpread;
    }
}

}  // namespace

// ---- objects ----

void EmfPlusPlayer::DefineObject(uint16_t flags, ByteReader data) {
    const uint32_t id = flags & FlagObjectId;
    const uint32_t type = ObjectTypeOf(flags);
    // Ids without a slot are ignored here, which BuildObject relies on when it indexes the table.
    if (id >= objects_.size()) return;
    if (flags & FlagContinued) {
        // Each continued part starts with the size of the whole object, but only the size in the
        // first part is kept.
        const uint32_t total = data.U32();
        const ByteReader part = data.From(data.Pos());
        // A part of another object replaces the unfinished one, so only one object can be in the
        // making at a time.
        if (!pending_ || pending_->id != id || pending_->type != type) {
            // Checked before anything is gathered. The exception ends this record only, as
            // PlayComment catches it and goes on with the next.
            if (total > fileSize_) throw EInvalidGraphic("object larger than the file");
            pending_ = Pending{id, type, total, {}};
        }
        pending_->data.append(reinterpret_cast<const char*>(part.Data()),
                              static_cast<qsizetype>(part.Size()));
        // Parts may run over the stated size by up to 64 KiB, for example to 65,636 bytes for a
        // total of 100; beyond that the object is given up, which bounds the memory it takes.
        if (static_cast<size_t>(pending_->data.size()) > pending_->total + 65536) {
            pending_.reset();
            throw EInvalidGraphic("object parts beyond its size");
        }
        // GDI+ marks the last part as continued too: the object is whole once its size has come.
        if (static_cast<size_t>(pending_->data.size()) >= pending_->total) {
            // pending_ is cleared before the object is built, so that a parse error cannot leave
            // stale parts to be joined to a later record.
            const QByteArray whole = std::move(pending_->data);
            pending_.reset();
            BuildObject(id, type, ByteReader(whole));
        }
        return;
    }
    // A record without the continued flag can also bring the last part; it has no size in front,
    // so its data is appended as it is.
    if (pending_ && pending_->id == id && pending_->type == type) {
        QByteArray whole = pending_->data;
        pending_.reset();
        whole.append(reinterpret_cast<const char*>(data.Data()),
                     static_cast<qsizetype>(data.Size()));
        BuildObject(id, type, ByteReader(whole));
        return;
    }
    pending_.reset();
    BuildObject(id, type, data);
}

void EmfPlusPlayer::BuildObject(uint32_t id, uint32_t type, ByteReader data) {
    PlusObject& o = objects_[id];
    // The slot is emptied first and filled only after parsing succeeds. If a reader throws, later
    // records find a blank object there, neither the old one nor a half-read one.
    o = PlusObject();
    PlusObject built;
    built.type = type;
    switch (type) {
        case ObjectBrush:
            built.brush = ReadBrush(data);
            break;
        case ObjectPen:
            built.pen = ReadPen(data);
            break;
        case ObjectPath:
            built.path = ReadPath(data);
            break;
        case ObjectRegion:
            built.region = ReadRegion(data);
            break;
        case ObjectImage:
            built.image = ReadImage(data);
            break;
        case ObjectFont:
            built.font = ReadFont(data);
            break;
        case ObjectStringFormat:
            built.format = ReadStringFormat(data);
            break;
        case ObjectImageAttributes:
            built.attributes = ReadImageAttributes(data);
            break;
        default:
            break;  // custom line caps come with the pens that use them
    }
    o = std::move(built);
}

// Returns null for an id out of range or a slot of another type, so callers can pass ids straight
// from a record. The pointer refers to the slot itself, whose content changes when the id is
// defined again.
const PlusObject* EmfPlusPlayer::Object(uint32_t id, uint32_t type) const {
    if (id >= objects_.size() || objects_[id].type != type) return nullptr;
    return &objects_[id];
}

// Starts from a solid brush in the main colour, and whatever cannot be built, such as a missing
// texture or a gradient over an empty box, stays that way.
SinkBrush EmfPlusPlayer::MakeBrush(const PlusBrush& b) const {
    SinkBrush out;
    out.color = b.color;
    switch (b.kind) {
        case PlusBrush::Kind::Solid:
            break;
        case PlusBrush::Kind::Hatch:
            out.kind = SinkBrush::Kind::Hatch;
            out.hatch = HatchPattern(b.hatch);
            out.background = b.back;
            out.opaqueBackground = b.back.alpha() > 0;
            break;
        case PlusBrush::Kind::Texture:
            if (!b.texture.isNull()) {
                out.kind = SinkBrush::Kind::Pattern;
                out.pattern = b.texture;
            }
            break;
        case PlusBrush::Kind::Linear:
        case PlusBrush::Kind::Path: {
            QGradientStops stops;
            const bool path = b.kind == PlusBrush::Kind::Path;
            if (b.stops.isEmpty()) {
                stops << QGradientStop(0, b.color) << QGradientStop(1, b.back);
            } else {
                // Path gradients count from the outline inwards, Qt's radial ones from the centre
                // outwards, so a stop at 0.25 moves to 0.75. That reverses their order, and Qt
                // wants stops ascending, hence the sort.
                for (const auto& [pos, color] : b.stops)
                    stops << QGradientStop(path ? 1 - pos : pos, color);
                std::sort(stops.begin(), stops.end(),
                          [](const QGradientStop& x, const QGradientStop& y) {
                              return x.first < y.first;
                          });
            }
            QBrush brush;
            if (!path) {
                if (b.rect.width() == 0 && b.rect.height() == 0) break;
                const double y = b.rect.center().y();
                // Runs from the left to the right edge of the rectangle; any slant comes from the
                // brush transform set below.
                QLinearGradient g(QPointF(b.rect.left(), y), QPointF(b.rect.right(), y));
                g.setStops(stops);
                g.setSpread(Spread(b.wrap));
                brush = QBrush(g);
                brush.setTransform(b.transform * DeviceTransform());
            } else {
                // The outline's box stretched from a unit circle around the centre point.
                const QRectF box = b.boundary.boundingRect();
                if (box.width() <= 0 || box.height() <= 0) break;
                // The centre point in units of half the box: with a box from 0 to 200 and a centre
                // at 150, x is (150 - 100) / 100 = 0.5.
                const QPointF c((b.center.x() - box.center().x()) / (box.width() / 2),
                                (b.center.y() - box.center().y()) / (box.height() / 2));
                // Each coordinate is kept short of 1, as a focal point on the circle's edge makes
                // a radial gradient degenerate.
                const QPointF focal(std::clamp(c.x(), -0.99, 0.99), std::clamp(c.y(), -0.99, 0.99));
                QRadialGradient g(QPointF(0, 0), 1, focal);
                g.setStops(stops);
                g.setSpread(QGradient::PadSpread);
                brush = QBrush(g);
                const QTransform unit =
                    QTransform::fromScale(box.width() / 2, box.height() / 2) *
                    QTransform::fromTranslate(box.center().x(), box.center().y());
                // Unit circle to outline box first, then the brush's own transform, then world to
                // device.
                brush.setTransform(unit * b.transform * DeviceTransform());
            }
            out.kind = SinkBrush::Kind::Gradient;
            out.gradient = brush;
            // A flat colour midway between the end stops goes along with the gradient.
            out.color = Mix(stops.front().second, stops.back().second);
            break;
        }
    }
    return out;
}

bool EmfPlusPlayer::Brush(bool isColor, uint32_t id, SinkBrush& out) const {
    // For a colour, id is not an index but the ARGB value itself: 0x80FF0000 is red with alpha
    // 128.
    if (isColor) {
        out = SinkBrush();
        out.color = QColor(qRed(id), qGreen(id), qBlue(id), qAlpha(id));
        return true;
    }
    const PlusObject* o = Object(id, ObjectBrush);
    if (!o) return false;
    out = MakeBrush(o->brush);
    return true;
}

// Returns false when there is no such pen or its width is not finite; in the second case out has
// already been partly overwritten and must not be used.
bool EmfPlusPlayer::Pen(uint32_t id, SinkPen& out) const {
    const PlusObject* o = Object(id, ObjectPen);
    if (!o) return false;
    const PlusPen& p = o->pen;
    out = SinkPen();
    out.color = p.brush.color;
    const QTransform t = DeviceTransform();
    double width = p.width;
    if (p.unit == UnitWorld) {
        // A pen has one width, so uneven scaling is averaged through the area: scales of 2 and 8
        // give sqrt(16) = 4.
        width *= std::sqrt(std::abs(t.determinant()));
    } else {
        // A width in a unit of its own is turned into pixels by UnitPixels, so the page scale is
        // left out and only world and container enlarge it.
        const QTransform world = state_.world * state_.container;
        width *= UnitPixels(p.unit) * std::sqrt(std::abs(world.determinant()));
    }
    if (!std::isfinite(width)) return false;
    // Lines thinner than a pixel are drawn a pixel wide.
    out.width = p.width <= 0 ? 0 : std::clamp(width, 1.0, 1e6);
    out.join = p.join == LineJoinTypeBevel   ? Qt::BevelJoin
               : p.join == LineJoinTypeRound ? Qt::RoundJoin
                                             : Qt::MiterJoin;
    out.miterLimit = p.miterLimit;
    // Lengths of dashes and gaps in turn, in pen widths as Qt counts them, in the order from
    // LineStyleDash to LineStyleDashDotDot that the index below relies on.
    static const QVector<qreal> kDashes[] = {{3, 1}, {1, 1}, {3, 1, 1, 1}, {3, 1, 1, 1, 1, 1}};
    if (p.dashStyle >= LineStyleDash && p.dashStyle <= LineStyleDashDotDot) {
        out.style = Qt::CustomDashLine;
        out.dashes = kDashes[p.dashStyle - LineStyleDash];
    } else if (p.dashStyle == LineStyleCustom && !p.dashes.isEmpty()) {
        out.style = Qt::CustomDashLine;
        out.dashes = QVector<qreal>(p.dashes.begin(), p.dashes.end());
        // Qt expects dashes and gaps in pairs, so an odd list repeats its last entry: 3, 1, 2
        // becomes 3, 1, 2, 2.
        if (out.dashes.size() % 2) out.dashes.append(out.dashes.back());
    }
    return true;
}
