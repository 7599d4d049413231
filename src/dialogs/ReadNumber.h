#pragma once

#include <QString>
#include <cstdint>

// Reads a whole number typed by the user. After any leading blanks the text is either an optional
// sign directly followed by decimal digits within the signed 32-bit range, or a "$", "x" or "0x"
// prefix (x in either case) followed by hexadecimal digits whose value fits in 32 bits, taken as
// a signed 32-bit number. Nothing may follow the digits. False (value untouched) otherwise.
bool ReadWholeNumber(const QString& text, int32_t& value);
