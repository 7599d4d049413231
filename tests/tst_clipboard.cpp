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
#include "support/TestPictures.h"

namespace {

std::string Write(const QTemporaryDir& dir, const char* name, const QByteArray& bytes) {
    QFile f(dir.filePath(QString::fromLatin1(name)));
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size()) return {};
    return QFile::encodeName(f.fileName()).toStdString();
}

const QString kCorpora = QStringLiteral(ZORVI_CORPORA);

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
        picture.LoadFromFile(
            QFile::encodeName(kCorpora + "/jpeg/libjpeg-turbo/testorig.jpg").toStdString());
        TClipboard::Assign(picture);
        const QImage image =
            qvariant_cast<QImage>(QGuiApplication::clipboard()->mimeData()->imageData());
        QCOMPARE(image.size(), QSize(picture.Width(), picture.Height()));
    }

    void iconHasNoFormAndEmptiesTheClipboard() {
        QGuiApplication::clipboard()->setText(QStringLiteral("before"));
        TPicture icon;
        icon.LoadFromFile(
            QFile::encodeName(kCorpora + "/ico/dotnet/256x256_seven_entries_multiple_bits.ico")
                .toStdString());
        QVERIFY_THROWS_EXCEPTION(Exception, TClipboard::Assign(icon));
        const QMimeData* data = QGuiApplication::clipboard()->mimeData();
        QVERIFY(!data || (!data->hasText() && !data->hasImage()));
    }

    void iconFallbackIsWhiteWithTheIconThroughItsMask() {
        TPicture icon;
        icon.LoadFromFile(
            QFile::encodeName(kCorpora + "/ico/dotnet/256x256_seven_entries_multiple_bits.ico")
                .toStdString());
        const QImage fallback = TClipboard::IconFallbackBitmap(icon);
        QCOMPARE(fallback.size(), QSize(16, 16));
        // Where the reduced icon is transparent the bitmap stays white; where it is opaque it
        // shows the icon.
        const auto* graphic = icon.Graphic();
        const QImage reduced = graphic->FullImage()
                                   .convertToFormat(QImage::Format_ARGB32)
                                   .scaled(16, 16, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        int opaque = 0;
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x) {
                const int alpha = qAlpha(reduced.pixel(x, y));
                if (alpha == 0) {
                    QCOMPARE(fallback.pixel(x, y), qRgb(255, 255, 255));
                } else if (alpha == 255) {
                    ++opaque;
                    // Scaling premultiplied or not may differ by a unit of rounding.
                    const QRgb a = fallback.pixel(x, y), b = reduced.pixel(x, y);
                    QVERIFY(qAbs(qRed(a) - qRed(b)) <= 2 && qAbs(qGreen(a) - qGreen(b)) <= 2 &&
                            qAbs(qBlue(a) - qBlue(b)) <= 2);
                }
            }
        QVERIFY(opaque > 0);

        TPicture notAnIcon;
        QTemporaryDir dir;
        notAnIcon.LoadFromFile(Write(dir, "b.bmp", SolidBmp(4, 4, qRgb(0, 0, 255))));
        const QImage white = TClipboard::IconFallbackBitmap(notAnIcon);
        QCOMPARE(white.size(), QSize(16, 16));
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x) QCOMPARE(white.pixel(x, y), qRgb(255, 255, 255));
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
