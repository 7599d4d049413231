// The desktop's thumbnail cache, checked against another program that follows the same standard
// (a Python script with PIL), with names in UTF-8 and in Shift-JIS.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QPainter>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

#include "browser/ThumbnailSetting.h"
#include "loading/ThumbnailCache.h"

namespace {

// ZORVI_TEST_DATA must expand to a string literal, because the compiler joins it with the text
// beside it.
const char* const kScript = ZORVI_TEST_DATA "/../support/freedesktop_thumbnails.py";
// The version's failure folder, as the standard names it for this program.
const std::string kFailFolder = "fail/zorvi-1.0.2.0";

// Gives the name in the bytes the file system uses, for the POSIX calls and the cache, which both
// take paths as bytes.
std::string Bytes(const QString& s) {
    return QFile::encodeName(s).toStdString();
}

// Yields the permission bits without the file type. A failing stat gives 0, so 0 alone does not
// tell a missing file from one with no permissions.
mode_t Mode(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

// Mode gives 0 for a file without permission bits as well, so access settles that case.
bool Exists(const std::string& path) {
    return Mode(path) != 0 || ::access(path.c_str(), F_OK) == 0;
}

// Runs code with the process's stderr caught in a file; returns what was written to it.
template <typename F>
QByteArray Stderr(F code) {
    QTemporaryFile file;
    // The text differs from the empty output the caller expects, so the test fails instead of
    // passing without having run the code.
    if (!file.open()) return "cannot catch stderr";
    // Text buffered earlier must leave for the real stderr first, or it would be counted as the
    // code's output.
    fflush(stderr);
    // The swap is made on descriptor 2 itself, so text that a C library prints is caught as well
    // as Qt's own. The copy kept here is what restores stderr afterwards.
    const int saved = ::dup(2);
    ::dup2(file.handle(), 2);
    code();
    // Pushes the code's last buffered text into the file while descriptor 2 still leads there.
    fflush(stderr);
    ::dup2(saved, 2);
    ::close(saved);
    // The duplicated descriptor shares its offset with the file, which now stands behind the
    // written text, so reading has to start over.
    file.seek(0);
    return file.readAll();
}

// One common format makes pixels comparable whatever format the image was loaded in.
QColor TopLeft(const QImage& image) {
    return image.convertToFormat(QImage::Format_ARGB32).pixelColor(0, 0);
}

}  // namespace

// Entries cross between two programs here: OtherWrite makes one that Lookup must accept or refuse,
// and Store makes one that OtherRead inspects. No test creates the picture files themselves, since
// path, time and file size are handed over as plain values. The interpreter and the picture folder
// are set up once, while the cache and its root are new for each test and each data row.
class TestThumbnailCache : public QObject {
    Q_OBJECT

    QTemporaryDir temp;
    // Stays empty until initTestCase has found an interpreter that can import PIL.
    QString python;
    std::string pictures;  // a folder of picture files, named in UTF-8 and in Shift-JIS
    std::string root;      // the cache's root, made by the cache itself
    // Replaced by init, so no test sees the entries of another.
    std::unique_ptr<ThumbnailCache> cache;

    // 写真 (photo): once in UTF-8, once in Shift-JIS, whose second character ends in '^', a
    // byte that the URI escapes; the blank is escaped too.
    std::string Picture(const QString& encoding) const {
        // The blank also ends the hex escape: a hex digit straight after \x5e would be read as
        // part of it. Every encoding other than "sjis" gives the UTF-8 name.
        const std::string name = encoding == "sjis" ? "\x8e\xca\x90\x5e 1.jpg" : "写真 1.jpg";
        return pictures + "/" + name;
    }

