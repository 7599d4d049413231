// The EMF+ records of a comment, told apart and passed on by what they do; the
// player's state, its containers and transforms.
#include "EmfPlusPlayer.h"

#include <algorithm>
#include <cmath>

#include "../Exception.h"
#include "../Limits.h"
#include "EmfPlusRecordType.h"
#include "MetafileLog.h"
#include "MetafilePlayer.h"

using namespace emfplus;

// Splits EMF+ comment data into records, keeps the drawing state they set and decides when GDI
// records draw. PlayComment hands each record to PlayRecord, which defines an object or offers the
// record to the handlers in turn. They change state_, whose world, container and page mappings
// DeviceTransform joins into one; Save and Restore copy state_ whole. State lasts from one comment
// to the next, and until a header sets active_ other records are skipped. The GDI player is held
// by reference and must outlive this object.
EmfPlusPlayer::EmfPlusPlayer(MetafilePlayer& gdi, size_t fileSize)
    : gdi_(gdi), fileSize_(fileSize) {}

void EmfPlusPlayer::PlayComment(ByteReader r) {
    while (r.Has(12) && gdi_.Alive()) {
        const size_t start = r.Pos();
        const uint16_t type = r.U16();
        const uint16_t flags = r.U16();
        const uint32_t size = r.U32();
        const uint32_t dataSize = r.U32();
        // A size below 12 could hold the loop at the same record, and one past the end leaves no
        // next record to find, so the rest of the comment is dropped.
        if (size < 12 || size > r.Size() - start) break;
        // The data is cut to its record: with size 20 and a dataSize of 100 the handlers get 8
        // bytes.
        const ByteReader data = r.Sub(start + 12, std::min<size_t>(dataSize, size - 12));
        if (type != emfplus::GetDC && gdiSection_) {
            gdiSection_ = false;
            ApplyClip();
        }
        if (active_ || type == emfplus::Header) {
            // A malformed record is logged and passed over. The seek below goes by size, so the
            // next record is found however little of this one was read.
            try {
                PlayRecord(type, flags, data);
            } catch (const EInvalidGraphic& e) {
                LogRecordPassedOver("EMF+", emfplus::Name(type), start, e);
            }
        }
        r.Seek(start + size);
    }
}

// ---- mapping ----

double EmfPlusPlayer::UnitPixels(uint32_t unit) const {
    // At 96 dpi a point is 1.33 pixels, an inch 96 and a millimetre about 3.78. Other units,
    // UnitWorld among them, count as one pixel.
    switch (unit) {
        case UnitPoint:
            return dpi_ / 72;
        case UnitInch:
            return dpi_;
        case UnitDocument:
            return dpi_ / 300;
        case UnitMillimeter:
            return dpi_ / 25.4;
        default:
            return 1;
    }
}

// Scale 2 in inches at 96 dpi gives 192. Zero, huge or non-finite products become 1, so
// BeginContainer can divide by the result.
double EmfPlusPlayer::PageFactor() const {
    const double f = state_.pageScale * UnitPixels(state_.pageUnit);
    return std::isfinite(f) && f > 1e-9 && f < 1e6 ? f : 1;
}

// Qt applies the left factor first: world, then container, then page. If the product overflows,
// only the page scale is kept.
QTransform EmfPlusPlayer::DeviceTransform() const {
    const double f = PageFactor();
    const QTransform t = state_.world * state_.container * QTransform::fromScale(f, f);
    if (!std::isfinite(t.determinant()) || !std::isfinite(t.dx()) || !std::isfinite(t.dy()))
        return QTransform::fromScale(f, f);
    return t;
}

// ---- records ----

void EmfPlusPlayer::PlayRecord(uint16_t type, uint16_t flags, ByteReader r) {
    // The handlers below share one reader by reference, so each must return false before reading
    // anything from a record that is not its own.
    if (type == emfplus::Object) {
        DefineObject(flags, r);
        return;
    }
    // Hints, the rendering origin, comments and terminal-server records draw nothing.
    (void)(PlayFillRecord(type, flags, r) || PlayLineRecord(type, flags, r) ||
           PlayTextRecord(type, flags, r) || PlayImageRecord(type, flags, r) ||
           PlayStateRecord(type, flags, r) || PlayTransformRecord(type, flags, r) ||
           PlayClipRecord(type, flags, r));
}

