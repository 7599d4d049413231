#pragma once

#include <cstdint>

#include "EnumNames.h"

// The objects a metafile names: stock objects (an EMF index with its high bit set) and the
// styles of the objects it creates.
namespace gdiobj {

// An EMF object index with this bit set names a stock object.
constexpr uint32_t kStockBit = 0x80000000u;
// The style bits of a pen that name its dash style.
constexpr uint32_t kPenStyleMask = 0xf;

// Stock objects.
#define ZORVI_GDIOBJ_STOCK(X) \
    X(WhiteBrush, 0)          \
    X(LtGrayBrush, 1)         \
    X(GrayBrush, 2)           \
    X(DkGrayBrush, 3)         \
    X(BlackBrush, 4)          \
    X(NullBrush, 5)           \
    X(WhitePen, 6)            \
    X(BlackPen, 7)            \
    X(NullPen, 8)             \
    X(OemFixedFont, 10)       \
    X(AnsiFixedFont, 11)      \
    X(AnsiVarFont, 12)        \
    X(SystemFont, 13)         \
    X(DeviceDefaultFont, 14)  \
    X(DefaultPalette, 15)     \
    X(SystemFixedFont, 16)    \
    X(DefaultGuiFont, 17)     \
    X(DcBrush, 18)            \
    X(DcPen, 19)
enum Stock : uint32_t { ZORVI_GDIOBJ_STOCK(ZORVI_ENUMERATOR) };
inline constexpr Stock kStockValues[] = {ZORVI_GDIOBJ_STOCK(ZORVI_ENUM_VALUE)};
// The name for diagnostics ("?" for an unknown value).
const char* StockName(uint32_t value);

// Pen styles (the low four bits of a pen's style).
#define ZORVI_GDIOBJ_PEN_STYLE(X) \
    X(Solid, 0)                   \
    X(Dash, 1)                    \
    X(Dot, 2)                     \
    X(DashDot, 3)                 \
    X(DashDotDot, 4)              \
    X(PenNull, 5)                 \
    X(InsideFrame, 6)             \
    X(UserStyle, 7)               \
    X(Alternate, 8)
enum PenStyle : uint32_t { ZORVI_GDIOBJ_PEN_STYLE(ZORVI_ENUMERATOR) };
inline constexpr PenStyle kPenStyleValues[] = {ZORVI_GDIOBJ_PEN_STYLE(ZORVI_ENUM_VALUE)};
// The name for diagnostics ("?" for an unknown value).
const char* PenStyleName(uint32_t value);

// The other bits of a pen's style: end caps, joins and the pen's type.
#define ZORVI_GDIOBJ_PEN_FLAG(X) \
    X(EndCapMask, 0x0f00)        \
    X(EndCapSquare, 0x0100)      \
    X(EndCapFlat, 0x0200)        \
    X(JoinMask, 0xf000)          \
    X(JoinBevel, 0x1000)         \
    X(JoinMiter, 0x2000)         \
    X(Geometric, 0x10000)
enum PenFlag : uint32_t { ZORVI_GDIOBJ_PEN_FLAG(ZORVI_ENUMERATOR) };
inline constexpr PenFlag kPenFlagValues[] = {ZORVI_GDIOBJ_PEN_FLAG(ZORVI_ENUM_VALUE)};
// The name for diagnostics ("?" for an unknown value).
const char* PenFlagName(uint32_t value);

// Hatch styles of hatched brushes.
#define ZORVI_GDIOBJ_HATCH(X) \
    X(Horizontal, 0)          \
    X(Vertical, 1)            \
    X(FDiagonal, 2)           \
    X(BDiagonal, 3)           \
    X(Cross, 4)               \
    X(DiagCross, 5)
enum Hatch : uint32_t { ZORVI_GDIOBJ_HATCH(ZORVI_ENUMERATOR) };
inline constexpr Hatch kHatchValues[] = {ZORVI_GDIOBJ_HATCH(ZORVI_ENUM_VALUE)};
// The name for diagnostics ("?" for an unknown value).
const char* HatchName(uint32_t value);

// How a bitmap's colour table is read (ColorUsage, DIBColors): RGB values or indices into the
// palette.
enum ColorUsage : uint32_t {
    DibRgbColors = 0,
    DibPalColors = 1,
    DibPalIndices = 2,
};

}  // namespace gdiobj
