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

// The Symbol font's letters as Unicode, for systems without that font (0x20..0xff).
QChar SymbolChar(uint8_t b) {
    static const char16_t kGreek[] = u"ΑΒΧΔΕΦΓΗΙϑΚΛΜΝΟΠΘΡΣΤΥςΩΞΨΖ";
    static const char16_t kGreekLower[] = u"αβχδεφγηιϕκλμνοπθρστυϖωξψζ";
    if (b >= 0x41 && b <= 0x5a) return QChar(kGreek[b - 0x41]);
    if (b >= 0x61 && b <= 0x7a) return QChar(kGreekLower[b - 0x61]);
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
        case 0xa5:
            return QChar(0x221e);
        case 0xb0:
            return QChar(0x00b0);
        case 0xb1:
            return QChar(0x00b1);
        case 0xb4:
            return QChar(0x00d7);
        case 0xb8:
            return QChar(0x00f7);
        case 0xb9:
            return QChar(0x2260);
        case 0xba:
            return QChar(0x2261);
        case 0xbb:
            return QChar(0x2248);
        case 0xa3:
            return QChar(0x2264);
        case 0xb3:
            return QChar(0x2265);
        case 0xb6:
            return QChar(0x2202);
        case 0xd0:
            return QChar(0x2220);
        case 0xd1:
            return QChar(0x2207);
        case 0xd5:
            return QChar(0x220f);
        case 0xd6:
            return QChar(0x221a);
        case 0xe5:
            return QChar(0x2211);
        case 0xf2:
            return QChar(0x222b);
        case 0xae:
            return QChar(0x2192);
        case 0xac:
            return QChar(0x2190);
        case 0xad:
            return QChar(0x2191);
        case 0xaf:
            return QChar(0x2193);
        case 0xab:
            return QChar(0x2194);
        case 0xc5:
            return QChar(0x2295);
        case 0xc4:
            return QChar(0x2297);
        case 0xc7:
            return QChar(0x2229);
        case 0xc8:
            return QChar(0x222a);
        case 0xce:
            return QChar(0x2208);
        case 0xcf:
            return QChar(0x2209);
        case 0xd7:
            return QChar(0x22c5);
        case 0xd8:
            return QChar(0x00ac);
        case 0xd9:
            return QChar(0x2227);
        case 0xda:
            return QChar(0x2228);
        case 0xe1:
            return QChar(0x2329);
        case 0xf1:
            return QChar(0x232a);
        default:
            return QChar(b < 0x80 ? b : 0xf000 + b);
    }
}

}  // namespace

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
