/*
 * Recognises a Windows metafile, finds its extent and its size in pixels, and feeds its records to
 * a player. The constructor reads the headers and settles window_, natural_ and recordsStart_,
 * which Play relies on. A placeable header states the extent; a plain file goes to ScanWindow,
 * which may in turn play the picture into a BoundsSink to measure it. ScanWindow, FloodFills and
 * Play each walk the records afresh from recordsStart_, stepping by the length each record states
 * and stopping at the end record, a length below three words or the record cap.
 */
#include "WmfReader.h"

#include <cmath>

#include "../ByteReader.h"
#include "../Exception.h"
#include "../Limits.h"
#include "MetafileLog.h"
#include "MetafilePlayer.h"
#include "WmfRecordType.h"
#include "WmfRecords.h"

namespace {

// Collects the extent of everything drawn, for files that name no window.
class BoundsSink : public MetafileSink {
  public:
    void Begin(const QRectF&) override {}
    void SetClip(const QPainterPath*) override {}
    void FillPath(const QPainterPath& path, const SinkBrush&) override { Add(path.boundingRect()); }
    void StrokePath(const QPainterPath& path, const SinkPen& pen) override {
        Add(path.boundingRect().adjusted(-pen.width / 2, -pen.width / 2, pen.width / 2,
                                         pen.width / 2));
    }
    void DrawText(const SinkText& t) override {
        // An estimate that needs no font, at 0.6 of the height for each UTF-16 unit: ten of them
        // at height 20 and scale 1 are 120 wide. Right-aligned text then starts at -120 and
        // centred text at -60.
        const double w = t.pixelHeight * 0.6 * t.text.size() * t.xScale;
        const double left = t.hAlign == 1 ? -w : t.hAlign == 2 ? -w / 2 : 0;
        const double top = t.vAlign == 0   ? 0
                           : t.vAlign == 1 ? -t.pixelHeight
                                           : -t.pixelHeight * 0.8;
        Add(QRectF(t.origin + QPointF(left, top), QSizeF(w, t.pixelHeight)));
    }
    void DrawImage(const QImage&, const QRectF&, const QPolygonF& target, SinkRop) override {
        // The target gives three corners of a parallelogram, and the fourth follows from them:
        // (0,0), (10,0) and (0,5) add (10,5).
        Add(QPolygonF{target[0], target[1], target[2], target[1] + target[2] - target[0]}
                .boundingRect());
    }
    QRectF Bounds() const { return bounds_; }

  private:
    void Add(const QRectF& r) { bounds_ = bounds_.isNull() ? r : bounds_.united(r); }
    QRectF bounds_;
};

constexpr double kScreenDpi = 96;
}  // namespace

bool WmfReader::LooksLikeWmf(const QByteArray& bytes) {
    if (bytes.size() < 18) return false;
    ByteReader r(bytes);
    if (r.U32() == wmr::kPlaceableKey) return true;
    r.Seek(0);
    const uint16_t type = r.U16();
    const uint16_t headerWords = r.U16();
    return (type == wmr::MemoryMetafile || type == wmr::DiskMetafile) &&
           headerWords == wmr::kHeaderWords;
}

WmfReader::WmfReader(const QByteArray& bytes) : bytes_(bytes) {
    ByteReader r(bytes);
    if (r.U32() == wmr::kPlaceableKey) {
        placeable_ = true;
        r.U16();
        const int16_t left = r.I16(), top = r.I16(), right = r.I16(), bottom = r.I16();
        uint16_t inch = r.U16();
        r.U32();
        r.U16();
        // An inch of 0 would divide by zero below; 1440 units to the inch are twips.
        if (inch == 0) inch = 1440;
        window_ = QRectF(QPointF(left, top), QPointF(right, bottom));
        // The size ignores which edge comes first, while window_ keeps the sign. A width of 2880
        // units at 1440 to the inch is 2 inches, or 192 pixels.
        const double w = std::abs(static_cast<double>(right) - left) * kScreenDpi / inch;
        const double h = std::abs(static_cast<double>(bottom) - top) * kScreenDpi / inch;
        natural_ = QSize(static_cast<int>(std::lround(w)), static_cast<int>(std::lround(h)));
    } else {
        r.Seek(0);
    }
    const size_t header = r.Pos();
    const uint16_t type = r.U16();
    const uint16_t headerWords = r.U16();
    if ((type != wmr::MemoryMetafile && type != wmr::DiskMetafile) ||
        headerWords != wmr::kHeaderWords)
        throw MetafileRefusal("Windows metafile", "not a Windows metafile");
    r.U16();  // version
    r.Skip(12);
    // The plain header is 18 bytes and a placeable one puts 22 before it, so the records start at
    // 18 or 40. ScanWindow needs this set first.
    recordsStart_ = header + 18;
    if (!placeable_) ScanWindow();
    // This also catches a side that rounds to nothing: 5 units at 1440 to the inch are 0.33
    // pixels, hence 0.
    if (natural_.isEmpty()) throw MetafileRefusal("Windows metafile", "the metafile has no size");
    if (static_cast<uint64_t>(natural_.width()) > Limits::kMaxSide ||
        static_cast<uint64_t>(natural_.height()) > Limits::kMaxSide)
        throw MetafileRefusal("Windows metafile", "the metafile is too large");
}

