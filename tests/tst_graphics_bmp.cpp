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
#include "support/Corpora.h"
#include "support/Fixtures.h"
#include "support/LittleEndian.h"

namespace {

QString Corpora() {
    return CorporaRoot();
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
    QByteArray headerTail;  // the header's bytes from offset 40 on (masks of V2 and later)
    QByteArray extra;       // after the header: bit fields, then the palette
    QByteArray pixels;
    int64_t offBits = -1;  // -1: where the pixels really start
};

QByteArray Build(const Bmp& m) {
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
        header.append(m.headerTail);
        header.append(QByteArray(int(m.headerSize) - header.size(), '\0'));
    }
    const uint32_t start = uint32_t(14 + header.size() + m.extra.size());
    QByteArray file("BM");
    Put32(file, uint32_t(start + m.pixels.size()));
    Put32(file, 0);
    Put32(file, m.offBits >= 0 ? uint32_t(m.offBits) : start);
    return file + header + m.extra + m.pixels;
}

QByteArray Palette(std::initializer_list<QRgb> colors) {
    QByteArray p;
    for (QRgb c : colors)
        p.append(char(qBlue(c))).append(char(qGreen(c))).append(char(qRed(c))).append('\0');
    return p;
}

QByteArray Bytes(std::initializer_list<int> values) {
    QByteArray b;
    for (int v : values) b.append(char(v));
    return b;
}

QByteArray Masks(std::initializer_list<uint32_t> masks) {
    QByteArray b;
    for (uint32_t m : masks) Put32(b, m);
    return b;
}

QList<QRgb> Pixels(const QImage& image) {
    QList<QRgb> out;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) out << image.pixel(x, y);
    return out;
}

constexpr QRgb kRed = 0xFFFF0000, kGreen = 0xFF00FF00, kBlue = 0xFF0000FF, kWhite = 0xFFFFFFFF,
               kBlack = 0xFF000000, kClear = 0;

}  // namespace

