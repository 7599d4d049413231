/*
 * Turns raster operation numbers into names for diagnostics, and ternary indexes back into the
 * whole codes that bitmap records carry. The name functions take plain integers, so a value
 * straight from a record can be passed without checking it first. Code works in the direction
 * opposite to TernaryOf, which takes the index out of a whole code. Nothing here keeps state, and
 * the names are string literals that callers need not free.
 */
#include "RasterOp.h"

namespace rop {

// Known values run from 1 to 16, so 0 and 17 both give "?". The switch is on an integer, not the
// enum, so a compiler will not point out an operation missing here.
const char* BinaryName(uint32_t value) {
    switch (value) {
        case Black:
            return "Black";
        case NotMergePen:
            return "NotMergePen";
        case MaskNotPen:
            return "MaskNotPen";
        case NotCopyPen:
            return "NotCopyPen";
        case MaskPenNot:
            return "MaskPenNot";
        case Not:
            return "Not";
        case XorPen:
            return "XorPen";
        case NotMaskPen:
            return "NotMaskPen";
        case MaskPen:
            return "MaskPen";
        case NotXorPen:
            return "NotXorPen";
        case Nop:
            return "Nop";
        case MergeNotPen:
            return "MergeNotPen";
        case CopyPen:
            return "CopyPen";
        case MergePenNot:
            return "MergePenNot";
        case MergePen:
            return "MergePen";
        case White:
            return "White";
    }
    return "?";
}

// Expects the index, not the whole code: 0x00cc0020 gives "?", while TernaryOf makes it 0xcc,
// which gives "SrcCopy".
const char* TernaryName(uint32_t value) {
    switch (value) {
        case Blackness:
            return "Blackness";
        case NotSrcErase:
            return "NotSrcErase";
        case NotSrcCopy:
            return "NotSrcCopy";
        case SrcErase:
            return "SrcErase";
        case DstInvert:
            return "DstInvert";
        case PatInvert:
            return "PatInvert";
        case SrcInvert:
            return "SrcInvert";
        case SrcAnd:
            return "SrcAnd";
        case NotPatAnd:
            return "NotPatAnd";
        case Dest:
            return "Dest";
        case MergePaint:
            return "MergePaint";
        case MergeCopy:
            return "MergeCopy";
        case SrcCopy:
            return "SrcCopy";
        case SrcPaint:
            return "SrcPaint";
        case PatCopy:
            return "PatCopy";
        case NotPatOr:
            return "NotPatOr";
        case PatPaint:
            return "PatPaint";
        case Whiteness:
            return "Whiteness";
        case DstAndNotSrc:
            return "DstAndNotSrc";
        case NotPatCopy:
            return "NotPatCopy";
    }
    return "?";
}

// In each code listed, bits 16 to 23 repeat the index, so TernaryOf(Code(op)) returns op:
// PatInvert, 0x5a, becomes 0x005a0049.
uint32_t Code(Ternary op) {
    switch (op) {
        case Blackness:
            return 0x00000042;
        case NotSrcErase:
            return 0x001100a6;
        case DstAndNotSrc:
            return 0x00220326;
        case NotSrcCopy:
            return 0x00330008;
        case SrcErase:
            return 0x00440328;
        case DstInvert:
            return 0x00550009;
        case PatInvert:
            return 0x005a0049;
        case SrcInvert:
            return 0x00660046;
        case SrcAnd:
            return 0x008800c6;
        case MergePaint:
            return 0x00bb0226;
        case MergeCopy:
            return 0x00c000ca;
        case SrcPaint:
            return 0x00ee0086;
        case PatCopy:
            return 0x00f00021;
        case PatPaint:
            return 0x00fb0a09;
        case Whiteness:
            return 0x00ff0062;
        // SrcCopy itself lands here, as do NotPatAnd, Dest, NotPatOr and NotPatCopy; for those
        // four the index is not kept, and Dest, 0xaa, comes back as 0xcc.
        default:
            return kSrcCopyCode;
    }
}

}  // namespace rop