// The header, the hand-over to GDI, saved states and containers, smoothing.
bool EmfPlusPlayer::PlayStateRecord(uint16_t type, uint16_t flags, ByteReader& r) {
    switch (type) {
        case emfplus::Header: {
            r.U32();  // version
            r.U32();  // flags: dual or EMF+ only, video or printer
            const uint32_t dpi = r.U32();
            if (dpi >= 10 && dpi <= 10000) dpi_ = dpi;
            active_ = true;
            break;
        }
        case emfplus::GetDC:
            gdiSection_ = true;
            gdi_.RestoreClip();
            break;
        case emfplus::Save:
            Save(r.U32(), false);
            break;
        case emfplus::Restore:
        case emfplus::EndContainer:
            Restore(r.U32());
            break;
        case emfplus::BeginContainer: {
            const QRectF dest = ReadRectF(r);
            QRectF source = ReadRectF(r);
            const uint32_t index = r.U32();
            // The outer state is saved before it is changed, so that EndContainer with this index
            // brings it back.
            Save(index, true);
            // The source rectangle, in its own unit, is mapped onto the destination.
            const double k = UnitPixels(flags & FlagObjectId) / PageFactor();
            // Brings the source into page units: 2 inches at 96 dpi, on a page of unscaled pixels,
            // become 192.
            source = QRectF(source.topLeft() * k, source.size() * k);
            QTransform m;
            if (source.width() != 0 && source.height() != 0) {
                m = QTransform::fromTranslate(-source.left(), -source.top()) *
                    QTransform::fromScale(dest.width() / source.width(),
                                          dest.height() / source.height()) *
                    QTransform::fromTranslate(dest.left(), dest.top());
            }
            // The old world moves into the container mapping, so a ResetWorldTransform inside the
            // container cannot undo the placement. An empty source leaves m as identity.
            state_.container = m * state_.world * state_.container;
            state_.world = QTransform();
            break;
        }
        case emfplus::BeginContainerNoParams:
            Save(r.U32(), true);
            state_.container = state_.world * state_.container;
            state_.world = QTransform();
            break;
        case emfplus::SetAntiAliasMode:
            // The flag says whether to smooth; the mode beside it only says how well.
            state_.smooth = flags & FlagAntiAlias;
            break;
        case emfplus::SetTextRenderingHint: {
            const uint16_t hint = flags & FlagObjectId;
            state_.smoothText = hint != TextRenderingHintSingleBitPerPixelGridFit &&
                                hint != TextRenderingHintSingleBitPerPixel;
            break;
        }
        default:
            return false;
    }
    return true;
}

// The world and page transforms.
bool EmfPlusPlayer::PlayTransformRecord(uint16_t type, uint16_t flags, ByteReader& r) {
    switch (type) {
        case emfplus::SetWorldTransform:
            state_.world = ReadMatrix(r);
            break;
        case emfplus::ResetWorldTransform:
            state_.world = QTransform();
            break;
        case emfplus::MultiplyWorldTransform:
        case emfplus::TranslateWorldTransform:
        case emfplus::ScaleWorldTransform:
        case emfplus::RotateWorldTransform: {
            QTransform m;
            if (type == emfplus::MultiplyWorldTransform) {
                m = ReadMatrix(r);
            } else if (type == emfplus::RotateWorldTransform) {
                const double angle = r.F32();
                if (std::isfinite(angle)) m.rotate(angle);
            } else {
                const double a = r.F32(), b = r.F32();
                if (!std::isfinite(a) || !std::isfinite(b)) break;
                m = type == emfplus::TranslateWorldTransform ? QTransform::fromTranslate(a, b)
                                                             : QTransform::fromScale(a, b);
            }
            // Without the append flag the new step comes first: under a world scale of 2, a
            // translation by 10 moves the drawing 20 units, but 10 when appended.
            state_.world = (flags & FlagAppend) ? state_.world * m : m * state_.world;
            break;
        }
        case emfplus::SetPageTransform: {
            const double scale = r.F32();
            state_.pageUnit = flags & FlagObjectId;
            state_.pageScale = std::isfinite(scale) && scale > 0 ? scale : 1;
            break;
        }
        default:
            return false;
    }
    return true;
}

// ---- saved states ----

void EmfPlusPlayer::Save(uint32_t index, bool container) {
    (void)container;
    if (saved_.size() >= Limits::kMaxMetafileSaveDepth) return;
    saved_.emplace_back(index, state_);
}

// The newest entry with the index wins, and it goes together with those saved after it: with 1, 2,
// 3 saved, restoring 2 leaves 1. An unknown index changes nothing.
void EmfPlusPlayer::Restore(uint32_t index) {
    for (size_t i = saved_.size(); i-- > 0;) {
        if (saved_[i].first != index) continue;
        state_ = saved_[i].second;
        saved_.resize(i);
        ApplyClip();
        return;
    }
}
