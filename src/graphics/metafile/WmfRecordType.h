/*
 * Numbers the records of a Windows metafile and gives the constants of its headers. One X-macro
 * list feeds the Type enumerators, the kTypeValues array and the switch in Name, so an entry added
 * to the list reaches the three together. Both the code that plays records and the code that
 * writes them take their numbers from here.
 */
#pragma once

#include <cstdint>

#include "EnumNames.h"

// The record functions of Windows metafiles (the low byte numbers the function, the high byte
// gives its usual size in words).
namespace wmr {

// LineTo is 0x0213: the low byte 0x13 numbers the function, and the high byte 2 counts its
// parameter words, a y and an x. BltRecord computes with the high byte to tell whether a bitmap
// follows, so the values are more than labels. Two entries must not share a number, since Name
// switches over them.
#define ZORVI_WMR_TYPE(X)            \
    X(Eof, 0x0000)                   \
    X(SaveDC, 0x001e)                \
    X(RealizePalette, 0x0035)        \
    X(SetPalEntries, 0x0037)         \
    X(CreatePalette, 0x00f7)         \
    X(SetBkMode, 0x0102)             \
    X(SetMapMode, 0x0103)            \
    X(SetRop2, 0x0104)               \
    X(SetRelAbs, 0x0105)             \
    X(SetPolyFillMode, 0x0106)       \
    X(SetStretchBltMode, 0x0107)     \
    X(SetTextCharExtra, 0x0108)      \
    X(RestoreDC, 0x0127)             \
    X(InvertRegion, 0x012a)          \
    X(PaintRegion, 0x012b)           \
    X(SelectClipRegion, 0x012c)      \
    X(SelectObject, 0x012d)          \
    X(SetTextAlign, 0x012e)          \
    X(ResizePalette, 0x0139)         \
    X(DibCreatePatternBrush, 0x0142) \
    X(SetLayout, 0x0149)             \
    X(DeleteObject, 0x01f0)          \
    X(CreatePatternBrush, 0x01f9)    \
    X(SetBkColor, 0x0201)            \
    X(SetTextColor, 0x0209)          \
    X(SetTextJustification, 0x020a)  \
    X(SetWindowOrg, 0x020b)          \
    X(SetWindowExt, 0x020c)          \
    X(SetViewportOrg, 0x020d)        \
    X(SetViewportExt, 0x020e)        \
    X(OffsetWindowOrg, 0x020f)       \
    X(OffsetViewportOrg, 0x0211)     \
    X(LineTo, 0x0213)                \
    X(MoveTo, 0x0214)                \
    X(OffsetClipRgn, 0x0220)         \
    X(FillRegion, 0x0228)            \
    X(SetMapperFlags, 0x0231)        \
    X(SelectPalette, 0x0234)         \
    X(CreatePenIndirect, 0x02fa)     \
    X(CreateFontIndirect, 0x02fb)    \
    X(CreateBrushIndirect, 0x02fc)   \
    X(Polygon, 0x0324)               \
    X(Polyline, 0x0325)              \
    X(ScaleWindowExt, 0x0410)        \
    X(ScaleViewportExt, 0x0412)      \
    X(ExcludeClipRect, 0x0415)       \
    X(IntersectClipRect, 0x0416)     \
    X(Ellipse, 0x0418)               \
    X(FloodFill, 0x0419)             \
    X(Rectangle, 0x041b)             \
    X(SetPixel, 0x041f)              \
    X(FrameRegion, 0x0429)           \
    X(AnimatePalette, 0x0436)        \
    X(TextOut, 0x0521)               \
    X(PolyPolygon, 0x0538)           \
    X(ExtFloodFill, 0x0548)          \
    X(RoundRect, 0x061c)             \
    X(PatBlt, 0x061d)                \
    X(Escape, 0x0626)                \
    X(CreateRegion, 0x06ff)          \
    X(Arc, 0x0817)                   \
    X(Pie, 0x081a)                   \
    X(Chord, 0x0830)                 \
    X(BitBlt, 0x0922)                \
    X(DibBitBlt, 0x0940)             \
    X(ExtTextOut, 0x0a32)            \
    X(StretchBlt, 0x0b23)            \
    X(DibStretchBlt, 0x0b41)         \
    X(SetDibToDev, 0x0d33)           \
    X(StretchDib, 0x0f43)
// The fixed 16-bit type matches the function word of a record. Being unscoped, the enumerators
// convert to uint16_t without a cast, which the switches and the writer's Record calls rely on.
enum Type : uint16_t { ZORVI_WMR_TYPE(ZORVI_ENUMERATOR) };
// Holds the numbers in the order of the list, which is ascending.
inline constexpr Type kTypeValues[] = {ZORVI_WMR_TYPE(ZORVI_ENUM_VALUE)};
// The record's name for diagnostics ("?" for a number no record has).
const char* Name(uint32_t type);

// The first word of a placeable file's header (META_PLACEABLE Key).
constexpr uint32_t kPlaceableKey = 0x9ac6cdd7;
// The header's size in words (META_HEADER HeaderSize).
constexpr uint16_t kHeaderWords = 9;

// Where the metafile was kept (MetafileType).
enum MetafileType : uint16_t {
    // The kind WmfWriterSink::End puts in the header it builds.
    MemoryMetafile = 0x0001,
    DiskMetafile = 0x0002,
};

// The format's versions (MetafileVersion): 3.0 has device-independent bitmaps.
enum MetafileVersion : uint16_t {
    // WmfWriterSink::End writes 3.0, in keeping with the DIB records it emits.
    MetaVersion100 = 0x0100,
    MetaVersion300 = 0x0300,
};

}  // namespace wmr
