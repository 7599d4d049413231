#pragma once

#include <cstdint>

// The record types of EMF+, the drawing that GDI+ keeps in the comments of an enhanced
// metafile.
namespace emfplus {

// Record types.
enum Type : uint16_t {
    Header = 0x4001,
    EndOfFile = 0x4002,
    Comment = 0x4003,
    GetDC = 0x4004,
    MultiFormatStart = 0x4005,
    MultiFormatSection = 0x4006,
    MultiFormatEnd = 0x4007,
    Object = 0x4008,
    Clear = 0x4009,
    FillRects = 0x400a,
    DrawRects = 0x400b,
    FillPolygon = 0x400c,
    DrawLines = 0x400d,
    FillEllipse = 0x400e,
    DrawEllipse = 0x400f,
    FillPie = 0x4010,
    DrawPie = 0x4011,
    DrawArc = 0x4012,
    FillRegion = 0x4013,
    FillPath = 0x4014,
    DrawPath = 0x4015,
    FillClosedCurve = 0x4016,
    DrawClosedCurve = 0x4017,
    DrawCurve = 0x4018,
    DrawBeziers = 0x4019,
    DrawImage = 0x401a,
    DrawImagePoints = 0x401b,
    DrawString = 0x401c,
    SetRenderingOrigin = 0x401d,
    SetAntiAliasMode = 0x401e,
    SetTextRenderingHint = 0x401f,
    SetTextContrast = 0x4020,
    SetInterpolationMode = 0x4021,
    SetPixelOffsetMode = 0x4022,
    SetCompositingMode = 0x4023,
    SetCompositingQuality = 0x4024,
    Save = 0x4025,
    Restore = 0x4026,
    BeginContainer = 0x4027,
    BeginContainerNoParams = 0x4028,
    EndContainer = 0x4029,
    SetWorldTransform = 0x402a,
    ResetWorldTransform = 0x402b,
    MultiplyWorldTransform = 0x402c,
    TranslateWorldTransform = 0x402d,
    ScaleWorldTransform = 0x402e,
    RotateWorldTransform = 0x402f,
    SetPageTransform = 0x4030,
    ResetClip = 0x4031,
    SetClipRect = 0x4032,
    SetClipPath = 0x4033,
    SetClipRegion = 0x4034,
    OffsetClip = 0x4035,
    DrawDriverString = 0x4036,
    StrokeFillPath = 0x4037,
    SerializableObject = 0x4038,
    SetTSGraphics = 0x4039,
    SetTSClip = 0x403a,
};
// The name for diagnostics ("?" for an unknown value).
const char* Name(uint32_t value);

// The kinds of object that an Object record defines.
enum ObjectType : uint32_t {
    ObjectInvalid = 0,
    ObjectBrush = 1,
    ObjectPen = 2,
    ObjectPath = 3,
    ObjectRegion = 4,
    ObjectImage = 5,
    ObjectFont = 6,
    ObjectStringFormat = 7,
    ObjectImageAttributes = 8,
    ObjectCustomLineCap = 9,
};
// The name for diagnostics ("?" for an unknown value).
const char* ObjectName(uint32_t value);

// Units of measure.
enum Unit : uint32_t {
    UnitWorld = 0,
    UnitDisplay = 1,
    UnitPixel = 2,
    UnitPoint = 3,
    UnitInch = 4,
    UnitDocument = 5,
    UnitMillimeter = 6,
};
// The name for diagnostics ("?" for an unknown value).
const char* UnitName(uint32_t value);

// Brush kinds.
enum BrushType : uint32_t {
    BrushSolid = 0,
    BrushHatch = 1,
    BrushTexture = 2,
    BrushPathGradient = 3,
    BrushLinearGradient = 4,
};
// The name for diagnostics ("?" for an unknown value).
const char* BrushName(uint32_t value);

// How a new clip combines with the clip.
enum CombineMode : uint32_t {
    CombineReplace = 0,
    CombineIntersect = 1,
    CombineUnion = 2,
    CombineXor = 3,
    CombineExclude = 4,
    CombineComplement = 5,
};
// The name for diagnostics ("?" for an unknown value).
const char* CombineName(uint32_t value);

}  // namespace emfplus
