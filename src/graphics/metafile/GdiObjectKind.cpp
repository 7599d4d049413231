/*
 * Switches expanded from the header's lists give each listed value its enumerator's name as a
 * string literal.
 */
#include "GdiObjectKind.h"

namespace gdiobj {

const char* StockName(uint32_t value) {
    switch (value) { ZORVI_GDIOBJ_STOCK(ZORVI_ENUM_NAME) }
    return "?";
}

const char* PenStyleName(uint32_t value) {
    switch (value) { ZORVI_GDIOBJ_PEN_STYLE(ZORVI_ENUM_NAME) }
    return "?";
}

const char* PenFlagName(uint32_t value) {
    // Only a whole value matches: 0x2200, JoinMiter with EndCapFlat, gives "?".
    switch (value) { ZORVI_GDIOBJ_PEN_FLAG(ZORVI_ENUM_NAME) }
    return "?";
}

const char* HatchName(uint32_t value) {
    switch (value) { ZORVI_GDIOBJ_HATCH(ZORVI_ENUM_NAME) }
    return "?";
}

}  // namespace gdiobj
