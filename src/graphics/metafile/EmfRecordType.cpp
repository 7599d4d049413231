/*
 * Looks up a record's name through a switch built from the shared list.
 */
#include "EmfRecordType.h"

namespace emr {

const char* Name(uint32_t type) {
    switch (type) { ZORVI_EMR_TYPE(ZORVI_ENUM_NAME) }
    return "?";
}

}  // namespace emr
