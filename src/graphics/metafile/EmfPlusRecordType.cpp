#include "EmfPlusRecordType.h"

namespace emfplus {

const char* Name(uint32_t value) {
    switch (value) {
        case Header:
            return "Header";
        case EndOfFile:
            return "EndOfFile";
        case Comment:
            return "Comment";
        case GetDC:
            return "GetDC";
        case MultiFormatStart:
            return "MultiFormatStart";
        case MultiFormatSection:
            return "MultiFormatSection";
        case MultiFormatEnd:
            return "MultiFormatEnd";
        case Object:
            return "Object";
        case Clear:
            return "Clear";
        case FillRects:
            return "FillRects";
        case DrawRects:
            return "DrawRects";
        case FillPolygon:
            return "FillPolygon";
        case DrawLines:
            return "DrawLines";
        case FillEllipse:
            return "FillEllipse";
        case DrawEllipse:
            return "DrawEllipse";
        case FillPie:
            return "FillPie";
        case DrawPie:
            return "DrawPie";
        case DrawArc:
            return "DrawArc";
        case FillRegion:
            return "FillRegion";
        case FillPath:
            return "FillPath";
        case DrawPath:
            return "DrawPath";
        case FillClosedCurve:
            return "FillClosedCurve";
        case DrawClosedCurve:
            return "DrawClosedCurve";
        case DrawCurve:
            return "DrawCurve";
        case DrawBeziers:
            return "DrawBeziers";
        case DrawImage:
            return "DrawImage";
        case DrawImagePoints:
            return "DrawImagePoints";
        case DrawString:
            return "DrawString";
        case SetRenderingOrigin:
            return "SetRenderingOrigin";
        case SetAntiAliasMode:
            return "SetAntiAliasMode";
        case SetTextRenderingHint:
            return "SetTextRenderingHint";
        case SetTextContrast:
            return "SetTextContrast";
        case SetInterpolationMode:
            return "SetInterpolationMode";
        case SetPixelOffsetMode:
            return "SetPixelOffsetMode";
        case SetCompositingMode:
            return "SetCompositingMode";
        case SetCompositingQuality:
            return "SetCompositingQuality";
        case Save:
            return "Save";
        case Restore:
            return "Restore";
        case BeginContainer:
            return "BeginContainer";
        case BeginContainerNoParams:
            return "BeginContainerNoParams";
        case EndContainer:
            return "EndContainer";
        case SetWorldTransform:
            return "SetWorldTransform";
        case ResetWorldTransform:
            return "ResetWorldTransform";
        case MultiplyWorldTransform:
            return "MultiplyWorldTransform";
        case TranslateWorldTransform:
            return "TranslateWorldTransform";
        case ScaleWorldTransform:
            return "ScaleWorldTransform";
        case RotateWorldTransform:
            return "RotateWorldTransform";
        case SetPageTransform:
            return "SetPageTransform";
        case ResetClip:
            return "ResetClip";
        case SetClipRect:
            return "SetClipRect";
        case SetClipPath:
            return "SetClipPath";
        case SetClipRegion:
            return "SetClipRegion";
        case OffsetClip:
            return "OffsetClip";
        case DrawDriverString:
            return "DrawDriverString";
        case StrokeFillPath:
            return "StrokeFillPath";
        case SerializableObject:
            return "SerializableObject";
        case SetTSGraphics:
            return "SetTSGraphics";
        case SetTSClip:
            return "SetTSClip";
    }
    return "?";
}

const char* ObjectName(uint32_t value) {
    switch (value) {
        case ObjectInvalid:
            return "ObjectInvalid";
        case ObjectBrush:
            return "ObjectBrush";
        case ObjectPen:
            return "ObjectPen";
        case ObjectPath:
            return "ObjectPath";
        case ObjectRegion:
            return "ObjectRegion";
        case ObjectImage:
            return "ObjectImage";
        case ObjectFont:
            return "ObjectFont";
        case ObjectStringFormat:
            return "ObjectStringFormat";
        case ObjectImageAttributes:
            return "ObjectImageAttributes";
        case ObjectCustomLineCap:
            return "ObjectCustomLineCap";
    }
    return "?";
}

const char* UnitName(uint32_t value) {
    switch (value) {
        case UnitWorld:
            return "UnitWorld";
        case UnitDisplay:
            return "UnitDisplay";
        case UnitPixel:
            return "UnitPixel";
        case UnitPoint:
            return "UnitPoint";
        case UnitInch:
            return "UnitInch";
        case UnitDocument:
            return "UnitDocument";
        case UnitMillimeter:
            return "UnitMillimeter";
    }
    return "?";
}

const char* BrushName(uint32_t value) {
    switch (value) {
        case BrushSolid:
            return "BrushSolid";
        case BrushHatch:
            return "BrushHatch";
        case BrushTexture:
            return "BrushTexture";
        case BrushPathGradient:
            return "BrushPathGradient";
        case BrushLinearGradient:
            return "BrushLinearGradient";
    }
    return "?";
}

const char* CombineName(uint32_t value) {
    switch (value) {
        case CombineReplace:
            return "CombineReplace";
        case CombineIntersect:
            return "CombineIntersect";
        case CombineUnion:
            return "CombineUnion";
        case CombineXor:
            return "CombineXor";
        case CombineExclude:
            return "CombineExclude";
        case CombineComplement:
            return "CombineComplement";
    }
    return "?";
}

}  // namespace emfplus
