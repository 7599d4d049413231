// Loading a folder in the background: the same pictures in the same positions whatever the
// thread count, the window answering during the load, visible cells first, a folder change
// ending the load, the progress bar of a long load, and reading the next picture ahead in the
// single picture view.
#include <QBuffer>
#include <QDataStream>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QProgressBar>
#include <QScopeGuard>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>
#include <atomic>
#include <mutex>
#include <thread>

#include "browser/TForm1.h"
#include "graphics/Background.h"
#include "graphics/Exception.h"
#include "graphics/PixelCache.h"
#include "graphics/metafile/RecordingSink.h"
#include "graphics/metafile/TMetafile.h"
#include "graphics/thumbnails/ThumbnailPng.h"
#include "loading/PictureLoader.h"
#include "loading/ThumbnailCache.h"
#include "platform/TApplication.h"
#include "support/Corpora.h"
#include "support/TestPictures.h"
#include "support/TreeChange.h"

namespace {

QColor ColourOf(int i) {
    return QColor(i * 9 % 256, 255 - i * 7 % 256, 80);
}

// What file i of the mixed folder holds: a bitmap of this size, or (invalid size) nothing that
// loads. Some are larger than a thumbnail, so that both ways of making one are taken.
QSize MixedSize(int i) {
    if (i % 7 == 3 || i == 10) return QSize();
    if (i % 5 == 0) return QSize(300 + i, 200 + 2 * i);
    return QSize(8 + 5 * i, 6 + 3 * i);
}

std::string MakeFolder(const QTemporaryDir& dir, int count, QSize (*sizeOf)(int)) {
    for (int i = 0; i < count; ++i) {
        QFile f(dir.filePath(QStringLiteral("p%1.bmp").arg(i, 2, 10, QLatin1Char('0'))));
        if (!f.open(QIODevice::WriteOnly)) return {};
        const QSize size = sizeOf(i);
        if (size.isValid())
            f.write(SolidBmp(size.width(), size.height(), ColourOf(i)));
        else if (i != 10)
            f.write("BM damaged");  // file 10 stays empty
    }
    return QFile::encodeName(dir.path()).toStdString();
}

// Paint events of the progress bar, as the user would see them during a load.
struct PaintWatch : QObject {
    struct Seen {
        bool visible;
        int value;
        int maximum;
        int width;
        bool eventsRan;
    };
    QList<Seen> seen;
    bool* eventsRan = nullptr;
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            auto* bar = static_cast<QProgressBar*>(watched);
            seen << Seen{bar->isVisible(), bar->value(), bar->maximum(), bar->width(), *eventsRan};
        }
        return false;
    }
};

struct SettingsBack {
    ~SettingsBack() {
        LoadSettings::threads = 0;
        LoadSettings::progressDelayMs = 300;
        LoadSettings::progressTickMs = 50;
    }
};

// The files the loader opens, in order; each open may be held for a while to make a load long.
// The workers of a stopped load end on their own, maybe after the test: they share the log, and
// the hook is taken away once the window is gone (cleanup).
struct OpenLog {
    struct State {
        std::mutex mutex;
        std::vector<std::string> paths;
    };
    std::shared_ptr<State> state = std::make_shared<State>();
    explicit OpenLog(int holdMs = 0) {
        LoadSettings::beforeOpen = [state = state, holdMs](const std::string& path) {
            {
                const std::lock_guard lock(state->mutex);
                state->paths.push_back(path);
            }
            if (holdMs) std::this_thread::sleep_for(std::chrono::milliseconds(holdMs));
        };
    }
    std::vector<std::string> Paths() {
        const std::lock_guard lock(state->mutex);
        return state->paths;
    }
    void Clear() {
        const std::lock_guard lock(state->mutex);
        state->paths.clear();
    }
};

