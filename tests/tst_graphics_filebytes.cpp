// A loaded picture is what was read: truncating, rewriting in place, replacing or deleting its
// file afterwards changes nothing that it shows, copies or saves, for every kind. Big buffers
// start on huge page boundaries and keep their contents.
#include <sys/stat.h>
#include <unistd.h>

#include <QBuffer>
#include <QFile>
#include <QGuiApplication>
#include <QLoggingCategory>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QtTest>

#include "graphics/FileIO.h"
#include "graphics/PixelBuffers.h"
#include "graphics/TPicture.h"
#include "graphics/metafile/MetafileSvg.h"
#include "graphics/metafile/TMetafile.h"
#include "support/Corpora.h"
#include "support/TestPictures.h"

namespace {

// A file that cannot be opened and an empty file both give an empty array, so a caller that needs
// the content checks isEmpty().
QByteArray ReadAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// WriteOnly empties an existing file first, so a shorter content leaves no old tail. A partial
// write counts as failure, and the file is closed, hence flushed, by the time the caller goes on.
bool WriteAll(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

std::string Native(const QString& path) {
    return QFile::encodeName(path).toStdString();
}

// A JPEG file big enough to span several huge pages: noise does not compress.
QByteArray BigJpeg() {
    QImage image(2400, 1800, QImage::Format_RGB32);
    quint32 seed = 1;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            // Unsigned arithmetic wraps at 2^32, so the fixed start value gives the same noise on
            // every run.
            seed = seed * 1664525u + 1013904223u;
            // The shift drops the generator's low bits, which repeat after short cycles and would
            // give the encoder a pattern to compress.
            image.setPixel(x, y, seed >> 8);
        }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", 95);
    return bytes;
}

QByteArray Fixture(const char* name) {
    return ReadAll(Borrowed(name));
}

}  // namespace

class TestFileBytes : public QObject {
    Q_OBJECT
    QTemporaryDir dir;

