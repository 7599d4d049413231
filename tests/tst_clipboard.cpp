// Pictures on the system clipboard: a bitmap or JPEG picture goes as an image that another
// program can paste; an icon has no form and leaves the clipboard empty; the icon fallback is a
// 16 × 16 white bitmap with the icon drawn through its transparency.
#include <QBuffer>
#include <QClipboard>
#include <QGuiApplication>
#include <QImageWriter>
#include <QMimeData>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include "graphics/Exception.h"
#include "graphics/TPicture.h"
#include "platform/TClipboard.h"
#include "support/Corpora.h"
#include "support/LittleEndian.h"
#include "support/TestPictures.h"

namespace {

std::string Write(const QTemporaryDir& dir, const char* name, const QByteArray& bytes) {
    QFile f(dir.filePath(QString::fromLatin1(name)));
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size()) return {};
    return QFile::encodeName(f.fileName()).toStdString();
}

}  // namespace

class TestClipboard : public QObject {
    Q_OBJECT
  private slots:
    void bitmapGoesAsImage() {
        QTemporaryDir dir;
        TPicture picture;
        picture.LoadFromFile(Write(dir, "red.bmp", SolidBmp(20, 10, qRgb(255, 0, 0))));
        TClipboard::Assign(picture);
        const QMimeData* data = QGuiApplication::clipboard()->mimeData();
        QVERIFY(data && data->hasImage());
        const QImage image = qvariant_cast<QImage>(data->imageData());
        QCOMPARE(image.size(), QSize(20, 10));
        QCOMPARE(image.pixel(5, 5), qRgb(255, 0, 0));
    }

    void jpegGoesAsDecodedImage() {
        TPicture picture;
        picture.LoadFromFile(QFile::encodeName(Borrowed("testorig.jpg")).toStdString());
        TClipboard::Assign(picture);
        const QImage image =
            qvariant_cast<QImage>(QGuiApplication::clipboard()->mimeData()->imageData());
        QCOMPARE(image.size(), QSize(picture.Width(), picture.Height()));
    }

    void iconHasNoFormAndEmptiesTheClipboard() {
        QGuiApplication::clipboard()->setText(QStringLiteral("before"));
        TPicture icon;
        icon.LoadFromFile(
            QFile::encodeName(Borrowed("ico/dotnet/256x256_seven_entries_multiple_bits.ico"))
                .toStdString());
        QVERIFY_THROWS_EXCEPTION(Exception, TClipboard::Assign(icon));
        const QMimeData* data = QGuiApplication::clipboard()->mimeData();
        QVERIFY(!data || (!data->hasText() && !data->hasImage()));
    }

    // Hand-made 24-bit icons, 16 × 16 and 32 × 32: the left half masked out (green underneath),
    // the right half red above and blue below. The bitmap shows white where the mask is, the
    // icon's colours elsewhere; every pixel away from the edges between the parts is exact.
    void iconFallbackIsWhiteWithTheIconThroughItsMask_data() {
        QTest::addColumn<int>("side");
        QTest::newRow("16 x 16") << 16;
        QTest::newRow("32 x 32") << 32;
    }
    void iconFallbackIsWhiteWithTheIconThroughItsMask() {
        QFETCH(int, side);
        const QRgb red = qRgb(255, 0, 0), blue = qRgb(0, 0, 255), white = qRgb(255, 255, 255);
        auto colour = [&](int x, int y) {
            return x < side / 2 ? qRgb(0, 255, 0) : y < side / 2 ? red : blue;
        };
        QByteArray ico;
        const int xorRow = side * 3, andRow = (side + 31) / 32 * 4;
        Put16(ico, 0), Put16(ico, 1), Put16(ico, 1);
        ico.append(char(side)).append(char(side)).append(char(0)).append(char(0));
        Put16(ico, 1), Put16(ico, 24), Put32(ico, 40 + side * (xorRow + andRow)), Put32(ico, 22);
        Put32(ico, 40), Put32(ico, uint32_t(side)), Put32(ico, uint32_t(2 * side));
        Put16(ico, 1), Put16(ico, 24);
        for (int i = 0; i < 6; ++i) Put32(ico, 0);
        for (int y = side - 1; y >= 0; --y)  // bottom-up, blue, green, red
            for (int x = 0; x < side; ++x)
                ico.append(char(qBlue(colour(x, y))))
                    .append(char(qGreen(colour(x, y))))
                    .append(char(qRed(colour(x, y))));
        for (int y = side - 1; y >= 0; --y) {  // the mask: 1 is transparent
            QByteArray row(andRow, 0);
            for (int x = 0; x < side / 2; ++x) row[x / 8] = char(row[x / 8] | (0x80 >> (x % 8)));
            ico.append(row);
        }
        QTemporaryDir dir;
        TPicture icon;
        icon.LoadFromFile(Write(dir, "hand.ico", ico));
        const QImage fallback = TClipboard::IconFallbackBitmap(icon);
        QCOMPARE(fallback.size(), QSize(16, 16));
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x) {
                if (x == 7 || x == 8 || y == 7 || y == 8) continue;
                const QRgb want = x < 8 ? white : y < 8 ? red : blue;
                QVERIFY2(fallback.pixel(x, y) == want, qPrintable(QString("%1,%2").arg(x).arg(y)));
            }

        // A picture that is not an icon gives plain white.
        TPicture notAnIcon;
        notAnIcon.LoadFromFile(Write(dir, "b.bmp", SolidBmp(4, 4, qRgb(0, 0, 255))));
        const QImage plain = TClipboard::IconFallbackBitmap(notAnIcon);
        QCOMPARE(plain.size(), QSize(16, 16));
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x) QCOMPARE(plain.pixel(x, y), white);
    }

    // Another program reads the picture while this one holds the clipboard.
    void anotherProgramCanPaste() {
        if (QGuiApplication::platformName() != QLatin1String("xcb")) QSKIP("needs an X server");
        const QString xclip = QStandardPaths::findExecutable(QStringLiteral("xclip"));
        if (xclip.isEmpty()) QSKIP("xclip is not installed");
        QTemporaryDir dir;
        TPicture picture;
        picture.LoadFromFile(Write(dir, "green.bmp", SolidBmp(7, 3, qRgb(0, 255, 0))));
        TClipboard::Assign(picture);

        QProcess paste;
        paste.start(xclip, {"-o", "-selection", "clipboard", "-t", "image/png"});
        // The clipboard owner answers through this event loop while xclip waits.
        QTRY_VERIFY_WITH_TIMEOUT(paste.state() == QProcess::NotRunning, 10000);
        QCOMPARE(paste.exitCode(), 0);
        QImage pasted;
        QVERIFY(pasted.loadFromData(paste.readAllStandardOutput(), "PNG"));
        QCOMPARE(pasted.size(), QSize(7, 3));
        QCOMPARE(pasted.pixel(1, 1) & 0xffffffu, 0x00ff00u);
    }
};

QTEST_MAIN(TestClipboard)
#include "tst_clipboard.moc"