    // Runs the other program; returns its output, or "failed" when it exits non-zero.
    QByteArray Other(const QStringList& args) {
        // Errors come back as text and not as a failed check, so callers compare the result with
        // what they expect and the message shows up in the report.
        QProcess p;
        p.start(python, QStringList{kScript} + args);
        // Also false when the program could not be started, not only after the 60 seconds.
        if (!p.waitForFinished(60000)) return "did not finish";
        if (p.exitCode() != 0) return "failed " + p.readAllStandardError();
        // Trimming drops the final line break, so results compare with plain literals.
        return p.readAllStandardOutput().trimmed();
    }
    // An empty result means success. The path travels as hex digits because Shift-JIS bytes are
    // not valid UTF-8 and would not survive the conversion to QString. The extra arguments are
    // texts of the form key=value.
    QByteArray OtherWrite(const std::string& path, int64_t mtime, const QString& folder, QSize size,
                          const QStringList& extra = {}) {
        return Other(QStringList{"write", QString::fromStdString(root), folder,
                                 QByteArray::fromStdString(path).toHex(), QString::number(mtime),
                                 QString::number(size.width()), QString::number(size.height())} +
                     extra);
    }
    // A good entry comes back as width, height, pixel mode and the colour of a pixel, for example
    // "128 85 RGBA 200,30,40,255"; a refused one begins with "failed".
    QByteArray OtherRead(const std::string& path, int64_t mtime, const QString& folder) {
        return Other({"read", QString::fromStdString(root), folder,
                      QByteArray::fromStdString(path).toHex(), QString::number(mtime)});
    }
    // The folder may be nested, as kFailFolder is; the file name depends on the URI alone.
    std::string Entry(const std::string& folder, const std::string& path) const {
        return cache->EntryPath(folder, ThumbnailCache::FileUri(path));
    }
    // Makes a blue picture with a red top-left quarter: at 300 by 200 the red part is 150 by 100.
    // Red at the top left therefore marks an entry as made from this picture and not by the other
    // program.
    static QImage Photo(QSize size) {
        QImage image(size, QImage::Format_RGB32);
        image.fill(QColor(40, 90, 200));
        // A whole quarter, so that the top-left pixel keeps its colour when scaled down.
        QPainter(&image).fillRect(QRect(0, 0, size.width() / 2, size.height() / 2),
                                  QColor(200, 30, 40));
        // The unnamed painter ended with its own statement, so nothing is painting on the image
        // any more when it is returned.
        return image;
    }

  private slots:
    // Runs once before all tests; a check that fails here keeps them from running.
    void initTestCase() {
        QVERIFY(temp.isValid());
        // Has to come before the first QSettings, because Qt works out its configuration folder
        // once. It also keeps the tests away from the user's real settings.
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(temp.path() + "/config"));
        // The interpreter that has PIL (scripts/setup installs Debian's python3-pil).
        for (const QString candidate : {"/usr/bin/python3", "python3"}) {
            // A missing interpreter gives a negative result and a missing module a positive one,
            // so only 0 accepts the candidate.
            if (QProcess::execute(candidate, {"-c", "import PIL"}) == 0) {
                python = candidate;
                break;
            }
        }
        QVERIFY2(!python.isEmpty(), "python3 with PIL is needed (python3-pil)");
        pictures = Bytes(temp.path()) + "/pictures";
        QVERIFY(::mkdir(pictures.c_str(), 0755) == 0);
    }
    // Qt Test calls this before each test function and again before each of its data rows.
    void init() {
        // The counter outlives the call and numbers the roots: cache1, cache2 and so on.
        static int n = 0;
        // Below a folder that does not exist yet: the cache makes its own folders.
        root = Bytes(temp.path()) + "/cache" + std::to_string(++n) + "/thumbnails";
        cache = std::make_unique<ThumbnailCache>(root);
    }

