#pragma once

#include <cstdint>

// Raster operations: how drawing combines with what is already there.
namespace rop {

// Binary operations (SetROP2) between the pen or brush and the destination.
enum Binary : int {
    Black = 1,
    NotMergePen = 2,
    MaskNotPen = 3,
    NotCopyPen = 4,
    MaskPenNot = 5,
    Not = 6,
    XorPen = 7,
    NotMaskPen = 8,
    MaskPen = 9,
    NotXorPen = 10,
    Nop = 11,
    MergeNotPen = 12,
    CopyPen = 13,
    MergePenNot = 14,
    MergePen = 15,
    White = 16,
};
// The name for diagnostics ("?" for an unknown value).
const char* BinaryName(uint32_t value);

// Ternary operations of the bitmap records (the operation index, bits 16 to 23 of a
// raster-operation code) between source, pattern and destination.
enum Ternary : uint32_t {
    Blackness = 0x00,
    NotSrcErase = 0x11,
    NotSrcCopy = 0x33,
    SrcErase = 0x44,
    DstInvert = 0x55,
    PatInvert = 0x5a,
    SrcInvert = 0x66,
    SrcAnd = 0x88,
    NotPatAnd = 0xa0,
    Dest = 0xaa,
    MergePaint = 0xbb,
    MergeCopy = 0xc0,
    SrcCopy = 0xcc,
    SrcPaint = 0xee,
    PatCopy = 0xf0,
    NotPatOr = 0xfa,
    PatPaint = 0xfb,
    Whiteness = 0xff,
    DstAndNotSrc = 0x22,
    NotPatCopy = 0x0f,
};
// The name for diagnostics ("?" for an unknown value).
const char* TernaryName(uint32_t value);

// The whole code of a ternary operation, as bitmap records carry it (the index with the
// operation's encoding in the low word); the plain copy's for an index without a usual code.
uint32_t Code(Ternary op);
// The whole code of the plain copy, as bitmap records carry it.
constexpr uint32_t kSrcCopyCode = 0x00cc0020;
// The operation index of a ternary raster-operation code.
constexpr uint32_t TernaryOf(uint32_t code) {
    return (code >> 16) & 0xff;
}

}  // namespace rop
