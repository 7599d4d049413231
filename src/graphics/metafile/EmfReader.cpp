/*
 * Validates an enhanced metafile's header, works out its size and device frame, and then steps
 * through the records. The constructor measures once and keeps only a reference to the bytes, so
 * the caller's buffer must outlive the reader. Play and FloodFills each walk from offset zero with
 * a cursor of their own, and both stop at the end record, at a size that does not fit, or at the
 * record limit. Play sends comments holding EMF+ data to one player and hands other records to
 * PlayEmfRecord.
 */
#include "EmfReader.h"

#include <cmath>

#include "../ByteReader.h"
#include "../Exception.h"
#include "../Limits.h"
#include "EmfPlusPlayer.h"
#include "EmfRecordType.h"
#include "EmfRecords.h"
#include "MetafileLog.h"
#include "MetafilePlayer.h"

namespace {
constexpr uint32_t kSignature = 0x464d4520;
constexpr double kScreenDpi = 96;
constexpr uint32_t kEmfPlusIdentifier = 0x2b464d45;  // "EMF+"
}  // namespace

bool EmfReader::LooksLikeEmf(const QByteArray& bytes) {
    if (bytes.size() < 88) return false;
    ByteReader r(bytes);
    if (r.U32() != emr::Header) return false;
    r.Seek(40);
    return r.U32() == kSignature;
}

EmfReader::EmfReader(const QByteArray& bytes) : bytes_(bytes) {
    if (!LooksLikeEmf(bytes))
        throw MetafileRefusal("enhanced metafile", "not an enhanced metafile");
    ByteReader r(bytes);
    r.U32();
    const uint32_t headerSize = r.U32();
    if (headerSize < 88 || headerSize > bytes.size())
        throw MetafileRefusal("enhanced metafile", "bad metafile header");
    const int32_t bl = r.I32(), bt = r.I32(), br = r.I32(), bb = r.I32();
    const int32_t fl = r.I32(), ft = r.I32(), fr = r.I32(), fb = r.I32();
    r.Seek(72);
    const int32_t devW = r.I32(), devH = r.I32(), mmW = r.I32(), mmH = r.I32();
    double pxPerMmX = 96 / 25.4, pxPerMmY = 96 / 25.4;
    // The reference device's whole millimetres, not its micrometres: the system maps the frame
    // to device pixels by them, and the bounds and coordinates follow from that.
    if (devW > 0 && devH > 0 && mmW > 0 && mmH > 0) {
        // A device 1920 pixels and 508 mm wide gives about 3.78 pixels per millimetre.
        pxPerMmX = static_cast<double>(devW) / mmW;
        pxPerMmY = static_cast<double>(devH) / mmH;
    }
    pixelsPerMm_ = pxPerMmX;
    // Widened before subtracting, because the difference of two 32-bit edges can overflow 32 bits.
    const double fw = static_cast<double>(fr) - fl, fh = static_cast<double>(fb) - ft;
    if (fw > 0 && fh > 0) {
        deviceFrame_ = QRectF(fl * pxPerMmX / 100, ft * pxPerMmY / 100, fw * pxPerMmX / 100,
                              fh * pxPerMmY / 100);
        // A frame 2540 units wide is 25.4 mm, one inch, and so becomes 96 pixels.
        natural_ = QSize(static_cast<int>(std::lround(fw / 2540.0 * kScreenDpi)),
                         static_cast<int>(std::lround(fh / 2540.0 * kScreenDpi)));
    } else {
        // No usable frame: the bounds, in device pixels, stand in.
        const double w = static_cast<double>(br) - bl + 1, h = static_cast<double>(bb) - bt + 1;
        // The bounds include their last pixel, hence the added 1: 0 to 99 is 100 wide.
        if (!(w > 0 && h > 0))
            throw MetafileRefusal("enhanced metafile", "the metafile has no size");
        deviceFrame_ = QRectF(bl, bt, w, h);
        natural_ = QSize(static_cast<int>(std::lround(w / pxPerMmX / 25.4 * kScreenDpi)),
                         static_cast<int>(std::lround(h / pxPerMmY / 25.4 * kScreenDpi)));
    }
    // A tiny frame can still round to nothing: 10 units come to 0.38 pixels, which gives 0.
    if (natural_.isEmpty()) throw MetafileRefusal("enhanced metafile", "the metafile has no size");
    if (static_cast<uint64_t>(natural_.width()) > Limits::kMaxSide ||
        static_cast<uint64_t>(natural_.height()) > Limits::kMaxSide)
        throw MetafileRefusal("enhanced metafile", "the metafile is too large");
}

bool EmfReader::FloodFills() const {
    ByteReader r(bytes_);
    uint64_t count = 0;
    while (r.Has(8) && count++ < Limits::kMaxMetafileRecords) {
        const size_t start = r.Pos();
        const uint32_t type = r.U32();
        const uint32_t size = r.U32();
        // A size under 8 would not carry the walk past the record's own head. Subtracting start,
        // rather than adding size to it, avoids overflow.
        if (size < 8 || size > r.Size() - start || type == emr::Eof) break;
        if (type == emr::ExtFloodFill) return true;
        r.Seek(start + size);
    }
    return false;
}

void EmfReader::Play(MetafileSink& sink) const {
    MetafilePlayer player(sink, deviceFrame_, pixelsPerMm_);
    EmfPlusPlayer plus(player, static_cast<size_t>(bytes_.size()));
    ByteReader r(bytes_);
    uint64_t count = 0;
    while (r.Has(8) && count++ < Limits::kMaxMetafileRecords && player.Alive()) {
        const size_t start = r.Pos();
        const uint32_t type = r.U32();
        const uint32_t size = r.U32();
        if (size < 8 || size > r.Size() - start) break;
        if (type == emr::Eof) break;
        if (type == emr::Comment && size >= 16) {
            // A comment's data: its size, then an identifier; EMF+ records follow theirs.
            ByteReader comment = r.Sub(start + 8, size - 8);
            const uint32_t dataSize = comment.U32();
            // The data size counts the identifier but not itself: 20 leaves 16 bytes of EMF+
            // records, beginning at offset 8.
            if (comment.U32() == kEmfPlusIdentifier && dataSize >= 4 &&
                dataSize <= comment.Size() - 4)
                plus.PlayComment(comment.Sub(8, dataSize - 4));
        } else if ((count > 1 || type != emr::Header) && plus.GdiDrawn()) {
            try {
                PlayEmfRecord(player, type, r.Sub(start, size));
            } catch (const EInvalidGraphic& e) {
                // A record shorter than its parameters is passed over.
                LogRecordPassedOver("EMF", emr::Name(type), start, e);
            }
        }
        // The next position comes from the declared size, not from how much a handler consumed, so
        // a failed record does not disturb the walk.
        r.Seek(start + size);
    }
    player.Finish();
}