    void uriAndEntryName_data() {
        QTest::addColumn<QByteArray>("path");
        QTest::addColumn<QByteArray>("uri");
        QTest::newRow("the standard's example") << QByteArray("/home/jens/photos/me.png")
                                                << QByteArray("file:///home/jens/photos/me.png");
        // The doubled separator and the single dot drop out, and ".." takes "c" with it, which
        // leaves /a/b/d.jpg.
        QTest::newRow("dots and doubled separators")
            << QByteArray("/a//b/./c/../d.jpg") << QByteArray("file:///a/b/d.jpg");
        QTest::newRow("reserved and unsafe characters")
            << QByteArray("/x/a b%#?;[]^`{|}\"<>\\.bmp")
            << QByteArray("file:///x/a%20b%25%23%3F%3B%5B%5D%5E%60%7B%7C%7D%22%3C%3E%5C.bmp");
        // The entry's name is a hash of the URI, so escaping even one of these characters would
        // give another name, and the two programs would miss each other's entries.
        QTest::newRow("path characters kept")
            << QByteArray("/x/!$&'()*+,:=@~-_.ico") << QByteArray("file:///x/!$&'()*+,:=@~-_.ico");
        QTest::newRow("UTF-8") << QByteArray("/写真.jpg")
                               << QByteArray("file:///%E5%86%99%E7%9C%9F.jpg");
        // The bytes are escaped as they stand, without conversion to UTF-8: 0x5e becomes %5E, with
        // capital hex digits.
        QTest::newRow("Shift-JIS")
            << QByteArray("/\x8e\xca\x90\x5e.jpg") << QByteArray("file:///%8E%CA%90%5E.jpg");
    }
    void uriAndEntryName() {
        QFETCH(QByteArray, path);
        QFETCH(QByteArray, uri);
        QCOMPARE(QByteArray::fromStdString(ThumbnailCache::FileUri(path.toStdString())), uri);
        // Only this row has a known hash to compare with; the others check the URI alone.
        if (QTest::currentDataTag() == QByteArray("the standard's example"))
            QCOMPARE(ThumbnailCache::EntryName(uri.toStdString()),
                     std::string("c6ee772d9e49320e97ec29a7eb5b1697.png"));
    }

    void relativePathsAreTakenFromTheWorkingFolder() {
        // The working folder belongs to the whole process, so it has to be put back.
        const QByteArray saved = QDir::currentPath().toLocal8Bit();
        QVERIFY(::chdir(pictures.c_str()) == 0);
        const std::string uri = ThumbnailCache::FileUri("sub/../a.bmp");
        // Restored before the comparison, because a failing QCOMPARE leaves the function at once.
        QVERIFY(::chdir(saved.constData()) == 0);
        QCOMPARE(uri, ThumbnailCache::FileUri(pictures + "/a.bmp"));
    }

    // The last column is the side of the cell asked for, which may be smaller than the entry's
    // folder allows but not bigger.
    void anotherProgramsEntriesAreUsed_data() {
        QTest::addColumn<QString>("encoding");
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<int>("wanted");
        QTest::newRow("UTF-8, normal") << "utf8"
                                       << "normal" << QSize(128, 96) << 64;
        QTest::newRow("Shift-JIS, normal") << "sjis"
                                           << "normal" << QSize(96, 128) << 128;
        // Nothing in normal: large serves a small cell as well.
        QTest::newRow("UTF-8, large for a small cell") << "utf8"
                                                       << "large" << QSize(256, 170) << 100;
        QTest::newRow("Shift-JIS, large") << "sjis"
                                          << "large" << QSize(256, 256) << 200;
        QTest::newRow("x-large") << "utf8"
                                 << "x-large" << QSize(512, 300) << 400;
    }
    void anotherProgramsEntriesAreUsed() {
        QFETCH(QString, encoding);
        QFETCH(QString, folder);
        QFETCH(QSize, size);
        QFETCH(int, wanted);
        const std::string path = Picture(encoding);
        QCOMPARE(OtherWrite(path, 1700000000, folder, size), QByteArray());
        // The file size 5000 was never given to the other program, and its entry still has to be
        // accepted.
        const auto image = cache->Lookup({path, 1700000000, 5000}, wanted);
        QVERIFY(image);
        // The image arrives in the entry's own size, not scaled to the cell: 128 by 96 for a cell
        // of 64.
        QCOMPARE(image->image.size(), size);
        // This green is the other program's colour, so the picture can only come from its entry.
        QCOMPARE(TopLeft(image->image), QColor(10, 200, 30));
        // Its translucent rest stays translucent.
        QCOMPARE(image->image.convertToFormat(QImage::Format_ARGB32).pixelColor(1, 1).alpha(), 128);
        // The entry was written without the picture's dimensions, which leaves the size invalid
        // and not zero.
        QCOMPARE(image->originalSize, QSize());
        // A cell bigger than the entry's folder serves is not served from it.
        const int side = folder == "normal" ? 128 : folder == "large" ? 256 : 512;
        // Only this one folder holds an entry, so for "large" a cell of 257 has nothing left to be
        // served from.
        QVERIFY(!cache->Lookup({path, 1700000000, -1}, side + 1));
    }

