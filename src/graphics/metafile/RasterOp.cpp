#include "RasterOp.h"

namespace rop {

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

}  // namespace rop
