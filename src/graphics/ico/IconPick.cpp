/*
 * Picks an icon image in one pass, comparing three-part keys.
 */
#include "IconPick.h"

#include <cstdlib>
#include <tuple>

size_t PickIconEntry(const std::vector<IconEntry>& entries, int side) {
    // Distance is negated so that greater is better: for side 32, 48×48 and 16×16 both give -32,
    // and depth decides.
    auto rank = [side](const IconEntry& e) {
        const long distance = std::labs(long(e.width) - side) + std::labs(long(e.height) - side);
        return std::make_tuple(-distance, e.bitsPerPixel, long(e.width) * e.height);
    };
    size_t best = 0;
    // The strict comparison keeps the earlier of equals.
    for (size_t i = 1; i < entries.size(); ++i)
        if (rank(entries[i]) > rank(entries[best])) best = i;
    return best;
}
