#include "GdiObjectKind.h"

namespace gdiobj {

const char* StockName(uint32_t value) {
    switch (value) {
        case WhiteBrush:
            return "WhiteBrush";
        case LtGrayBrush:
            return "LtGrayBrush";
        case GrayBrush:
            return "GrayBrush";
        case DkGrayBrush:
            return "DkGrayBrush";
        case BlackBrush:
            return "BlackBrush";
        case NullBrush:
            return "NullBrush";
        case WhitePen:
            return "WhitePen";
        case BlackPen:
            return "BlackPen";
        case NullPen:
            return "NullPen";
        case OemFixedFont:
            return "OemFixedFont";
        case AnsiFixedFont:
            return "AnsiFixedFont";
        case AnsiVarFont:
            return "AnsiVarFont";
        case SystemFont:
            return "SystemFont";
        case DeviceDefaultFont:
            return "DeviceDefaultFont";
        case DefaultPalette:
            return "DefaultPalette";
        case SystemFixedFont:
            return "SystemFixedFont";
        case DefaultGuiFont:
            return "DefaultGuiFont";
        case DcBrush:
            return "DcBrush";
        case DcPen:
            return "DcPen";
    }
    return "?";
}

const char* PenStyleName(uint32_t value) {
    switch (value) {
        case Solid:
            return "Solid";
        case Dash:
            return "Dash";
        case Dot:
            return "Dot";
        case DashDot:
            return "DashDot";
        case DashDotDot:
            return "DashDotDot";
        case PenNull:
            return "PenNull";
        case InsideFrame:
            return "InsideFrame";
        case UserStyle:
            return "UserStyle";
        case Alternate:
            return "Alternate";
    }
    return "?";
}

const char* PenFlagName(uint32_t value) {
    switch (value) {
        case EndCapMask:
            return "EndCapMask";
        case EndCapSquare:
            return "EndCapSquare";
        case EndCapFlat:
            return "EndCapFlat";
        case JoinMask:
            return "JoinMask";
        case JoinBevel:
            return "JoinBevel";
        case JoinMiter:
            return "JoinMiter";
        case Geometric:
            return "Geometric";
    }
    return "?";
}

const char* HatchName(uint32_t value) {
    switch (value) {
        case Horizontal:
            return "Horizontal";
        case Vertical:
            return "Vertical";
        case FDiagonal:
            return "FDiagonal";
        case BDiagonal:
            return "BDiagonal";
        case Cross:
            return "Cross";
        case DiagCross:
            return "DiagCross";
    }
    return "?";
}

}  // namespace gdiobj
