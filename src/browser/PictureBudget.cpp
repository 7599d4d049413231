#include <unistd.h>

#include <algorithm>

#include "TForm1.h"
#include "graphics/TDeferredGraphic.h"

namespace {

// What a listed picture keeps in memory: its file's bytes and its rendition.
uint64_t KeptBytes(const TPicture* picture) {
    const TGraphic* graphic = picture ? picture->Graphic() : nullptr;
    if (!graphic) return 0;
    return static_cast<uint64_t>(graphic->Bytes().size()) +
           static_cast<uint64_t>(graphic->Rendition().sizeInBytes());
}

}  // namespace

uint64_t TForm1::PictureBudget() {
    if (LoadSettings::memoryBudget > 0) return static_cast<uint64_t>(LoadSettings::memoryBudget);
    const long pages = ::sysconf(_SC_PHYS_PAGES);
    const long page = ::sysconf(_SC_PAGESIZE);
    const uint64_t machine =
        pages > 0 && page > 0 ? static_cast<uint64_t>(pages) * static_cast<uint64_t>(page) : 0;
    constexpr uint64_t kMost = uint64_t{1} << 30;
    return machine ? std::min(machine / 8, kMost) : kMost;
}

void TForm1::SetPicture(size_t i, std::unique_ptr<TPicture> picture, bool keep) {
    if (i >= Pictures.size()) return;
    keptBytes -= std::min(keptBytes, KeptBytes(Pictures[i].get()));
    keptBytes += KeptBytes(picture.get());
    Pictures[i] = std::move(picture);
    KeepWithinBudget(keep ? i : Pictures.size());
}

// Beyond the budget the pictures farthest from the selection give up their bytes and keep their
// rendition and their file's identity; kept is a position that keeps its bytes in any case.
void TForm1::KeepWithinBudget(size_t kept) {
    const uint64_t budget = PictureBudget();
    if (keptBytes <= budget || Pictures.empty()) return;
    const int selected = std::max(0, FileListBox1->ItemIndex());
    const auto distance = [&](size_t i) {
        return i > static_cast<size_t>(selected) ? i - static_cast<size_t>(selected)
                                                 : static_cast<size_t>(selected) - i;
    };
    size_t lo = 0;
    size_t hi = Pictures.size() - 1;
    while (keptBytes > budget && lo <= hi) {
        const bool fromLow = distance(lo) >= distance(hi);
        const size_t i = fromLow ? lo : hi;
        if (fromLow)
            ++lo;
        else if (hi == 0)
            break;
        else
            --hi;
        const TPicture* picture = Pictures[i].get();
        if (!picture || picture->Deferred() || i == kept) continue;
        std::shared_ptr<const TGraphic> deferred = TDeferredGraphic::From(*picture->Graphic());
        if (!deferred) continue;
        keptBytes -= std::min(keptBytes, KeptBytes(picture));
        Pictures[i] = std::make_unique<TPicture>(std::move(deferred));
        keptBytes += KeptBytes(Pictures[i].get());
    }
}
