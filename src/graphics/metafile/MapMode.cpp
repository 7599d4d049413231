#include "MapMode.h"

namespace mapmode {

const char* Name(uint32_t value) {
    switch (value) {
        case Text:
            return "Text";
        case LoMetric:
            return "LoMetric";
        case HiMetric:
            return "HiMetric";
        case LoEnglish:
            return "LoEnglish";
        case HiEnglish:
            return "HiEnglish";
        case Twips:
            return "Twips";
        case Isotropic:
            return "Isotropic";
        case Anisotropic:
            return "Anisotropic";
    }
    return "?";
}

const char* WorldModifyName(uint32_t value) {
    switch (value) {
        case Identity:
            return "Identity";
        case LeftMultiply:
            return "LeftMultiply";
        case RightMultiply:
            return "RightMultiply";
        case Set:
            return "Set";
    }
    return "?";
}

}  // namespace mapmode
