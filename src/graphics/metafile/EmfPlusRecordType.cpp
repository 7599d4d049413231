/*
 * Turns numeric EMF+ values into names for diagnostics: each function switches over the cases that
 * its list macro expands to, so an entry added to a list is named here without further change.
 */
#include "EmfPlusRecordType.h"

namespace emfplus {

const char* Name(uint32_t value) {
    switch (value) { ZORVI_EMFPLUS_TYPE(ZORVI_ENUM_NAME) }
    return "?";
}

const char* ObjectName(uint32_t value) {
    switch (value) { ZORVI_EMFPLUS_OBJECT_TYPE(ZORVI_ENUM_NAME) }
    return "?";
}

const char* UnitName(uint32_t value) {
    switch (value) { ZORVI_EMFPLUS_UNIT(ZORVI_ENUM_NAME) }
    return "?";
}

const char* BrushName(uint32_t value) {
    switch (value) { ZORVI_EMFPLUS_BRUSH_TYPE(ZORVI_ENUM_NAME) }
    return "?";
}

const char* CombineName(uint32_t value) {
    switch (value) { ZORVI_EMFPLUS_COMBINE_MODE(ZORVI_ENUM_NAME) }
    return "?";
}

}  // namespace emfplus