class TestGraphicsBmp : public QObject {
    Q_OBJECT
  private slots:
    // One walk over the suite: good files match a reference; questionable ones match a reference
    // or are refused as the table says; bad ones are refused or decode.
    void bmpsuite() {
        const QString root = Corpora() + QStringLiteral("/bmpsuite");
        REQUIRE_CORPUS(root);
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

    // Small bitmaps for what the suite does not show, each with its pixels top row first.
    void builtBitmaps_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QList<QRgb>>("pixels");
        {
            Bmp m;  // 2 bits, top-down
            m.width = 3, m.height = -2, m.bitCount = 2, m.colorsUsed = 4;
            m.extra = Palette({kRed, kGreen, kBlue, kWhite});
            m.pixels = Bytes({0x18, 0, 0, 0, 0xF0, 0, 0, 0});
            QTest::newRow("2 bits top-down")
                << Build(m) << QSize(3, 2)
                << QList<QRgb>{kRed, kGreen, kBlue, kWhite, kWhite, kRed};
        }
        {
            Bmp m;  // indices past a short palette
            m.width = 2, m.height = 1, m.bitCount = 8, m.colorsUsed = 2;
            m.extra = Palette({kRed, kGreen});
            m.pixels = Bytes({1, 5, 0, 0});
            QTest::newRow("short palette, missing entries black")
                << Build(m) << QSize(2, 1) << QList<QRgb>{kGreen, kBlack};
        }
        {
            Bmp m;
            m.width = 2, m.height = 1, m.bitCount = 1, m.colorsUsed = 4;
            m.extra = Palette({kRed, kGreen, kBlue, kWhite});
            m.pixels = Bytes({0x40, 0, 0, 0});
            QTest::newRow("palette longer than the depth needs")
                << Build(m) << QSize(2, 1) << QList<QRgb>{kRed, kGreen};
        }
        {
            Bmp m;  // OS/2 1.x: 16-bit sizes, 3-byte palette entries, bottom-up
            m.headerSize = 12, m.width = 2, m.height = 2, m.bitCount = 1;
            m.extra = Bytes({0, 0, 0, 255, 255, 255});
            m.pixels = Bytes({0x80, 0, 0, 0, 0x40, 0, 0, 0});
            QTest::newRow("core header")
                << Build(m) << QSize(2, 2) << QList<QRgb>{kBlack, kWhite, kWhite, kBlack};
        }
        for (int64_t offBits : {20, 5000}) {
            Bmp m;
            m.width = 1, m.height = 1, m.offBits = offBits;
            m.pixels = Bytes({0, 0, 255, 0});
            QTest::newRow(offBits == 20 ? "offset into the header ignored"
                                        : "offset past the end ignored")
                << Build(m) << QSize(1, 1) << QList<QRgb>{kRed};
        }
        {
            Bmp m;  // the offset points into a palette whose length the header states
            m.width = 1, m.height = 1, m.bitCount = 8, m.colorsUsed = 2, m.offBits = 54;
            m.extra = Palette({kRed, kGreen});
            m.pixels = Bytes({1, 0, 0, 0});
            QTest::newRow("offset into a stated palette ignored")
                << Build(m) << QSize(1, 1) << QList<QRgb>{kGreen};
        }
        {
            Bmp m;  // a gap between palette and pixels: the offset is right
            m.width = 1, m.height = 1, m.bitCount = 8, m.colorsUsed = 2;
            m.extra = Palette({kRed, kGreen}) + Bytes({1, 1, 1, 1});
            m.pixels = Bytes({0, 0, 0, 0});
            QTest::newRow("offset after a gap honoured")
                << Build(m) << QSize(1, 1) << QList<QRgb>{kRed};
        }
        {
            Bmp m;  // V3 header with an alpha mask whose bits are all 0
            m.headerSize = 56, m.width = 2, m.height = 1, m.bitCount = 32, m.compression = 3;
            m.headerTail = Masks({0xFF0000, 0xFF00, 0xFF, 0xFF000000});
            m.pixels = Masks({0x00123456, 0});
            QTest::newRow("alpha of zeros is opaque")
                << Build(m) << QSize(2, 1) << QList<QRgb>{0xFF123456, kBlack};
            m.pixels = Masks({0x80123456, 0});
            QTest::newRow("alpha mask used")
                << Build(m) << QSize(2, 1) << QList<QRgb>{0x80123456, kClear};
        }
        {
            Bmp m;  // 32 bits without an alpha mask: the fourth byte is not alpha
            m.width = 1, m.height = 1, m.bitCount = 32;
            m.pixels = Masks({0x00FF0000});
            QTest::newRow("32-bit BI_RGB opaque") << Build(m) << QSize(1, 1) << QList<QRgb>{kRed};
        }
        {
            Bmp m;  // 5-6-5 top-down, masks after a 40-byte header
            m.width = 2, m.height = -1, m.bitCount = 16, m.compression = 3;
            m.extra = Masks({0xF800, 0x07E0, 0x001F});
            m.pixels = Bytes({0xFF, 0xFF, 0x00, 0xF8});
            QTest::newRow("16-bit 5-6-5") << Build(m) << QSize(2, 1) << QList<QRgb>{kWhite, kRed};
        }
        {
            Bmp m;  // two green, a delta of (1, 1), one red, end of bitmap
            m.width = 4, m.height = 2, m.bitCount = 8, m.compression = 1, m.colorsUsed = 2;
            m.extra = Palette({kRed, kGreen});
            m.pixels = Bytes({2, 1, 0, 2, 1, 1, 1, 0, 0, 1});
            QTest::newRow("RLE8 skipped pixels transparent")
                << Build(m) << QSize(4, 2)
                << QList<QRgb>{kClear, kClear, kClear, kRed, kGreen, kGreen, kClear, kClear};
        }
        {
            Bmp m;  // an absolute run of 3, then a run of 5 cut at the row's edge
            m.width = 4, m.height = 1, m.bitCount = 4, m.compression = 2, m.colorsUsed = 3;
            m.extra = Palette({kRed, kGreen, kBlue});
            m.pixels = Bytes({0, 3, 0x12, 0x00, 5, 0x11, 0, 1});
            QTest::newRow("RLE4 absolute and clipped runs")
                << Build(m) << QSize(4, 1) << QList<QRgb>{kGreen, kBlue, kRed, kGreen};
        }
        {
            Bmp m;  // OS/2 2.x, 64-byte header
            m.headerSize = 64, m.width = 3, m.height = 1, m.bitCount = 24, m.compression = 4;
            m.pixels = Bytes({2, 0, 0, 255, 1, 255, 0, 0, 0, 1});
            QTest::newRow("RLE24") << Build(m) << QSize(3, 1) << QList<QRgb>{kRed, kRed, kBlue};
        }
        {
            Bmp m;  // linear light in 2.13 fixed point: blue, green, red, alpha
            m.width = 2, m.height = 1, m.bitCount = 64;
            m.pixels = Bytes({0, 0, 0, 0, 0, 0x20, 0, 0x20, 0, 0x20, 0, 0x20, 0, 0x20, 0, 0x10});
            QTest::newRow("64 bits") << Build(m) << QSize(2, 1) << QList<QRgb>{kRed, 0x80FFFFFF};
        }
        {
            Bmp m;  // the last row's padding is missing
            m.width = 1, m.height = 2;
            m.pixels = Bytes({0, 0, 255, 0, 255, 0, 0});
            QTest::newRow("last padding missing")
                << Build(m) << QSize(1, 2) << QList<QRgb>{kBlue, kRed};
        }
    }
    void builtBitmaps() {
        QFETCH(QByteArray, bytes);
        QFETCH(QSize, size);
        QFETCH(QList<QRgb>, pixels);
        QString why;
        const QImage image = Decode(bytes, &why);
        QVERIFY2(!image.isNull(), qPrintable(why));
        QCOMPARE(image.size(), size);
        QCOMPARE(Pixels(image), pixels);
    }