void WmfReader::ScanWindow() {
    // A plain file names its extent only through its records: the first window it sets.
    ByteReader r(bytes_);
    r.Seek(recordsStart_);
    QPointF org(0, 0);
    QSizeF ext(0, 0);
    uint64_t count = 0;
    while (r.Has(6) && count++ < Limits::kMaxMetafileRecords) {
        const size_t start = r.Pos();
        const uint32_t words = r.U32();
        const uint16_t function = r.U16();
        // The length counts 16-bit words, including the three of the record's own header. A length
        // of 0 would leave the walk in place.
        if (words < 3 || uint64_t{words} * 2 > r.Size() - start) break;
        if (function == wmr::Eof) break;
        ByteReader p = r.Sub(start + 6, size_t{words} * 2 - 6);
        if (function == wmr::SetWindowOrg && p.Has(4)) {
            // The file stores y before x; reading y in its own statement fixes the order, which
            // two reads among one constructor's arguments would not.
            const int16_t y = p.I16();
            org = QPointF(p.I16(), y);
        } else if (function == wmr::SetWindowExt && p.Has(4) && ext.isEmpty()) {
            const int16_t y = p.I16();
            ext = QSizeF(p.I16(), y);
        }
        r.Seek(start + size_t{words} * 2);
    }
    if (!(ext.width() != 0 && ext.height() != 0)) {
        // No window at all: the picture is what its drawing covers, in logical units.
        window_ = QRectF(0, 0, 1000, 1000);
        // Play builds its mapping from window_ and natural_, so both must be set before it runs;
        // their equal sizes keep the measured bounds in logical units.
        natural_ = QSize(1000, 1000);
        BoundsSink bounds;
        Play(bounds);
        const QRectF b = bounds.Bounds().intersected(QRectF(-32768, -32768, 65536, 65536));
        if (b.isEmpty()) throw MetafileRefusal("Windows metafile", "the metafile draws nothing");
        window_ = QRectF(QPointF(std::floor(b.left()), std::floor(b.top())),
                         QPointF(std::ceil(b.right()), std::ceil(b.bottom())));
        ext = window_.size();
    } else {
        window_ = QRectF(org, ext);
    }
    // Without a placeable header the units are unknown; extents beyond what a screen shows are
    // taken as drawn to fit one, 1024 pixels on the longer side.
    constexpr double kLargest = 1024;
    const double w = std::abs(ext.width()), h = std::abs(ext.height());
    // 4096 by 2048 gives a factor of 0.25 and so 1024 by 512; 300 by 200 stays as it is. The floor
    // of 1 keeps a very thin picture from rounding to an empty size, which the constructor
    // refuses.
    const double k = std::min(1.0, kLargest / std::max(w, h));
    natural_ = QSize(std::max(1, static_cast<int>(std::lround(w * k))),
                     std::max(1, static_cast<int>(std::lround(h * k))));
}

bool WmfReader::FloodFills() const {
    ByteReader r(bytes_);
    r.Seek(recordsStart_);
    uint64_t count = 0;
    while (r.Has(6) && count++ < Limits::kMaxMetafileRecords) {
        const size_t start = r.Pos();
        const uint32_t words = r.U32();
        const uint16_t function = r.U16();
        if (words < 3 || function == wmr::Eof) break;
        // Tested before the length, because Play also plays a record that is cut short.
        if (function == wmr::FloodFill || function == wmr::ExtFloodFill) return true;
        // Play goes no further than a record cut short.
        if (uint64_t{words} * 2 > r.Size() - start) break;
        r.Seek(start + size_t{words} * 2);
    }
    return false;
}

void WmfReader::Play(MetafileSink& sink) const {
    MetafilePlayer player(sink, QRectF(QPointF(0, 0), QSizeF(natural_)), kScreenDpi / 25.4);
    player.SetWindowToFrame(true);
    player.SetMapMode(mapmode::Anisotropic);
    player.SetWindowOrg(window_.topLeft());
    player.SetWindowExt(window_.size());
    ByteReader r(bytes_);
    r.Seek(recordsStart_);
    uint64_t count = 0;
    while (r.Has(6) && count++ < Limits::kMaxMetafileRecords && player.Alive()) {
        const size_t start = r.Pos();
        const uint32_t words = r.U32();
        const uint16_t function = r.U16();
        if (words < 3) break;
        if (function == wmr::Eof) break;
        // A last record cut short by the end of the file plays with what it has (bitmaps whose
        // last rows are missing, as GDI+ writes the metafiles it embeds); then playing ends.
        const bool cut = uint64_t{words} * 2 > r.Size() - start;
        // The six bytes of length and function are left out: a record of 7 words passes on 8
        // bytes. Has(6) above keeps the subtraction for a cut record from wrapping.
        ByteReader params = r.Sub(start + 6, cut ? r.Size() - start - 6 : size_t{words} * 2 - 6);
        try {
            PlayWmfRecord(player, function, params);
        } catch (const EInvalidGraphic& e) {
            // A record shorter than its parameters is passed over.
            LogRecordPassedOver("WMF", wmr::Name(function), start, e);
        }
        if (cut) break;
        // Counted from the record's start, so a record that was read only in part or threw halfway
        // does not put the next one out of step.
        r.Seek(start + size_t{words} * 2);
    }
    player.Finish();
}
