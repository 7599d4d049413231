#pragma once

#include <cstdint>

#include "EnumNames.h"

// The record types of EMF+, the drawing that GDI+ keeps in the comments of an enhanced
// metafile.
namespace emfplus {

// Record types.
#define ZORVI_EMFPLUS_TYPE(X)          \
    X(Header, 0x4001)                  \
    X(EndOfFile, 0x4002)               \
    X(Comment, 0x4003)                 \
    X(GetDC, 0x4004)                   \
    X(MultiFormatStart, 0x4005)        \
    X(MultiFormatSection, 0x4006)      \
    X(MultiFormatEnd, 0x4007)          \
    X(Object, 0x4008)                  \
    X(Clear, 0x4009)                   \
    X(FillRects, 0x400a)               \
    X(DrawRects, 0x400b)               \
    X(FillPolygon, 0x400c)             \
    X(DrawLines, 0x400d)               \
    X(FillEllipse, 0x400e)             \
    X(DrawEllipse, 0x400f)             \
    X(FillPie, 0x4010)                 \
    X(DrawPie, 0x4011)                 \
    X(DrawArc, 0x4012)                 \
    X(FillRegion, 0x4013)              \
    X(FillPath, 0x4014)                \
    X(DrawPath, 0x4015)                \
    X(FillClosedCurve, 0x4016)         \
    X(DrawClosedCurve, 0x4017)         \
    X(DrawCurve, 0x4018)               \
    X(DrawBeziers, 0x4019)             \
    X(DrawImage, 0x401a)               \
    X(DrawImagePoints, 0x401b)         \
    X(DrawString, 0x401c)              \
    X(SetRenderingOrigin, 0x401d)      \
    X(SetAntiAliasMode, 0x401e)        \
    X(SetTextRenderingHint, 0x401f)    \
    X(SetTextContrast, 0x4020)         \
    X(SetInterpolationMode, 0x4021)    \
    X(SetPixelOffsetMode, 0x4022)      \
    X(SetCompositingMode, 0x4023)      \
    X(SetCompositingQuality, 0x4024)   \
    X(Save, 0x4025)                    \
    X(Restore, 0x4026)                 \
    X(BeginContainer, 0x4027)          \
    X(BeginContainerNoParams, 0x4028)  \
    X(EndContainer, 0x4029)            \
    X(SetWorldTransform, 0x402a)       \
    X(ResetWorldTransform, 0x402b)     \
    X(MultiplyWorldTransform, 0x402c)  \
    X(TranslateWorldTransform, 0x402d) \
    X(ScaleWorldTransform, 0x402e)     \
    X(RotateWorldTransform, 0x402f)    \
    X(SetPageTransform, 0x4030)        \
    X(ResetClip, 0x4031)               \
    X(SetClipRect, 0x4032)             \
    X(SetClipPath, 0x4033)             \
    X(SetClipRegion, 0x4034)           \
    X(OffsetClip, 0x4035)              \
    X(DrawDriverString, 0x4036)        \
    X(StrokeFillPath, 0x4037)          \
    X(SerializableObject, 0x4038)      \
    X(SetTSGraphics, 0x4039)           \
    X(SetTSClip, 0x403a)
enum Type : uint16_t { ZORVI_EMFPLUS_TYPE(ZORVI_ENUMERATOR) };
inline constexpr Type kTypeValues[] = {ZORVI_EMFPLUS_TYPE(ZORVI_ENUM_VALUE)};
// The name for diagnostics ("?" for an unknown value).
const char* Name(uint32_t value);

// The kinds of object that an Object record defines.
#define ZORVI_EMFPLUS_OBJECT_TYPE(X) \
    X(ObjectInvalid, 0)              \
    X(ObjectBrush, 1)                \
    X(ObjectPen, 2)                  \
    X(ObjectPath, 3)                 \
    X(ObjectRegion, 4)               \
    X(ObjectImage, 5)                \
    X(ObjectFont, 6)                 \
    X(ObjectStringFormat, 7)         \
    X(ObjectImageAttributes, 8)      \
    X(ObjectCustomLineCap, 9)
enum ObjectType : uint32_t { ZORVI_EMFPLUS_OBJECT_TYPE(ZORVI_ENUMERATOR) };
inline constexpr ObjectType kObjectTypeValues[] = {ZORVI_EMFPLUS_OBJECT_TYPE(ZORVI_ENUM_VALUE)};
// The name for diagnostics ("?" for an unknown value).
const char* ObjectName(uint32_t value);

// Units of measure.
#define ZORVI_EMFPLUS_UNIT(X) \
    X(UnitWorld, 0)           \
    X(UnitDisplay, 1)         \
    X(UnitPixel, 2)           \
    X(UnitPoint, 3)           \
    X(UnitInch, 4)            \
    X(UnitDocument, 5)        \
    X(UnitMillimeter, 6)
enum Unit : uint32_t { ZORVI_EMFPLUS_UNIT(ZORVI_ENUMERATOR) };
inline constexpr Unit kUnitValues[] = {ZORVI_EMFPLUS_UNIT(ZORVI_ENUM_VALUE)};
// The name for diagnostics ("?" for an unknown value).
const char* UnitName(uint32_t value);

// Brush kinds.
#define ZORVI_EMFPLUS_BRUSH_TYPE(X) \
    X(BrushSolid, 0)                \
    X(BrushHatch, 1)                \
    X(BrushTexture, 2)              \
    X(BrushPathGradient, 3)         \
    X(BrushLinearGradient, 4)
enum BrushType : uint32_t { ZORVI_EMFPLUS_BRUSH_TYPE(ZORVI_ENUMERATOR) };
inline constexpr BrushType kBrushTypeValues[] = {ZORVI_EMFPLUS_BRUSH_TYPE(ZORVI_ENUM_VALUE)};
// The name for diagnostics ("?" for an unknown value).
const char* BrushName(uint32_t value);

// How a new clip combines with the clip.
#define ZORVI_EMFPLUS_COMBINE_MODE(X) \
    X(CombineReplace, 0)              \
    X(CombineIntersect, 1)            \
    X(CombineUnion, 2)                \
    X(CombineXor, 3)                  \
    X(CombineExclude, 4)              \
    X(CombineComplement, 5)
enum CombineMode : uint32_t { ZORVI_EMFPLUS_COMBINE_MODE(ZORVI_ENUMERATOR) };
inline constexpr CombineMode kCombineModeValues[] = {ZORVI_EMFPLUS_COMBINE_MODE(ZORVI_ENUM_VALUE)};
// The name for diagnostics ("?" for an unknown value).
const char* CombineName(uint32_t value);

// Bits of a record's flags word.
enum RecordFlag : uint16_t {
    FlagObjectId = 0x00ff,    // the object a record names, or a unit or mode
    FlagColorBrush = 0x8000,  // S: the brush field holds a colour
    FlagCompressed = 0x4000,  // C: 16-bit integer coordinates
    FlagAppend = 0x2000,      // A: the matrix applies after the world transform
    FlagClosed = 0x2000,      // L: DrawLines closes the figure
    FlagWinding = 0x2000,     // W: FillClosedCurve fills by winding
    FlagRelative = 0x0800,    // P: relative point offsets
    FlagContinued = 0x8000,   // an Object record's object goes on in the next record
    FlagAntiAlias = 0x0001,   // SetAntiAliasMode: smooth the shapes
};
// The object type in an Object record's flags, and the combine mode in a clip record's.
constexpr uint32_t ObjectTypeOf(uint16_t flags) {
    return (flags >> 8) & 0x7f;
}
constexpr uint32_t CombineModeOf(uint16_t flags) {
    return (flags >> 8) & 0xf;
}

// Hatch styles of hatch brushes (HatchStyle): the six line patterns of GDI, then the
// percentage ones by density from 5 % to 90 %.
enum HatchStyle : uint32_t {
    HatchStyleHorizontal = 0,
    HatchStyleVertical = 1,
    HatchStyleForwardDiagonal = 2,
    HatchStyleBackwardDiagonal = 3,
    HatchStyleLargeGrid = 4,
    HatchStyleDiagonalCross = 5,
    HatchStyle05Percent = 6,
    HatchStyle90Percent = 17,
};

// How a brush or an image fills beyond its own area (WrapMode).
enum WrapMode : uint32_t {
    WrapModeTile = 0,
    WrapModeTileFlipX = 1,
    WrapModeTileFlipY = 2,
    WrapModeTileFlipXY = 3,
    WrapModeClamp = 4,
};

// How lines meet (LineJoinType).
enum LineJoinType : int32_t {
    LineJoinTypeMiter = 0,
    LineJoinTypeBevel = 1,
    LineJoinTypeRound = 2,
    LineJoinTypeMiterClipped = 3,
};

// Dash styles of pens (LineStyle); custom takes the pen's own dashes.
enum LineStyle : int32_t {
    LineStyleSolid = 0,
    LineStyleDash = 1,
    LineStyleDot = 2,
    LineStyleDashDot = 3,
    LineStyleDashDotDot = 4,
    LineStyleCustom = 5,
};

// The ends of lines (LineCapType): plain ones, shapes anchored on the end, or a custom cap.
enum LineCapType : int32_t {
    LineCapTypeFlat = 0,
    LineCapTypeSquare = 1,
    LineCapTypeRound = 2,
    LineCapTypeTriangle = 3,
    LineCapTypeNoAnchor = 0x10,
    LineCapTypeSquareAnchor = 0x11,
    LineCapTypeRoundAnchor = 0x12,
    LineCapTypeDiamondAnchor = 0x13,
    LineCapTypeArrowAnchor = 0x14,
    LineCapTypeCustom = 0xff,
};

// Font styles (FontStyle), as bits.
enum FontStyle : uint32_t {
    FontStyleBold = 0x1,
    FontStyleItalic = 0x2,
    FontStyleUnderline = 0x4,
    FontStyleStrikeout = 0x8,
};

// Where text sits in its layout rectangle, along a line or across the lines (StringAlignment).
enum StringAlignment : uint32_t {
    StringAlignmentNear = 0,
    StringAlignmentCenter = 1,
    StringAlignmentFar = 2,
};

// String format flags (StringFormat), as bits.
enum StringFormatFlag : uint32_t {
    StringFormatDirectionRightToLeft = 0x0001,
    StringFormatNoWrap = 0x1000,
    StringFormatLineLimit = 0x2000,
    StringFormatNoClip = 0x4000,
};

// Options of DrawDriverString (DriverStringOptions), as bits.
enum DriverStringOption : uint32_t {
    DriverStringOptionsCmapLookup = 0x1,
    DriverStringOptionsVertical = 0x2,
    DriverStringOptionsRealizedAdvance = 0x4,
    DriverStringOptionsLimitSubpixel = 0x8,
};

// How text is smoothed (TextRenderingHint).
enum TextRenderingHint : uint32_t {
    TextRenderingHintSystemDefault = 0,
    TextRenderingHintSingleBitPerPixelGridFit = 1,
    TextRenderingHintSingleBitPerPixel = 2,
    TextRenderingHintAntialiasGridFit = 3,
    TextRenderingHintAntialias = 4,
    TextRenderingHintClearTypeGridFit = 5,
};

// What an image object holds (ImageDataType).
enum ImageDataType : uint32_t {
    ImageDataTypeUnknown = 0,
    ImageDataTypeBitmap = 1,
    ImageDataTypeMetafile = 2,
};

// How a bitmap's pixels are stored (BitmapDataType): raw pixels, or a compressed picture.
enum BitmapDataType : uint32_t {
    BitmapDataTypePixel = 0,
    BitmapDataTypeCompressed = 1,
};

// The kinds of metafile an image may hold (MetafileDataType).
enum MetafileDataType : uint32_t {
    MetafileDataTypeWmf = 1,
    MetafileDataTypeWmfPlaceable = 2,
    MetafileDataTypeEmf = 3,
    MetafileDataTypeEmfPlusOnly = 4,
    MetafileDataTypeEmfPlusDual = 5,
};

}  // namespace emfplus