    void refused_data() {
        QTest::addColumn<QByteArray>("bytes");
        Bmp m;
        m.pixels = QByteArray(16, '\0');
        QByteArray b = Build(m);
        b[0] = 'X';
        QTest::newRow("not BM") << b;
        Bmp w = m;
        w.width = 0;
        QTest::newRow("width 0") << Build(w);
        b = Build(m);
        b[26] = 2;
        QTest::newRow("two planes") << b;
        Bmp d = m;
        d.bitCount = 3;
        QTest::newRow("3 bits") << Build(d);
        Bmp h = m;
        h.headerSize = 66;
        QTest::newRow("66-byte header") << Build(h);
        Bmp r = m;
        r.bitCount = 8, r.compression = 1, r.height = -2;
        QTest::newRow("top-down RLE") << Build(r);
        Bmp f = m;
        f.bitCount = 16, f.compression = 3, f.extra = Masks({0x0F0F, 0x00F0, 0xF000});
        QTest::newRow("broken bit field") << Build(f);
        Bmp f2 = f;
        f2.extra = Masks({0x1F0000, 0x3E0, 0x1F});
        QTest::newRow("bit field beyond 16 bits") << Build(f2);
        Bmp hf = m;
        hf.headerSize = 64, hf.bitCount = 1, hf.compression = 3;
        QTest::newRow("Huffman 1D") << Build(hf);
        Bmp s = m;
        s.width = 4, s.height = 4;
        QTest::newRow("rows cut short") << Build(s);
        // Sizes the file cannot back fail before memory is taken: these would need gigabytes.
        Bmp big = m;
        big.width = 30000, big.height = 30000;
        big.pixels = QByteArray(100, '\0');
        QTest::newRow("30000 x 30000 in 100 bytes") << Build(big);
        big.width = 16000, big.height = 16000;
        QTest::newRow("16000 x 16000 in 100 bytes") << Build(big);
        big.bitCount = 8, big.compression = 1, big.pixels = Bytes({0, 1});
        QTest::newRow("16000 x 16000 RLE8 in 2 bytes") << Build(big);
    }
    void refused() {
        QFETCH(QByteArray, bytes);
        QVERIFY_THROWS_EXCEPTION(EInvalidGraphic, TBitmap{bytes});
    }

    // A picture larger than the rendition keeps a reduced one; its full pixels, once dropped from
    // the cache, decode again from the bytes to the same picture.
    void fullPixelsDecodeAgain() {
        Bmp m;
        m.width = 300, m.height = 200;
        for (int y = 0; y < 200; ++y) {
            for (int x = 0; x < 300; ++x)
                m.pixels.append(char(x)).append(char(y)).append(char(x ^ y));
        }
        const TBitmap bitmap(Build(m));
        QCOMPARE(bitmap.Width(), 300);
        QCOMPARE(bitmap.Height(), 200);
        QCOMPARE(bitmap.Rendition().width(), 256);
        PixelCache::Instance().Clear();
        const QImage full = bitmap.FullImage();
        QCOMPARE(full.size(), QSize(300, 200));
        QCOMPARE(full.pixel(299, 0), qRgb(299 ^ 199, 199, 299 % 256));
        QCOMPARE(full.pixel(7, 199), qRgb(7, 0, 7));
    }

    // Bitmaps other projects keep for their tests, and the regression fixtures kept here: each
    // loads or is refused cleanly, and only the listed ones are refused.
    void otherBitmaps() {
        const std::map<QString, QString> refused = {
            {QStringLiteral("bmp-extra/pillow/l2rgb_read.bmp"),
             QStringLiteral("a header of repeated bytes: 12336 planes")},
        };
        QStringList failures;
        const QString root = Corpora();
        REQUIRE_CORPUS(root + QStringLiteral("/bmp-extra"));
        QStringList files;
        QDirIterator it(root + QStringLiteral("/bmp-extra"), {QStringLiteral("*.bmp")}, QDir::Files,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) files << it.next();
        for (const QString& path : files) {
            QString why;
            const bool loads = !Decode(ReadAll(path), &why).isNull();
            const QString name = path.mid(root.size() + 1);
            if (loads == (refused.count(name) != 0))
                failures << name + (loads ? QStringLiteral(" loads")
                                          : QStringLiteral(" refused: ") + why);
        }
        QVERIFY2(failures.isEmpty(), qPrintable(failures.join(QLatin1Char('\n'))));
    }

    // Hostile bitmaps and what the fuzzers kept: each gives what its name says.
    void regressionFixtures() {
        int count = 0;
        const QStringList failures = CheckRegressionFixtures(QStringLiteral(ZORVI_TEST_DATA "/bmp"),
                                                             {QStringLiteral("*.bmp")}, &count);
        QVERIFY(count > 0);
        QVERIFY2(failures.isEmpty(), qPrintable(failures.join(QLatin1Char('\n'))));
    }
};

QTEST_GUILESS_MAIN(TestGraphicsBmp)
#include "tst_graphics_bmp.moc"
