#pragma once

#include <cstdint>

#include "../ByteReader.h"

class MetafilePlayer;

// Plays one WMF record, whose parameters are params. Throws EInvalidGraphic when the record is
// shorter than its parameters; records that draw nothing are passed over.
void PlayWmfRecord(MetafilePlayer& player, uint16_t function, ByteReader params);