    // Another program's entry of a photo turned upright may give the photo's size as stored:
    // the size is taken the way the entry shows it.
    void anotherProgramsSizeFollowsItsEntry() {
        const std::string path = Picture("sjis");
        QCOMPARE(OtherWrite(path, 8, "normal", QSize(96, 128),
                            {"Thumb::Image::Width=4000", "Thumb::Image::Height=3000"}),
                 QByteArray());
        // The entry is upright, 96 by 128, while the stored size lies flat, so width and height
        // change places.
        QCOMPARE(cache->Lookup({path, 8, -1}, 128)->originalSize, QSize(3000, 4000));
        // This overwrites the same entry with one lying flat. Lookup has to read it anew, and now
        // the stored size already matches and stays as it is.
        QCOMPARE(OtherWrite(path, 8, "normal", QSize(128, 96),
                            {"Thumb::Image::Width=4000", "Thumb::Image::Height=3000"}),
                 QByteArray());
        QCOMPARE(cache->Lookup({path, 8, -1}, 128)->originalSize, QSize(4000, 3000));
    }

    void smallerFoldersDoNotServeBiggerCells() {
        const std::string path = Picture("utf8");
        QCOMPARE(OtherWrite(path, 5, "normal", QSize(128, 128)), QByteArray());
        // The limit is inclusive: a cell of 128 is served from normal, one of 129 is not.
        QVERIFY(cache->Lookup({path, 5, -1}, 128));
        QVERIFY(!cache->Lookup({path, 5, -1}, 129));
    }

    void ourEntriesAreReadByAnotherProgram_data() {
        QTest::addColumn<QString>("encoding");
        QTest::newRow("UTF-8") << "utf8";
        QTest::newRow("Shift-JIS") << "sjis";
    }
    void ourEntriesAreReadByAnotherProgram() {
        QFETCH(QString, encoding);
        const std::string path = Picture(encoding);
        QVERIFY(cache->Store({path, 1234567890, 4321}, Photo(QSize(300, 200)), QSize(3000, 2000)));
        // The height is 200 * 128 / 300 = 85.33, kept as 85.
        QCOMPARE(OtherRead(path, 1234567890, "normal"), QByteArray("128 85 RGBA 200,30,40,255"));
        // Here 200 * 256 / 300 = 170.67 gives 170, so the fraction is dropped and not rounded.
        QCOMPARE(OtherRead(path, 1234567890, "large"), QByteArray("256 170 RGBA 200,30,40,255"));
        // One second off is enough for a refusal. The exact text also requires that the script
        // printed nothing to its stderr.
        QCOMPARE(OtherRead(path, 1234567891, "large"), QByteArray("failed "));
        // Files for their owner alone, in folders for their owner alone, no temporary left.
        for (const char* folder : {"normal", "large"}) {
            // The modes are compared in full, so a single extra bit for group or others fails the
            // test.
            QCOMPARE(Mode(Entry(folder, path)), mode_t(0600));
            QCOMPARE(Mode(root + "/" + folder), mode_t(0700));
            // Hidden files are counted too, or a leftover temporary file whose name starts with a
            // dot would go unnoticed.
            QCOMPARE(QDir(QString::fromStdString(root + "/" + folder))
                         .entryList(QDir::Files | QDir::Hidden)
                         .size(),
                     1);
        }
        QCOMPARE(Mode(root), mode_t(0700));
        // And found again by us, with the size checked.
        const auto found = cache->Lookup({path, 1234567890, 4321}, 64);
        QVERIFY(found);
        // Both folders hold an entry now, and the cell of 64 gets the one from normal.
        QCOMPARE(found->image.size(), QSize(128, 85));
        QCOMPARE(found->originalSize, QSize(3000, 2000));
        // The time still matches, so the refusal shows that Store recorded the file size and
        // Lookup compares it.
        QVERIFY(!cache->Lookup({path, 1234567890, 4322}, 64));
    }

