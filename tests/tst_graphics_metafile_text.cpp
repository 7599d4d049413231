// Metafile text as the logical font asks for it: the size by the sign of its height, the weight
// and width, and the symbol faces (Symbol, Wingdings, Webdings) read as the Unicode characters
// of their glyphs and drawn with a font that has them.
#include <QFontDatabase>
#include <QGuiApplication>
#include <QPainter>
#include <QTemporaryDir>
#include <QtTest>

#include "graphics/metafile/MetafileFont.h"
#include "graphics/metafile/RecordingSink.h"
#include "graphics/metafile/TMetafile.h"
#include "support/LittleEndian.h"
#include "support/MetafileBuilder.h"

namespace {

// A placeable Windows metafile of width × height logical units, one unit a pixel (MM_TEXT),
// with one font and one TextOut at (x, y).
QByteArray WmfText(int width, int height, int fontHeight, int fontWidth, int weight,
                   uint8_t charset, const QByteArray& face, const QByteArray& text, int x, int y) {
    Wmf wmf;
    wmf.Rec(0x020c, {height, width});  // SetWindowExt
    QByteArray font;
    for (int v : {fontHeight, fontWidth, 0, 0, weight}) Put16(font, v);
    font += QByteArray("\0\0\0", 3) + static_cast<char>(charset) + QByteArray(4, '\0');
    font += face + QByteArray(32 - face.size(), '\0');
    wmf.Rec(0x02fb, {}, font);  // CreateFontIndirect
    wmf.Rec(0x012d, {0});       // SelectObject
    wmf.Rec(0x0102, {1});       // SetBkMode: transparent
    QByteArray t = text;
    if (t.size() & 1) t.append('\0');
    QByteArray at;
    Put16(at, y);
    Put16(at, x);
    wmf.Rec(0x0521, {static_cast<int>(text.size())}, t + at);  // TextOut
    return wmf.Placeable(0, 0, width, height, 96);
}

// An enhanced metafile with a 100 × 50 pixel frame (MM_TEXT, a unit a pixel), one font and one
// ExtTextOutW at (x, y).
QByteArray EmfText(int fontHeight, uint8_t charset, const QString& face, const QString& text, int x,
                   int y) {
    Emf emf;
    QByteArray font;
    Put32(font, 1);
    for (int v : {fontHeight, 0, 0, 0, 400}) Put32(font, v);
    font += QByteArray("\0\0\0", 3) + static_cast<char>(charset) + QByteArray(4, '\0');
    QByteArray name(64, '\0');
    for (qsizetype i = 0; i < face.size() && i < 31; ++i) {
        name[2 * i] = static_cast<char>(face[i].unicode() & 0xff);
        name[2 * i + 1] = static_cast<char>(face[i].unicode() >> 8);
    }
    emf.Rec(82, font + name);  // ExtCreateFontIndirectW
    emf.Ints(37, {1});         // SelectObject
    emf.Ints(18, {1});         // SetBkMode: transparent
    QByteArray run;
    for (int v : {0, 0, 0, 0, 1}) Put32(run, v);  // bounds, graphics mode
    for (int v : {0, 0}) Put32(run, v);           // scales (unused in this mode)
    for (int v : {x, y, static_cast<int>(text.size()), 60, 0x100, 0}) Put32(run, v);
    for (QChar c : text) Put16(run, c.unicode());
    if (text.size() & 1) Put16(run, 0);
    emf.Rec(84, run);  // ExtTextOutW
    return emf.Bytes();
}

QImage Draw(const QByteArray& bytes, QSize size) {
    const TMetafile m(bytes);
    QImage out(size, QImage::Format_ARGB32_Premultiplied);
    out.fill(Qt::white);
    QPainter p(&out);
    m.StretchDraw(p, QRectF(QPointF(0, 0), QSizeF(size)));
    return out;
}

QStringList Texts(const QByteArray& bytes) {
    TMetafile m(bytes);
    RecordingSink sink;
    m.Play(sink);
    return sink.Matching(QStringLiteral("text"));
}

// The rows and columns that hold ink (pixels darker than mid grey).
QRect Ink(const QImage& image) {
    QRect r;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qGray(image.pixel(x, y)) < 128) r |= QRect(x, y, 1, 1);
    return r;
}

int Dark(const QImage& image) {
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) n += qGray(image.pixel(x, y)) < 128;
    return n;
}

// The share of the pixels inked in either picture that differ between them by more than a
// quarter of the grey scale.
double Differing(const QImage& a, const QImage& b) {
    int inked = 0, differ = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const int ga = qGray(a.pixel(x, y)), gb = qGray(b.pixel(x, y));
            if (ga > 191 && gb > 191) continue;
            ++inked;
            differ += std::abs(ga - gb) > 64;
        }
    return inked ? static_cast<double>(differ) / inked : 0;
}

