// The picture object's shared parts: the byte reader, file access by byte paths, the choice of
// kind by extension, and atomic saving.
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QTemporaryDir>
#include <QtTest>

#include "graphics/ByteReader.h"
#include "graphics/CheckedMath.h"
#include "graphics/Exception.h"
#include "graphics/FileIO.h"
#include "graphics/TPicture.h"
#include "support/AsNobody.h"

namespace {

// Encodes the folder as the file system's bytes and appends the name byte for byte, so a name that
// is not valid UTF-8 reaches the system calls unchanged.
std::string Path(const QTemporaryDir& dir, const char* name) {
    return QFile::encodeName(dir.path()).toStdString() + "/" + name;
}

// Sets up a test's starting file with plain system calls rather than the code under test. An
// existing file is truncated first.
void WriteRaw(const std::string& path, const QByteArray& data) {
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    QVERIFY(fd >= 0);
    QCOMPARE(::write(fd, data.constData(), size_t(data.size())), ssize_t(data.size()));
    ::close(fd);
}

}  // namespace

// The tests that touch files each make their own QTemporaryDir, so none depends on files another
// left behind. Process-wide settings that a test changes must be put back before it returns.
class TestGraphicsCore : public QObject {
    Q_OBJECT
  private slots:
    void readerStopsAtEnd() {
        const QByteArray bytes("\x01\x02\x03\x04\x05", 5);
        ByteReader r(bytes);
        // The lowest byte comes first: 01 02 03 04 reads as 0x04030201. One byte is then left, too
        // few for the U16 that follows.
        QCOMPARE(r.U32(), 0x04030201u);
        QVERIFY_THROWS_EXCEPTION(EInvalidGraphic, r.U16());
        QCOMPARE(r.Pos(), size_t(4));  // a failed read does not move
        QCOMPARE(r.U8(), uint8_t(5));
        QVERIFY_THROWS_EXCEPTION(EInvalidGraphic, r.U8());
        QVERIFY_THROWS_EXCEPTION(EInvalidGraphic, r.Seek(6));
        QVERIFY_THROWS_EXCEPTION(EInvalidGraphic, r.Sub(3, 3));
        // SIZE_MAX + 2 wraps round to 1, so a bounds check that simply added offset and length
        // would let this through.
        QVERIFY_THROWS_EXCEPTION(EInvalidGraphic, r.Sub(SIZE_MAX, 2));
        // The offset counts from the start of the data, not from the read position, which is at
        // the end by now. Bytes 3 and 4 are 04 05, giving 0x0504.
        QCOMPARE(r.Sub(3, 2).U16(), uint16_t(0x0504));
    }

    void sizeLimits() {
        // 16384 x 16384 is exactly 2^28 pixels and must be accepted. One more column is refused.
        CheckPictureSize(16384, 16384);
        QVERIFY_THROWS_EXCEPTION(EInvalidGraphic, CheckPictureSize(16385, 16384));
        QVERIFY_THROWS_EXCEPTION(EInvalidGraphic, CheckPictureSize(0, 5));
        QVERIFY_THROWS_EXCEPTION(EInvalidGraphic, CheckPictureSize(5, -1));
        // The product is 2^32, which would wrap to 0 in 32 bits.
        QVERIFY_THROWS_EXCEPTION(EInvalidGraphic, CheckedMul<uint32_t>(0x10000, 0x10000));
    }