    void sizesWritten_data() {
        QTest::addColumn<QSize>("image");
        QTest::addColumn<QSize>("original");
        QTest::addColumn<QSize>("normal");
        QTest::addColumn<QSize>("large");
        QTest::newRow("a rendition of a photo")
            << QSize(256, 192) << QSize(4000, 3000) << QSize(128, 96) << QSize(256, 192);
        // The large size would be 256 by 128, more than the 200 by 100 at hand, and the original
        // is bigger than that, so no large entry is written. Loading the missing file gives a null
        // image, whose size is 0 by 0.
        QTest::newRow("a reduced rendition too small for large")
            << QSize(200, 100) << QSize(2000, 1000) << QSize(128, 64) << QSize(0, 0);
        // A picture smaller than a size is its own entry there: never enlarged.
        QTest::newRow("an icon") << QSize(32, 32) << QSize(32, 32) << QSize(32, 32)
                                 << QSize(32, 32);
        // Nearly the size of the row above, but here the image is the whole original, so it goes
        // into large unscaled.
        QTest::newRow("a small whole picture")
            << QSize(200, 150) << QSize(200, 150) << QSize(128, 96) << QSize(200, 150);
        // 2 * 128 / 2000 is less than one pixel; the height is kept at 1, since a height of 0
        // would be no image.
        QTest::newRow("a thin picture")
            << QSize(2000, 2) << QSize(2000, 2) << QSize(128, 1) << QSize(256, 1);
    }
    void sizesWritten() {
        QFETCH(QSize, image);
        QFETCH(QSize, original);
        QFETCH(QSize, normal);
        QFETCH(QSize, large);
        const std::string path = Picture("utf8");
        QVERIFY(cache->Store({path, 7, -1}, Photo(image), original));
        QCOMPARE(QImage(QString::fromStdString(Entry("normal", path))).size(), normal);
        QCOMPARE(QImage(QString::fromStdString(Entry("large", path))).size(), large);
    }

