/*
 * Turns the 8-bit text of metafile records into Unicode and, for the symbol faces, back again.
 * TextCharset settles which set a font's bytes are in, with SymbolFaceOf judging the face by name;
 * DecodeCharset then asks CodecForCharset for a converter. A null name sends each byte through
 * SymbolFaceChar to the glyph tables, and any other name goes to a Qt decoder. EncodeSymbol
 * searches those same tables backwards, so a change to a table alters both directions. The
 * functions share only constant tables and keep nothing between calls.
 */
#include "TextDecoding.h"

#include <QStringDecoder>

#include "CharacterSet.h"

// Null is a signal and not a failure: DecodeCharset takes it to mean that no converter applies and
// reads the glyph tables. Sets without a case, the ANSI and default ones among them, get
// windows-1252.
const char* CodecForCharset(uint8_t set) {
    switch (set) {
        case charset::Symbol:
            return nullptr;  // symbol: bytes are glyph numbers
        case charset::Mac:
            return "macintosh";
        case charset::ShiftJis:
            return "windows-31j";
        case charset::Hangul:
            return "windows-949";
        case charset::Johab:
            return "ibm-1361";
        case charset::Gb2312:
            return "GBK";
        case charset::ChineseBig5:
            return "Big5";
        case charset::Greek:
            return "windows-1253";
        case charset::Turkish:
            return "windows-1254";
        case charset::Vietnamese:
            return "windows-1258";
        case charset::Hebrew:
            return "windows-1255";
        case charset::Arabic:
            return "windows-1256";
        case charset::Baltic:
            return "windows-1257";
        case charset::Russian:
            return "windows-1251";
        case charset::Thai:
            return "windows-874";
        case charset::EastEurope:
            return "windows-1250";
        case charset::Oem:
            return "IBM437";
        default:
            return "windows-1252";
    }
}

namespace {

// The Symbol font's glyphs as Unicode, for systems without that font (0x20..0xff).
QChar SymbolChar(uint8_t b) {
    // Both Greek strings hold 26 letters in the order of the Latin keys A to Z, not in Greek
    // order, so the position is the byte less 0x41 or 0x61. Byte 0x43 (C) is position 2, which is
    // chi. An added or dropped letter would shift those after it.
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
    // A zero entry becomes a private-use character that keeps the byte in its low half: 0xf0 reads
    // entry 0x50, finds 0 and gives 0xf0f0. EncodeSymbol can then find the byte again.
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
            // Other bytes below 0x80 stand for themselves; 0x80 to 0x9f, which have no table row,
            // go to the private-use range, 0x85 as 0xf085.
            return QChar(b < 0x80 ? b : 0xf000 + b);
    }
}