    void extensionDecidesKind_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("ext");
        QTest::newRow("lower") << "a.bmp"
                               << "bmp";
        QTest::newRow("upper") << "A.JPEG"
                               << "jpeg";
        QTest::newRow("mixed") << "x.y.WmF"
                               << "wmf";
        QTest::newRow("none") << "noext"
                              << "";
        // The only dot belongs to the folder's name, so the file itself has no extension.
        QTest::newRow("dot in folder") << "dir.bmp/file"
                                       << "";
        QTest::newRow("trailing dot") << "a."
                                      << "";
    }
    void extensionDecidesKind() {
        QFETCH(QString, name);
        QFETCH(QString, ext);
        QCOMPARE(QString::fromStdString(LowerExtension(name.toStdString())), ext);
    }

    void unknownOrMissingFilesFail() {
        QTemporaryDir dir;
        TPicture p;
        WriteRaw(Path(dir, "a.png"), "whatever");
        QVERIFY_THROWS_EXCEPTION(EInvalidGraphic, p.LoadFromFile(Path(dir, "a.png")));
        QVERIFY_THROWS_EXCEPTION(Exception, p.LoadFromFile(Path(dir, "missing.bmp")));
        // Opening a pipe for reading normally waits for a writer. The load has to refuse it, or
        // the test would hang here.
        QVERIFY(::mkfifo(Path(dir, "pipe.bmp").c_str(), 0644) == 0);
        QVERIFY_THROWS_EXCEPTION(EFOpenError, p.LoadFromFile(Path(dir, "pipe.bmp")));
        // None of the failed loads may leave a picture or a size behind.
        QVERIFY(p.Empty());
        QCOMPARE(p.Width(), 0);
        QCOMPARE(p.Height(), 0);
    }

    void readsNamesThatAreNotUtf8() {
        QTemporaryDir dir;
        // "日本" in Shift-JIS: not valid UTF-8.
        const std::string path = Path(dir, "\x93\xfa\x96\x7b.dat");
        WriteRaw(path, "abc");
        const QByteArray read = ReadFileBytes(path);
        // Qt cannot name this file to remove it with the folder: it goes by its bytes.
        ::unlink(path.c_str());
        QCOMPARE(read, QByteArray("abc"));
    }

    void atomicWriteKeepsOldFileOnFailure() {
        QTemporaryDir dir;
        const std::string path = Path(dir, "keep.bin");
        WriteRaw(path, "old");
        WriteFileAtomically(path, "new contents");
        QCOMPARE(ReadFileBytes(path), QByteArray("new contents"));

        QVERIFY_THROWS_EXCEPTION(EFCreateError,
                                 WriteFileAtomically(Path(dir, "no/such/dir.bin"), "x"));
        // The rename onto a folder fails after the data was written: the temporary file goes.
        QVERIFY(QDir(dir.path()).mkdir("sub"));
        QVERIFY_THROWS_EXCEPTION(EFCreateError, WriteFileAtomically(Path(dir, "sub"), "x"));
        // Hidden entries are listed too, so a leftover temporary file shows up even if its name
        // starts with a dot.
        QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 (QStringList{"keep.bin", "sub"}));
    }

    // A read-only folder: the write fails, the old file stays, nothing is left behind.
    void atomicWriteIntoAReadOnlyFolderFails() {
        // Root may write into a folder whatever its mode, so the check below means nothing with
        // root's rights.
        RUN_AS_NOBODY_WHEN_ROOT();
        QTemporaryDir dir;
        const std::string path = Path(dir, "keep.bin");
        WriteRaw(path, "old");
        // Mode 0555 stops new names in the folder, but keep.bin itself stays writable. Writing in
        // place would therefore succeed, and only a write by way of a new file fails.
        QVERIFY(::chmod(QFile::encodeName(dir.path()).constData(), 0555) == 0);
        QVERIFY_THROWS_EXCEPTION(EFCreateError, WriteFileAtomically(path, "x"));
        // Restored before the comparisons, since a failed one returns at once and the folder could
        // not then be emptied.
        QVERIFY(::chmod(QFile::encodeName(dir.path()).constData(), 0755) == 0);
        QCOMPARE(ReadFileBytes(path), QByteArray("old"));
        QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList{"keep.bin"});
    }

    // A write that fails part way (the file size limit stops it, even for root) leaves the file
    // that was there intact and no temporary file behind.
    void failedWriteOverAnExistingFileKeepsIt() {
        QTemporaryDir dir;
        const std::string path = Path(dir, "keep.bmp");
        WriteRaw(path, "the old contents");
        struct rlimit old;
        QVERIFY(::getrlimit(RLIMIT_FSIZE, &old) == 0);
        struct rlimit small = old;
        // Only the soft limit is lowered. The hard limit stays, so the old value can be set again
        // afterwards.
        small.rlim_cur = 4096;
        // By default this signal ends the process. When it is ignored, the write past the limit
        // returns an error instead.
        auto previous = ::signal(SIGXFSZ, SIG_IGN);
        QVERIFY(::setrlimit(RLIMIT_FSIZE, &small) == 0);
        bool threw = false;
        try {
            WriteFileAtomically(path, QByteArray(100000, 'x'));
        } catch (const EFCreateError&) {
            // The result is noted and checked later, so that the limit and the signal handler are
            // restored before a failed check can leave the test.
            threw = true;
        }
        ::setrlimit(RLIMIT_FSIZE, &old);
        ::signal(SIGXFSZ, previous);
        QVERIFY(threw);
        QCOMPARE(ReadFileBytes(path), QByteArray("the old contents"));
        QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList{"keep.bmp"});
    }

    void atomicWriteFollowsLinks() {
        QTemporaryDir dir;
        const std::string real = Path(dir, "real.bin");
        WriteRaw(real, "old");
        // The link's target is relative, so it has to be resolved against the link's folder and
        // not the current directory.
        QVERIFY(::symlink("real.bin", Path(dir, "link.bin").c_str()) == 0);
        WriteFileAtomically(Path(dir, "link.bin"), "through");
        QCOMPARE(ReadFileBytes(real), QByteArray("through"));
        struct stat st;
        // lstat looks at the link itself. A rename onto the link's own path would have left a
        // regular file here.
        QVERIFY(::lstat(Path(dir, "link.bin").c_str(), &st) == 0 && S_ISLNK(st.st_mode));
    }
};

QTEST_GUILESS_MAIN(TestGraphicsCore)
#include "tst_graphics_core.moc"
