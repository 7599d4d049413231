#include "DisplayName.h"

#include <QStringDecoder>

namespace {

// Decodes the whole of bytes with the codec; false when any byte sequence is invalid or cut short.
bool DecodeStrict(QStringDecoder& decoder, const std::string& bytes, QString& text) {
    text = decoder.decode(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())));
    return decoder.isValid() && !decoder.hasError();
}

bool DecodeUtf8(const std::string& bytes, QString& text) {
    // The byte order mark is kept: a name that starts with one is still that name.
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless |
                                                       QStringConverter::Flag::ConvertInitialBom);
    return DecodeStrict(decoder, bytes, text);
}

bool DecodeShiftJis(const std::string& bytes, QString& text) {
    // Windows' code page 932 first (it adds the NEC and IBM rows), plain Shift-JIS otherwise.
    for (const char* codec : {"windows-31j", "Shift_JIS"}) {
        QStringDecoder decoder(codec, QStringConverter::Flag::Stateless);
        if (decoder.isValid()) return DecodeStrict(decoder, bytes, text);
    }
    return false;
}

// Length of the valid UTF-8 sequence at bytes[i], or 0 when none starts there.
size_t Utf8SequenceAt(const std::string& bytes, size_t i) {
    const auto lead = static_cast<unsigned char>(bytes[i]);
    if (lead < 0x80) return 1;
    size_t length = 0;
    if (lead >= 0xC2 && lead < 0xE0) length = 2;
    if (lead >= 0xE0 && lead < 0xF0) length = 3;
    if (lead >= 0xF0 && lead < 0xF5) length = 4;
    if (length == 0 || i + length > bytes.size()) return 0;
    QString unused;
    return DecodeUtf8(bytes.substr(i, length), unused) ? length : 0;
}

QString DecodeEscaped(const std::string& bytes) {
    QString text;
    for (size_t i = 0; i < bytes.size();) {
        const size_t length = Utf8SequenceAt(bytes, i);
        if (length == 0) {
            text += QStringLiteral("\\x%1").arg(static_cast<unsigned char>(bytes[i]), 2, 16,
                                                QLatin1Char('0'));
            ++i;
            continue;
        }
        text += QString::fromUtf8(bytes.data() + i, static_cast<qsizetype>(length));
        i += length;
    }
    return text;
}

}  // namespace

QString DisplayName(const std::string& bytes) {
    QString text;
    if (DecodeUtf8(bytes, text)) return text;
    if (DecodeShiftJis(bytes, text)) return text;
    return DecodeEscaped(bytes);
}

std::string NameBytes(const QString& text) {
    return text.toUtf8().toStdString();
}
