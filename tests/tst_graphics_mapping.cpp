// Mapped JPEG files and pooled pixel buffers: a mapped picture gives the same bytes, pixels and
// saved file as a read one; a file truncated under its mapping reads as zeros instead of killing
// the program, while a bus error anywhere else still ends it; mappings and buffers are given back.
#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>
#include <thread>

#include "graphics/MappedFiles.h"
#include "graphics/PixelBuffers.h"
#include "graphics/TPicture.h"
#include "graphics/jpeg/TJPEGImage.h"

namespace {

const QString kJpeg = QStringLiteral(ZORVI_CORPORA "/jpeg/jpeg-decoder/reftest/rgb.jpg");

QByteArray ReadAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Resident kilobytes of the mapping that starts at p, from /proc/self/smaps; -1 if none starts there.
long ResidentKb(const void* p) {
    QFile smaps(QStringLiteral("/proc/self/smaps"));
    if (!smaps.open(QIODevice::ReadOnly | QIODevice::Text)) return -1;
    const QByteArray start = QByteArray::number(reinterpret_cast<quintptr>(p), 16) + '-';
    bool inside = false;
    for (const QByteArray& line : smaps.readAll().split('\n')) {
        if (!line.isEmpty() && !line.contains(':')) inside = false;
        if (line.startsWith(start)) inside = true;
        if (inside && line.startsWith("Rss:"))
            return line.mid(4).trimmed().split(' ').value(0).toLong();
    }
    return -1;
}

std::string Native(const QString& path) {
    return QFile::encodeName(path).toStdString();
}

}  // namespace

class TestMapping : public QObject {
    Q_OBJECT

    QTemporaryDir dir;
    QByteArray original;

    // A fresh copy of the corpus file, so that a test may truncate it.
    QString Copy(const QString& name) {
        const QString path = dir.filePath(name);
        QFile out(path);
        if (!out.open(QIODevice::WriteOnly) || out.write(original) != original.size()) return {};
        return path;
    }

  private slots:
    void initTestCase() {
        original = ReadAll(kJpeg);
        if (original.isEmpty()) QSKIP("the JPEG corpus is not there");
        QVERIFY(original.size() >= 64 * 1024);
    }

    void mappedPictureIsTheFile() {
        const size_t before = MappedFiles::Count();
        const QString path = Copy(QStringLiteral("a.jpg"));
        {
            TPicture picture;
            picture.LoadFromFile(Native(path));
            const TGraphic* graphic = picture.Graphic();
            QVERIFY(graphic);
            if (!MappedFiles::Contains(graphic->Bytes().constData()))
                QSKIP("the temporary folder is not on a local disk: files are read there");
            QCOMPARE(MappedFiles::Count(), before + 1);
            QCOMPARE(graphic->Bytes(), original);
            const QImage read = TJPEGImage::Decode(original);
            QVERIFY(!read.isNull());
            QCOMPARE(graphic->FullImage(), read);

            // Once read, the file's pages can leave the process and come back when read again.
            QVERIFY(ResidentKb(graphic->Bytes().constData()) > 0);
            MappedFiles::EvictAll();
            QCOMPARE(ResidentKb(graphic->Bytes().constData()), 0L);
            QCOMPARE(graphic->Bytes(), original);

            const QString saved = dir.filePath(QStringLiteral("saved.jpg"));
            picture.SaveToFile(Native(saved));
            QCOMPARE(ReadAll(saved), original);
            // Saving over its own file replaces the file, never writes into the mapped one.
            picture.SaveToFile(Native(path));
            QCOMPARE(ReadAll(path), original);
            QCOMPARE(graphic->Bytes(), original);
        }
        QCOMPARE(MappedFiles::Count(), before);
    }

    // Another program cuts the file short while it is shown: what is gone reads as zeros, the
    // picture stays its size, and nothing crashes, whether the cut is at nothing or halfway.
    void truncatedUnderTheMapping_data() {
        QTest::addColumn<int>("keep");
        QTest::newRow("to nothing") << 0;
        QTest::newRow("to half") << int(original.size() / 2);
    }
    void truncatedUnderTheMapping() {
        QFETCH(int, keep);
        const QString path = Copy(QStringLiteral("cut.jpg"));
        TPicture picture;
        picture.LoadFromFile(Native(path));
        const TGraphic* graphic = picture.Graphic();
        if (!MappedFiles::Contains(graphic->Bytes().constData())) QSKIP("files are read here");
        const QSize size(picture.Width(), picture.Height());
        QVERIFY(QFile::resize(path, keep));

        const QImage full = graphic->FullImage();
        QVERIFY(full.isNull() || full.size() == size);
        const QByteArray bytes = graphic->Bytes();
        QCOMPARE(bytes.size(), original.size());
        QCOMPARE(bytes.left(keep), original.left(keep));
        QCOMPARE(bytes.mid(keep), QByteArray(original.size() - keep, '\0'));
        const QString saved = dir.filePath(QStringLiteral("cut-saved.jpg"));
        picture.SaveToFile(Native(saved));
        QCOMPARE(ReadAll(saved).size(), original.size());
        QCOMPARE(QSize(picture.Width(), picture.Height()), size);
    }

