#pragma once

#include <QByteArray>
#include <QString>
#include <QVector>
#include <cstdint>

// The symbol faces whose byte numbers have known Unicode counterparts; any other face in the
// symbol set is read as the Symbol font.
enum class SymbolFace { None, Symbol, Wingdings, Webdings };

// Which of them a face name is (None for any other face).
SymbolFace SymbolFaceOf(const QString& face);

// Decodes the bytes of an ANSI text record by the font's character set (Shift-JIS for the
// Japanese set, the matching Windows code page for the others; in the symbol set, the glyphs of
// the symbol face as Unicode). When charBytes is given it receives, for each UTF-16 unit of the
// result, how many bytes it came from (0 for the second unit of a pair), so that per-byte
// spacing can be summed per character.
QString DecodeCharset(const QByteArray& bytes, uint8_t set, QVector<int>* charBytes = nullptr,
                      SymbolFace face = SymbolFace::Symbol);

// The code page name for a character set, as the converters know it (null for the symbol set).
const char* CodecForCharset(uint8_t set);

// The character set that a font's bytes are in: a symbol face (Symbol, Wingdings, Webdings)
// with the ANSI or default set is in the symbol set.
uint8_t TextCharset(uint8_t set, const QString& face);

// Text in the symbol face's byte numbers; ok is false when a character has none.
QByteArray EncodeSymbol(const QString& text, bool* ok, SymbolFace face = SymbolFace::Symbol);