  private slots:
    // Five kinds times four changes make twenty rows. The file name carries the extension, and the
    // change is passed as text that the test branches on.
    void changedFileChangesNothing_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("change");
        const QByteArray jpeg = BigJpeg();
        // 2 << 20 is 2,097,152, so the picture must exceed 4,194,304 bytes: a buffer that long
        // holds at least one whole 2 MiB page wherever it starts.
        QVERIFY(jpeg.size() > 2 * (2 << 20));
        const QByteArray wmf = Fixture("drawing.wmf");
        const QByteArray emf = Fixture("drawing.emf");
        const QByteArray ico = Fixture("ico/pillow/pillow.ico");
        const QByteArray bmp = SolidBmp(700, 500, Qt::red);
        for (const char* change : {"truncated", "rewritten in place", "replaced", "deleted"}) {
            const QString c = QString::fromLatin1(change);
            QTest::addRow("jpeg %s", change) << QStringLiteral("a.jpg") << jpeg << c;
            QTest::addRow("bmp %s", change) << QStringLiteral("a.bmp") << bmp << c;
            QTest::addRow("wmf %s", change) << QStringLiteral("a.wmf") << wmf << c;
            QTest::addRow("emf %s", change) << QStringLiteral("a.emf") << emf << c;
            QTest::addRow("ico %s", change) << QStringLiteral("a.ico") << ico << c;
        }
    }
    void changedFileChangesNothing() {
        QFETCH(QString, name);
        QFETCH(QByteArray, bytes);
        QFETCH(QString, change);
        // A fixture that could not be read arrives here as an empty array, so it is reported as
        // missing and not as a picture that fails to load.
        QVERIFY2(!bytes.isEmpty(), "a fixture is missing");
        const QString path = dir.filePath(name);
        QVERIFY(WriteAll(path, bytes));
        TPicture picture;
        picture.LoadFromFile(Native(path));
        QVERIFY(!picture.Empty());
        const FileIdentity identity = picture.Graphic()->Identity();
        // The identity kept at loading must equal one taken from the untouched file; otherwise the
        // inequality checked after the change would prove nothing.
        QCOMPARE(identity, IdentityOf(Native(path)));
        QCOMPARE(identity.size, qint64(bytes.size()));
        // Rendered before the file changes, this is the reference for the rendering made
        // afterwards.
        const QImage shown = picture.Graphic()->FullImage();
        QVERIFY(!shown.isNull());

        if (change == "truncated") {
            // The path still names the same file, now 1000 bytes long, so a picture that had
            // mapped it or read it lazily would lose its data.
            QVERIFY(::truncate(QFile::encodeName(path).constData(), 1000) == 0);
        } else if (change == "rewritten in place") {
            // ReadWrite does not empty the file, so it is overwritten at its old length. The
            // identity must then differ by something other than size. The file object closes at
            // the end of this branch, which puts the bytes on disk before the identity is taken
            // again.
            QFile file(path);
            QVERIFY(file.open(QIODevice::ReadWrite));
            QVERIFY(file.write(QByteArray(bytes.size(), '\x5a')) == bytes.size());
        } else if (change == "replaced") {
            // The new picture is written under another name and renamed over the old one, so the
            // path leads to a different file while the loaded one is never written to.
            QVERIFY(WriteAll(path + ".new", SolidBmp(3, 3, Qt::blue)));
            QVERIFY(::rename(QFile::encodeName(path + ".new").constData(),
                             QFile::encodeName(path).constData()) == 0);
        } else {
            QVERIFY(QFile::remove(path));
        }
        // Shows that the change really took effect. For a deleted file, the identity of a missing
        // path must differ too.
        QVERIFY(IdentityOf(Native(path)) != identity);

        QCOMPARE(picture.Graphic()->Bytes(), bytes);
        QCOMPARE(picture.Graphic()->FullImage(), shown);
        const QString saved = dir.filePath(QStringLiteral("saved-") + name);
        picture.SaveToFile(Native(saved));
        // The copy is compared with the bytes first read, not with the changed file. For WMF the
        // save still runs, but its output is not compared.
        if (!name.endsWith(QLatin1String(".wmf"))) QCOMPARE(ReadAll(saved), bytes);
        // Icons are left out because they offer no clipboard forms; asking an icon for them throws
        // EUnsupported. The forms are made only now, after the change, so they too must come from
        // memory.
        if (!name.endsWith(QLatin1String(".ico"))) {
            // The file's own forms are its bytes as read; a metafile's vectors are drawn from them.
            for (const ClipboardForm& form : picture.ClipboardForms()) {
                if (form.mimeType == QLatin1String("image/svg+xml"))
                    QCOMPARE(form.make(), MetafileToSvg(TMetafile(bytes)));
                else
                    QCOMPARE(form.make(), bytes);
            }
        }
        // The rows of one kind share a file name, so both files are cleared for the next row. The
        // results are ignored, since the deleted row has no file left at path.
        QFile::remove(path);
        QFile::remove(saved);
    }

    // A saved new file takes the process's creation mask, which is read, never changed.
    void newFileTakesTheUmask() {
        const mode_t previous = ::umask(027);
        const QString path = dir.filePath(QStringLiteral("new.bmp"));
        WriteFileAtomically(Native(path), SolidBmp(2, 2, Qt::red));
        // umask can only be read by setting it, so one call restores the old mask and returns the
        // one in force after the write. It comes before the checks because a failing check returns
        // at once and would leave 027 set for later tests.
        const mode_t now = ::umask(previous);
        QCOMPARE(now, mode_t(027));
        struct stat st {};
        QVERIFY(::stat(QFile::encodeName(path).constData(), &st) == 0);
        // A new file asks for 0666; the mask 027 takes away group write and everything for others,
        // which leaves 0640.
        QCOMPARE(st.st_mode & 0777, mode_t(0640));
        QFile::remove(path);
    }

    // The reason a file was refused is logged under zorvi.graphics, quiet unless asked for.
    void refusalIsLogged() {
        // Static, because the message handler must be a plain function pointer and its lambda can
        // therefore capture nothing.
        static QStringList messages;
        messages.clear();
        const QString path = dir.filePath(QStringLiteral("damaged.bmp"));
        QVERIFY(WriteAll(path, QByteArray("BM damaged")));
        const QtMessageHandler previous = qInstallMessageHandler(
            [](QtMsgType, const QMessageLogContext& context, const QString& text) {
                // The handler passes nothing on, so messages of other categories are dropped while
                // it is installed.
                if (QLatin1String(context.category) == QLatin1String("zorvi.graphics"))
                    messages << text;
            });
        TPicture picture;
        QVERIFY_THROWS_EXCEPTION(std::exception, picture.LoadFromFile(Native(path)));
        // The first load ran under the default rules and must have logged nothing; the single
        // message counted below therefore belongs to the second load.
        QVERIFY(messages.isEmpty());
        QLoggingCategory::setFilterRules(QStringLiteral("zorvi.graphics.info=true"));
        QVERIFY_THROWS_EXCEPTION(std::exception, picture.LoadFromFile(Native(path)));
        // Rules and handler are put back before the last two checks, since a failing check leaves
        // the method.
        QLoggingCategory::setFilterRules(QString());
        qInstallMessageHandler(previous);
        QCOMPARE(messages.size(), 1);
        QVERIFY(messages[0].contains(QStringLiteral("damaged.bmp refused: ")));
    }

    // A big file (whole huge pages in its buffer) is read whole, and a big pixel buffer keeps
    // what is written into it.
    void bigBuffersKeepTheirBytes() {
        const QByteArray jpeg = BigJpeg();
        QVERIFY(static_cast<size_t>(jpeg.size()) >= HugePageBytes());
        const QString path = dir.filePath(QStringLiteral("big.jpg"));
        QVERIFY(WriteAll(path, jpeg));
        QCOMPARE(ReadFileBytes(Native(path)), jpeg);
        // 3000 × 2000 pixels of 4 bytes are 24,000,000 bytes; reading the last pixel checks the
        // far end of the buffer. The 30 × 20 image below needs only 2,400, so the small case is
        // covered as well.
        QImage image = PixelBuffers::NewImage(3000, 2000, QImage::Format_RGB32);
        QVERIFY(!image.isNull());
        image.fill(qRgb(1, 2, 3));
        QCOMPARE(image.pixel(2999, 1999), qRgb(1, 2, 3));
        const QImage small = PixelBuffers::NewImage(30, 20, QImage::Format_ARGB32);
        QCOMPARE(small.size(), QSize(30, 20));
    }
};

// Metafiles draw text, which needs the font system.
int main(int argc, char** argv) {
    // Built before the test object and, as a local declared first, destroyed after it, so the
    // application exists for as long as any test runs.
    QGuiApplication app(argc, argv);
    TestFileBytes test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_graphics_filebytes.moc"
