#include "ClipMode.h"

namespace clipmode {

const char* Name(uint32_t value) {
    switch (value) {
        case And:
            return "And";
        case Or:
            return "Or";
        case Xor:
            return "Xor";
        case Diff:
            return "Diff";
        case Copy:
            return "Copy";
    }
    return "?";
}

}  // namespace clipmode
