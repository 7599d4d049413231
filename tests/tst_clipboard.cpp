// Pictures on the system clipboard: a bitmap or JPEG picture goes as an image that another
// program can paste; an icon has no form and leaves the clipboard empty; the icon fallback is a
// 16 × 16 white bitmap with the icon drawn through its transparency.
#include <xcb/xcb.h>

#include <QBuffer>
#include <QClipboard>
#include <QGuiApplication>
#include <QImageWriter>
#include <QMimeData>
#include <QPainter>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QWidget>
#include <QtTest>
#include <atomic>
#include <chrono>
#include <csignal>
#include <functional>
#include <thread>

#include "graphics/Exception.h"
#include "graphics/TGraphic.h"
#include "graphics/TPicture.h"
#include "platform/ClipboardRequests.h"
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

using Clock = std::chrono::steady_clock;

// A twelve-megapixel JPEG picture with detail everywhere, as a photo has (PNG finds little to
// repeat in it).
QByteArray BigPhoto() {
    QImage big(4000, 3000, QImage::Format_RGB32);
    for (int y = 0; y < big.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(big.scanLine(y));
        for (int x = 0; x < big.width(); ++x) {
            const uint32_t h = uint32_t(x) * 2654435761u ^ uint32_t(y) * 40503u;
            line[x] =
                qRgb(int((x + (h & 31)) & 255), int((y + (h >> 8 & 31)) & 255), int((x ^ y) & 255));
        }
    }
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    big.save(&buffer, "JPEG", 90);
    return jpeg;
}

// Presses a key in window every 20 ms through an X connection of its own, as a person would
// while another program pastes, and notes when each was sent; the window notes when each
// arrives. X keeps their order, so the n-th arrival is the n-th key sent.
class Typist : public QObject {
  public:
    explicit Typist(QWidget& window) : window_(window.winId()) {
        qApp->installEventFilter(this);
        thread_ = std::thread([this] { Run(); });
    }
    ~Typist() override {
        Finish();
        qApp->removeEventFilter(this);
    }
    // Stops typing and lets the keys on their way arrive.
    void Finish() {
        if (!thread_.joinable()) return;
        done_ = true;
        thread_.join();
        (void)QTest::qWaitFor([this] { return arrived_.size() >= sent_.size(); }, 5000);
    }
    // The longest wait of a key, and how many arrived.
    std::chrono::milliseconds LongestWait() const {
        Clock::duration longest{};
        for (size_t i = 0; i < arrived_.size() && i < sent_.size(); ++i)
            longest = std::max(longest, arrived_[i] - sent_[i]);
        return std::chrono::duration_cast<std::chrono::milliseconds>(longest);
    }
    size_t Arrived() const { return arrived_.size(); }
    size_t Sent() const { return sent_.size(); }
    // Whether a key arrived while an answer was being written off the window's thread.
    bool SawAnswerSentAside() const { return sentAside_; }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::KeyPress && watched->isWidgetType() &&
            static_cast<QKeyEvent*>(event)->nativeScanCode() == kKeycode) {
            arrived_.push_back(Clock::now());
            sentAside_ = sentAside_ || ClipboardRequests::Sending() > 0;
        }
        return false;
    }

  private:
    static constexpr uint8_t kKeycode = 38;  // "a"

    void Run() {
        xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
        while (!done_) {
            for (const uint8_t type : {XCB_KEY_PRESS, XCB_KEY_RELEASE}) {
                char event[32] = {};
                auto* key = reinterpret_cast<xcb_key_press_event_t*>(event);
                key->response_type = type;
                key->detail = kKeycode;
                key->root = screen->root;
                key->event = xcb_window_t(window_);
                key->same_screen = 1;
                if (type == XCB_KEY_PRESS) sent_.push_back(Clock::now());
                xcb_send_event(
                    connection, 0, xcb_window_t(window_),
                    type == XCB_KEY_PRESS ? XCB_EVENT_MASK_KEY_PRESS : XCB_EVENT_MASK_KEY_RELEASE,
                    event);
            }
            xcb_flush(connection);
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        xcb_disconnect(connection);
    }

    const WId window_;
    std::atomic<bool> done_{false};
    // sent_ is written by the typing thread until it is joined; arrived_ on the window's.
    std::vector<Clock::time_point> sent_, arrived_;
    bool sentAside_ = false;
    std::thread thread_;
};