    // The file as it is now has time 1000 and size 4096. Each row differs from a valid entry in
    // one point, so each reason for refusal is tested by itself.
    void staleEntriesAreIgnoredAndReplaced_data() {
        QTest::addColumn<QString>("encoding");
        QTest::addColumn<int64_t>("mtime");
        QTest::addColumn<QStringList>("chunks");
        QTest::newRow("other time") << "utf8" << int64_t(1001) << QStringList();
        QTest::newRow("other time, Shift-JIS") << "sjis" << int64_t(999) << QStringList();
        QTest::newRow("other file")
            << "sjis" << int64_t(1000) << QStringList{"Thumb::URI=file:///elsewhere.jpg"};
        QTest::newRow("other size") << "utf8" << int64_t(1000) << QStringList{"Thumb::Size=77"};
        // A parser that stopped at the first bad character would read 1000 and accept the entry;
        // the whole value has to be a number.
        QTest::newRow("time not a number")
            << "utf8" << int64_t(1000) << QStringList{"Thumb::MTime=1000.5x"};
        // Written by this program before it turned photos upright as their EXIF says.
        QTest::newRow("ours, photo not upright")
            << "sjis" << int64_t(1000) << QStringList{"Software=Zorvi 1.0.2.0"};
    }
    void staleEntriesAreIgnoredAndReplaced() {
        QFETCH(QString, encoding);
        QFETCH(int64_t, mtime);
        QFETCH(QStringList, chunks);
        const std::string path = Picture(encoding);
        QCOMPARE(OtherWrite(path, mtime, "normal", QSize(100, 100), chunks), QByteArray());
        const ThumbnailCache::Source now{path, 1000, 4096};
        // Refused although the folder and the file name are right: what is recorded inside the
        // entry decides.
        QVERIFY(!cache->Lookup(now, 128));
        // The new picture has another shape than the stale 100 by 100 entry, so the 128 by 64
        // checked next proves the replacement.
        QVERIFY(cache->Store(now, Photo(QSize(256, 128)), QSize(1024, 512)));
        QCOMPARE(OtherRead(path, 1000, "normal"), QByteArray("128 64 RGBA 200,30,40,255"));
        QCOMPARE(cache->Lookup(now, 128)->image.size(), QSize(128, 64));
    }

    void brokenEntriesAreRefusedQuietly_data() {
        QTest::addColumn<QString>("damage");
        for (const char* damage :
             {"cut short", "cut before its end", "pixel data CRC", "pixel data stream", "not a PNG",
              "empty", "too big for its size", "a folder"})
            QTest::newRow(damage) << damage;
    }
    void brokenEntriesAreRefusedQuietly() {
        QFETCH(QString, damage);
        const std::string path = Picture("sjis");
        // One row needs no damage to its bytes: a width of 129 already exceeds the 128 that normal
        // allows.
        QCOMPARE(OtherWrite(path, 42, "normal",
                            damage == "too big for its size" ? QSize(129, 20) : QSize(120, 90)),
                 QByteArray());
        const std::string entry = Entry("normal", path);
        QFile file(QString::fromStdString(entry));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QByteArray bytes = file.readAll();
        file.close();
        // The entry must be served before it is damaged, or a refusal later would prove nothing.
        // The oversized one is refused from the start.
        QCOMPARE(cache->Lookup({path, 42, -1}, 100).has_value(), damage != "too big for its size");
        const qsizetype idat = bytes.indexOf("IDAT");
        QVERIFY(idat > 0);
        // A PNG chunk is a four-byte big-endian length, a four-byte type, the data and a four-byte
        // CRC. idat points at the type, so the length lies four bytes before it.
        const quint32 idatLength = qFromBigEndian<quint32>(bytes.constData() + idat - 4);
        // Keeps the chunk's type and six bytes of its data.
        if (damage == "cut short") bytes.truncate(idat + 10);
        // IEND carries no data, so length, type and CRC make up its 12 bytes.
        if (damage == "cut before its end") bytes.chop(12);  // IEND missing
        if (damage == "pixel data CRC") {
            // The CRC follows the four type bytes and the data. The XOR with a non-zero value is
            // certain to change it.
            const qsizetype crc = idat + 4 + qsizetype(idatLength);
            bytes[crc] = char(bytes[crc] ^ 0x55);
        }
        // The loop starts at idat + 8 and so spares the type and the first four data bytes, which
        // include the zlib header; the damage lies in the compressed stream behind it.
        if (damage == "pixel data stream") {
            // Wrong compressed data under a right CRC: only the decoder can tell.
            for (qsizetype i = idat + 8; i < idat + 4 + qsizetype(idatLength); ++i)
                bytes[i] = char(0xA5);
            // The CRC-32 comes from the other program's zlib.
            QProcess p;
            p.start(python, {"-c",
                             "import sys,zlib;d=sys.stdin.buffer.read();"
                             "sys.stdout.write('%08x'%(zlib.crc32(d)&0xffffffff))"});
            // A PNG chunk's CRC covers the type and the data but not the length.
            p.write(bytes.mid(idat, 4 + idatLength));
            // The script reads until its input ends, so without this it would wait on and never
            // print.
            p.closeWriteChannel();
            QVERIFY(p.waitForFinished());
            const QByteArray crc32 = QByteArray::fromHex(p.readAllStandardOutput());
            // Eight hex digits, with leading zeros kept by %08x, make the four bytes that replace
            // the old CRC.
            QCOMPARE(crc32.size(), 4);
            bytes.replace(idat + 4 + idatLength, 4, crc32);
        }
        // Swaps the first six signature bytes for another format's, without changing the file's
        // length.
        if (damage == "not a PNG") bytes = "GIF89a" + bytes.mid(6);
        if (damage == "empty") bytes.clear();
        if (damage == "a folder") {
            // The file has to go first, since the folder takes the very same name.
            QVERIFY(file.remove());
            QVERIFY(QDir().mkdir(file.fileName()));
        } else {
            QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write(bytes);
            file.close();
        }

        // Catches what goes through Qt's logging, while Stderr catches what is printed directly.
        // The lambda may capture nothing, because it is passed as a plain function pointer; its
        // QFAIL marks the test as failed but returns only from the lambda.
        QtMessageHandler previous = qInstallMessageHandler(
            [](QtMsgType, const QMessageLogContext&, const QString& message) {
                QFAIL(qPrintable("a message: " + message));
            });
        std::optional<ThumbnailCache::Thumbnail> found;
        const QByteArray said = Stderr([&] { found = cache->Lookup({path, 42, -1}, 100); });
        // Restored before the checks, which may leave the function early.
        qInstallMessageHandler(previous);
        QCOMPARE(said, QByteArray());
        QVERIFY(!found);
        // Storing over a folder is not asked for; this row ends with the quiet refusal.
        if (damage == "a folder") return;
        // The broken entry is replaced by a good one.
        QVERIFY(cache->Store({path, 42, -1}, Photo(QSize(120, 90)), QSize(120, 90)));
        QCOMPARE(cache->Lookup({path, 42, -1}, 100)->image.size(), QSize(120, 90));
    }