    // The guard answers only for its own mappings: a bus error elsewhere still ends the program
    // (or reaches the handler that was there before, as under a sanitizer, which ends it too).
    void busErrorElsewhereStillEndsTheProgram() {
        const QString path = Copy(QStringLiteral("other.jpg"));
        TPicture picture;
        picture.LoadFromFile(Native(path));  // the guard is installed by the first mapping
        const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR);
        QVERIFY(fd >= 0);
        auto* mapped = static_cast<volatile const char*>(
            ::mmap(nullptr, 8192, PROT_READ, MAP_SHARED, fd, 0));
        QVERIFY(mapped != MAP_FAILED);
        QCOMPARE(::ftruncate(fd, 0), 0);
        const pid_t child = ::fork();
        QVERIFY(child >= 0);
        if (child == 0) {
            // Whoever reports the crash reports it to nobody.
            const int null = ::open("/dev/null", O_WRONLY);
            ::dup2(null, 1);
            ::dup2(null, 2);
            const char c = mapped[4096];
            ::_exit(c == 0 ? 0 : 1);  // reached only if the read did not fault
        }
        int status = 0;
        QCOMPARE(::waitpid(child, &status, 0), child);
        QVERIFY2(!(WIFEXITED(status) && WEXITSTATUS(status) == 0), "the bus error was swallowed");
        ::munmap(const_cast<char*>(mapped), 8192);
        ::close(fd);
    }

    // A big image's buffer goes back to the pool when its last copy goes, and the next image of
    // that size reuses it; small images never come from the pool.
    void buffersAreReused() {
        PixelBuffers::Trim();
        const int w = 3000, h = 2000;  // 24 MB
        QImage a = PixelBuffers::NewImage(w, h, QImage::Format_RGB32);
        QVERIFY(!a.isNull());
        const uchar* bits = a.constBits();
        a.fill(Qt::red);
        QImage copy = a;
        a = QImage();
        QCOMPARE(PixelBuffers::FreeCount(), size_t(0));
        QCOMPARE(copy.pixel(w - 1, h - 1), qRgb(255, 0, 0));
        copy = QImage();
        QCOMPARE(PixelBuffers::FreeCount(), size_t(1));

        QImage b = PixelBuffers::NewImage(w, h - 10, QImage::Format_ARGB32);
        QCOMPARE(b.constBits(), bits);
        QCOMPARE(PixelBuffers::FreeCount(), size_t(0));
        b = QImage();
        // A picture needing less than half the free buffer gets its own.
        QImage small = PixelBuffers::NewImage(w, h / 3, QImage::Format_RGB32);  // 8 MB
        QVERIFY(small.constBits() != bits);
        QCOMPARE(PixelBuffers::FreeCount(), size_t(1));
        small = QImage();
        QImage tiny = PixelBuffers::NewImage(64, 64, QImage::Format_RGB32);
        QVERIFY(!tiny.isNull());
        tiny = QImage();
        QCOMPARE(PixelBuffers::FreeCount(), size_t(2));

        // No more than three are kept idle.
        std::vector<QImage> many;
        for (int i = 0; i < 6; ++i) many.push_back(PixelBuffers::NewImage(w, h, QImage::Format_RGB32));
        many.clear();
        QCOMPARE(PixelBuffers::FreeCount(), size_t(3));
        PixelBuffers::Trim();
        QCOMPARE(PixelBuffers::FreeCount(), size_t(0));
        QCOMPARE(PixelBuffers::FreeBytes(), size_t(0));
    }

    // A buffer made ready is taken by a decode on any thread but one that leaves it to others.
    void readyBufferIsLeftToOthers() {
        PixelBuffers::Trim();
        const size_t bytes = size_t(2000) * 1500 * 4;
        PixelBuffers::Prepare(bytes);
        QCOMPARE(PixelBuffers::FreeCount(), size_t(1));
        PixelBuffers::Prepare(bytes);  // one is enough
        QCOMPARE(PixelBuffers::FreeCount(), size_t(1));
        QImage background;
        std::thread([&] {
            const PixelBuffers::KeepForOthers keep(1);
            background = PixelBuffers::NewImage(2000, 1500, QImage::Format_RGB32);
        }).join();
        QVERIFY(!background.isNull());
        QCOMPARE(PixelBuffers::FreeCount(), size_t(1));
        const QImage shown = PixelBuffers::NewImage(2000, 1500, QImage::Format_RGB32);
        QCOMPARE(PixelBuffers::FreeCount(), size_t(0));
        PixelBuffers::Prepare(PixelBuffers::kPooledBytes - 1);  // too small to pool
        QCOMPARE(PixelBuffers::FreeCount(), size_t(0));
    }
};

QTEST_GUILESS_MAIN(TestMapping)
#include "tst_graphics_mapping.moc"
