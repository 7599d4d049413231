// Large plain bitmaps make their thumbnail straight from the stored rows: the result must look
// like the full picture scaled down smoothly, in the right orientation, with alpha weighted.
#include <QtTest>

#include "graphics/Exception.h"
#include "graphics/Limits.h"
#include "graphics/PixelCache.h"
#include "graphics/bmp/BmpFile.h"
#include "graphics/bmp/TBitmap.h"
#include "support/LittleEndian.h"

namespace {

// A bitmap with a V4 header (so that bit fields with alpha fit); height < 0 is top-down.
// pixel(x, y) gives the stored value of the pixel in display row y.
template <typename PixelFn>
QByteArray MakeBmp(int width, int height, int bits, uint32_t compression, QByteArray palette,
                   const uint32_t (&masks)[4], PixelFn pixel) {
    const int rows = std::abs(height);
    const int stride = (width * bits + 31) / 32 * 4;
    QByteArray data(stride * rows, '\0');
    for (int y = 0; y < rows; ++y) {
        const int stored = height < 0 ? y : rows - 1 - y;
        uchar* row = reinterpret_cast<uchar*>(data.data()) + stored * stride;
        for (int x = 0; x < width; ++x) {
            const uint32_t v = pixel(x, y);
            if (bits == 1) {
                if (v) row[x / 8] |= uchar(0x80 >> (x % 8));
            } else if (bits == 8) {
                row[x] = uchar(v);
            } else {
                for (int i = 0; i < bits / 8; ++i) row[x * bits / 8 + i] = uchar(v >> (8 * i));
            }
        }
    }
    QByteArray header;
    Put32(header, 108);
    Put32(header, uint32_t(width));
    Put32(header, uint32_t(height));
    Put16(header, 1);
    Put16(header, uint16_t(bits));
    Put32(header, compression);
    Put32(header, uint32_t(data.size()));
    Put32(header, 2835);
    Put32(header, 2835);
    Put32(header, uint32_t(palette.size() / 4));
    Put32(header, 0);
    for (uint32_t m : masks) Put32(header, m);
    header.append(QByteArray(108 - header.size(), '\0'));
    const uint32_t start = uint32_t(14 + header.size() + palette.size());
    QByteArray file("BM");
    Put32(file, uint32_t(start + data.size()));
    Put32(file, 0);
    Put32(file, start);
    return file + header + palette + data;
}

constexpr uint32_t kNoMasks[4] = {0, 0, 0, 0};
constexpr uint32_t kArgbMasks[4] = {0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000};

QByteArray GreyPalette() {
    QByteArray p;
    for (int i = 0; i < 256; ++i)
        p.append(char(i)).append(char(255 - i)).append(char(i / 2)).append('\0');
    return p;
}

// Mean difference of the premultiplied channels.
double MeanDifference(QImage a, QImage b) {
    a.convertTo(QImage::Format_ARGB32_Premultiplied);
    b.convertTo(QImage::Format_ARGB32_Premultiplied);
    double sum = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            for (int d : {qRed(p) - qRed(q), qGreen(p) - qGreen(q), qBlue(p) - qBlue(q),
                          qAlpha(p) - qAlpha(q)})
                sum += std::abs(d);
        }
    return sum / (4.0 * a.width() * a.height());
}

}  // namespace

class TestBmpRendition : public QObject {
    Q_OBJECT
  private slots:
    void init() { PixelCache::Instance().Clear(); }

