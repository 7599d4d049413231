// A folder's pictures and the desktop's thumbnail cache: a second visit takes its thumbnails from
// the cache without opening the files, entries that no longer stand for the file are passed over
// and written again, and files that do not decode are remembered. Beyond the memory budget,
// pictures keep no bytes, and a file changed before they are read is a picture that cannot be
// read (tst_filechanges has every change); and renditions are made for the cells.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QClipboard>
#include <QDirIterator>
#include <QGuiApplication>
#include <QMimeData>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QtTest>
#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

#include "browser/TForm1.h"
#include "graphics/FileIO.h"
#include "graphics/RenditionSize.h"
#include "graphics/jpeg/TJPEGImage.h"
#include "graphics/thumbnails/ThumbnailPng.h"
#include "loading/PictureLoader.h"
#include "loading/TDeferredGraphic.h"
#include "loading/ThumbnailCache.h"
#include "loading/ThumbnailStore.h"
#include "platform/MessageBox.h"
#include "platform/TApplication.h"
#include "platform/TSavePictureDialog.h"
#include "support/Answers.h"
#include "support/OrientedJpeg.h"
#include "support/SaveDialogDriver.h"
#include "support/TestPictures.h"
#include "support/TreeChange.h"

namespace {

using savedialog::kShiftJisName;
using savedialog::WriteBytes;

const std::string kUtf8Name = "写真.bmp";

// The files a load opened, and the pictures it made.
struct Visit {
    std::vector<std::string> opened;
    std::vector<std::unique_ptr<TPicture>> pictures;
};

// Loads paths as the window does, in a loader of its own (as a new process would), and waits
// until the load has ended and its cache entries are written.
Visit VisitFiles(const std::vector<std::string>& paths, int side = 128) {
    Visit visit;
    std::mutex mutex;
    LoadSettings::beforeOpen = [&](const std::string& path) {
        const std::lock_guard lock(mutex);
        visit.opened.push_back(path);
    };
    visit.pictures.resize(paths.size());
    bool finished = false;
    {
        PictureLoader loader;
        loader.SetThumbnailSide(side);
        std::vector<PictureLoader::Source> sources;
        for (const std::string& path : paths) sources.push_back({path, nullptr});
        loader.Start(
            std::move(sources),
            [&](size_t i, std::unique_ptr<TPicture> p) { visit.pictures[i] = std::move(p); }, {},
            [&](size_t) { finished = true; });
        if (!QTest::qWaitFor([&] { return finished; }, 60'000)) visit.pictures.clear();
        loader.Store().WaitIdle();
    }
    LoadSettings::beforeOpen = nullptr;
    return visit;
}

ThumbnailCache& Cache() {
    return ThumbnailCache::Instance();
}

std::string EntryOf(const std::string& path, const char* folder = "large") {
    return Cache().EntryPath(folder, ThumbnailCache::FileUri(path));
}

std::optional<ThumbnailPng> ReadEntry(const std::string& entry) {
    try {
        return ReadThumbnailPng(ReadFileBytes(entry), 1024);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

void SetMtime(const std::string& path, time_t seconds) {
    const timespec times[2] = {{seconds, 0}, {seconds, 0}};
    QCOMPARE(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

QRgb Centre(const TPicture& picture) {
    const QImage r = picture.Graphic()->Rendition();
    return r.pixel(r.width() / 2, r.height() / 2) | 0xff000000;
}

// Every name in a folder, hidden ones too, as bytes.
std::vector<std::string> AllNamesIn(const std::string& folder) {
    std::vector<std::string> names;
    if (DIR* d = ::opendir(folder.c_str())) {
        while (const dirent* e = ::readdir(d))
            if (std::string(e->d_name) != "." && std::string(e->d_name) != "..")
                names.emplace_back(e->d_name);
        ::closedir(d);
    }
    return names;
}

}  // namespace

class TestThumbnailLoad : public QObject {
    Q_OBJECT
    QTemporaryDir dir;
    std::string folder;

    std::string Path(const std::string& name) const { return folder + "/" + name; }

  private slots:
    void initTestCase() {
        folder = QFile::encodeName(dir.path()).toStdString();
        QVERIFY(Cache().Enabled());
    }
    void init() {
        Cache().SetEnabled(true);
        QDir(QFile::decodeName(QByteArray::fromStdString(Cache().Root()))).removeRecursively();
    }
    void cleanupTestCase() {
        // The temporary folder's own removal goes through QString and leaves such names behind.
        ::unlink(Path(kShiftJisName).c_str());
    }

    // A second visit in a new loader opens none of the files: its pictures come from the cache,
    // look as the first visit's did, and keep their file's identity. The names' bytes are the
    // entries' URIs, whatever their encoding.
    void secondVisitTakesTheCache_data() {
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<QSize>("size");
        QTest::newRow("UTF-8 name") << QByteArray::fromStdString(kUtf8Name) << QSize(300, 200);
        QTest::newRow("Shift-JIS name")
            << QByteArray::fromStdString(kShiftJisName) << QSize(40, 30);
        QTest::newRow("JPEG") << QByteArray("photo.jpg") << QSize(640, 480);
    }
    void secondVisitTakesTheCache() {
        QFETCH(QByteArray, name);
        QFETCH(QSize, size);
        const std::string path = Path(name.toStdString());
        if (name.endsWith(".jpg")) {
            QImage image(size, QImage::Format_RGB32);
            image.fill(qRgb(30, 160, 220));
            QVERIFY(image.save(QFile::decodeName(QByteArray::fromStdString(path)), "JPEG", 95));
        } else {
            QVERIFY(WriteBytes(path, SolidBmp(size.width(), size.height(), qRgb(10, 200, 40))));
        }
        const Visit first = VisitFiles({path});
        QCOMPARE(first.opened, std::vector<std::string>{path});
        QVERIFY(first.pictures.at(0));
        // Readable by its owner alone.
        struct stat st;
        QCOMPARE(::stat(EntryOf(path, "normal").c_str(), &st), 0);
        QCOMPARE(st.st_mode & 0777, 0600u);

        const Visit second = VisitFiles({path});
        QVERIFY(second.opened.empty());
        const TPicture& cached = *second.pictures.at(0);
        QVERIFY(cached.Deferred());
        QCOMPARE(cached.Width(), size.width());
        QCOMPARE(cached.Height(), size.height());
        QCOMPARE(cached.Graphic()->Identity(), IdentityOf(path));
        // A photo's thumbnail fills the 128-pixel cell both ways without being enlarged: the
        // large entry, as the normal one's shorter side falls short. (A bitmap's entries come
        // from its reduced rows, which may not reach the large size.)
        const QSize drawn = cached.Graphic()->Rendition().size();
        if (name.endsWith(".jpg"))
            QVERIFY2(std::min(drawn.width(), drawn.height()) >= 128,
                     qPrintable(QStringLiteral("%1 x %2").arg(drawn.width()).arg(drawn.height())));
        const QRgb a = Centre(*first.pictures[0]);
        const QRgb b = Centre(cached);
        QVERIFY2(qAbs(qRed(a) - qRed(b)) <= 2 && qAbs(qGreen(a) - qGreen(b)) <= 2 &&
                     qAbs(qBlue(a) - qBlue(b)) <= 2,
                 "the cached thumbnail is not the picture's");
        // Its bytes, read when needed, are the file's.
        const TPicture loaded = Loaded(cached);
        QVERIFY(!loaded.Deferred());
        QCOMPARE(loaded.Graphic()->Bytes(), ReadFileBytes(path));
        QCOMPARE(loaded.Width(), size.width());
        QCOMPARE(loaded.Height(), size.height());
        if (name.endsWith(".jpg")) {
            // Read to be shown: the full pixels are the file's, and the thumbnail stays the one
            // the grid drew.
            QCOMPARE(loaded.Graphic()->FullImage(), TJPEGImage::Decode(ReadFileBytes(path)));
            QCOMPARE(loaded.Graphic()->Rendition(), cached.Graphic()->Rendition());
        }
    }

    // A photo turned a quarter by its EXIF orientation (stored 640 x 320): its cache entry shows
    // it upright and gives its upright size, and the visit that takes the entry has it upright.
    void orientedPhotoEntryIsUpright_data() {
        QTest::addColumn<QByteArray>("name");
        QTest::newRow("UTF-8 name") << QByteArray("\xe5\x86\x99\xe7\x9c\x9f.jpg");
        QTest::newRow("Shift-JIS name") << QByteArray("\x8e\xca\x90\x5e.jpg");
    }
    void orientedPhotoEntryIsUpright() {
        QFETCH(QByteArray, name);
        const std::string path = Path(name.toStdString());
        QVERIFY(WriteBytes(path, OrientedJpeg(640, 320, 6)));
        const Visit first = VisitFiles({path});
        QVERIFY(first.pictures.at(0));
        QCOMPARE(QSize(first.pictures[0]->Width(), first.pictures[0]->Height()), QSize(320, 640));
        const auto entry = ReadEntry(EntryOf(path, "normal"));
        QVERIFY(entry);
        QCOMPARE(entry->image.size(), QSize(64, 128));
        QVERIFY(SameQuarters(QuartersOf(entry->image), UprightQuarters(6)));
        QCOMPARE(entry->Text("Thumb::Image::Width"), std::optional<std::string>("320"));
        QCOMPARE(entry->Text("Thumb::Image::Height"), std::optional<std::string>("640"));

        const Visit second = VisitFiles({path});
        QVERIFY(second.opened.empty());
        const TPicture& cached = *second.pictures.at(0);
        QCOMPARE(QSize(cached.Width(), cached.Height()), QSize(320, 640));
        QVERIFY(SameQuarters(QuartersOf(cached.Graphic()->Rendition()), UprightQuarters(6)));
        ::unlink(path.c_str());
    }

    // Where only the normal entry is there (a file manager's), it serves every cell it covers:
    // a square picture's 128 x 128 fills a 128-pixel cell, a 4:3 one's 128 x 96 a 96-pixel one.
    // Where both are there, a cell the normal one does not cover takes the large one.
    void normalEntryAloneServesTheCellsItCovers_data() {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<int>("side");
        QTest::addColumn<bool>("largeKept");
        QTest::addColumn<QSize>("drawn");
        QTest::newRow("square, 128 cell") << QSize(400, 400) << 128 << false << QSize(128, 128);
        QTest::newRow("4:3, 96 cell") << QSize(400, 300) << 96 << false << QSize(128, 96);
        QTest::newRow("4:3, 128 cell, both there")
            << QSize(400, 300) << 128 << true << QSize(256, 192);
    }
    void normalEntryAloneServesTheCellsItCovers() {
        QFETCH(QSize, size);
        QFETCH(int, side);
        QFETCH(bool, largeKept);
        QFETCH(QSize, drawn);
        const std::string path = Path("alone.bmp");
        QVERIFY(WriteBytes(path, SolidBmp(size.width(), size.height(), qRgb(90, 20, 160))));
        SetMtime(path, 1'650'000'000 + side);
        QCOMPARE(VisitFiles({path}, side).opened, std::vector<std::string>{path});
        if (!largeKept) QCOMPARE(::unlink(EntryOf(path, "large").c_str()), 0);
        const Visit again = VisitFiles({path}, side);
        QVERIFY(again.opened.empty());
        QVERIFY(again.pictures.at(0) && again.pictures[0]->Deferred());
        QCOMPARE(again.pictures[0]->Graphic()->Rendition().size(), drawn);
    }

    // An entry that no longer stands for the file (another modification time), or that is not
    // a whole PNG, is passed over without a word: the file is loaded and its entry written anew.
    void entryNotForTheFileIsReplaced_data() {
        QTest::addColumn<QString>("change");
        QTest::newRow("file modified since") << "mtime";
        QTest::newRow("entry cut short") << "cut";
        QTest::newRow("entry not a PNG") << "garbage";
    }
    void entryNotForTheFileIsReplaced() {
        QFETCH(QString, change);
        const std::string path = Path("stale.bmp");
        QVERIFY(WriteBytes(path, SolidBmp(200, 100, qRgb(200, 20, 20))));
        SetMtime(path, 1'600'000'000);
        VisitFiles({path});
        for (const char* flavour : {"normal", "large"}) {
            const std::string entry = EntryOf(path, flavour);
            QByteArray bytes = ReadFileBytes(entry);
            if (change == "cut") bytes.truncate(bytes.size() / 2);
            if (change == "garbage") bytes = "\x89PNG\r\n\x1a\n not really";
            if (change != "mtime") QVERIFY(WriteBytes(entry, bytes));
        }
        if (change == "mtime") SetMtime(path, 1'600'000'100);

        const Visit again = VisitFiles({path});
        QCOMPARE(again.opened, std::vector<std::string>{path});
        QVERIFY(again.pictures.at(0));
        const auto entry = ReadEntry(EntryOf(path));
        QVERIFY(entry.has_value());
        QCOMPARE(entry->Text("Thumb::MTime"),
                 std::optional<std::string>(change == "mtime" ? "1600000100" : "1600000000"));
        QVERIFY(VisitFiles({path}).opened.empty());
    }

    // A file that does not decode is remembered in the cache and not opened on the next visit;
    // one that merely cannot be read (here: beyond the size the readers take) is tried again.
    void failures() {
        const std::string damaged = Path("damaged.bmp");
        const std::string huge = Path("huge.bmp");
        QVERIFY(WriteBytes(damaged, "BM damaged"));
        QVERIFY(WriteBytes(huge, SolidBmp(4, 4, Qt::red)));
        QCOMPARE(::truncate(huge.c_str(), (off_t{1} << 30) + 4096), 0);
        const Visit first = VisitFiles({damaged, huge});
        QVERIFY(!first.pictures.at(0) && !first.pictures.at(1));
        QVERIFY(Cache().IsKnownFailure(*ThumbnailSource(damaged)));
        QVERIFY(!Cache().IsKnownFailure(*ThumbnailSource(huge)));

        const Visit second = VisitFiles({damaged, huge});
        QCOMPARE(second.opened, std::vector<std::string>{huge});
        QVERIFY(!second.pictures.at(0) && !second.pictures.at(1));
        // Once it changes, it is tried again.
        QVERIFY(WriteBytes(damaged, SolidBmp(3, 3, Qt::blue)));
        SetMtime(damaged, 1'700'000'000);
        const Visit third = VisitFiles({damaged});
        QCOMPARE(third.opened, std::vector<std::string>{damaged});
        QVERIFY(third.pictures.at(0));
        ::unlink(huge.c_str());
    }

    // A load writes no entry while it runs, whatever the folder's size: the entries wait for its
    // end, and the files beyond what may wait are read again from the files once those are
    // written. A file that changed since it loaded is left for its next visit.
    void noEntryWrittenDuringTheLoad() {
        constexpr int kFiles = 300;
        constexpr size_t kChanged = 290;
        QTemporaryDir many;
        const std::string in = QFile::encodeName(many.path()).toStdString();
        std::vector<std::string> paths;
        for (int i = 0; i < kFiles; ++i) {
            paths.push_back(in + "/" + std::to_string(1000 + i) + ".bmp");
            QVERIFY(WriteBytes(paths.back(), SolidBmp(2, 2, QColor(i % 256, 40, 90))));
        }
        const auto entries = [&] {
            return static_cast<int>(std::count_if(paths.begin(), paths.end(), [](const auto& p) {
                return ::access(EntryOf(p, "normal").c_str(), F_OK) == 0;
            }));
        };
        // Two threads: when kChanged loads, all files before it but one have been handed over,
        // so it is beyond the waiting entries.
        LoadSettings::threads = 2;
        const auto restore = qScopeGuard([] {
            LoadSettings::threads = 0;
            LoadSettings::beforeOpen = nullptr;
        });
        std::mutex mutex;
        int opened = 0;
        int duringTheLoad = -1;
        LoadSettings::beforeOpen = [&](const std::string&) {
            const std::lock_guard lock(mutex);
            if (++opened < kFiles) return;
            // The last file: the entries of all others have been handed over; a writer that
            // wrote during the load has had time to.
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            duringTheLoad = entries();
        };
        // kChanged changes once it has arrived (it was read and handed to the store) and before
        // its picture is read again: it gets no entry now, and one on its next visit. Another
        // size, so that the change shows whatever the clock's resolution.
        bool changed = false;
        bool finished = false;
        {
            PictureLoader loader;
            std::vector<PictureLoader::Source> sources;
            for (const std::string& path : paths) sources.push_back({path, nullptr});
            loader.Start(
                std::move(sources),
                [&](size_t i, std::unique_ptr<TPicture>) {
                    if (i == kChanged) changed = WriteBytes(paths[i], SolidBmp(3, 3, Qt::red));
                },
                {}, [&](size_t) { finished = true; });
            QVERIFY(QTest::qWaitFor([&] { return finished; }, 60'000));
            loader.Store().WaitIdle();
        }
        QVERIFY(changed);
        QCOMPARE(duringTheLoad, 0);
        // After the load every file has its entry, those beyond the waiting ones read again
        // from their files; the next visit opens only the changed one.
        QCOMPARE(entries(), kFiles - 1);
        QCOMPARE(::access(EntryOf(paths[kChanged], "normal").c_str(), F_OK), -1);
        QCOMPARE(VisitFiles(paths).opened, std::vector<std::string>{paths[kChanged]});
        QCOMPARE(entries(), kFiles);
    }

    // Two load threads hand over their pictures at the same moment when one place is left among
    // the waiting entries: the one that misses it is read again from its file after the load like
    // any beyond the bound, not dropped. Each round is a new store, so the race comes back.
    void lastWaitingPlaceTakenAtOnce() {
        QTemporaryDir here;
        const std::string base = QFile::encodeName(here.path()).toStdString();
        const std::string filler = base + "/filler.bmp";
        QVERIFY(WriteBytes(filler, "BM damaged"));
        const auto fillerSource = ThumbnailSource(filler);
        QVERIFY(fillerSource);
        const std::array<std::string, 2> paths{base + "/a.bmp", base + "/b.bmp"};
        std::array<std::optional<ThumbnailCache::Source>, 2> sources;
        std::array<TPicture, 2> pictures;
        // An image of the cache's largest size: copying it aside is what Add does between
        // looking at the bound and handing the entry over.
        QImage image(256, 256, QImage::Format_ARGB32_Premultiplied);
        image.fill(qRgb(20, 90, 160));
        for (size_t k = 0; k < paths.size(); ++k) {
            QVERIFY(WriteBytes(paths[k], SolidBmp(256, 256, qRgb(20, 90, 160))));
            sources[k] = ThumbnailSource(paths[k]);
            QVERIFY(sources[k]);
            pictures[k].LoadFromFile(paths[k]);
        }
        for (int round = 0; round < 20; ++round) {
            for (const std::string& path : paths) ::unlink(EntryOf(path, "normal").c_str());
            ThumbnailStore store;
            store.Hold(true);
            for (size_t i = 0; i + 1 < ThumbnailStore::kMaxWaiting; ++i)
                store.AddFailure(*fillerSource);
            std::atomic<int> ready{0};
            const auto add = [&](size_t k) {
                ++ready;
                while (ready.load() < 2) std::this_thread::yield();
                store.Add(*sources[k], *pictures[k].Graphic(), image);
            };
            std::thread first(add, 0);
            std::thread second(add, 1);
            first.join();
            second.join();
            store.Hold(false);
            store.WaitIdle();
            for (const std::string& path : paths)
                QVERIFY2(::access(EntryOf(path, "normal").c_str(), F_OK) == 0,
                         qPrintable(QStringLiteral("round %1: no entry for %2")
                                        .arg(round)
                                        .arg(QString::fromStdString(path))));
        }
    }

    // A file beyond the waiting entries is read again once they are written, and gets its
    // entry: whatever its modification time (one before 1970 with a fraction of a second has a
    // whole-second time below the nanoseconds'), and a failure entry when it does not decode.
    void readAgainBeyondTheWaitingEntries_data() {
        QTest::addColumn<bool>("damaged");
        QTest::addColumn<qint64>("seconds");
        QTest::addColumn<long>("nanoseconds");
        QTest::newRow("recent, fraction") << false << qint64{1'700'000'000} << 250'000'000L;
        QTest::newRow("before 1970, whole") << false << qint64{-86'400} << 0L;
        QTest::newRow("before 1970, fraction") << false << qint64{-1} << 500'000'000L;
        QTest::newRow("does not decode") << true << qint64{1'700'000'000} << 0L;
    }
    void readAgainBeyondTheWaitingEntries() {
        QFETCH(bool, damaged);
        QFETCH(qint64, seconds);
        QFETCH(long, nanoseconds);
        QTemporaryDir here;
        const std::string base = QFile::encodeName(here.path()).toStdString();
        const std::string filler = base + "/filler.bmp";
        const std::string path = base + "/beyond.bmp";
        QVERIFY(WriteBytes(filler, "BM damaged"));
        QVERIFY(WriteBytes(path, damaged ? "BM damaged" : SolidBmp(40, 30, qRgb(20, 90, 160))));
        const timespec times[2] = {{static_cast<time_t>(seconds), nanoseconds},
                                   {static_cast<time_t>(seconds), nanoseconds}};
        QCOMPARE(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
        TPicture picture;
        if (!damaged) picture.LoadFromFile(path);
        const auto source = ThumbnailSource(path);
        QVERIFY(source);
        QCOMPARE(source->mtime, seconds);
        {
            ThumbnailStore store;
            store.Hold(true);
            for (size_t i = 0; i < ThumbnailStore::kMaxWaiting; ++i)
                store.AddFailure(*ThumbnailSource(filler));
            if (damaged)
                store.AddFailure(*source);
            else
                store.Add(*source, *picture.Graphic(), QImage());
            store.Hold(false);
            store.WaitIdle();
        }
        if (damaged) {
            QVERIFY(Cache().IsKnownFailure(*source));
            return;
        }
        const auto entry = ReadEntry(EntryOf(path, "normal"));
        QVERIFY(entry);
        QCOMPARE(entry->Text("Thumb::MTime"), std::optional(std::to_string(seconds)));
    }

    // Switched off, the cache is neither read nor written.
    void switchedOff() {
        const std::string path = Path("off.bmp");
        QVERIFY(WriteBytes(path, SolidBmp(300, 20, Qt::green)));
        VisitFiles({path});
        Cache().SetEnabled(false);
        QCOMPARE(VisitFiles({path}).opened, std::vector<std::string>{path});
        const std::string other = Path("off2.bmp");
        QVERIFY(WriteBytes(other, SolidBmp(300, 20, Qt::green)));
        VisitFiles({other});
        Cache().SetEnabled(true);
        QVERIFY(!QFile::exists(QFile::decodeName(QByteArray::fromStdString(EntryOf(other)))));
    }

    // Once the cells are drawn, the pictures nearest the selection get their bytes as far as
    // the memory budget goes; beyond it the pictures farthest from the selection keep only their
    // rendition and identity, and their bytes are read again when needed, under the same check.
    void beyondTheBudget() {
        QTemporaryDir here;
        const std::string base = QFile::encodeName(here.path()).toStdString();
        for (int i = 0; i < 10; ++i)
            QVERIFY(WriteBytes(base + "/p" + std::to_string(i) + ".bmp",
                               SolidBmp(300, 200, QColor(20 * i, 100, 200 - 10 * i))));
        Answers answers(Mb::kIdOk);
        QList<Box>& boxes = answers.boxes;
        std::string& target = answers.target;
        auto form = std::make_unique<TForm1>();
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
        Cache().SetEnabled(false);
        // A picture as the window keeps it: its rendition made for the window's cells.
        SetRenditionNeed(form->CellNeed());
        TPicture one;
        one.LoadFromFile(base + "/p0.bmp");
        const int64_t rendition = one.Graphic()->Rendition().sizeInBytes();
        const int64_t bytes = one.Graphic()->Bytes().size();
        // Room for every rendition and the bytes of three pictures and a half.
        LoadSettings::memoryBudget = 10 * rendition + 3 * bytes + bytes / 2;
        form->PathDir->SetPath(base, true);
        QTRY_VERIFY(!ChangePending(*form->PathDir));
        QVERIFY(QTest::qWaitFor([&] { return !form->Loading() && !form->ReadingBytes(); }, 20'000));
        QCOMPARE(form->FileListBox1->ItemIndex(), 0);
        for (int i = 0; i < 10; ++i) {
            QVERIFY(form->PictureAt(i));
            QCOMPARE(form->PictureAt(i)->Deferred(), i >= 3);
        }
        QVERIFY(form->keptBytes <= uint64_t(LoadSettings::memoryBudget));

        // Unchanged, a picture beyond the budget saves its file's bytes.
        form->FileListBox1->SetItemIndex(8);
        target = base + "/same.bmp";
        form->mnuSaveAsClick(nullptr);
        QVERIFY(boxes.isEmpty());
        QCOMPARE(ReadFileBytes(target), ReadFileBytes(base + "/p8.bmp"));
        QCOMPARE(::unlink(target.c_str()), 0);

        // Shown, it has its bytes again; the picture now farthest from the selection gives up its.
        form->FileListBox1->SetItemIndex(7);
        form->mnuSelectClick(nullptr);
        QVERIFY(!form->PictureAt(7)->Deferred());
        QVERIFY(form->PictureAt(0)->Deferred());
        QVERIFY(form->keptBytes <= uint64_t(LoadSettings::memoryBudget));

        // Stepping on to 8 (which kept its bytes since Save As) reads 9 ahead from its file.
        // 9's pixels change meanwhile, its modification time set back: shown next, it is no
        // picture (not the read made before the change), and its cell shows what the file holds
        // now, which Save As then writes.
        form->MoveSelection(3);
        QCOMPARE(form->FileListBox1->ItemIndex(), 8);
        QVERIFY(form->PictureAt(9)->Deferred());
        form->readAhead.WaitIdle();
        const std::string p9 = base + "/p9.bmp";
        struct stat before;
        QCOMPARE(::stat(p9.c_str(), &before), 0);
        QVERIFY(WriteBytes(p9, SolidBmp(300, 200, Qt::white)));
        const timespec times[2] = {before.st_atim, before.st_mtim};
        QCOMPARE(::utimensat(AT_FDCWD, p9.c_str(), times, 0), 0);
        form->MoveSelection(3);
        QCOMPARE(form->FileListBox1->ItemIndex(), 9);
        QVERIFY(form->Image1->Picture().Empty());
        QCOMPARE(form->PictureAt(9)->Graphic()->Rendition().pixel(10, 10), QColor(Qt::white).rgb());
        QCOMPARE(form->PictureAt(9)->Graphic()->Identity(), IdentityOf(p9));
        form->mnuSaveAsClick(nullptr);
        QVERIFY(boxes.isEmpty());
        QCOMPARE(ReadFileBytes(target), ReadFileBytes(p9));
        QCOMPARE(AllNamesIn(base).size(), size_t(11));

        form.reset();
        LoadSettings::memoryBudget = 0;
    }

    // Renditions are no bigger than the cells need; cells made bigger get bigger ones.
    void renditionsSizedToCells() {
        QTemporaryDir here;
        const std::string base = QFile::encodeName(here.path()).toStdString();
        QVERIFY(WriteBytes(base + "/p.bmp", SolidBmp(400, 300, Qt::darkCyan)));
        auto form = std::make_unique<TForm1>();
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
        Cache().SetEnabled(false);
        const auto cells = [&](int side) {
            form->CellCX = form->CellCY = side;
            form->DrawGrid1->SetDefaultColWidth(side);
            form->DrawGrid1->SetDefaultRowHeight(side);
            form->LayoutGrid(true);
        };
        cells(64);
        form->PathDir->SetPath(base, true);
        QTRY_VERIFY(!ChangePending(*form->PathDir));
        QVERIFY(QTest::qWaitFor([&] { return !form->Loading(); }, 20'000));
        // 58 pixels high inside the cell, the width in proportion.
        QCOMPARE(form->PictureAt(0)->Graphic()->Rendition().size(), QSize(78, 58));
        cells(150);
        QVERIFY(QTest::qWaitFor([&] { return !form->Loading(); }, 20'000));
        QCOMPARE(form->PictureAt(0)->Graphic()->Rendition().size(), QSize(192, 144));
        // Smaller cells keep what there is.
        cells(100);
        QVERIFY(!form->Loading());
        QCOMPARE(form->PictureAt(0)->Graphic()->Rendition().size(), QSize(192, 144));
        form.reset();
    }
};

int main(int argc, char** argv) {
    QTemporaryDir config;
    QTemporaryDir cache;
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(config.path()));
    qputenv("XDG_CACHE_HOME", QFile::encodeName(cache.path()));
    TApplication application(argc, argv);
    application.Title = QStringLiteral("Zorvi");
    TestThumbnailLoad test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_thumbnailload.moc"
