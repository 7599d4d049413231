#pragma once

#include <QRgb>
#include <array>
#include <cstdint>

#include "DibInfo.h"

// Turns 16- and 32-bit pixels into colours through the red, green, blue and alpha masks. Each
// channel is scaled to 8 bits exactly (v * 255 / max, rounded), whatever its width, so that the
// whitest value is white.
class DibBitfields {
  public:
    // Throws EInvalidGraphic for a mask that is not one run of bits or reaches beyond the depth.
    explicit DibBitfields(const DibInfo& info);

    bool HasAlpha() const { return channels_[3].mask != 0; }
    QRgb Color(uint32_t pixel) const {
        return qRgba(Scale(channels_[0], pixel), Scale(channels_[1], pixel),
                     Scale(channels_[2], pixel), HasAlpha() ? Scale(channels_[3], pixel) : 255);
    }

  private:
    struct Channel {
        uint32_t mask = 0;
        int shift = 0;
        uint64_t max = 0;
        std::array<uint8_t, 256> small{};  // scaled values of channels up to 8 bits wide
    };
    static uint8_t Scale(const Channel& c, uint32_t pixel) {
        const uint32_t v = (pixel & c.mask) >> c.shift;
        if (c.max <= 255) return c.small[v];
        return static_cast<uint8_t>((v * uint64_t{255} + c.max / 2) / c.max);
    }
    static Channel MakeChannel(uint32_t mask, int bitCount);

    std::array<Channel, 4> channels_;
};
