// Loading a folder on worker threads: the same pictures in the same positions whatever the
// thread count, the progress bar of a long load, and reading the next picture ahead in the
// single picture view.
#include <QDirIterator>
#include <QProgressBar>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include "browser/PictureLoader.h"
#include "browser/TForm1.h"
#include "graphics/PixelBuffers.h"
#include "graphics/PixelCache.h"
#include "platform/TApplication.h"
#include "support/TestPictures.h"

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

}  // namespace

class TestLoading : public QObject {
    Q_OBJECT
    std::unique_ptr<TForm1> form;

    void Open(const std::string& folder) {
        form.reset();
        form = std::make_unique<TForm1>();
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
        form->PathDir->SetPath(folder, true);
        form->RefreshFolder();
    }

  private slots:
    void cleanup() {
        form.reset();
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
        Open(MakeFolder(dir, kCount, MixedSize));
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
            QDirIterator it(QStringLiteral(ZORVI_CORPORA "/") + sub, QDir::Files,
                            QDirIterator::Subdirectories);
            while (it.hasNext()) paths.push_back(QFile::encodeName(it.next()).toStdString());
        }
        if (paths.size() < 50) QSKIP("the corpora are not there");
        std::vector<std::unique_ptr<TPicture>> one, several;
        LoadSettings::threads = 1;
        LoadPictureFiles(paths, one, {});
        LoadSettings::threads = 4;
        LoadPictureFiles(paths, several, {});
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

    // A load longer than the delay shows its progress beside the panels, painted while no event
    // is handled, and takes it away at its end; a shorter one never shows it.
    void progressOfALongLoad() {
        const SettingsBack back;
        QTemporaryDir dir;
        const std::string folder = MakeFolder(dir, 40, [](int) { return QSize(600, 400); });
        LoadSettings::progressDelayMs = 3'600'000;
        Open(folder);
        QProgressBar* bar = form->StatusBar1->Progress();
        PaintWatch watch;
        bool eventsRan = false;
        watch.eventsRan = &eventsRan;
        bar->installEventFilter(&watch);
        form->RefreshFolder();
        QVERIFY(watch.seen.isEmpty());

        LoadSettings::threads = 1;
        LoadSettings::progressDelayMs = 0;
        LoadSettings::progressTickMs = 1;
        QTimer::singleShot(0, [&] { eventsRan = true; });
        form->RefreshFolder();
        QVERIFY(!watch.seen.isEmpty());
        int last = 0;
        for (const auto& s : watch.seen) {
            QVERIFY(s.visible);
            QVERIFY(!s.eventsRan);
            QCOMPARE(s.maximum, 40);
            QVERIFY(s.value >= last && s.value <= 40);
            QVERIFY(s.width > 0);
            last = s.value;
        }
        QVERIFY(!bar->isVisible());
        QCOMPARE(form->Pictures.size(), size_t(40));
        QTRY_VERIFY(eventsRan);
        // The bar's room went back to the panels.
        QTRY_COMPARE(form->StatusBar1->Panel(1)->geometry().right() > bar->geometry().left(), true);
    }

    // The step after a shown picture finds its full pixels decoded already: forwards after the
    // first picture, backwards after the last.
    void readAheadDecodesTheNextPicture() {
        QTemporaryDir dir;
        Open(MakeFolder(dir, 4, [](int) { return QSize(600, 400); }));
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

        // Direct mode keeps nothing: no picture is read ahead.
        form->mnuDirectModeClick(nullptr);
        PixelCache::Instance().Clear();
        form->MoveSelection(1);
        form->readAhead.WaitIdle();
        QVERIFY(PixelCache::Instance().Bytes() <= uint64_t(600 * 400 * 4));
    }

    // A folder of big pictures keeps two buffers of their size ready, again after a picture has
    // been shown and the next read ahead; a folder of small ones keeps none.
    void bufferKeptReadyForBigPictures() {
        QTemporaryDir dir, other;
        const QSize big(1200, 1000);  // 4.8 MB of pixels
        Open(MakeFolder(dir, 3, [](int) { return QSize(1200, 1000); }));
        form->readAhead.WaitIdle();
        const size_t bytes = size_t(big.width()) * big.height() * 4;
        QCOMPARE(PixelBuffers::FreeCount(), size_t(2));
        QVERIFY(PixelBuffers::FreeBytes() >= 2 * bytes);

        PixelCache::Instance().Clear();
        form->mnuSelectClick(nullptr);
        form->readAhead.WaitIdle();
        QImage shown, next;
        QVERIFY(PixelCache::Instance().Find(form->PictureAt(0)->Graphic(), shown));
        QVERIFY(PixelCache::Instance().Find(form->PictureAt(1)->Graphic(), next));
        QCOMPARE(shown.pixel(600, 500), ColourOf(0).rgb());
        QCOMPARE(next.pixel(600, 500), ColourOf(1).rgb());
        QCOMPARE(PixelBuffers::FreeCount(), size_t(2));
        shown = next = QImage();

        // Buffers left idle go back to the system.
        form->readAhead.idleBufferLife = std::chrono::milliseconds(50);
        form->PathDir->SetPath(MakeFolder(other, 2, [](int) { return QSize(300, 200); }), true);
        form->RefreshFolder();
        form->readAhead.WaitIdle();
        PixelCache::Instance().Clear();
        QTRY_COMPARE(PixelBuffers::FreeCount(), size_t(0));
    }

    // A folder change while a picture is being read ahead frees it once the decode is done.
    void readAheadLetsGoOfAChangedFolder() {
        QTemporaryDir dir, other;
        Open(MakeFolder(dir, 3, [](int) { return QSize(2000, 1500); }));
        form->mnuSelectClick(nullptr);
        const std::weak_ptr<const TGraphic> next = form->PictureAt(1)->SharedGraphic();
        form->PathDir->SetPath(MakeFolder(other, 1, [](int) { return QSize(8, 8); }), true);
        form->RefreshFolder();
        form->readAhead.WaitIdle();
        QVERIFY(next.expired());
        QCOMPARE(form->StatusBar1->PanelText(1), QStringLiteral("(8, 8)"));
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