// The glyphs of the Wingdings and Webdings fonts by their byte numbers (0x20..0xff) as the
// Unicode characters that stand for them; 0 where Unicode has none.
char32_t DingbatChar(SymbolFace face, uint8_t b) {
    // Indexed by the byte less 0x20, so the row marked 48 starts at entry 0x28. An entry may be
    // replaced in place, but removing one, even a 0, would shift the rest.
    static const char32_t kWingdings[224] = {
        0x0020,  0x1f589, 0x2702,  0x2701,  0x1f453, 0x1f56d, 0x1f56e, 0x1f56f,  // 20
        0x1f57f, 0x2706,  0x1f582, 0x1f583, 0x1f4ea, 0x1f4eb, 0x1f4ec, 0x1f4ed,  // 28
        0x1f4c1, 0x1f4c2, 0x1f4c4, 0x1f5cf, 0x1f5d0, 0x1f5c4, 0x231b,  0x1f5ae,  // 30
        0x1f5b0, 0x1f5b2, 0x1f5b3, 0x1f5b4, 0x1f5ab, 0x1f5ac, 0x2707,  0x270d,   // 38
        0x1f58e, 0x270c,  0x1f44c, 0x1f44d, 0x1f44e, 0x261c,  0x261e,  0x261d,   // 40
        0x261f,  0x1f590, 0x263a,  0x1f610, 0x2639,  0x1f4a3, 0x2620,  0x1f3f3,  // 48
        0x1f3f1, 0x2708,  0x263c,  0x1f4a7, 0x2744,  0x1f546, 0x271e,  0x1f548,  // 50
        0x2720,  0x2721,  0x262a,  0x262f,  0x0950,  0x2638,  0x2648,  0x2649,   // 58
        0x264a,  0x264b,  0x264c,  0x264d,  0x264e,  0x264f,  0x2650,  0x2651,   // 60
        0x2652,  0x2653,  0x1f670, 0x1f675, 0x25cf,  0x1f53e, 0x25a0,  0x25a1,   // 68
        0x1f790, 0x2751,  0x2752,  0x2b27,  0x29eb,  0x25c6,  0x2756,  0x2b25,   // 70
        0x2327,  0x2bb9,  0x2318,  0x1f3f5, 0x1f3f6, 0x1f676, 0x1f677, 0,        // 78
        0x24ea,  0x2460,  0x2461,  0x2462,  0x2463,  0x2464,  0x2465,  0x2466,   // 80
        0x2467,  0x2468,  0x2469,  0x24ff,  0x2776,  0x2777,  0x2778,  0x2779,   // 88
        0x277a,  0x277b,  0x277c,  0x277d,  0x277e,  0x277f,  0x1f662, 0x1f660,  // 90
        0x1f661, 0x1f663, 0x1f65e, 0x1f65c, 0x1f65d, 0x1f65f, 0x00b7,  0x2022,   // 98
        0x25aa,  0x25cb,  0x1f786, 0x1f788, 0x25c9,  0x25ce,  0x1f53f, 0x25aa,   // a0
        0x25fb,  0x1f7c2, 0x2726,  0x2605,  0x2736,  0x2734,  0x2739,  0x2735,   // a8
        0x2bd0,  0x2316,  0x27e1,  0x2311,  0x2bd1,  0x272a,  0x2730,  0x1f550,  // b0
        0x1f551, 0x1f552, 0x1f553, 0x1f554, 0x1f555, 0x1f556, 0x1f557, 0x1f558,  // b8
        0x1f559, 0x1f55a, 0x1f55b, 0x2bb0,  0x2bb1,  0x2bb2,  0x2bb3,  0x2bb4,   // c0
        0x2bb5,  0x2bb6,  0x2bb7,  0x1f66a, 0x1f66b, 0x1f655, 0x1f654, 0x1f657,  // c8
        0x1f656, 0x1f650, 0x1f651, 0x1f652, 0x1f653, 0x232b,  0x2326,  0x2b98,   // d0
        0x2b9a,  0x2b99,  0x2b9b,  0x2b88,  0x2b8a,  0x2b89,  0x2b8b,  0x1f868,  // d8
        0x1f86a, 0x1f869, 0x1f86b, 0x1f86c, 0x1f86d, 0x1f86f, 0x1f86e, 0x1f878,  // e0
        0x1f87a, 0x1f879, 0x1f87b, 0x1f87c, 0x1f87d, 0x1f87f, 0x1f87e, 0x21e6,   // e8
        0x21e8,  0x21e7,  0x21e9,  0x2b04,  0x21f3,  0x2b00,  0x2b01,  0x2b03,   // f0
        0x2b02,  0x1f8ac, 0x1f8ad, 0x1f5f6, 0x2714,  0x1f5f7, 0x1f5f9, 0,        // f8
    };
    static const char32_t kWebdings[224] = {
        0x0020,  0x1f577, 0x1f578, 0x1f572, 0x1f576, 0x1f3c6, 0x1f396, 0x1f587,  // 20
        0x1f5e8, 0x1f5e9, 0x1f5f0, 0x1f5f1, 0x1f336, 0x1f397, 0x1f67e, 0x1f67c,  // 28
        0x1f5d5, 0x1f5d6, 0x1f5d7, 0x23f4,  0x23f5,  0x23f6,  0x23f7,  0x23ea,   // 30
        0x23e9,  0x23ee,  0x23ed,  0x23f8,  0x23f9,  0x23fa,  0x1f5da, 0x1f5f3,  // 38
        0x1f6e0, 0x1f3d7, 0x1f3d8, 0x1f3d9, 0x1f3da, 0x1f3dc, 0x1f3ed, 0x1f3db,  // 40
        0x1f3e0, 0x1f3d6, 0x1f3dd, 0x1f6e3, 0x1f50d, 0x1f3d4, 0x1f441, 0x1f442,  // 48
        0x1f3de, 0x1f3d5, 0x1f6e4, 0x1f3df, 0x1f6f3, 0x1f56c, 0x1f56b, 0x1f568,  // 50
        0x1f508, 0x1f394, 0x1f395, 0x1f5ec, 0x1f67d, 0x1f5ed, 0x1f5ea, 0x1f5eb,  // 58
        0x2b94,  0x2714,  0x1f6b2, 0x2b1c,  0x1f6e1, 0x1f4e6, 0x1f6f1, 0x2b1b,   // 60
        0x1f691, 0x1f6c8, 0x1f6e9, 0x1f6f0, 0x1f7c8, 0x1f574, 0x26ab,  0x1f6e5,  // 68
        0x1f694, 0x1f5d8, 0x1f5d9, 0x2753,  0x1f6f2, 0x1f687, 0x1f68d, 0x26f3,   // 70
        0x29b8,  0x2296,  0x1f6ad, 0x1f5ee, 0x007c,  0x1f5ef, 0x1f5f2, 0,        // 78
        0x1f6b9, 0x1f6ba, 0x1f6c9, 0x1f6ca, 0x1f6bc, 0x1f47d, 0x1f3cb, 0x26f7,   // 80
        0x1f3c2, 0x1f3cc, 0x1f3ca, 0x1f3c4, 0x1f3cd, 0x1f3ce, 0x1f698, 0x1f5e0,  // 88
        0x1f6e2, 0x1f4b0, 0x1f3f7, 0x1f4b3, 0x1f46a, 0x1f5e1, 0x1f5e2, 0x1f5e3,  // 90
        0x272f,  0x1f584, 0x1f585, 0x1f583, 0x1f586, 0x1f5b9, 0x1f5ba, 0x1f5bb,  // 98
        0x1f575, 0x1f570, 0x1f5bd, 0x1f5be, 0x1f4cb, 0x1f5d2, 0x1f5d3, 0x1f4d6,  // a0
        0x1f4da, 0x1f5de, 0x1f5df, 0x1f5c3, 0x1f5c2, 0x1f5bc, 0x1f3ad, 0x1f39c,  // a8
        0x1f398, 0x1f399, 0x1f3a7, 0x1f4bf, 0x1f39e, 0x1f4f7, 0x1f39f, 0x1f3ac,  // b0
        0x1f4fd, 0x1f4f9, 0x1f4fe, 0x1f4fb, 0x1f39a, 0x1f39b, 0x1f4fa, 0x1f4bb,  // b8
        0x1f5a5, 0x1f5a6, 0x1f5a7, 0x1f579, 0x1f3ae, 0x1f57b, 0x1f57c, 0x1f4df,  // c0
        0x1f581, 0x1f580, 0x1f5a8, 0x1f5a9, 0x1f5bf, 0x1f5aa, 0x1f5dc, 0x1f512,  // c8
        0x1f513, 0x1f5dd, 0x1f4e5, 0x1f4e4, 0x1f573, 0x1f323, 0x1f324, 0x1f325,  // d0
        0x1f326, 0x2601,  0x1f328, 0x1f327, 0x1f329, 0x1f32a, 0x1f32c, 0x1f32b,  // d8
        0x1f31c, 0x1f321, 0x1f6cb, 0x1f6cf, 0x1f37d, 0x1f378, 0x1f6ce, 0x1f6cd,  // e0
        0x24c5,  0x267f,  0x1f6c6, 0x1f588, 0x1f393, 0x1f5e4, 0x1f5e5, 0x1f5e6,  // e8
        0x1f5e7, 0x1f6ea, 0x1f43f, 0x1f426, 0x1f41f, 0x1f415, 0x1f408, 0x1f66c,  // f0
        0x1f66e, 0x1f66d, 0x1f66f, 0x1f5fa, 0x1f30d, 0x1f30f, 0x1f30e, 0x1f54a,  // f8
    };
    // Control bytes come before the tables and would give a negative index, so they pass through
    // unchanged.
    if (b < 0x20) return b;
    const char32_t c = (face == SymbolFace::Webdings ? kWebdings : kWingdings)[b - 0x20];
    return c ? c : 0xf000 + b;
}