bool HaveSymbola() {
    return QFontDatabase::hasFamily(QStringLiteral("Symbola"));
}

}  // namespace

class TestMetafileText : public QObject {
    Q_OBJECT

  private slots:
    // A positive height names the cell (internal leading included), a negative one the em,
    // zero the default size: a capital's height is its face's share of the em (Arial's and its
    // stand-ins' about 0.72), and top-aligned text starts its cell at the reference point.
    void heightFollowsItsSign_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<double>("em");
        QTest::addColumn<int>("top");
        QTest::addColumn<QSize>("size");
        // Arial's cell is 1.117 of its em (its ascent 0.905, descent 0.212).
        const double cell = (1854.0 + 434.0) / 2048.0;
        QTest::newRow("WMF, -60: em 60") << WmfText(200, 100, -60, 0, 400, 0, "Arial", "H", 10, 10)
                                         << 60.0 << 10 << QSize(200, 100);
        QTest::newRow("WMF, +60: cell 60") << WmfText(200, 100, 60, 0, 400, 0, "Arial", "H", 10, 10)
                                           << 60.0 / cell << 10 << QSize(200, 100);
        QTest::newRow("WMF, 0: the default size")
            << WmfText(200, 100, 0, 0, 400, 0, "Arial", "H", 10, 10) << 12.0 << 10
            << QSize(200, 100);
        QTest::newRow("EMF, -40: em 40")
            << EmfText(-40, 0, QStringLiteral("Arial"), QStringLiteral("H"), 5, 2) << 40.0 << 2
            << QSize(100, 50);
        QTest::newRow("EMF, +40: cell 40")
            << EmfText(40, 0, QStringLiteral("Arial"), QStringLiteral("H"), 5, 2) << 40.0 / cell
            << 2 << QSize(100, 50);
    }
    void heightFollowsItsSign() {
        QFETCH(QByteArray, bytes);
        QFETCH(double, em);
        QFETCH(int, top);
        QFETCH(QSize, size);
        const QRect ink = Ink(Draw(bytes, size));
        QVERIFY(!ink.isEmpty());
        const double cap = ink.height() / em;
        QVERIFY2(
            cap > 0.66 && cap < 0.78,
            qPrintable(QStringLiteral("cap height %1 of an em of %2").arg(ink.height()).arg(em)));
        // The capital starts below the cell's top by the ascent less the cap height.
        const double expectedTop = top + (1854.0 / 2048 - 0.72) * em;
        QVERIFY2(std::abs(ink.top() - expectedTop) <= 2,
                 qPrintable(QStringLiteral("top %1, expected %2").arg(ink.top()).arg(expectedTop)));
    }

    // Weight 0 is the normal weight; 700 draws heavier strokes. A width stretches the glyphs
    // so that their average width is the one asked for: twice the width, twice the run, and
    // Arial's own average width (904 of its 2048 units to the em, 983 in bold) its natural run.
    void weightAndWidth() {
        auto drawn = [](int width, int weight) {
            return Draw(WmfText(400, 100, -40, width, weight, 0, "Arial", "HHHH", 10, 10),
                        QSize(400, 100));
        };
        QCOMPARE(drawn(0, 0), drawn(0, 400));
        QVERIFY(Dark(drawn(0, 700)) > Dark(drawn(0, 400)) * 1.2);
        const QRect narrow = Ink(drawn(10, 400)), wide = Ink(drawn(20, 400));
        const double ratio = static_cast<double>(wide.width()) / narrow.width();
        QVERIFY2(ratio > 1.85 && ratio < 2.15, qPrintable(QString::number(ratio)));
        QCOMPARE(narrow.height(), wide.height());
        // Its bold face's average is 983 units.
        for (const auto& [weight, average] : {std::pair{400, 904.0}, std::pair{700, 983.0}}) {
            const int asked = static_cast<int>(std::lround(average / 2048 * 40));
            const double natural = static_cast<double>(Ink(drawn(asked, weight)).width()) /
                                   Ink(drawn(0, weight)).width() * (average / 2048 * 40) / asked;
            QVERIFY2(natural > 0.97 && natural < 1.03,
                     qPrintable(QStringLiteral("weight %1: %2").arg(weight).arg(natural)));
        }
    }

    void nearestWeight_data() {
        QTest::addColumn<int>("weight");
        QTest::addColumn<int>("expected");
        QTest::newRow("0: normal") << 0 << 400;
        QTest::newRow("negative: normal") << -300 << 400;
        QTest::newRow("1: thin") << 1 << 100;
        QTest::newRow("349 down") << 349 << 300;
        QTest::newRow("351 up") << 351 << 400;
        QTest::newRow("700: bold") << 700 << 700;
        QTest::newRow("1000: black") << 1000 << 900;
        QTest::newRow("beyond the range") << 5000 << 900;
    }
    void nearestWeight() {
        QFETCH(int, weight);
        QFETCH(int, expected);
        QCOMPARE(static_cast<int>(NearestWeight(weight)), expected);
    }

    // The bytes (or, in UTF-16 records, the characters and their private-range forms) of a
    // symbol face reach the sink as the Unicode characters of its glyphs, whatever character
    // set the font named; other faces keep their letters.
    void symbolFacesReadAsTheirGlyphs_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("text");
        QTest::newRow("Wingdings, ANSI set")
            << WmfText(200, 100, -20, 0, 400, 0, "Wingdings", "JLA\x21\xfc", 0, 0)
            << QStringLiteral("☺☹✌\U0001F589✔");
        QTest::newRow("Wingdings, symbol set")
            << WmfText(200, 100, -20, 0, 400, 2, "Wingdings", "J", 0, 0) << QStringLiteral("☺");
        QTest::newRow("Webdings") << WmfText(200, 100, -20, 0, 400, 0, "Webdings", "\x21\xfc", 0, 0)
                                  << QStringLiteral("\U0001F577\U0001F30D");
        QTest::newRow("Symbol") << WmfText(200, 100, -20, 0, 400, 2, "Symbol", "aD", 0, 0)
                                << QStringLiteral("αΔ");
        QTest::newRow("Arial keeps its letters")
            << WmfText(200, 100, -20, 0, 400, 0, "Arial", "JL", 0, 0) << QStringLiteral("JL");
        QTest::newRow("EMF, Wingdings, bytes as characters")
            << EmfText(-20, 2, QStringLiteral("Wingdings"), QStringLiteral("JL"), 0, 0)
            << QStringLiteral("☺☹");
        QTest::newRow("EMF, Wingdings, the private range")
            << EmfText(-20, 2, QStringLiteral("Wingdings"), QStringLiteral("\uf04a\uf04c"), 0, 0)
            << QStringLiteral("☺☹");
        QTest::newRow("EMF, Arial, the private range stays")
            << EmfText(-20, 0, QStringLiteral("Arial"), QStringLiteral("\uf04a"), 0, 0)
            << QStringLiteral("\uf04a");
    }
    void symbolFacesReadAsTheirGlyphs() {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, text);
        const QStringList calls = Texts(bytes);
        QCOMPARE(calls.size(), 1);
        QVERIFY2(calls[0].startsWith(QStringLiteral("text \"%1\"").arg(text)),
                 qPrintable(calls[0]));
    }

    // A Wingdings line is drawn as its symbols, with a font that has them, not as the Latin
    // letters of its codes; saved as a WMF it keeps its face and its bytes.
    void wingdingsDrawSymbols() {
        if (!HaveSymbola()) {
            // scripts/setup installs it: there the check must not quietly go missing.
            if (!qEnvironmentVariableIsEmpty("CI")) QFAIL("the Symbola font is not installed");
            QSKIP("the Symbola font is not installed");
        }
        const QByteArray wmf = WmfText(240, 60, -40, 0, 400, 0, "Wingdings", "JLAN", 10, 5);
        const QImage drawn = Draw(wmf, QSize(240, 60));
        auto expected = [](const QString& family, const QString& text) {
            QImage out(240, 60, QImage::Format_ARGB32_Premultiplied);
            out.fill(Qt::white);
            QPainter p(&out);
            QFont f;
            f.setFamilies({family});
            f.setPixelSize(40);
            p.setFont(f);
            p.setPen(Qt::black);
            p.drawText(QPointF(10, 5 + QFontMetricsF(f).ascent()), text);
            return out;
        };
        const QImage symbols = expected(QStringLiteral("Symbola"), QStringLiteral("☺☹✌☠"));
        const QImage letters = expected(QStringLiteral("DejaVu Sans"), QStringLiteral("JLAN"));
        const double toSymbols = Differing(symbols, drawn), toLetters = Differing(letters, drawn);
        qInfo("differing from the symbols %.3f, from the letters %.3f", toSymbols, toLetters);
        QVERIFY2(toSymbols < 0.05, qPrintable(QString::number(toSymbols)));
        QVERIFY2(toLetters > 0.5, qPrintable(QString::number(toLetters)));

        // Through the WMF writer (an enhanced metafile saved as ".wmf") and back.
        QTemporaryDir dir;
        const std::string out = dir.filePath(QStringLiteral("w.wmf")).toStdString();
        TMetafile(
            EmfText(-20, 2, QStringLiteral("Wingdings"), QStringLiteral("\uf04a\uf021"), 5, 5))
            .SaveToFile(out);
        QFile f(QString::fromStdString(out));
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QStringList back = Texts(f.readAll());
        QCOMPARE(back.size(), 1);
        QVERIFY2(back[0].startsWith(QStringLiteral("text \"☺\U0001F589\"")), qPrintable(back[0]));
        QVERIFY2(back[0].contains(QStringLiteral("face=Wingdings")), qPrintable(back[0]));
    }
};

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    TestMetafileText test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_graphics_metafile_text.moc"
