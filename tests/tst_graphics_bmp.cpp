// The bitmap reader: the bmpsuite corpus against its reference renderings, other people's
// bitmaps, regression fixtures, and small bitmaps built here for the cases the suite lacks.
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QtTest>
#include <map>

#include "graphics/Exception.h"
#include "graphics/PixelCache.h"
#include "graphics/TPicture.h"
#include "graphics/bmp/TBitmap.h"

namespace {

QString Corpora() {
    return QStringLiteral(ZORVI_CORPORA);
}

QByteArray ReadAll(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return QByteArray();
    return f.readAll();
}

// Loads like the program does; a failure other than EInvalidGraphic escapes and fails the test.
QImage Decode(const QByteArray& bytes, QString* why = nullptr) {
    try {
        TBitmap bitmap(bytes);
        QImage image = bitmap.FullImage();
        if (image.size() != QSize(bitmap.Width(), bitmap.Height())) {
            if (why) *why = QStringLiteral("size differs from Width/Height");
            return QImage();
        }
        return image.convertToFormat(QImage::Format_ARGB32);
    } catch (const EInvalidGraphic& e) {
        if (why) *why = e.Message();
        return QImage();
    }
}

// The references keep their alpha, so the comparison does too: colours count only where a pixel
// is not fully transparent in both.
QString Difference(const QImage& got, const QImage& ref, int tolerance = 0) {
    if (got.size() != ref.size())
        return QStringLiteral("size %1x%2, reference %3x%4")
            .arg(got.width())
            .arg(got.height())
            .arg(ref.width())
            .arg(ref.height());
    const QImage a = got.convertToFormat(QImage::Format_ARGB32);
    const QImage b = ref.convertToFormat(QImage::Format_ARGB32);
    int worst = 0, count = 0;
    QPoint at;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            if (qAlpha(p) == 0 && qAlpha(q) == 0) continue;
            const int d =
                std::max({std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                          std::abs(qBlue(p) - qBlue(q)), std::abs(qAlpha(p) - qAlpha(q))});
            if (d > tolerance) ++count;
            if (d > worst) worst = d, at = QPoint(x, y);
        }
    if (count == 0) return QString();
    return QStringLiteral("%1 pixels differ, by up to %2, first worst at (%3,%4): %5, reference %6")
        .arg(count)
        .arg(worst)
        .arg(at.x())
        .arg(at.y())
        .arg(a.pixel(at), 8, 16, QLatin1Char('0'))
        .arg(b.pixel(at), 8, 16, QLatin1Char('0'));
}

// NAME.ref.png, NAME.ref2.png ... (or NAME.ref.jpg) beside the file.
QStringList References(const QString& bmpPath) {
    const QFileInfo info(bmpPath);
    return info.dir().entryList({info.completeBaseName() + QStringLiteral(".ref*")}, QDir::Files,
                                QDir::Name);
}

// Matches one of the file's references; returns why not otherwise.
QString MatchesAReference(const QString& bmpPath, const QImage& got, int tolerance) {
    QStringList why;
    const QFileInfo info(bmpPath);
    for (const QString& name : References(bmpPath)) {
        const QString d = Difference(got, QImage(info.dir().filePath(name)), tolerance);
        if (d.isEmpty()) return QString();
        why << name + QStringLiteral(": ") + d;
    }
    return why.isEmpty() ? QStringLiteral("no reference") : why.join(QStringLiteral("; "));
}

// Questionable files whose data is finer than their 8-bit reference, so that a correct decoder
// can land a little off it; each with the largest channel difference allowed and why.
struct Tolerance {
    int channel;
    const char* why;
};
const std::map<QString, Tolerance>& Tolerances() {
    static const std::map<QString, Tolerance> table = {
        {QStringLiteral("rgb32-111110.bmp"),
         {1, "11- and 10-bit channels rounded to 8 bits land one off the shared reference"}},
        {QStringLiteral("rgba64.bmp"),
         {1, "linear 2.13 fixed point encoded to sRGB rounds one off the reference"}},
        {QStringLiteral("rgb24prof2.bmp"),
         {10,
          "the embedded profile's tone curve is gamma 2.2, not sRGB's: colour management "
          "departs from the reference (which shows only the channel swap) in dark tones"}},
    };
    return table;
}

// The questionable files of the suite that are refused, and why.
const std::map<QString, QString>& RefusedQuestionable() {
    static const std::map<QString, QString> table = {
        {QStringLiteral("pal1huffmsb.bmp"),
         QStringLiteral("Huffman 1D (fax) compression: an OS/2 printer format, not decoded")},
    };
    return table;
}