// Loads paths on a loader as the window does and waits for the end.
std::vector<std::unique_ptr<TPicture>> LoadAll(const std::vector<std::string>& paths) {
    std::vector<std::unique_ptr<TPicture>> pictures(paths.size());
    bool finished = false;
    PictureLoader loader;
    std::vector<PictureLoader::Source> sources;
    for (const std::string& path : paths) sources.push_back({path, nullptr});
    loader.Start(
        std::move(sources),
        [&](size_t i, std::unique_ptr<TPicture> p) { pictures[i] = std::move(p); }, {},
        [&](size_t) { finished = true; });
    if (!QTest::qWaitFor([&] { return finished; }, 600'000)) pictures.clear();
    return pictures;
}

// A big picture whose decode lasts until it is released, or until background work is told to
// stop.
class SlowGraphic : public TGraphic {
  public:
    SlowGraphic() : TGraphic(QByteArray()) {}
    int Width() const override { return 4000; }
    int Height() const override { return 3000; }
    mutable std::atomic<int> started{0};
    mutable std::atomic<bool> stopped{false};
    // The times the decode looked for a stop request and found none.
    mutable std::atomic<int> looked{0};
    std::atomic<bool> release{false};

  protected:
    QImage DecodeFull() const override {
        ++started;
        while (!release) {
            if (Background::StopRequested()) {
                stopped = true;
                throw EInvalidGraphic("stopped");
            }
            ++looked;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        QImage image(8, 6, QImage::Format_RGB32);
        image.fill(Qt::red);
        return image;
    }
};

bool Cached(const TGraphic& graphic) {
    QImage image;
    return PixelCache::Instance().Find(&graphic, image);
}

// A placeable Windows metafile of count rectangles, each its own record.
QByteArray RectanglesWmf(int count) {
    QByteArray wmf;
    QDataStream out(&wmf, QIODevice::WriteOnly);
    out.setByteOrder(QDataStream::LittleEndian);
    const quint16 placeable[10] = {0xcdd7, 0x9ac6, 0, 0, 0, 1000, 1000, 1440, 0, 0};
    quint16 sum = 0;
    for (quint16 word : placeable) {
        out << word;
        sum ^= word;
    }
    out << sum;
    const quint32 words = 9 + 7 * quint32(count) + 3;
    out << quint16(1) << quint16(9) << quint16(0x300) << words << quint16(0) << quint32(7)
        << quint16(0);
    for (int i = 0; i < count; ++i)
        out << quint32(7) << quint16(0x041b) << qint16(900 - i % 800) << qint16(900)
            << qint16(i % 800) << qint16(10);
    out << quint32(3) << quint16(0);
    return wmf;
}

// The bytes of a 4000 x 3000 JPEG picture.
QByteArray BigJpeg() {
    QImage big(4000, 3000, QImage::Format_RGB32);
    for (int y = 0; y < big.height(); ++y)
        for (int x = 0; x < big.width(); ++x) big.setPixel(x, y, qRgb(x & 255, y & 255, 90));
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    big.save(&buffer, "JPEG", 85);
    return jpeg;
}

}  // namespace

class TestLoading : public QObject {
    Q_OBJECT
    std::unique_ptr<TForm1> form;

    void Open(const std::string& folder) {
        form.reset();
        form = std::make_unique<TForm1>();
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
        // What a load opens is the subject here: no picture comes from the thumbnail cache.
        ThumbnailCache::Instance().SetEnabled(false);
        SetPath(folder);
        form->RefreshFolder();
    }
    // Moves the tree without the change report it gives 50 ms later, which would refresh again.
    void SetPath(const std::string& folder) {
        const QSignalBlocker blocker(form->PathDir);
        form->PathDir->SetPath(folder, true);
        QTRY_VERIFY(!ChangePending(*form->PathDir));
    }
    // Opens folder and waits until its pictures have arrived and hold their bytes.
    void OpenLoaded(const std::string& folder) {
        Open(folder);
        QTRY_VERIFY_WITH_TIMEOUT(!form->Loading() && !form->ReadingBytes(), 60'000);
    }

  private slots:
    void init() { ThumbnailCache::Instance().SetEnabled(false); }
    void cleanup() {
        form.reset();
        // Every worker has ended with the window: the hooks can go.
        LoadSettings::beforeOpen = nullptr;
        LoadSettings::beforeBytes = nullptr;
        QFile::remove(QFile::decodeName(qgetenv("XDG_CONFIG_HOME")) + "/NAVO/Zorvi.conf");
    }

    // Damaged and empty files leave their own positions empty; every other file is in its own
    // position, whether one thread or several loaded the folder.
    void threadCountDoesNotChangeThePictures_data() {
        QTest::addColumn<int>("threads");
        QTest::newRow("one thread") << 1;
        QTest::newRow("four threads") << 4;
        QTest::newRow("one per core") << 0;
    }
    void threadCountDoesNotChangeThePictures() {
        QFETCH(int, threads);
        const SettingsBack back;
        constexpr int kCount = 24;
        QTemporaryDir dir;
        LoadSettings::threads = threads;
        OpenLoaded(MakeFolder(dir, kCount, MixedSize));
        QCOMPARE(form->Pictures.size(), size_t(kCount));
        for (int i = 0; i < kCount; ++i) {
            const TPicture* picture = form->PictureAt(i);
            const QSize expected = MixedSize(i);
            QVERIFY2(bool(picture) == expected.isValid(), qPrintable(QString::number(i)));
            if (!picture) continue;
            QCOMPARE(QSize(picture->Width(), picture->Height()), expected);
            QCOMPARE(QColor(picture->Graphic()->Rendition().pixel(0, 0)), ColourOf(i));
        }
        QVERIFY(!form->StatusBar1->Progress()->isVisible());
    }

    // Other people's metafiles (text drawn through the font system included) and bitmaps give
    // the same thumbnails, to the pixel, loaded on one thread or on several at once.
    void workerThreadsDrawAsOneThreadDoes() {
        const SettingsBack back;
        std::vector<std::string> paths;
        for (const char* sub : {"emf", "wmf", "bmpsuite"}) {
            REQUIRE_CORPUS(CorporaRoot() + "/" + sub);
            QDirIterator it(CorporaRoot() + "/" + sub, QDir::Files, QDirIterator::Subdirectories);
            while (it.hasNext()) paths.push_back(QFile::encodeName(it.next()).toStdString());
        }
        QVERIFY2(paths.size() >= 50, qPrintable("the corpora are missing from " + CorporaRoot()));
        LoadSettings::threads = 1;
        const auto one = LoadAll(paths);
        LoadSettings::threads = 4;
        const auto several = LoadAll(paths);
        QCOMPARE(several.size(), one.size());
        int loaded = 0;
        for (size_t i = 0; i < paths.size(); ++i) {
            QVERIFY2(bool(one[i]) == bool(several[i]), paths[i].c_str());
            if (!one[i]) continue;
            ++loaded;
            QVERIFY2(one[i]->Graphic()->Rendition() == several[i]->Graphic()->Rendition(),
                     paths[i].c_str());
        }
        QVERIFY(loaded > 50);
    }

    // A load longer than the delay shows its progress beside the panels while events are
    // handled, counting up, and takes it away at its end; a shorter one never shows it.
    void progressOfALongLoad() {
        const SettingsBack back;
        QTemporaryDir dir;
        const std::string folder = MakeFolder(dir, 40, [](int) { return QSize(600, 400); });
        LoadSettings::progressDelayMs = 3'600'000;
        OpenLoaded(folder);
        QProgressBar* bar = form->StatusBar1->Progress();
        PaintWatch watch;
        bool eventsRan = false;
        watch.eventsRan = &eventsRan;
        bar->installEventFilter(&watch);
        form->RefreshFolder();
        QTRY_VERIFY(!form->Loading());
        QVERIFY(watch.seen.isEmpty());

        LoadSettings::threads = 1;
        LoadSettings::progressDelayMs = 0;
        LoadSettings::progressTickMs = 1;
        OpenLog log(5);
        QTimer::singleShot(0, [&] { eventsRan = true; });
        form->RefreshFolder();
        QTRY_VERIFY_WITH_TIMEOUT(!form->Loading(), 30'000);
        QVERIFY(watch.seen.size() > 1);
        int last = 0;
        for (const auto& s : watch.seen) {
            QVERIFY(s.visible);
            QCOMPARE(s.maximum, 40);
            QVERIFY(s.value >= last && s.value <= 40);
            QVERIFY(s.width > 0);
            last = s.value;
        }
        QVERIFY(watch.seen.last().eventsRan);
        QVERIFY(last > 1);
        QVERIFY(!bar->isVisible());
        QCOMPARE(form->Pictures.size(), size_t(40));
        // The bar's room went back to the panels.
        QTRY_COMPARE(form->StatusBar1->Panel(1)->geometry().right() > bar->geometry().left(), true);
    }

    // The grid, the list and the caption are there at once; a key press reaches the grid while
    // the pictures still arrive, and the cells fill in as they do.
    void windowAnswersDuringALoad() {
        const SettingsBack back;
        QTemporaryDir dir;
        const std::string folder = MakeFolder(dir, 30, [](int) { return QSize(80, 60); });
        LoadSettings::threads = 1;
        OpenLog log(40);
        Open(folder);
        QVERIFY(form->Loading());
        QCOMPARE(form->FileListBox1->Count(), 30);
        QCOMPARE(form->Pictures.size(), size_t(30));
        QVERIFY(form->windowTitle().endsWith(QFile::decodeName(QByteArray::fromStdString(folder))));
        bool loadingWhenPressed = false;
        form->DrawGrid1->setFocus();
        QTimer::singleShot(0, [&] {
            loadingWhenPressed = form->Loading();
            QTest::keyClick(form->DrawGrid1, Qt::Key_Right);
        });
        QTRY_COMPARE(form->FileListBox1->ItemIndex(), 1);
        QVERIFY(loadingWhenPressed);
        QTRY_VERIFY(form->PictureAt(0) != nullptr);
        QVERIFY(form->Loading());
        QTRY_VERIFY_WITH_TIMEOUT(!form->Loading(), 30'000);
        for (int i = 0; i < 30; ++i) QVERIFY(form->PictureAt(i));
        QCOMPARE(form->FileListBox1->ItemIndex(), 1);
    }

    // Scrolling during a load brings the cells in view forward: they are opened before the
    // files in the middle of the list.
    void visibleCellsFirst() {
        const SettingsBack back;
        QTemporaryDir dir;
        constexpr int kCount = 400;
        const std::string folder = MakeFolder(dir, kCount, [](int) { return QSize(8, 8); });
        LoadSettings::threads = 1;
        OpenLog log(2);
        Open(folder);
        QScrollBar* bar = form->DrawGrid1->verticalScrollBar();
        QVERIFY(bar->maximum() > 0);
        bar->setValue(bar->maximum());
        QTRY_VERIFY_WITH_TIMEOUT(!form->Loading(), 60'000);
        const auto opened = log.Paths();
        QCOMPARE(opened.size(), size_t(kCount));
        auto position = [&](int i) {
            const std::string path = form->GetFilePath(i);
            return std::find(opened.begin(), opened.end(), path) - opened.begin();
        };
        QVERIFY(position(kCount / 2) < kCount);
        for (int i = kCount - 3; i < kCount; ++i)
            QVERIFY2(position(i) < position(kCount / 2), qPrintable(QString::number(i)));
    }

    // A folder change during a load of big JPEG pictures ends the old load: once the refresh
    // has returned, not one more file of the old folder is opened, and none of its pictures
    // reaches the new folder's list.
    void folderChangeEndsTheLoad() {
        const SettingsBack back;
        QTemporaryDir dir, other;
        const QByteArray jpeg = BigJpeg();
        QVERIFY(!jpeg.isEmpty());
        constexpr int kCount = 24;
        for (int i = 0; i < kCount; ++i) {
            QFile f(dir.filePath(QStringLiteral("a%1.jpg").arg(i, 2, 10, QLatin1Char('0'))));
            QVERIFY(f.open(QIODevice::WriteOnly) && f.write(jpeg) == jpeg.size());
        }
        const std::string next = MakeFolder(other, 3, [](int) { return QSize(8, 8); });
        OpenLog log;
        Open(next);
        QTRY_VERIFY(!form->Loading());
        log.Clear();
        form->FileListBox1->SetMask(FilterMasks[4]);
        SetPath(QFile::encodeName(dir.path()).toStdString());
        form->RefreshFolder();
        QCOMPARE(form->FileListBox1->Count(), kCount);
        QTRY_VERIFY(form->PictureAt(0) || form->PictureAt(1));
        const QSignalBlocker blocker(form->PathDir);
        form->PathDir->SetPath(next, true);
        QElapsedTimer clock;
        clock.start();
        form->RefreshFolder();
        const qint64 ms = clock.elapsed();
        auto oldOpened = [&] {
            const auto opened = log.Paths();
            return size_t(std::count_if(opened.begin(), opened.end(), [](const std::string& p) {
                return p.find(".jpg") != std::string::npos;
            }));
        };
        const size_t openedAtChange = oldOpened();
        qInfo("the change returned in %lld ms, %zu of %d files opened", ms, openedAtChange, kCount);
        QTRY_VERIFY(!form->Loading());
        QTest::qWait(200);
        // A worker that had taken its next file just before the change may still look at it;
        // none takes another.
        const size_t workers = PictureLoader::ThreadCount(kCount);
        const size_t openedAfter = oldOpened();
        QVERIFY2(
            openedAfter <= openedAtChange + workers,
            qPrintable(
                QStringLiteral("%1 opened after the change").arg(openedAfter - openedAtChange)));
        QVERIFY(openedAfter < size_t(kCount));
        QCOMPARE(log.Paths().size(), openedAfter + 3);
        QCOMPARE(form->Pictures.size(), size_t(3));
        for (int i = 0; i < 3; ++i) QCOMPARE(form->PictureAt(i)->Width(), 8);
    }

    // The single picture view of a file whose picture has not arrived yet loads it first.
    void commandOnAPictureNotArrivedYet() {
        const SettingsBack back;
        QTemporaryDir dir;
        const std::string folder = MakeFolder(dir, 30, [](int i) { return QSize(20 + i, 10); });
        LoadSettings::threads = 1;
        OpenLog log(30);
        Open(folder);
        QVERIFY(form->PictureAt(29) == nullptr);
        form->FileListBox1->SetItemIndex(29);
        form->mnuSelectClick(nullptr);
        QVERIFY(form->Loading());
        QCOMPARE(form->StatusBar1->PanelText(1), QStringLiteral("(49, 10)"));
        QVERIFY(form->PictureAt(29));
        QTRY_VERIFY_WITH_TIMEOUT(!form->Loading(), 30'000);
        for (int i = 0; i < 30; ++i) QCOMPARE(form->PictureAt(i)->Width(), 20 + i);
    }

    // The step after a shown picture finds its full pixels decoded already: forwards after the
    // first picture, backwards after the last.
    void readAheadDecodesTheNextPicture() {
        QTemporaryDir dir;
        OpenLoaded(MakeFolder(dir, 4, [](int) { return QSize(600, 400); }));
        PixelCache::Instance().Clear();
        auto cached = [&](int i) {
            QImage image;
            return PixelCache::Instance().Find(form->PictureAt(i)->Graphic(), image) &&
                   image.size() == QSize(600, 400);
        };
        form->mnuSelectClick(nullptr);
        form->readAhead.WaitIdle();
        QVERIFY(cached(1));
        QVERIFY(!cached(2));
        form->MoveSelection(4);
        form->readAhead.WaitIdle();
        QVERIFY(cached(2));

        // Direct mode keeps nothing: stepping asks for no read-ahead, where the normal mode
        // asks for one at every step.
        const int requests = form->readAhead.Requests();
        form->mnuDirectModeClick(nullptr);
        form->MoveSelection(1);
        form->MoveSelection(3);
        form->readAhead.WaitIdle();
        QCOMPARE(form->readAhead.Requests(), requests);
        form->mnuDirectModeClick(nullptr);
        QTRY_VERIFY(!form->Loading());
        PixelCache::Instance().Clear();
        form->MoveSelection(3);
        QCOMPARE(form->readAhead.Requests(), requests + 1);
    }

    // A picture shown stops the read-ahead of any other, started or queued, and keeps nothing
    // of it; the read-ahead of the picture shown goes on, and a new request decodes afresh.
    void readAheadGivesWayToThePictureShown() {
        PixelCache::Instance().Clear();
        ReadAhead ahead;
        const auto next = std::make_shared<SlowGraphic>();
        const auto queued = std::make_shared<SlowGraphic>();
        const auto other = std::make_shared<SlowGraphic>();
        // A decode that was never stopped ends with the test, not in the worker's join.
        const auto releaseAll = qScopeGuard([&] {
            for (const auto& g : {next, queued, other}) g->release = true;
        });
        ahead.Request(next);
        QTRY_COMPARE(next->started.load(), 1);
        ahead.GiveWay(next.get());
        // It goes on: of two more looks for a stop, the second began after GiveWay.
        const int looked = next->looked;
        QTRY_VERIFY(next->looked >= looked + 2 || next->stopped);
        QVERIFY(!next->stopped);

        ahead.Request(queued);
        ahead.GiveWay(other.get());
        QTRY_VERIFY(next->stopped);
        // Had the queued request been kept, it would now run to its end before the worker idles.
        queued->release = true;
        ahead.WaitIdle();
        QCOMPARE(queued->started.load(), 0);

        // Nothing was kept of the stopped decode: the picture is decoded again.
        next->release = true;
        ahead.Request(next);
        ahead.WaitIdle();
        QCOMPARE(next->started.load(), 2);
        QVERIFY(Cached(*next));

        // A folder change stops it too.
        ahead.Request(other);
        QTRY_COMPARE(other->started.load(), 1);
        ahead.Cancel();
        QTRY_VERIFY(other->stopped);
    }

    // A folder change while a picture is being read ahead frees it once the decode is done.
    void readAheadLetsGoOfAChangedFolder() {
        QTemporaryDir dir, other;
        OpenLoaded(MakeFolder(dir, 3, [](int) { return QSize(2000, 1500); }));
        form->mnuSelectClick(nullptr);
        const std::weak_ptr<const TGraphic> next = form->PictureAt(1)->SharedGraphic();
        form->PathDir->SetPath(MakeFolder(other, 1, [](int) { return QSize(8, 8); }), true);
        form->RefreshFolder();
        form->readAhead.WaitIdle();
        QVERIFY(next.expired());
        QCOMPARE(form->StatusBar1->PanelText(1), QStringLiteral("(8, 8)"));
    }

    // A change of folder returns at once, however long a decode of the old folder takes (here
    // one held until the test lets it go): the old load ends on its own threads, and nothing of
    // it arrives in the new folder.
    void folderChangeDoesNotWaitForADecode() {
        const SettingsBack back;
        QTemporaryDir dir, other;
        const std::string slow = MakeFolder(dir, 4, [](int) { return QSize(30, 20); });
        const std::string next = MakeFolder(other, 3, [](int) { return QSize(8, 8); });
        struct Hold {
            std::atomic<bool> release{false};
            std::atomic<int> held{0};
        };
        const auto hold = std::make_shared<Hold>();
        std::atomic<bool>& release = hold->release;
        LoadSettings::beforeOpen = [hold, slow](const std::string& path) {
            if (path.rfind(slow, 0) != 0) return;
            ++hold->held;
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
            while (!hold->release && std::chrono::steady_clock::now() < until)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        };
        const auto letGo = qScopeGuard([hold] { hold->release = true; });
        Open(slow);
        QTRY_VERIFY(hold->held.load() > 0);
        SetPath(next);
        QElapsedTimer clock;
        clock.start();
        form->RefreshFolder();
        const qint64 ms = clock.elapsed();
        QVERIFY2(ms < 2000, qPrintable(QStringLiteral("the change took %1 ms").arg(ms)));
        release = true;
        QTRY_VERIFY(!form->Loading() && !form->ReadingBytes());
        QCOMPARE(form->Pictures.size(), size_t(3));
        for (int i = 0; i < 3; ++i) QCOMPARE(form->PictureAt(i)->Width(), 8);
    }

    // Background work told to stop ends a metafile's drawing within a record: its rendition is
    // not made, and it fails as a damaged file would, at once.
    void metafileDrawingStopsWithinARecord() {
        const QByteArray wmf = RectanglesWmf(20000);
        QVERIFY_THROWS_NO_EXCEPTION(TMetafile{wmf});
        std::atomic<bool> stop{true};
        const Background::Scope background(&stop);
        QElapsedTimer clock;
        clock.start();
        QVERIFY_THROWS_EXCEPTION(EInvalidGraphic, TMetafile{wmf});
        RecordingSink sink;
        TMetafile(wmf, KeptRendition{}).Play(sink);
        QVERIFY2(sink.Matching(QStringLiteral("fill")).isEmpty(),
                 qPrintable(sink.Calls().join(',')));
        qInfo("stopped in %lld ms", clock.elapsed());
    }

    // Quitting during a load of big photos, and right after one while the thumbnail cache's
    // entries are still being written, closes the window within 0.3 s; nothing is written after,
    // and every entry there is whole.
    void quittingDoesNotWait() {
        const SettingsBack back;
        QTemporaryDir dir;
        const QByteArray jpeg = BigJpeg();
        for (int i = 0; i < 6; ++i) {
            QFile f(dir.filePath(QStringLiteral("big%1.jpg").arg(i)));
            QVERIFY(f.open(QIODevice::WriteOnly) && f.write(jpeg) == jpeg.size());
        }
        QImage small(640, 480, QImage::Format_RGB32);
        small.fill(Qt::darkGreen);
        QByteArray photo;
        QBuffer buffer(&photo);
        buffer.open(QIODevice::WriteOnly);
        QVERIFY(small.save(&buffer, "JPEG", 90));
        for (int i = 0; i < 300; ++i) {
            QFile f(dir.filePath(QStringLiteral("small%1.jpg").arg(i, 3, 10, QLatin1Char('0'))));
            QVERIFY(f.open(QIODevice::WriteOnly) && f.write(photo) == photo.size());
        }
        const std::string folder = QFile::encodeName(dir.path()).toStdString();
        const QString cacheRoot =
            QFile::decodeName(QByteArray::fromStdString(ThumbnailCache::Instance().Root()));
        QDir(cacheRoot).removeRecursively();
        const auto entries = [&] {
            QStringList found;
            QDirIterator it(cacheRoot, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
            while (it.hasNext()) found << it.next();
            return found;
        };
        const auto quit = [&] {
            QElapsedTimer clock;
            clock.start();
            form->mnuExitClick(nullptr);
            form.reset();
            return clock.elapsed();
        };

        // During the load, while the big ones are decoded: here decodes that end only when their
        // load is told to stop, as the readers' do.
        const auto decoding = std::make_shared<std::atomic<int>>(0);
        LoadSettings::beforeOpen = [decoding](const std::string&) {
            ++*decoding;
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            while (!Background::StopRequested() && std::chrono::steady_clock::now() < until)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        };
        Open(folder);
        form->FileListBox1->SetMask(FilterMasks[4]);
        form->RefreshFolder();
        QTRY_VERIFY(decoding->load() > 0);
        QVERIFY(form->Loading());
        qint64 ms = quit();
        QVERIFY2(ms < 300, qPrintable(QStringLiteral("quitting took %1 ms").arg(ms)));
        LoadSettings::beforeOpen = nullptr;

        // While the entries are written (they wait while the load runs).
        QDir(cacheRoot).removeRecursively();
        Open(folder);
        ThumbnailCache::Instance().SetEnabled(true);
        form->FileListBox1->SetMask(FilterMasks[4]);
        form->RefreshFolder();
        QTRY_VERIFY_WITH_TIMEOUT(!form->Loading(), 60'000);
        ms = quit();
        QVERIFY2(ms < 300, qPrintable(QStringLiteral("quitting took %1 ms").arg(ms)));
        const QStringList written = entries();
        // Two entries a picture when all are written: quitting came first.
        QVERIFY2(written.size() < 2 * 306, qPrintable(QString::number(written.size())));
        QTest::qWait(300);
        QCOMPARE(entries(), written);
        for (const QString& entry : written) {
            QVERIFY2(entry.endsWith(QLatin1String(".png")) &&
                         !QFileInfo(entry).fileName().startsWith('.'),
                     qPrintable(entry));
            QFile f(entry);
            QVERIFY(f.open(QIODevice::ReadOnly));
            QVERIFY2(ReadThumbnailPng(f.readAll(), 1024).has_value(), qPrintable(entry));
        }
        ThumbnailCache::Instance().SetEnabled(false);
    }
};

int main(int argc, char** argv) {
    QTemporaryDir config;
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(config.path()));
    TApplication application(argc, argv);
    application.Title = QStringLiteral("Zorvi");
    TestLoading test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_loading.moc"