char32_t SymbolFaceChar(SymbolFace face, uint8_t b) {
    if (face == SymbolFace::Wingdings || face == SymbolFace::Webdings) return DingbatChar(face, b);
    return SymbolChar(b).unicode();
}

// Many dingbats lie above 0xffff and take two UTF-16 units: Wingdings byte 0x4d is 0x1f4a3,
// appended as 0xd83d and 0xdca3. DecodeCharset relies on the length growing by one or two to fill
// its byte counts.
void AppendChar(QString& out, char32_t c) {
    if (QChar::requiresSurrogates(c)) {
        out.append(QChar(QChar::highSurrogate(c)));
        out.append(QChar(QChar::lowSurrogate(c)));
    } else {
        out.append(QChar(static_cast<char16_t>(c)));
    }
}

}  // namespace

// The whole name must match, in any letter case: WINGDINGS is found, while Wingdings 2, a font
// with other glyphs, gives None.
SymbolFace SymbolFaceOf(const QString& face) {
    if (face.compare(QLatin1String("Wingdings"), Qt::CaseInsensitive) == 0)
        return SymbolFace::Wingdings;
    if (face.compare(QLatin1String("Webdings"), Qt::CaseInsensitive) == 0)
        return SymbolFace::Webdings;
    if (face.compare(QLatin1String("Symbol"), Qt::CaseInsensitive) == 0) return SymbolFace::Symbol;
    return SymbolFace::None;
}

