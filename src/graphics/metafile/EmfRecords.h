#pragma once

#include <cstdint>

#include "../ByteReader.h"

class MetafilePlayer;

// Plays one EMF record; rec spans the whole record, its type and size included (offsets inside
// a record count from its start). Throws EInvalidGraphic when the record is shorter than its
// parameters; records that draw nothing are passed over.
void PlayEmfRecord(MetafilePlayer& player, uint32_t type, ByteReader rec);
