#include "TextDecoding.h"

#include <QStringDecoder>

const char* CodecForCharset(uint8_t charset) {
    switch (charset) {
        case 2:
            return nullptr;  // symbol: bytes are glyph numbers
        case 77:
            return "macintosh";
        case 128:
            return "windows-31j";
        case 129:
            return "windows-949";
        case 130:
            return "ibm-1361";
        case 134:
            return "GBK";
        case 136:
            return "Big5";
        case 161:
            return "windows-1253";
        case 162:
            return "windows-1254";
        case 163:
            return "windows-1258";
        case 177:
            return "windows-1255";
        case 178:
            return "windows-1256";
        case 186:
            return "windows-1257";
        case 204:
            return "windows-1251";
        case 222:
            return "windows-874";
        case 238:
            return "windows-1250";
        case 255:
            return "IBM437";
        default:
            return "windows-1252";
    }
}

namespace {

// The Symbol font's glyphs as Unicode, for systems without that font (0x20..0xff).
QChar SymbolChar(uint8_t b) {
    static const char16_t kGreek[] = u"ΑΒΧΔΕΦΓΗΙϑΚΛΜΝΟΠΘΡΣΤΥςΩΞΨΖ";
    static const char16_t kGreekLower[] = u"αβχδεφγηιϕκλμνοπθρστυϖωξψζ";
    // 0xa0..0xff: signs, arrows, set and logic symbols, and the pieces that build tall
    // brackets, braces and integrals. 0: no Unicode counterpart.
    static const char16_t kHigh[96] = {
        0x20ac, 0x03d2, 0x2032, 0x2264, 0x2044, 0x221e, 0x0192, 0x2663,  // a0
        0x2666, 0x2665, 0x2660, 0x2194, 0x2190, 0x2191, 0x2192, 0x2193,  // a8
        0x00b0, 0x00b1, 0x2033, 0x2265, 0x00d7, 0x221d, 0x2202, 0x2022,  // b0
        0x00f7, 0x2260, 0x2261, 0x2248, 0x2026, 0x23d0, 0x23af, 0x21b5,  // b8
        0x2135, 0x2111, 0x211c, 0x2118, 0x2297, 0x2295, 0x2205, 0x2229,  // c0
        0x222a, 0x2283, 0x2287, 0x2284, 0x2282, 0x2286, 0x2208, 0x2209,  // c8
        0x2220, 0x2207, 0x00ae, 0x00a9, 0x2122, 0x220f, 0x221a, 0x22c5,  // d0
        0x00ac, 0x2227, 0x2228, 0x21d4, 0x21d0, 0x21d1, 0x21d2, 0x21d3,  // d8
        0x25ca, 0x2329, 0x00ae, 0x00a9, 0x2122, 0x2211, 0x239b, 0x239c,  // e0
        0x239d, 0x23a1, 0x23a2, 0x23a3, 0x23a7, 0x23a8, 0x23a9, 0x23aa,  // e8
        0,      0x232a, 0x222b, 0x2320, 0x23ae, 0x2321, 0x239e, 0x239f,  // f0
        0x23a0, 0x23a4, 0x23a5, 0x23a6, 0x23ab, 0x23ac, 0x23ad, 0,       // f8
    };
    if (b >= 0x41 && b <= 0x5a) return QChar(kGreek[b - 0x41]);
    if (b >= 0x61 && b <= 0x7a) return QChar(kGreekLower[b - 0x61]);
    if (b >= 0xa0) return QChar(kHigh[b - 0xa0] ? kHigh[b - 0xa0] : 0xf000 + b);
    switch (b) {
        case 0x22:
            return QChar(0x2200);
        case 0x24:
            return QChar(0x2203);
        case 0x27:
            return QChar(0x220b);
        case 0x2a:
            return QChar(0x2217);
        case 0x2d:
            return QChar(0x2212);
        case 0x40:
            return QChar(0x2245);
        case 0x5c:
            return QChar(0x2234);
        case 0x5e:
            return QChar(0x22a5);
        case 0x60:
            return QChar(0xf8e5);
        case 0x7e:
            return QChar(0x223c);
        default:
            return QChar(b < 0x80 ? b : 0xf000 + b);
    }
}

}  // namespace

uint8_t TextCharset(uint8_t charset, const QString& face) {
    // A font asked for by the Symbol face with the ANSI or default set gets the symbol font,
    // whose bytes are glyph numbers.
    if ((charset == 0 || charset == 1) &&
        face.compare(QLatin1String("Symbol"), Qt::CaseInsensitive) == 0)
        return 2;
    return charset;
}

QByteArray EncodeSymbol(const QString& text, bool* ok) {
    QByteArray out;
    *ok = true;
    for (QChar c : text) {
        int found = -1;
        for (int b = 0x20; b <= 0xff && found < 0; ++b)
            if (SymbolChar(static_cast<uint8_t>(b)) == c) found = b;
        if (found < 0) {
            *ok = false;
            return {};
        }
        out.append(static_cast<char>(found));
    }
    return out;
}

QString DecodeCharset(const QByteArray& bytes, uint8_t charset, QVector<int>* charBytes) {
    QString out;
    if (charBytes) charBytes->clear();
    const char* codec = CodecForCharset(charset);
    if (!codec) {
        for (char c : bytes) {
            out.append(SymbolChar(static_cast<uint8_t>(c)));
            if (charBytes) charBytes->append(1);
        }
        return out;
    }
    QStringDecoder decoder(codec);
    if (!decoder.isValid()) decoder = QStringDecoder(QStringDecoder::Latin1);
    if (!charBytes) return decoder.decode(bytes);
    // Byte by byte, so that each character knows how many bytes made it.
    int pending = 0;
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        ++pending;
        const QString part = decoder.decode(QByteArrayView(bytes.constData() + i, 1));
        for (qsizetype k = 0; k < part.size(); ++k) {
            charBytes->append(k == 0 ? pending : 0);
        }
        if (!part.isEmpty()) {
            out += part;
            pending = 0;
        }
    }
    const QString rest = decoder.decode(QByteArrayView());
    for (qsizetype k = 0; k < rest.size(); ++k) charBytes->append(k == 0 ? pending : 0);
    out += rest;
    return out;
}
