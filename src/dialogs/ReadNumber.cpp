/*
 * Parses user input by its prefix, as hexadecimal or signed decimal. The helpers write value only
 * once the whole text has passed.
 */
#include "ReadNumber.h"

namespace {
int HexDigit(QChar c) {
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9') return u - u'0';
    if (u >= u'a' && u <= u'f') return u - u'a' + 10;
    if (u >= u'A' && u <= u'F') return u - u'A' + 10;
    return -1;
}

bool IsX(QChar c) {
    return c == u'x' || c == u'X';
}

bool ReadHex(const QString& text, qsizetype from, int32_t& value) {
    if (from >= text.size()) return false;
    uint64_t v = 0;
    for (qsizetype i = from; i < text.size(); ++i) {
        const int d = HexDigit(text[i]);
        if (d < 0) return false;
        v = v * 16 + static_cast<uint64_t>(d);
        // Checked after each digit, so v stays below 2^32 before the next multiplication and
        // cannot wrap, however long the text is.
        if (v > 0xFFFFFFFFull) return false;
    }
    // The 32 bits are reinterpreted: FFFFFFFF gives -1.
    value = static_cast<int32_t>(static_cast<uint32_t>(v));
    return true;
}

bool ReadDecimal(const QString& text, qsizetype from, int32_t& value) {
    bool negative = false;
    if (from < text.size() && (text[from] == u'+' || text[from] == u'-')) {
        negative = text[from] == u'-';
        ++from;
    }
    if (from >= text.size()) return false;
    int64_t v = 0;
    for (qsizetype i = from; i < text.size(); ++i) {
        const char16_t u = text[i].unicode();
        if (u < u'0' || u > u'9') return false;
        v = v * 10 + (u - u'0');
        // One more than INT32_MAX is let through here because -2147483648 is valid; without the
        // minus sign the check after the loop rejects it.
        if (v > int64_t{INT32_MAX} + 1) return false;
    }
    if (negative) v = -v;
    if (v > INT32_MAX) return false;
    value = static_cast<int32_t>(v);
    return true;
}
}  // namespace

bool ReadWholeNumber(const QString& text, int32_t& value) {
    qsizetype i = 0;
    while (i < text.size() && text[i] == u' ') ++i;
    if (i >= text.size()) return false;
    if (text[i] == u'$' || IsX(text[i])) return ReadHex(text, i + 1, value);
    // A plain "0" has no x after it and is read as decimal.
    if (text[i] == u'0' && i + 1 < text.size() && IsX(text[i + 1]))
        return ReadHex(text, i + 2, value);
    return ReadDecimal(text, i, value);
}
