#include <QtTest>
#include <algorithm>
#include <cmath>
#include <random>

#include "graphics/ScaleDown.h"

namespace {

// Area averaging worked out in doubles: each result pixel is the mean of the part of the image
// it covers, every channel on its own.
double Reference(const QImage& image, QSize size, int x, int y, int channel) {
    const double sx = double(image.width()) / size.width();
    const double sy = double(image.height()) / size.height();
    const double x0 = x * sx, x1 = (x + 1) * sx, y0 = y * sy, y1 = (y + 1) * sy;
    double sum = 0;
    for (int j = int(std::floor(y0)); j < std::min<double>(std::ceil(y1), image.height()); ++j) {
        const double h = std::min<double>(y1, j + 1) - std::max<double>(y0, j);
        const uchar* row = image.constScanLine(j);
        for (int i = int(std::floor(x0)); i < std::min<double>(std::ceil(x1), image.width()); ++i) {
            const double w = std::min<double>(x1, i + 1) - std::max<double>(x0, i);
            sum += w * h * row[4 * i + channel];
        }
    }
    return sum / (sx * sy);
}

// Noise, or a premultiplied image whose every channel is within its pixel's alpha.
QImage Noise(QSize size, QImage::Format format, unsigned seed) {
    QImage image(size, format);
    std::mt19937 random(seed);
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x) {
            const int a = format == QImage::Format_RGB32 ? 255 : int(random() % 256);
            image.setPixel(x, y, qRgba(int(random() % (a + 1)), int(random() % (a + 1)),
                                       int(random() % (a + 1)), a));
        }
    return image;
}

}  // namespace

class TestScaleDown : public QObject {
    Q_OBJECT

  private slots:
    // Every pixel within one step of the exact mean, whatever the proportions, and the result
    // in the image's own format. Widths not a multiple of four pixels take the short tail of a
    // row; a premultiplied image keeps each channel within its alpha.
    void meansOfTheCoveredArea_data() {
        QTest::addColumn<QSize>("from");
        QTest::addColumn<QSize>("to");
        QTest::addColumn<bool>("alpha");
        QTest::newRow("a photo's reduced decode to the cache's size")
            << QSize(500, 375) << QSize(256, 192) << false;
        QTest::newRow("to a cell's rendition") << QSize(500, 375) << QSize(163, 122) << false;
        QTest::newRow("one pixel less") << QSize(37, 29) << QSize(36, 28) << false;
        QTest::newRow("to one pixel") << QSize(61, 7) << QSize(1, 1) << false;
        QTest::newRow("one side kept") << QSize(19, 40) << QSize(19, 3) << false;
        QTest::newRow("a thin row") << QSize(1000, 1) << QSize(7, 1) << false;
        QTest::newRow("translucent") << QSize(45, 33) << QSize(16, 11) << true;
    }
    void meansOfTheCoveredArea() {
        QFETCH(QSize, from);
        QFETCH(QSize, to);
        QFETCH(bool, alpha);
        const QImage::Format format =
            alpha ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32;
        const QImage image = Noise(from, format, uint(from.width() * 131 + to.width()));
        const QImage scaled = ScaleDown(image, to);
        QCOMPARE(scaled.size(), to);
        QCOMPARE(scaled.format(), format);
        double worst = 0;
        for (int y = 0; y < to.height(); ++y)
            for (int x = 0; x < to.width(); ++x) {
                const uchar* p = scaled.constScanLine(y) + 4 * x;
                for (int c = 0; c < 4; ++c)
                    worst = std::max(worst, std::abs(p[c] - Reference(image, to, x, y, c)));
                if (alpha) {
                    const QRgb q = scaled.pixel(x, y);
                    QVERIFY(qRed(q) <= qAlpha(q) && qGreen(q) <= qAlpha(q) &&
                            qBlue(q) <= qAlpha(q));
                }
            }
        QVERIFY2(worst <= 1.0, qPrintable(QString::number(worst)));
    }

    // A flat image stays exactly flat: the shares of every result pixel make a whole.
    void flatStaysFlat() {
        for (const QSize to : {QSize(256, 192), QSize(99, 3), QSize(1, 1)}) {
            QImage image(500, 375, QImage::Format_RGB32);
            image.fill(qRgb(201, 13, 255));
            const QImage scaled = ScaleDown(image, to);
            for (int y = 0; y < to.height(); ++y)
                for (int x = 0; x < to.width(); ++x)
                    QCOMPARE(scaled.pixel(x, y), qRgb(201, 13, 255));
        }
    }

    // What it does not reduce goes to Qt's smooth scaling: other formats, enlargements.
    void othersAreScaledAsBefore() {
        const QImage straight = Noise(QSize(40, 30), QImage::Format_ARGB32, 7);
        QCOMPARE(ScaleDown(straight, QSize(20, 15)),
                 straight.scaled(20, 15, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
        const QImage small = Noise(QSize(10, 10), QImage::Format_RGB32, 8);
        QCOMPARE(ScaleDown(small, QSize(20, 5)),
                 small.scaled(20, 5, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
        QCOMPARE(ScaleDown(small, small.size()), small);
    }
};

QTEST_GUILESS_MAIN(TestScaleDown)
#include "tst_graphics_scaledown.moc"