uint8_t TextCharset(uint8_t set, const QString& face) {
    // The font mapper gives a symbol face asked for with the ANSI or default set that face all
    // the same, and its bytes are glyph numbers.
    if ((set == charset::Ansi || set == charset::Default) && SymbolFaceOf(face) != SymbolFace::None)
        return charset::Symbol;
    // Any other set stands whatever the face: Symbol with the Greek set stays Greek and is decoded
    // by windows-1253.
    return set;
}

// Inverts SymbolFaceChar by trying the bytes in turn, up to 224 lookups a character. It is all or
// nothing: one character without a glyph discards the bytes already found. Empty text also gives
// an empty result, so callers must go by ok, which has to point to a bool.
QByteArray EncodeSymbol(const QString& text, bool* ok, SymbolFace face) {
    QByteArray out;
    *ok = true;
    for (qsizetype i = 0; i < text.size(); ++i) {
        char32_t c = text[i].unicode();
        // A pair is joined before the search, as the tables hold whole code points. Half a pair on
        // its own matches no entry and so fails the text.
        if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            c = QChar::surrogateToUcs4(text[i], text[i + 1]);
            ++i;
        }
        int found = -1;
        // The lowest byte wins where a face has a character twice: 0x25aa is both 0xa0 and 0xa7 in
        // Wingdings and is written as 0xa0. The search starts at 0x20, so a tab or line break
        // finds no match.
        for (int b = 0x20; b <= 0xff && found < 0; ++b)
            if (SymbolFaceChar(face, static_cast<uint8_t>(b)) == c) found = b;
        if (found < 0) {
            *ok = false;
            return {};
        }
        out.append(static_cast<char>(found));
    }
    return out;
}

// When charBytes is given, both branches below leave it with one entry for each UTF-16 unit of the
// result, so a caller can walk the two side by side. The face matters only in the symbol set.
QString DecodeCharset(const QByteArray& bytes, uint8_t set, QVector<int>* charBytes,
                      SymbolFace face) {
    QString out;
    if (charBytes) charBytes->clear();
    const char* codec = CodecForCharset(set);
    if (!codec) {
        for (char c : bytes) {
            const qsizetype before = out.size();
            AppendChar(out, SymbolFaceChar(face, static_cast<uint8_t>(c)));
            if (charBytes) {
                charBytes->append(1);
                // The second half of a pair came from no further byte: a Wingdings 0x4d records 1
                // and 0, which still sums to one byte.
                if (out.size() - before == 2) charBytes->append(0);
            }
        }
        return out;
    }
    QStringDecoder decoder(codec);
    // Which names the converter knows depends on how Qt was built. Latin-1 is built in and makes
    // one character of each byte, so text in an unknown page still comes out, with its ASCII part
    // readable.
    if (!decoder.isValid()) decoder = QStringDecoder(QStringDecoder::Latin1);
    if (!charBytes) return decoder.decode(bytes);
    // Byte by byte, so that each character knows how many bytes made it.
    int pending = 0;
    // The decoder remembers an unfinished character between calls, so a lead byte gives an empty
    // part and only raises pending. In Shift-JIS the bytes 82 a0 41 record 2 for the first
    // character and 1 for the A.
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        ++pending;
        const QString part = decoder.decode(QByteArrayView(bytes.constData() + i, 1));
        for (qsizetype k = 0; k < part.size(); ++k) {
            // The first unit is charged with the bytes gathered so far and the others with 0, so
            // that no byte's spacing is counted twice.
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