struct Bmp {
    uint32_t headerSize = 40;
    int32_t width = 2;
    int32_t height = 2;
    uint16_t bitCount = 24;
    uint32_t compression = 0;
    uint32_t colorsUsed = 0;
    QByteArray extra;  // after the header: bit fields, then the palette
    QByteArray pixels;
    int64_t offBits = -1;  // -1: where the pixels really start
};

void Put16(QByteArray& b, uint16_t v) {
    b.append(char(v & 0xFF)).append(char(v >> 8));
}
void Put32(QByteArray& b, uint32_t v) {
    Put16(b, uint16_t(v & 0xFFFF));
    Put16(b, uint16_t(v >> 16));
}

[[maybe_unused]] QByteArray Build(const Bmp& m) {
    QByteArray header;
    Put32(header, m.headerSize);
    if (m.headerSize == 12) {
        Put16(header, uint16_t(m.width));
        Put16(header, uint16_t(m.height));
        Put16(header, 1);
        Put16(header, m.bitCount);
    } else {
        Put32(header, uint32_t(m.width));
        Put32(header, uint32_t(m.height));
        Put16(header, 1);
        Put16(header, m.bitCount);
        Put32(header, m.compression);
        Put32(header, uint32_t(m.pixels.size()));
        Put32(header, 2835);
        Put32(header, 2835);
        Put32(header, m.colorsUsed);
        Put32(header, 0);
        header.append(QByteArray(int(m.headerSize) - header.size(), '\0'));
    }
    const uint32_t start = uint32_t(14 + header.size() + m.extra.size());
    QByteArray file("BM");
    Put32(file, uint32_t(start + m.pixels.size()));
    Put32(file, 0);
    Put32(file, m.offBits >= 0 ? uint32_t(m.offBits) : start);
    return file + header + m.extra + m.pixels;
}

[[maybe_unused]] QByteArray Palette(std::initializer_list<QRgb> colors) {
    QByteArray p;
    for (QRgb c : colors)
        p.append(char(qBlue(c))).append(char(qGreen(c))).append(char(qRed(c))).append('\0');
    return p;
}

}  // namespace

class TestGraphicsBmp : public QObject {
    Q_OBJECT
  private slots:
    // One walk over the suite: good files match a reference; questionable ones match a reference
    // or are refused as the table says; bad ones are refused or decode.
    void bmpsuite() {
        const QString root = Corpora() + QStringLiteral("/bmpsuite");
        if (!QDir(root).exists()) QSKIP("bmpsuite corpus not present");
        QStringList failures;
        int counted = 0;
        for (const QString& folder :
             {QStringLiteral("g"), QStringLiteral("q"), QStringLiteral("b"), QStringLiteral("x")}) {
            QDirIterator it(root + QLatin1Char('/') + folder, {QStringLiteral("*.bmp")},
                            QDir::Files);
            while (it.hasNext()) {
                const QString path = it.next();
                const QString name = it.fileName();
                QString why;
                const QImage got = Decode(ReadAll(path), &why);
                ++counted;
                const bool expectRefusal =
                    folder == QLatin1String("q") && RefusedQuestionable().count(name) != 0;
                if (got.isNull()) {
                    if (folder == QLatin1String("b") || expectRefusal) continue;
                    failures << folder + QLatin1Char('/') + name + QStringLiteral(" refused: ") +
                                    why;
                    continue;
                }
                if (expectRefusal) {
                    failures << QStringLiteral("q/") + name +
                                    QStringLiteral(" decoded, but the table says refused");
                    continue;
                }
                if (folder == QLatin1String("b") && References(path).isEmpty()) continue;
                const auto tol = Tolerances().find(name);
                const QString d = MatchesAReference(
                    path, got, tol == Tolerances().end() ? 0 : tol->second.channel);
                if (!d.isEmpty())
                    failures << folder + QLatin1Char('/') + name + QStringLiteral(": ") + d;
            }
        }
        for (const auto& [name, reason] : RefusedQuestionable())
            QVERIFY2(QFile::exists(root + QStringLiteral("/q/") + name), qPrintable(name));
        QVERIFY(counted >= 90);
        QVERIFY2(failures.isEmpty(), qPrintable(failures.join(QLatin1Char('\n'))));
    }
};

QTEST_GUILESS_MAIN(TestGraphicsBmp)
#include "tst_graphics_bmp.moc"
