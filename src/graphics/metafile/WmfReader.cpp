#include "WmfReader.h"

#include <cmath>

#include "../ByteReader.h"
#include "../Exception.h"
#include "../Limits.h"
#include "MetafilePlayer.h"
#include "WmfRecords.h"

namespace {
constexpr uint32_t kPlaceableKey = 0x9ac6cdd7;
constexpr double kScreenDpi = 96;
}  // namespace

bool WmfReader::LooksLikeWmf(const QByteArray& bytes) {
    if (bytes.size() < 18) return false;
    ByteReader r(bytes);
    if (r.U32() == kPlaceableKey) return true;
    r.Seek(0);
    const uint16_t type = r.U16();
    const uint16_t headerWords = r.U16();
    return (type == 1 || type == 2) && headerWords == 9;
}

WmfReader::WmfReader(const QByteArray& bytes) : bytes_(bytes) {
    ByteReader r(bytes);
    if (r.U32() == kPlaceableKey) {
        placeable_ = true;
        r.U16();
        const int16_t left = r.I16(), top = r.I16(), right = r.I16(), bottom = r.I16();
        uint16_t inch = r.U16();
        r.U32();
        r.U16();
        if (inch == 0) inch = 1440;
        window_ = QRectF(QPointF(left, top), QPointF(right, bottom));
        const double w = std::abs(static_cast<double>(right) - left) * kScreenDpi / inch;
        const double h = std::abs(static_cast<double>(bottom) - top) * kScreenDpi / inch;
        natural_ = QSize(static_cast<int>(std::lround(w)), static_cast<int>(std::lround(h)));
    }
    const size_t header = r.Pos();
    const uint16_t type = r.U16();
    const uint16_t headerWords = r.U16();
    if ((type != 1 && type != 2) || headerWords != 9)
        throw EInvalidGraphic("not a Windows metafile");
    r.U16();  // version
    r.Skip(12);
    recordsStart_ = header + 18;
    if (!placeable_) ScanWindow();
    if (natural_.isEmpty()) throw EInvalidGraphic("the metafile has no size");
    if (static_cast<uint64_t>(natural_.width()) > Limits::kMaxSide ||
        static_cast<uint64_t>(natural_.height()) > Limits::kMaxSide)
        throw EInvalidGraphic("the metafile is too large");
}

void WmfReader::ScanWindow() {
    // A plain file names its extent only through its records: the first window it sets.
    ByteReader r(bytes_);
    r.Seek(recordsStart_);
    QPointF org(0, 0);
    QSizeF ext;
    uint64_t count = 0;
    while (r.Has(6) && count++ < Limits::kMaxMetafileRecords) {
        const size_t start = r.Pos();
        const uint32_t words = r.U32();
        const uint16_t function = r.U16();
        if (words < 3 || uint64_t{words} * 2 > r.Size() - start) break;
        if (function == 0) break;
        ByteReader p = r.Sub(start + 6, size_t{words} * 2 - 6);
        if (function == 0x020b && p.Has(4)) {
            const int16_t y = p.I16();
            org = QPointF(p.I16(), y);
        } else if (function == 0x020c && p.Has(4) && ext.isEmpty()) {
            const int16_t y = p.I16();
            ext = QSizeF(p.I16(), y);
        }
        r.Seek(start + size_t{words} * 2);
    }
    if (ext.width() == 0 || ext.height() == 0) ext = QSizeF(1000, 1000);
    window_ = QRectF(org, ext);
    natural_ = QSize(static_cast<int>(std::lround(std::abs(ext.width()))),
                     static_cast<int>(std::lround(std::abs(ext.height()))));
}

void WmfReader::Play(MetafileSink& sink) const {
    MetafilePlayer player(sink, QRectF(QPointF(0, 0), QSizeF(natural_)), kScreenDpi / 25.4);
    player.SetWindowToFrame(true);
    player.SetMapMode(PlayerState::Anisotropic);
    player.SetWindowOrg(window_.topLeft());
    player.SetWindowExt(window_.size());
    ByteReader r(bytes_);
    r.Seek(recordsStart_);
    uint64_t count = 0;
    while (r.Has(6) && count++ < Limits::kMaxMetafileRecords && player.Alive()) {
        const size_t start = r.Pos();
        const uint32_t words = r.U32();
        const uint16_t function = r.U16();
        if (words < 3 || uint64_t{words} * 2 > r.Size() - start) break;
        if (function == 0) break;
        ByteReader params = r.Sub(start + 6, size_t{words} * 2 - 6);
        try {
            PlayWmfRecord(player, function, params);
        } catch (const EInvalidGraphic&) {
            // A record shorter than its parameters is passed over.
        }
        r.Seek(start + size_t{words} * 2);
    }
    player.Finish();
}
