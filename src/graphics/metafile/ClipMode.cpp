/*
 * Builds the switch from value to name from the header's mode list.
 */
#include "ClipMode.h"

namespace clipmode {

const char* Name(uint32_t value) {
    switch (value) { ZORVI_CLIPMODE_MODE(ZORVI_ENUM_NAME) }
    return "?";
}

}  // namespace clipmode
