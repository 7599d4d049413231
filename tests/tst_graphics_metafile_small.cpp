// Metafiles drawn small (grid cells, renditions, thumbnails): the drawing is the natural one
// reduced. Lines a pixel wide at the natural size do not grow to a whole pixel of the small
// drawing, where they would cover the shapes they outline.
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QtTest>
#include <cstring>

#include "graphics/ScaleDown.h"
#include "graphics/metafile/TMetafile.h"
#include "support/LittleEndian.h"
#include "support/MetafileBuilder.h"

namespace {

// The pictures are 1024 pixels square at their natural size, eight times the 128 of a
// thumbnail: a logical unit is a tenth of a natural pixel.
constexpr int kNatural = 1024;
constexpr int kSmall = 128;
constexpr int kUnits = 10240;

// Rows of the small drawing: where the lines run (through the middle of a natural pixel, just
// below the middle of the small one), and where the bars stand.
constexpr int kRedLineRow = 20;
constexpr int kDarkLineRow = 40;
constexpr int kBarsTop = 60, kBarsBottom = 100;
// Bars a small pixel wide, each filling a pixel column, a clear column between two.
constexpr int kFirstBarColumn = 20, kBars = 8;

// Natural rows and columns in logical units: the middle of natural pixel n.
int Mid(int naturalPixel) {
    return naturalPixel * 10 + 5;
}

// A red line of a pen without width, a dark red one of a pen one logical unit wide, and dark
// red bars outlined by such a pen in black; flood filled first when asked (a picture that flood
// fills is drawn with hard edges).
QByteArray GdiFixture(bool floodFill) {
    Wmf w;
    w.Rec(0x020b, {0, 0}).Rec(0x020c, {kUnits, kUnits});
    // Objects 0 to 3: red pen of no width, dark red pen of 1, black pen of 1, dark red brush.
    w.Rec(0x02fa, {0, 0, 0, 0x00ff, 0});
    w.Rec(0x02fa, {0, 1, 0, 0x008b, 0});
    w.Rec(0x02fa, {0, 1, 0, 0, 0});
    w.Rec(0x02fc, {0, 0x008b, 0, 0});
    if (floodFill) {
        // Bounded by white and started on white, the fill takes nothing: it only makes this a
        // picture that flood fills.
        w.Rec(0x02fc, {0, 0xffff, 0x00ff, 0}).Rec(0x012d, {4});
        w.Rec(0x0419, {0xffff, 0x00ff, 10, 10});
    }
    const int red = Mid(kRedLineRow * 8 + 4), dark = Mid(kDarkLineRow * 8 + 4);
    w.Rec(0x012d, {0}).Rec(0x0214, {red, 0}).Rec(0x0213, {red, kUnits});
    w.Rec(0x012d, {1}).Rec(0x0214, {dark, 0}).Rec(0x0213, {dark, kUnits});
    // Each bar 8 natural pixels wide: one small pixel.
    w.Rec(0x012d, {2}).Rec(0x012d, {3});
    for (int i = 0; i < kBars; ++i) {
        const int left = (kFirstBarColumn + 2 * i) * 80;
        w.Rec(0x041b, {kBarsBottom * 80, left + 80, kBarsTop * 80, left});
    }
    return w.Placeable(0, 0, kUnits, kUnits, 960);  // kUnits square at 960 units to the inch
}

// An enhanced metafile of the same size carrying EMF+ only: the same two lines, of a pen of no
// width and one of a hundredth of a natural pixel, in world units of a natural pixel.
QByteArray PlusFixture() {
    QByteArray plus;
    auto rec = [&plus](uint16_t type, uint16_t flags, const QByteArray& data) {
        Put16(plus, type);
        Put16(plus, flags);
        Put32(plus, 12 + data.size());
        Put32(plus, data.size());
        plus += data;
    };
    auto pen = [](double width, uint32_t argb) {
        QByteArray p;
        for (int64_t v : {int64_t{0xdbc01002}, int64_t{0}, int64_t{0}, int64_t{0}}) Put32(p, v);
        PutF(p, static_cast<float>(width));
        for (int64_t v : {int64_t{0xdbc01002}, int64_t{0}, int64_t{argb}}) Put32(p, v);
        return p;
    };
    auto line = [](double y) {
        QByteArray d;
        Put32(d, 2);
        for (double v : {0.0, y, double(kNatural), y}) PutF(d, static_cast<float>(v));
        return d;
    };
    QByteArray header;
    for (int64_t v : {int64_t{0xdbc01002}, int64_t{0}, int64_t{96}, int64_t{96}}) Put32(header, v);
    rec(0x4001, 1, header);
    rec(0x4008, 2 << 8 | 1, pen(0, 0xffff0000));
    rec(0x4008, 2 << 8 | 2, pen(0.01, 0xff8b0000));
    rec(0x400d, 1, line(kRedLineRow * 8 + 4.5));
    rec(0x400d, 2, line(kDarkLineRow * 8 + 4.5));
    QByteArray comment;
    Put32(comment, 70);
    Put32(comment, 16 + plus.size());
    Put32(comment, plus.size() + 4);
    Put32(comment, 0x2b464d45);
    comment += plus;

    // The header: bounds, a frame of kNatural pixels at 96 to the inch in hundredths of a
    // millimetre, a reference device of 96 pixels to the inch.
    const int frame = kNatural * 2540 / 96;
    QByteArray eof;
    for (int64_t v : {14, 20, 0, 16, 20}) Put32(eof, v);
    QByteArray h;
    Put32(h, 1);
    Put32(h, 108);
    for (int v : {0, 0, kNatural - 1, kNatural - 1, 0, 0, frame - 1, frame - 1}) Put32(h, v);
    Put32(h, 0x464d4520);
    Put32(h, 0x10000);
    Put32(h, 108 + comment.size() + eof.size());
    Put32(h, 3);
    Put16(h, 3);
    Put16(h, 0);
    for (int v : {0, 0, 0, 960, 960, 254, 254, 0, 0, 0, 254000, 254000}) Put32(h, v);
    return h + comment + eof;
}

QImage Draw(const TMetafile& m, int side) {
    QImage out(side, side, QImage::Format_ARGB32_Premultiplied);
    out.fill(Qt::white);
    QPainter p(&out);
    m.StretchDraw(p, QRectF(0, 0, side, side));
    return out;
}

// How far a pixel is from white: its largest channel's distance.
int Ink(QRgb c) {
    return 255 - std::min({qRed(c), qGreen(c), qBlue(c)});
}

}  // namespace

