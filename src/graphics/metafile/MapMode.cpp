/*
 * Switches expanded from the header's lists name map modes and world-transform operations; 0 gives
 * "?".
 */
#include "MapMode.h"

namespace mapmode {

const char* Name(uint32_t value) {
    switch (value) { ZORVI_MAPMODE_MODE(ZORVI_ENUM_NAME) }
    return "?";
}

const char* WorldModifyName(uint32_t value) {
    switch (value) { ZORVI_MAPMODE_WORLD_MODIFY(ZORVI_ENUM_NAME) }
    return "?";
}

}  // namespace mapmode