    void failureEntries() {
        const std::string path = Picture("sjis");
        const std::string other = Picture("utf8");
        QVERIFY(!cache->IsKnownFailure({path, 50, 10}));
        QVERIFY(cache->StoreFailure({path, 50, 10}));
        QVERIFY(cache->IsKnownFailure({path, 50, 10}));
        // This check and the next two each change one thing, the time, the file size or the path,
        // and each must make the failure unknown.
        QVERIFY(!cache->IsKnownFailure({path, 51, 10}));
        QVERIFY(!cache->IsKnownFailure({path, 50, 11}));
        QVERIFY(!cache->IsKnownFailure({other, 50, 10}));
        // Where the standard puts it, for its owner alone, readable by others' rules.
        QCOMPARE(cache->FailurePath(ThumbnailCache::FileUri(path)), Entry(kFailFolder, path));
        QCOMPARE(Mode(Entry(kFailFolder, path)), mode_t(0600));
        QCOMPARE(Mode(root + "/" + kFailFolder), mode_t(0700));
        QCOMPARE(Mode(root + "/fail"), mode_t(0700));
        // The entry is a picture of one pixel. Its colour is left open, so only the start is
        // compared.
        QVERIFY(OtherRead(path, 50, QString::fromStdString(kFailFolder)).startsWith("1 1 RGBA"));
        // A failure is no thumbnail.
        QVERIFY(!cache->Lookup({path, 50, 10}, 64));
        // Recording a failure must not make the thumbnail folders either.
        QVERIFY(!Exists(root + "/normal"));
    }

