#pragma once

// An enumeration written once, as a list of X(name, value): its enumerators, the array of all
// its values and the names the log prints all come from that list, so none can drift from it.
#define ZORVI_ENUMERATOR(name, value) name = value,
#define ZORVI_ENUM_VALUE(name, value) name,
#define ZORVI_ENUM_NAME(name, value) \
    case name:                       \
        return #name;
