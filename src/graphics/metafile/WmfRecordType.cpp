/*
 * Turns a record number into its listed name for diagnostic messages.
 */
#include "WmfRecordType.h"

namespace wmr {

const char* Name(uint32_t type) {
    switch (type) { ZORVI_WMR_TYPE(ZORVI_ENUM_NAME) }
    return "?";
}

}  // namespace wmr
