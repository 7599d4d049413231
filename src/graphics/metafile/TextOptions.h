#pragma once

#include <cstdint>

// The option bits of the text records and the alignment bits of SetTextAlign.
namespace textopt {

// ExtTextOut options.
constexpr uint32_t kOpaque = 0x0002;      // fill the rectangle with the background first
constexpr uint32_t kClipped = 0x0004;     // clip the text to the rectangle
constexpr uint32_t kNoRect = 0x0100;      // the record carries no rectangle
constexpr uint32_t kSmallChars = 0x0200;  // SmallTextOut: 8-bit characters
constexpr uint32_t kPdy = 0x2000;         // the spacing holds x and y advances

// SetTextAlign.
constexpr uint32_t kUpdateCp = 0x0001;  // start at and advance the current position
constexpr uint32_t kRight = 0x0002;
constexpr uint32_t kCenter = 0x0006;
constexpr uint32_t kHorizontalMask = 0x0006;
constexpr uint32_t kBottom = 0x0008;
constexpr uint32_t kBaseline = 0x0018;
constexpr uint32_t kVerticalMask = 0x0018;

// SetBkMode.
constexpr int kTransparent = 1;
constexpr int kOpaqueBackground = 2;

}  // namespace textopt
