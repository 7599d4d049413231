#include "TMetafile.h"

#include <QPainter>
#include <cmath>
#include <ctime>

#include "../Background.h"
#include "../ByteReader.h"
#include "../CheckedMath.h"
#include "../Exception.h"
#include "../FileIO.h"
#include "../Limits.h"
#include "../ScaleDown.h"
#include "EmfReader.h"
#include "MetafileSvg.h"
#include "PainterSink.h"
#include "WmfReader.h"
#include "WmfWriterSink.h"

void TMetafile::ReadRecords() {
    QSize natural;
    if (EmfReader::LooksLikeEmf(Bytes())) {
        enhanced_ = true;
        const EmfReader reader(Bytes());
        natural = reader.NaturalSize();
        floodFills_ = reader.FloodFills();
    } else if (WmfReader::LooksLikeWmf(Bytes())) {
        const WmfReader reader(Bytes());
        natural = reader.NaturalSize();
        floodFills_ = reader.FloodFills();
    } else {
        throw EInvalidGraphic(QStringLiteral("not a metafile"));
    }
    width_ = std::max(natural.width(), 1);
    height_ = std::max(natural.height(), 1);
}

TMetafile::TMetafile(QByteArray bytes, const KeptRendition& kept) : TGraphic(std::move(bytes)) {
    ReadRecords();
    SetRenditionFrom(kept.image);
}

TMetafile::TMetafile(QByteArray bytes) : TGraphic(std::move(bytes)) {
    ReadRecords();
    // The rendition is drawn small directly: vectors need no full-size pass. Each side is
    // bounded on its own, so that a long, narrow picture still has room across for the cells
    // it fills (they stretch it anyway); thumbnails are drawn from it.
    const int side = Limits::kRenditionSide;
    const QSize small(std::min(width_, side), std::min(height_, side));
    // The thread's own processor time, so that a busy machine does not make a picture damaged.
    timespec start{};
    const bool timed = ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &start) == 0;
    // What the picture leaves undrawn stays clear, as when it is drawn straight onto a canvas: a
    // cell's own background (the selection's colour) shows through. A picture with flood fills
    // needs the white surface they fill.
    const QImage drawn = Render(small, floodFills_ ? QColor(Qt::white) : QColor(Qt::transparent));
    // Background work told to stop ends the records early: what was drawn is not the picture.
    if (Background::StopRequested())
        throw EInvalidGraphic(QStringLiteral("stopped: the picture is no longer wanted"));
    SetRenditionFrom(drawn);
    timespec end{};
    if (timed && ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &end) == 0) {
        const int64_t ms = (int64_t{end.tv_sec} - start.tv_sec) * 1000 +
                           (int64_t{end.tv_nsec} - start.tv_nsec) / 1'000'000;
        if (ms > drawBudgetMs)
            throw EInvalidGraphic(QStringLiteral("the metafile takes %1 ms to draw").arg(ms));
    }
}

void TMetafile::DrawThumbnail(QPainter& painter, const QRectF& r) const {
    if (r.isEmpty()) return;
    const QTransform& t = painter.worldTransform();
    const QRectF device = t.mapRect(r);
    const QSize size(qRound(device.width()), qRound(device.height()));
    const QImage rendition = Rendition();
    if (t.isScaling() || t.isRotating() || size.isEmpty()) {
        StretchDraw(painter, r);
        return;
    }
    if (size.width() <= rendition.width() && size.height() <= rendition.height()) {
        TGraphic::StretchDraw(painter, r);
        return;
    }
    const QImage drawn = CellDrawing(size);
    if (drawn.isNull()) {
        StretchDraw(painter, r);
        return;
    }
    painter.drawImage(QRectF(r.topLeft(), QSizeF(size)), drawn);
}

QImage TMetafile::CellDrawing(QSize size) const {
    if (int64_t{size.width()} * size.height() > Limits::kKeptScaledPixels) return QImage();
    if (QImage kept = KeptDrawing(size); !kept.isNull()) return kept;
    QImage drawn;
    try {
        // The same surface as the rendition's: clear where nothing is drawn.
        drawn = Render(size, floodFills_ ? QColor(Qt::white) : QColor(Qt::transparent));
    } catch (const std::exception&) {
        return QImage();
    }
    KeepDrawing(drawn);
    return drawn;
}

void TMetafile::Play(MetafileSink& sink) const {
    if (enhanced_)
        EmfReader(Bytes()).Play(sink);
    else
        WmfReader(Bytes()).Play(sink);
}

QImage TMetafile::Render(QSize size, QColor background) const {
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    if (image.isNull()) throw EInvalidGraphic(QStringLiteral("out of memory"));
    image.fill(background);
    QPainter painter(&image);
    StretchDraw(painter, QRectF(QPointF(0, 0), QSizeF(size)));
    return image;
}

QImage TMetafile::DecodeFull() const {
    CheckPictureSize(width_, height_);
    if (static_cast<uint64_t>(width_) * static_cast<uint64_t>(height_) >
        Limits::kMaxMetafileDrawPixels)
        throw EInvalidGraphic(QStringLiteral("the metafile is too large to draw at full size"));
    return Render(QSize(width_, height_), Qt::white);
}

namespace {

// The size that the natural drawing would have on a device rectangle (1: natural, below: small),
// one figure for both axes.
double NaturalScale(const QRectF& device, int width, int height) {
    return std::sqrt(device.width() / width * device.height() / height);
}

}  // namespace