// Another program's paste of target; its output, empty when it got none.
// ended runs as xclip ends, before its output is read (which takes the window's thread).
QByteArray Paste(const QString& xclip, const char* target, int* exitCode = nullptr,
                 const std::function<void()>& ended = {}) {
    // Into a file: draining megabytes from a pipe would take the window's thread, which the test
    // watches, for a time of the test's own.
    QTemporaryDir dir;
    const QString out = dir.filePath(QStringLiteral("pasted"));
    QProcess paste;
    paste.setStandardOutputFile(out);
    paste.start(xclip, {"-o", "-selection", "clipboard", "-t", target});
    // The clipboard's owner answers through this event loop while xclip waits.
    if (!QTest::qWaitFor([&] { return paste.state() == QProcess::NotRunning; }, 60000)) {
        paste.kill();
        paste.waitForFinished();
    }
    if (ended) ended();
    if (exitCode) *exitCode = paste.exitCode();
    QFile file(out);
    return paste.exitCode() == 0 && file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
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

    // A metafile goes as vectors too: another program reads image/svg+xml back, and a
    // rasteriser draws from it what the program draws; the file's own bytes go as they are.
    void metafileGoesAsVectorsToo_data() {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("own");
        QTest::newRow("wmf") << "drawing.wmf"
                             << "image/wmf";
        QTest::newRow("emf") << "drawing.emf"
                             << "image/emf";
    }
    void metafileGoesAsVectorsToo() {
        QFETCH(QString, file);
        QFETCH(QString, own);
        if (QGuiApplication::platformName() != QLatin1String("xcb")) QSKIP("needs an X server");
        const QString xclip = QStandardPaths::findExecutable(QStringLiteral("xclip"));
        const QString rsvg = QStandardPaths::findExecutable(QStringLiteral("rsvg-convert"));
        if (xclip.isEmpty() || rsvg.isEmpty()) QSKIP("xclip or rsvg-convert is not installed");
        const QString path = Borrowed(file.toLatin1().constData());
        TPicture picture;
        picture.LoadFromFile(QFile::encodeName(path).toStdString());
        TClipboard::Assign(picture);

        QFile original(path);
        QVERIFY(original.open(QIODevice::ReadOnly));
        QCOMPARE(Paste(xclip, own.toLatin1().constData()), original.readAll());

        const QByteArray svg = Paste(xclip, "image/svg+xml");
        QVERIFY2(svg.startsWith("<?xml") && svg.contains("<svg"), svg.left(200).constData());
        QVERIFY(svg.contains("<path"));
        QVERIFY(!svg.contains("<image"));  // vectors, not a picture of them
        QTemporaryDir dir;
        QFile svgFile(dir.filePath(QStringLiteral("pasted.svg")));
        QVERIFY(svgFile.open(QIODevice::WriteOnly) && svgFile.write(svg) == svg.size());
        svgFile.close();
        const QString png = dir.filePath(QStringLiteral("pasted.png"));
        QProcess raster;
        raster.start(rsvg, {svgFile.fileName(), QStringLiteral("-o"), png});
        QVERIFY(raster.waitForFinished(60000));
        QCOMPARE(raster.exitCode(), 0);
        QImage drawn(png);
        QCOMPARE(drawn.size(), QSize(picture.Width(), picture.Height()));
        QImage own_(picture.Width(), picture.Height(), QImage::Format_ARGB32_Premultiplied);
        own_.fill(Qt::white);
        {
            QPainter painter(&own_);
            picture.Graphic()->StretchDraw(painter, own_.rect());
        }
        QImage flat(drawn.size(), QImage::Format_ARGB32_Premultiplied);
        flat.fill(Qt::white);
        {
            QPainter painter(&flat);
            painter.drawImage(0, 0, drawn);
        }
        // Most pixels the same within a little (fonts and antialiasing differ at edges).
        qint64 near = 0;
        for (int y = 0; y < flat.height(); ++y)
            for (int x = 0; x < flat.width(); ++x) {
                const QRgb a = flat.pixel(x, y), b = own_.pixel(x, y);
                if (qAbs(qRed(a) - qRed(b)) + qAbs(qGreen(a) - qGreen(b)) +
                        qAbs(qBlue(a) - qBlue(b)) <=
                    96)
                    ++near;
            }
        const double share = double(near) / (double(flat.width()) * flat.height());
        QVERIFY2(share > 0.9, qPrintable(QString::number(share)));
    }

    // A twelve-megapixel photo: Copy returns at once, and while another program pastes it the
    // window answers every key at once. What is pasted is the picture copied, in the form
    // made at Copy (PNG) and in one made when asked for (BMP), also once the worker is idle.
    // A paste asked for before a new copy never gets the new picture. Last, a copy is left
    // encoding as the program ends: the worker must go without harm.
    void pasteOfABigPictureLeavesTheWindowAnswering() {
        if (QGuiApplication::platformName() != QLatin1String("xcb")) QSKIP("needs an X server");
        const QString xclip = QStandardPaths::findExecutable(QStringLiteral("xclip"));
        if (xclip.isEmpty()) QSKIP("xclip is not installed");
        QTemporaryDir dir;
        TPicture photo, small;
        photo.LoadFromFile(Write(dir, "photo.jpg", BigPhoto()));
        small.LoadFromFile(Write(dir, "small.bmp", SolidBmp(5, 5, qRgb(0, 0, 255))));
        const QImage copied = photo.Graphic()->FullImage().convertToFormat(QImage::Format_RGB32);
        QCOMPARE(copied.size(), QSize(4000, 3000));
        QWidget window;
        window.resize(200, 100);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        for (const char* target : {"image/png", "image/bmp"}) {
            const Clock::time_point start = Clock::now();
            TClipboard::Assign(photo);
            QVERIFY2(Clock::now() - start < std::chrono::milliseconds(50), "Copy held the window");
            Typist typist(window);
            const QByteArray bytes = Paste(xclip, target, nullptr, [&] { typist.Finish(); });
            qInfo("%s: %zu of %zu keys arrived, the longest waited %lld ms", target,
                  typist.Arrived(), typist.Sent(), qlonglong(typist.LongestWait().count()));
            QVERIFY(typist.Arrived() >= 3);
            QCOMPARE(typist.Arrived(), typist.Sent());
            // The form is made before the request is let through, so the window never waits for
            // an encoding (that waited seconds), and its megabytes go to the X server from a
            // thread of their own (written by Qt on the window's thread, keys waited 110-250 ms
            // at a load of 9 on two cores; aside, 10-30 ms). The bound leaves room for a machine
            // busier still, where any thread waits that long for a core.
            QVERIFY(typist.SawAnswerSentAside());
            QVERIFY2(typist.LongestWait() < std::chrono::milliseconds(300),
                     "a key waited while the picture was pasted");
            QImage pasted;
            QVERIFY(pasted.loadFromData(bytes));
            QCOMPARE(pasted.convertToFormat(QImage::Format_RGB32), copied);
            // The forms stay on the clipboard once made.
            QImage again;
            QVERIFY(again.loadFromData(Paste(xclip, target)));
            QCOMPARE(again.size(), copied.size());
        }

        // A paste that asked for the photo before the next copy gets nothing, not the next picture.
        TClipboard::Assign(photo);
        QProcess paste;
        paste.start(xclip, {"-o", "-selection", "clipboard", "-t", "image/png"});
        QVERIFY(paste.waitForStarted());
        QVERIFY(QTest::qWaitFor([] { return ClipboardRequests::Holding() > 0; }, 10000));
        TClipboard::Assign(small);
        QVERIFY(QTest::qWaitFor([&] { return paste.state() == QProcess::NotRunning; }, 60000));
        QCOMPARE(paste.exitCode(), 1);
        QVERIFY(paste.readAllStandardOutput().isEmpty());
        QImage got;
        QVERIFY(got.loadFromData(Paste(xclip, "image/png")));
        QCOMPARE(got.size(), QSize(5, 5));

        // A paste that stops taking the pieces, and then goes: the answer is given up as its
        // window goes, not after the wait, and the next paste is answered.
        TClipboard::Assign(photo);
        QProcess stalled;
        stalled.setStandardOutputFile(QProcess::nullDevice());
        stalled.start(xclip, {"-o", "-selection", "clipboard", "-t", "image/bmp"});
        QVERIFY(stalled.waitForStarted());
        QVERIFY(QTest::qWaitFor([] { return ClipboardRequests::Sending() > 0; }, 10000));
        ::kill(pid_t(stalled.processId()), SIGSTOP);
        QTest::qWait(300);
        QCOMPARE(ClipboardRequests::Sending(), size_t(1));
        stalled.kill();
        QVERIFY(stalled.waitForFinished(5000));
        QTRY_COMPARE_WITH_TIMEOUT(ClipboardRequests::Sending(), size_t(0), 3000);
        QImage after;
        QVERIFY(after.loadFromData(Paste(xclip, "image/png")));
        QCOMPARE(after.size(), copied.size());
    }
};

QTEST_MAIN(TestClipboard)
#include "tst_clipboard.moc"
