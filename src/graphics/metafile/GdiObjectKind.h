#pragma once

#include <cstdint>

// The objects a metafile names: stock objects (an EMF index with its high bit set) and the
// styles of the objects it creates.
namespace gdiobj {

// An EMF object index with this bit set names a stock object.
constexpr uint32_t kStockBit = 0x80000000u;
// The style bits of a pen that name its dash style.
constexpr uint32_t kPenStyleMask = 0xf;

// Stock objects.
enum Stock : uint32_t {
    WhiteBrush = 0,
    LtGrayBrush = 1,
    GrayBrush = 2,
    DkGrayBrush = 3,
    BlackBrush = 4,
    NullBrush = 5,
    WhitePen = 6,
    BlackPen = 7,
    NullPen = 8,
    OemFixedFont = 10,
    AnsiFixedFont = 11,
    AnsiVarFont = 12,
    SystemFont = 13,
    DeviceDefaultFont = 14,
    DefaultPalette = 15,
    SystemFixedFont = 16,
    DefaultGuiFont = 17,
    DcBrush = 18,
    DcPen = 19,
};
// The name for diagnostics ("?" for an unknown value).
const char* StockName(uint32_t value);

// Pen styles (the low four bits of a pen's style).
enum PenStyle : uint32_t {
    Solid = 0,
    Dash = 1,
    Dot = 2,
    DashDot = 3,
    DashDotDot = 4,
    PenNull = 5,
    InsideFrame = 6,
    UserStyle = 7,
    Alternate = 8,
};
// The name for diagnostics ("?" for an unknown value).
const char* PenStyleName(uint32_t value);

// The other bits of a pen's style: end caps, joins and the pen's type.
enum PenFlag : uint32_t {
    EndCapMask = 0x0f00,
    EndCapSquare = 0x0100,
    EndCapFlat = 0x0200,
    JoinMask = 0xf000,
    JoinBevel = 0x1000,
    JoinMiter = 0x2000,
    Geometric = 0x10000,
};
// The name for diagnostics ("?" for an unknown value).
const char* PenFlagName(uint32_t value);

// Hatch styles of hatched brushes.
enum Hatch : uint32_t {
    Horizontal = 0,
    Vertical = 1,
    FDiagonal = 2,
    BDiagonal = 3,
    Cross = 4,
    DiagCross = 5,
};
// The name for diagnostics ("?" for an unknown value).
const char* HatchName(uint32_t value);

}  // namespace gdiobj