    void switchedOffFindsAndWritesNothing() {
        const std::string path = Picture("utf8");
        QCOMPARE(OtherWrite(path, 9, "normal", QSize(64, 64)), QByteArray());
        // Shows that the entry is good while the cache is on, so the miss further down can only
        // come from the switch.
        QVERIFY(cache->Lookup({path, 9, -1}, 64));
        const std::string other = Bytes(temp.path()) + "/off/thumbnails";
        ThumbnailCache off(other);
        off.SetEnabled(false);
        QVERIFY(!off.Store({path, 9, -1}, Photo(QSize(64, 64)), QSize(64, 64)));
        QVERIFY(!off.StoreFailure({path, 9, -1}));
        // Looks at the folder above the root, so that not even a parent folder may have been made.
        QVERIFY(!Exists(Bytes(temp.path()) + "/off"));
        cache->SetEnabled(false);
        QVERIFY(!cache->Lookup({path, 9, -1}, 64));
        // Uses the other picture, because the first one's entry already exists and would hide
        // whether anything was written.
        QVERIFY(!cache->Store({Picture("sjis"), 9, -1}, Photo(QSize(64, 64)), QSize(64, 64)));
        QVERIFY(!Exists(Entry("normal", Picture("sjis"))));
    }

    void defaultRootFollowsTheEnvironment() {
        // A null result means the variable was not set, which differs from set but empty; the
        // restoring below depends on it.
        const QByteArray cacheHome = qgetenv("XDG_CACHE_HOME");
        qputenv("XDG_CACHE_HOME", "/somewhere/cache");
        QCOMPARE(ThumbnailCache::DefaultRoot(), std::string("/somewhere/cache/thumbnails"));
        // A relative value is not a valid base folder.
        qputenv("XDG_CACHE_HOME", "relative");
        QCOMPARE(ThumbnailCache::DefaultRoot(), Bytes(QDir::homePath()) + "/.cache/thumbnails");
        if (cacheHome.isNull())
            qunsetenv("XDG_CACHE_HOME");
        else
            qputenv("XDG_CACHE_HOME", cacheHome);
    }

    // Only a stored number 0 among these rows switches the cache off; a missing or unreadable
    // value leaves it on.
    void theSettingSwitchesTheCache_data() {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<bool>("on");
        QTest::newRow("missing") << QString() << true;
        QTest::newRow("0") << "0" << false;
        QTest::newRow("1") << "1" << true;
        QTest::newRow("not a number") << "off" << true;
    }
    void theSettingSwitchesTheCache() {
        QFETCH(QString, stored);
        QFETCH(bool, on);
        // Lies below the folder that initTestCase put in XDG_CONFIG_HOME, where the setting's own
        // code has to look as well.
        const QString store = temp.path() + "/config/NAVO/Zorvi.conf";
        // Clears what the previous row wrote, or "missing" would find a value.
        QFile::remove(store);
        if (!stored.isNull()) {
            // The object's end at the closing brace writes the file, before the setting is read.
            QSettings s(store, QSettings::IniFormat);
            s.setValue("Settings/ThumbnailCache", stored);
        }
        // Starting from the opposite value makes a read that changes nothing fail.
        ThumbnailCache::Instance().SetEnabled(!on);
        ReadThumbnailCacheSetting();
        QCOMPARE(ThumbnailCache::Instance().Enabled(), on);
        // The opposite again, so that the value left from before cannot pass for a written one:
        // with "0" stored, the cache is switched on and "1" has to appear.
        ThumbnailCache::Instance().SetEnabled(!on);
        WriteThumbnailCacheSetting();
        QCOMPARE(QSettings(store, QSettings::IniFormat).value("Settings/ThumbnailCache").toString(),
                 on ? "0" : "1");
        // The instance is shared by the whole process, so it is left switched on.
        ThumbnailCache::Instance().SetEnabled(true);
    }
};

// No display is needed: QImage and filling rectangles on it work without a GUI application. The
// moc file has to be included below because the class with Q_OBJECT is declared in a source file.
QTEST_GUILESS_MAIN(TestThumbnailCache)
#include "tst_thumbnailcache.moc"
