/*
 * Loads an icon file, chooses one image and serves it at the fixed icon size. The constructor
 * reads the directory, then checks and decodes each entry, and keeps only the chosen image's
 * rendition, directory index and own size. DecodeFull later repeats the path for that index alone,
 * while drawing and the mask work from the rendition.
 */
#include "TIcon.h"

#include <QPainter>

#include "../ByteReader.h"
#include "../Exception.h"
#include "../Limits.h"
#include "IconDirectory.h"
#include "IconImage.h"
#include "IconPick.h"

namespace {

QImage ToIconSize(const QImage& image) {
    const QSize size(Limits::kIconSize, Limits::kIconSize);
    if (image.size() == size) return image;
    // Smooth scaling can return a premultiplied format, so the result is converted back.
    // Proportions are not kept: 64×32 becomes square.
    return image.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
        .convertToFormat(QImage::Format_ARGB32);
}

}  // namespace

// Every image is read and decoded once at load. One that is damaged is passed over, as long as
// another can be shown; a damaged directory, or no usable image, fails the load.
TIcon::TIcon(QByteArray bytes) : TGraphic(std::move(bytes)) {
    const ByteReader file(Bytes());
    std::vector<IconEntry> entries = ReadIconDirectory(file);
    std::vector<IconEntry> usable;
    std::vector<QImage> images;
    // Maps a position in usable and images back to the directory, as skipped entries shift the two
    // apart.
    std::vector<int> index;
    QString lastError;
    // Directory entries may all point at one large image: the pixels decoded in all stay bounded.
    uint64_t pixels = 0;
    for (size_t i = 0; i < entries.size(); ++i) {
        try {
            ReadIconEntryHeader(file, entries[i]);
            // Counted before decoding, so an image over the budget is never decoded. The total is
            // not lowered again: once it is exceeded, all later entries fail too, but earlier ones
            // stay usable.
            pixels += uint64_t(entries[i].width) * uint64_t(entries[i].height);
            if (pixels > Limits::kMaxIconPixels)
                throw EInvalidGraphic("icon images too large together");
            images.push_back(DecodeIconImage(file, entries[i]));
        } catch (const EInvalidGraphic& e) {
            lastError = e.Message();
            continue;
        }
        // Reached only when decoding succeeded, which keeps usable, images and index in step.
        usable.push_back(entries[i]);
        index.push_back(int(i));
    }
    // Reports the error of the last entry that failed.
    if (usable.empty()) throw EInvalidGraphic(lastError);
    const size_t best = PickIconEntry(usable, Limits::kIconSize);
    picked_ = index[best];
    pickedSize_ = images[best].size();
    SetRenditionFrom(ToIconSize(images[best]));
}

int TIcon::Width() const {
    return Limits::kIconSize;
}
int TIcon::Height() const {
    return Limits::kIconSize;
}

QImage TIcon::DecodeFull() const {
    const ByteReader file(Bytes());
    std::vector<IconEntry> entries = ReadIconDirectory(file);
    // The index still fits because the same bytes give the same directory order. The header is
    // read again since the constructor kept no entry.
    IconEntry& entry = entries.at(size_t(picked_));
    ReadIconEntryHeader(file, entry);
    return ToIconSize(DecodeIconImage(file, entry));
}

void TIcon::StretchDraw(QPainter& painter, const QRectF& r) const {
    const QImage image = Image32();
    if (!image.isNull()) painter.drawImage(r.topLeft(), image);
}

std::vector<ClipboardForm> TIcon::ClipboardForms() const {
    throw EUnsupported(QStringLiteral("an icon has no clipboard form"));
}

QImage TIcon::Mask32() const {
    const QImage image = Image32();
    QImage mask(image.size(), QImage::Format_Mono);
    // Index 0 is white and 1 is black, the colours QBitmap uses for clear and set bits.
    mask.setColorTable({qRgb(255, 255, 255), qRgb(0, 0, 0)});
    mask.fill(0);
    for (int y = 0; y < image.height(); ++y) {
        const QRgb* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(line[x]) >= 128) mask.setPixel(x, y, 1);
    }
    return mask;
}
