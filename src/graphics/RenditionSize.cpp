/*
 * Keeps two unrelated things: a process-wide size that renditions must cover, held in atomics, and
 * one reduced image per thread. RenditionLongSide turns the size into a side length. The image is
 * stored by OfferEntryImage only while the same thread has asked for it, and TakeEntryImage must
 * run before that wish ends, because ending it drops the image.
 */
#include "RenditionSize.h"

#include <algorithm>
#include <atomic>
#include <cmath>

#include "Limits.h"
#include "ScaleDown.h"

namespace {
std::atomic<int> needWidth{0};
std::atomic<int> needHeight{0};
thread_local bool entryWanted = false;
thread_local QImage entryImage;
}  // namespace

void SetRenditionNeed(QSize need) {
    needWidth.store(std::max(0, need.width()));
    needHeight.store(std::max(0, need.height()));
}

QSize RenditionNeed() {
    const int w = needWidth.load();
    const int h = needHeight.load();
    return w > 0 && h > 0 ? QSize(w, h) : QSize();
}

int RenditionLongSide(QSize picture) {
    const int most = Limits::kRenditionSide;
    const QSize need = RenditionNeed();
    if (!need.isValid() || picture.isEmpty()) return most;
    // The larger ratio covers both sides: a 4000 x 3000 picture for a 200 x 200 need takes 0.0667
    // over 0.05, giving 267, if the limit allows.
    const double scale =
        std::max(double(need.width()) / picture.width(), double(need.height()) / picture.height());
    const double side = std::ceil(scale * std::max(picture.width(), picture.height()));
    return static_cast<int>(std::clamp(side, 1.0, double(most)));
}

void WantEntryImage(bool wanted) {
    entryWanted = wanted;
    if (!wanted) entryImage = QImage();
}

bool EntryImageWanted() {
    return entryWanted;
}

void OfferEntryImage(const QImage& decoded) {
    if (!entryWanted) return;
    const int side = Limits::kRenditionSide;
    if (decoded.width() <= side && decoded.height() <= side) {
        entryImage = decoded;
        return;
    }
    const QSize size = decoded.size().scaled(side, side, Qt::KeepAspectRatio).expandedTo({1, 1});
    entryImage = ScaleDown(decoded, size);
}

QImage TakeEntryImage() {
    QImage image;
    image.swap(entryImage);
    return image;
}