class TestMetafileSmall : public QObject {
    Q_OBJECT

  private slots:
    void drawnSmallIsTheNaturalDrawingReduced_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("bars");
        QTest::newRow("wmf") << GdiFixture(false) << true;
        QTest::newRow("wmf that flood fills (hard edges)") << GdiFixture(true) << true;
        QTest::newRow("emf+") << PlusFixture() << false;
    }
    void drawnSmallIsTheNaturalDrawingReduced() {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, bars);
        const TMetafile m(bytes);
        QCOMPARE(QSize(m.Width(), m.Height()), QSize(kNatural, kNatural));
        const QImage natural = Draw(m, kNatural);
        const QImage small = Draw(m, kSmall);
        const QImage reduced = ScaleDown(natural, QSize(kSmall, kSmall));

        // At the natural size the line of no width is one whole pixel of its colour.
        QCOMPARE(natural.pixelColor(kNatural / 2, kRedLineRow * 8 + 4).toRgb(), QColor(Qt::red));

        // Small, each line keeps to its one row and to its colour, as light as the natural
        // pixel row is in the eight it is reduced with, not a whole pixel of it.
        for (const int row : {kRedLineRow, kDarkLineRow}) {
            const QColor line = small.pixelColor(kSmall / 2, row).toRgb();
            QVERIFY2(Ink(line.rgb()) > 0 && Ink(line.rgb()) <= 64,
                     qPrintable(QStringLiteral("row %1: %2").arg(row).arg(line.name())));
            QVERIFY2(line.red() > line.green() && std::abs(line.green() - line.blue()) <= 1,
                     qPrintable(line.name()));
            for (const int beside : {row - 1, row + 1})
                QVERIFY2(Ink(small.pixel(kSmall / 2, beside)) <= 8,
                         qPrintable(QStringLiteral("row %1 beside %2").arg(beside).arg(row)));
        }
        if (bars) {
            // Bars a pixel wide keep their dark red: their outlines take an eighth of them.
            for (int i = 0; i < kBars; ++i) {
                const QColor c =
                    small.pixelColor(kFirstBarColumn + 2 * i, (kBarsTop + kBarsBottom) / 2);
                QVERIFY2(c.red() >= 100 && c.red() <= 160 && c.green() <= 20 && c.blue() <= 20,
                         qPrintable(QStringLiteral("bar %1: %2").arg(i).arg(c.name())));
            }
        }

        // Everywhere else too, the small drawing is the natural one reduced.
        int worst = 0;
        QPoint at;
        for (int y = 0; y < kSmall; ++y)
            for (int x = 0; x < kSmall; ++x) {
                const QRgb a = small.pixel(x, y), b = reduced.pixel(x, y);
                const int d =
                    std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                              std::abs(qBlue(a) - qBlue(b))});
                if (d > worst) {
                    worst = d;
                    at = QPoint(x, y);
                }
            }
        QVERIFY2(worst <= 24,
                 qPrintable(
                     QStringLiteral("differs by %1 at %2,%3").arg(worst).arg(at.x()).arg(at.y())));
    }

    // The rendition, which the grid's cells and the thumbnail cache take, is drawn the same way:
    // the red line as light as in the natural drawing reduced to its size.
    void renditionIsTheNaturalDrawingReduced() {
        const TMetafile m(GdiFixture(false));
        // Clear where nothing is drawn: seen on white, as in a cell.
        QImage rendition(m.Rendition().size(), QImage::Format_ARGB32_Premultiplied);
        QVERIFY(!rendition.isNull() && rendition.width() < kNatural);
        rendition.fill(Qt::white);
        QPainter(&rendition).drawImage(0, 0, m.Rendition());
        const QImage reduced = ScaleDown(Draw(m, kNatural), rendition.size());
        const int x = rendition.width() / 2;
        const int row = (kRedLineRow * 8 + 4) * rendition.height() / kNatural;
        QCOMPARE(QColor::fromRgba(rendition.pixel(x, row)).red(), 255);
        QVERIFY2(std::abs(Ink(rendition.pixel(x, row)) - Ink(reduced.pixel(x, row))) <= 32,
                 qPrintable(QStringLiteral("%1 against %2")
                                .arg(QColor::fromRgba(rendition.pixel(x, row)).name())
                                .arg(QColor::fromRgba(reduced.pixel(x, row)).name())));
    }
};

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    TestMetafileSmall test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_graphics_metafile_small.moc"
