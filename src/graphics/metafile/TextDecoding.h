#pragma once

#include <QByteArray>
#include <QString>
#include <QVector>
#include <cstdint>

// Decodes the bytes of an ANSI text record by the font's character set (Shift-JIS for the
// Japanese set, the matching Windows code page for the others). When charBytes is given it
// receives, for each UTF-16 unit of the result, how many bytes it came from (0 for the second
// unit of a pair), so that per-byte spacing can be summed per character.
QString DecodeCharset(const QByteArray& bytes, uint8_t charset, QVector<int>* charBytes = nullptr);

// The code page name for a character set, as the converters know it.
const char* CodecForCharset(uint8_t charset);

// The character set that a font's bytes are in: the Symbol face with the ANSI or default set is
// the symbol set (2).
uint8_t TextCharset(uint8_t charset, const QString& face);

// Text in the symbol set's byte numbers; ok is false when a character has none.
QByteArray EncodeSymbol(const QString& text, bool* ok);