    void matchesTheFullPictureScaled_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("opaque");
        // Smooth gradients, so that a flipped or shifted thumbnail is far off.
        QTest::newRow("24-bit bottom-up")
            << MakeBmp(600, 400, 24, 0, {}, kNoMasks,
                       [](int x, int y) {
                           return uint32_t(x * 255 / 599 | (y * 255 / 399) << 8 | 0x40 << 16);
                       })
            << true;
        QTest::newRow("8-bit top-down, tall")
            << MakeBmp(300, -1000, 8, 0, GreyPalette(), kNoMasks,
                       [](int, int y) { return uint32_t(y * 255 / 999); })
            << true;
        QTest::newRow("1-bit, three rows")
            << MakeBmp(513, 3, 1, 0, QByteArray::fromHex("000000ffffffff00"), kNoMasks,
                       [](int x, int) { return uint32_t(x < 256); })
            << true;
        QTest::newRow("32-bit with alpha")
            << MakeBmp(400, 300, 32, 3, {}, kArgbMasks,
                       [](int x, int y) {
                           // Clear bands hide a blue that must not bleed into the red.
                           return y / 60 % 2 ? 0xFF000000u | uint32_t(x * 255 / 399) << 16
                                             : 0x000000FFu;
                       })
            << false;
        // Writers that leave the alpha bits zero mean an opaque picture.
        QTest::newRow("32-bit, alpha all zero")
            << MakeBmp(
                   400, 300, 32, 3, {}, kArgbMasks,
                   [](int x, int y) { return uint32_t((x * 255 / 399) << 16 | (y * 255 / 299)); })
            << true;
    }
    void matchesTheFullPictureScaled() {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, opaque);
        const QImage full = DecodeBmpFile(bytes);
        const TBitmap bitmap(bytes);
        QCOMPARE(QSize(bitmap.Width(), bitmap.Height()), full.size());
        const QSize expected =
            full.size()
                .scaled(Limits::kRenditionSide, Limits::kRenditionSide, Qt::KeepAspectRatio)
                .expandedTo(QSize(1, 1));
        const QImage rendition = bitmap.Rendition();
        QCOMPARE(rendition.size(), expected);
        QCOMPARE(!rendition.hasAlphaChannel(), opaque);
        // Sharp edges may differ by up to a source row, which the two filters weigh differently;
        // a thumbnail turned over, shifted or mixed with hidden colours is far off on average.
        const double mean = MeanDifference(
            rendition, full.scaled(expected, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
        QVERIFY2(mean < 2.0, qPrintable(QString::number(mean)));
        if (!opaque) {
            QCOMPARE(rendition.pixel(128, 25), 0u);                    // clear band
            QCOMPARE(qBlue(rendition.pixelColor(128, 64).rgba()), 0);  // opaque band
            QCOMPARE(qAlpha(rendition.pixelColor(128, 64).rgba()), 255);
            QCOMPARE(qBlue(rendition.pixelColor(128, 38).rgba()), 0);  // the edge between
        }
        // The full pixels are decoded from the bytes when asked for, unchanged.
        QCOMPARE(bitmap.FullImage(), full);
    }

    // 24-bit rows are summed by their own faster path; a 32-bit copy of the same picture (alpha
    // bits zero, so meant opaque) goes the general way. Every box's mean must come out the same,
    // including boxes of more rows than 16-bit sums of bytes hold, and rows whose bytes do not
    // fill whole vector steps.
    void twentyFourBitRowsMatchTheGeneralPath_data() {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::addColumn<int>("side");
        // A colour for every pixel, or 0 for noise. A picture of one colour keeps it exactly.
        QTest::addColumn<uint>("colour");
        QTest::newRow("thumbnail of a photo-sized picture") << 1023 << 767 << 256 << 0u;
        QTest::newRow("photo-sized, one colour") << 1023 << 767 << 256 << 0x0180FFu;
        QTest::newRow("boxes of 300 rows, all white") << 37 << 1500 << 5 << 0xFFFFFFu;
        QTest::newRow("boxes of 300 rows, noise, top-down") << 37 << -1500 << 5 << 0u;
        QTest::newRow("narrow, uneven boxes") << 5 << 999 << 64 << 0u;
        QTest::newRow("narrow, one colour") << 5 << 999 << 64 << 0xFE017Fu;
    }
    void twentyFourBitRowsMatchTheGeneralPath() {
        QFETCH(int, width);
        QFETCH(int, height);
        QFETCH(int, side);
        QFETCH(uint, colour);
        auto pixel = [colour](int x, int y) {
            if (colour) return uint32_t(colour);
            uint32_t v = uint32_t(x) * 2654435761u ^ uint32_t(y) * 40503u;
            v ^= v >> 13;
            return (v * 2246822519u) & 0xFFFFFFu;
        };
        QSize size24, size32;
        const QImage from24 =
            DecodeBmpReduced(MakeBmp(width, height, 24, 0, {}, kNoMasks, pixel), side, size24);
        const QImage from32 =
            DecodeBmpReduced(MakeBmp(width, height, 32, 3, {}, kArgbMasks, pixel), side, size32);
        QCOMPARE(size24, QSize(width, std::abs(height)));
        QVERIFY(!from24.isNull());
        QCOMPARE(from24.format(), from32.format());
        QCOMPARE(from24, from32);
        if (colour)
            for (int y = 0; y < from24.height(); ++y)
                for (int x = 0; x < from24.width(); ++x)
                    QCOMPARE(from24.pixel(x, y), 0xFF000000u | colour);
    }

    // Each box is the mean of its pixels rounded to the nearest value, halves up, whatever
    // the count of pixels: sums that fall on a whole mean exactly are where a quotient taken by
    // multiplication comes out one short.
    void boxesAreRoundedMeans() {
        for (int width = 2; width <= 13; ++width) {
            for (uint32_t seed = 1; seed <= 40; ++seed) {
                auto pixel = [seed](int x, int) {
                    uint32_t v = (uint32_t(x) + 1) * 2654435761u * seed;
                    v ^= v >> 15;
                    return (v * 2246822519u) & 0xFFFFFFu;
                };
                uint32_t sums[3] = {0, 0, 0};
                for (int x = 0; x < width; ++x)
                    for (int c = 0; c < 3; ++c) sums[c] += pixel(x, 0) >> (8 * c) & 0xFF;
                QRgb expected = 0xFF000000u;
                for (int c = 0; c < 3; ++c)
                    expected |= (sums[c] + uint32_t(width) / 2) / uint32_t(width) << (8 * c);
                for (int bits : {24, 32}) {
                    QSize size;
                    const QImage reduced =
                        DecodeBmpReduced(MakeBmp(width, 1, bits, bits == 32 ? 3 : 0, {},
                                                 bits == 32 ? kArgbMasks : kNoMasks, pixel),
                                         1, size);
                    QCOMPARE(reduced.size(), QSize(1, 1));
                    QCOMPARE(reduced.pixel(0, 0), expected);
                }
            }
        }
    }

    // A picture whose last rows are missing still fails to load, as a full decode would.
    void rowsCutShortFail() {
        QByteArray bytes = MakeBmp(600, 400, 24, 0, {}, kNoMasks, [](int, int) { return 0u; });
        bytes.chop(600 * 3 * 2);
        QVERIFY_THROWS_EXCEPTION(EInvalidGraphic, TBitmap{bytes});
    }
};

QTEST_GUILESS_MAIN(TestBmpRendition)
#include "tst_graphics_bmprendition.moc"
