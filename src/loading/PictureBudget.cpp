/*
 * Sets how many bytes loaded pictures may hold and, when a running total exceeds a given budget,
 * swaps pictures for deferred ones, farthest from the selection first.
 */
#include "PictureBudget.h"

#include <unistd.h>

#include <algorithm>

#include "PictureLoader.h"
#include "TDeferredGraphic.h"

uint64_t PictureBudget() {
    if (LoadSettings::memoryBudget > 0) return static_cast<uint64_t>(LoadSettings::memoryBudget);
    const long pages = ::sysconf(_SC_PHYS_PAGES);
    const long page = ::sysconf(_SC_PAGESIZE);
    // sysconf gives -1 on failure; the size is then 0 and the cap applies.
    const uint64_t machine =
        pages > 0 && page > 0 ? static_cast<uint64_t>(pages) * static_cast<uint64_t>(page) : 0;
    constexpr uint64_t kMost = uint64_t{1} << 30;
    // With 4 GiB this gives 512 MiB; from 8 GiB up, 1 GiB.
    return machine ? std::min(machine / 8, kMost) : kMost;
}

uint64_t KeptBytes(const TPicture* picture) {
    const TGraphic* graphic = picture ? picture->Graphic() : nullptr;
    if (!graphic) return 0;
    return static_cast<uint64_t>(graphic->Bytes().size()) +
           static_cast<uint64_t>(graphic->Rendition().sizeInBytes());
}

void KeepWithinBudget(std::vector<std::unique_ptr<TPicture>>& pictures, uint64_t& keptBytes,
                      size_t selected, size_t kept, uint64_t budget) {
    if (keptBytes <= budget || pictures.empty()) return;
    const auto distance = [&](size_t i) { return i > selected ? i - selected : selected - i; };
    size_t lo = 0;
    size_t hi = pictures.size() - 1;
    while (keptBytes > budget && lo <= hi) {
        // The farthest remaining picture is at one end; ties take the low one. Five pictures with
        // 1 selected go 4, 3, 0, 2, 1.
        const bool fromLow = distance(lo) >= distance(hi);
        const size_t i = fromLow ? lo : hi;
        if (fromLow)
            ++lo;
        else if (hi == 0)
            break;
        else
            --hi;
        const TPicture* picture = pictures[i].get();
        if (!picture || picture->Deferred() || i == kept) continue;
        std::shared_ptr<const TGraphic> deferred = TDeferredGraphic::From(*picture->Graphic());
        if (!deferred) continue;
        // Clamped so the unsigned total cannot wrap below zero.
        keptBytes -= std::min(keptBytes, KeptBytes(picture));
        pictures[i] = std::make_unique<TPicture>(std::move(deferred));
        // Whatever the replacement still holds counts too.
        keptBytes += KeptBytes(pictures[i].get());
    }
}