void TMetafile::StretchDraw(QPainter& painter, const QRectF& r) const {
    if (r.isEmpty()) return;
    const QRectF device = painter.worldTransform().mapRect(r);
    if (!floodFills_) {
        PainterSink sink(painter, r);
        sink.SetNaturalScale(NaturalScale(device, width_, height_));
        Play(sink);
        return;
    }
    // Flood fills stop at the colour of borders drawn before them: the picture is drawn with hard
    // edges, as the format's own devices draw, so that no border is mixed with what lies beside
    // it and none thinner than a pixel vanishes.
    const bool small = device.width() < width_ || device.height() < height_;
    if (PainterSink::HoldsPixels(painter) && !small) {
        PainterSink sink(painter, r, PainterSink::Edges::Hard);
        Play(sink);
        return;
    }
    // A device whose pixels cannot be read (a window) gets the picture drawn on white in an
    // image of its own. Drawn small, whole borders a pixel wide would cover what they bound:
    // the picture is drawn nearer its natural size and reduced.
    const QRect pixels = device.toAlignedRect();
    if (!painter.worldTransform().isRotating() && !pixels.isEmpty() &&
        static_cast<uint64_t>(pixels.width()) * static_cast<uint64_t>(pixels.height()) <=
            Limits::kMaxMetafileDrawPixels) {
        double kx = small ? std::max(1.0, width_ / device.width()) : 1;
        double ky = small ? std::max(1.0, height_ / device.height()) : 1;
        const double budget = std::max(
            1.0, Limits::kMetafileReducedDrawPixels / (double(pixels.width()) * pixels.height()));
        if (kx * ky > budget) {
            const double shrink = std::sqrt(kx * ky / budget);
            kx = std::max(1.0, kx / shrink);
            ky = std::max(1.0, ky / shrink);
            // A side held at its own size leaves the other what the budget has left.
            kx = std::max(1.0, std::min(kx, budget / ky));
            ky = std::max(1.0, std::min(ky, budget / kx));
        }
        const QSize drawn(std::max(pixels.width(), static_cast<int>(pixels.width() * kx)),
                          std::max(pixels.height(), static_cast<int>(pixels.height() * ky)));
        kx = static_cast<double>(drawn.width()) / pixels.width();
        ky = static_cast<double>(drawn.height()) / pixels.height();
        QImage image(drawn, QImage::Format_ARGB32_Premultiplied);
        if (!image.isNull()) {
            image.fill(Qt::white);
            {
                QPainter offscreen(&image);
                const QRectF target = device.translated(-pixels.topLeft());
                PainterSink sink(offscreen,
                                 QRectF(target.x() * kx, target.y() * ky, target.width() * kx,
                                        target.height() * ky),
                                 PainterSink::Edges::Hard);
                Play(sink);
            }
            if (drawn != pixels.size()) image = ScaleDown(image, pixels.size());
            painter.save();
            painter.resetTransform();
            painter.drawImage(pixels.topLeft(), image);
            painter.restore();
            return;
        }
    }
    PainterSink sink(painter, r, PainterSink::Edges::Hard);
    Play(sink);
}

QByteArray TMetafile::ToPlaceableWmf() const {
    if (enhanced_) return ConvertToPlaceableWmf(*this, QSize(width_, height_));
    WmfReader reader(Bytes());
    if (reader.Placeable()) return Bytes();
    // A placeable header in front of the unchanged records: its bounds are the window that
    // the records set, at 96 units per inch so that the size stays the same.
    const QRectF w = reader.Window();
    auto clamp16 = [](double v) {
        return static_cast<int16_t>(std::clamp(std::lround(v), -32768L, 32767L));
    };
    const int16_t left = clamp16(std::min(w.left(), w.right()));
    const int16_t top = clamp16(std::min(w.top(), w.bottom()));
    const int16_t right = clamp16(std::max(w.left(), w.right()));
    const int16_t bottom = clamp16(std::max(w.top(), w.bottom()));
    const uint16_t words[10] = {0xcdd7,
                                0x9ac6,
                                0,
                                static_cast<uint16_t>(left),
                                static_cast<uint16_t>(top),
                                static_cast<uint16_t>(right),
                                static_cast<uint16_t>(bottom),
                                96,
                                0,
                                0};
    uint16_t checksum = 0;
    for (uint16_t v : words) checksum ^= v;
    QByteArray out;
    out.reserve(Bytes().size() + 22);
    for (uint16_t v : words) {
        out.append(static_cast<char>(v & 0xff));
        out.append(static_cast<char>(v >> 8));
    }
    out.append(static_cast<char>(checksum & 0xff));
    out.append(static_cast<char>(checksum >> 8));
    out.append(Bytes());
    return out;
}

void TMetafile::SaveToFile(const std::string& path) const {
    if (LowerExtension(path) == "wmf") {
        QByteArray data;
        try {
            data = ToPlaceableWmf();
        } catch (const EInvalidGraphic& e) {
            throw EFCreateError(e.Message());
        }
        WriteFileAtomically(path, data);
        return;
    }
    WriteFileAtomically(path, Bytes());
}

std::vector<ClipboardForm> TMetafile::ClipboardForms() const {
    const QLatin1String kind(enhanced_ ? "emf" : "wmf");
    // The bytes are shared, not copied, and live as long as the form.
    const QByteArray bytes = Bytes();
    auto own = [bytes] { return bytes; };
    // Drawing and office programs take vectors as SVG; drawn from a metafile of its own, since
    // the worker may outlive this one.
    auto svg = [bytes] { return MetafileToSvg(TMetafile(bytes)); };
    return {{QStringLiteral("image/%1").arg(kind), own},
            {QStringLiteral("image/x-%1").arg(kind), own},
            {QStringLiteral("image/svg+xml"), svg}};
}
