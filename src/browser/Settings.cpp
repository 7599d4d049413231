#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLayout>
#include <QScreen>
#include <QSettings>
#include <QStandardPaths>
#include <QTimer>
#include <QWindow>
#include <algorithm>

#include "TForm1.h"
#include "ThumbnailSetting.h"
#include "loading/ThumbnailCache.h"

namespace {
// A value of a type other than text; it ends the reading or writing, silently.
struct NotText {};

// The store: $XDG_CONFIG_HOME/NAVO/Zorvi.conf, section [Settings], every value a string.
class Store {
  public:
    Store() : settings_(Path(), QSettings::IniFormat) {
        // Opening creates the store's folder, also for reading.
        QDir().mkpath(QFileInfo(Path()).absolutePath());
        settings_.beginGroup(QStringLiteral("Settings"));
    }
    static QString Path() {
        return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
               QStringLiteral("/NAVO/Zorvi.conf");
    }

    int ReadInteger(const QString& name, int defaultValue) {
        const QVariant value = settings_.value(name);
        if (!value.isValid()) return defaultValue;
        if (value.metaType().id() != QMetaType::QString) throw NotText{};
        bool ok = false;
        const int number = value.toString().toInt(&ok, 10);
        return ok ? number : defaultValue;
    }
    bool ReadBool(const QString& name, bool defaultValue) {
        return ReadInteger(name, defaultValue ? 1 : 0) != 0;
    }
    void WriteInteger(const QString& name, int value) {
        settings_.setValue(name, QString::number(value));
    }
    void WriteBool(const QString& name, bool value) {
        settings_.setValue(name, value ? QStringLiteral("1") : QStringLiteral("0"));
    }

  private:
    QSettings settings_;
};

constexpr int kDefaultCell = 64;
// The cell size dialog never makes cells smaller; a smaller stored size is taken as missing.
constexpr int kMinCell = 16;
constexpr int kMaxExtent = 8192;
}  // namespace

void TForm1::ReadSettings() {
    try {
        Store store;
        DirectMode = store.ReadBool(QStringLiteral("Direct"), false);
        CellCX = store.ReadInteger(QStringLiteral("CX"), kDefaultCell);
        if (CellCX < kMinCell) CellCX = kDefaultCell;
        CellCY = store.ReadInteger(QStringLiteral("CY"), kDefaultCell);
        if (CellCY < kMinCell) CellCY = kDefaultCell;

        int l = store.ReadInteger(QStringLiteral("Left"), 80);
        int t = store.ReadInteger(QStringLiteral("Top"), 80);
        int w = store.ReadInteger(QStringLiteral("Width"), 555);
        int h = store.ReadInteger(QStringLiteral("Height"), 385);
        if (w < 190) w = 190;
        if (h < 170) h = 170;
        // Window managers misplace windows far bigger than any screen (openbox moves the title bar
        // of one 16384 pixels wide off the screen, X holds none beyond 32767).
        w = std::min(w, kMaxExtent);
        h = std::min(h, kMaxExtent);
        // The outer bounds (frame included) are kept on the primary screen from its top left
        // corner, so that the title bar can be reached.
        const QScreen* screen = QGuiApplication::primaryScreen();
        const QRect area = screen ? screen->geometry() : QRect(0, 0, w, h);
        if (l > area.x() + area.width() - w) l = area.x() + area.width() - w;
        if (t > area.y() + area.height() - h) t = area.y() + area.height() - h;
        if (l < area.x()) l = area.x();
        if (t < area.y()) t = area.y();

        const int treeWidth = store.ReadInteger(QStringLiteral("TreeWidth"), 0);
        const int tree = treeWidth < 30 || treeWidth > w - 30 ? w / 2 : treeWidth;
        SetOuterBounds(QRect(l, t, w, h));
        // Lay the window out at its new size, so that the tree's width is taken as it stands.
        for (QLayout* each : {layout(), centralWidget()->layout(), Pan->layout()})
            if (each) each->activate();
        const QList<int> widths = Splitter1->sizes();
        Splitter1->setSizes({tree, std::max(0, widths.value(0) + widths.value(1) - tree)});
    } catch (...) {
        // The settings fail silently; what was read stays read.
    }
    ReadThumbnailCacheSetting();
}

void TForm1::WriteSettings() {
    try {
        Store store;
        if (!(windowState() & (Qt::WindowMaximized | Qt::WindowMinimized | Qt::WindowFullScreen))) {
            const QRect outer = frameGeometry();
            store.WriteInteger(QStringLiteral("Left"), outer.x());
            store.WriteInteger(QStringLiteral("Top"), outer.y());
            store.WriteInteger(QStringLiteral("Width"), outer.width());
            store.WriteInteger(QStringLiteral("Height"), outer.height());
        }
        store.WriteInteger(QStringLiteral("TreeWidth"), PathDir->width());
        store.WriteBool(QStringLiteral("Direct"), DirectMode);
        store.WriteInteger(QStringLiteral("CX"), CellCX);
        store.WriteInteger(QStringLiteral("CY"), CellCY);
    } catch (...) {
        // The settings fail silently; what was written stays written.
    }
    WriteThumbnailCacheSetting();
}

void ReadThumbnailCacheSetting() {
    try {
        Store store;
        ThumbnailCache::Instance().SetEnabled(
            store.ReadBool(QStringLiteral("ThumbnailCache"), true));
    } catch (...) {
    }
}

void WriteThumbnailCacheSetting() {
    try {
        Store store;
        store.WriteBool(QStringLiteral("ThumbnailCache"), ThumbnailCache::Instance().Enabled());
    } catch (...) {
    }
}

void TForm1::SetOuterBounds(const QRect& outer) {
    // Until the window manager has framed the window its frame is unknown and taken as none; the
    // bounds are set again once it is known.
    const QWindow* window = windowHandle();
    const QMargins frame = window ? window->frameMargins() : QMargins();
    setGeometry(outer.marginsRemoved(frame));
    pendingBounds_ = frame.isNull() ? outer : QRect();
    seenFrame_ = QMargins();
    framePolls_ = 0;
    if (pendingBounds_.isValid()) KeepOuterBounds();
}

void TForm1::KeepOuterBounds() {
    if (!pendingBounds_.isValid()) return;
    // While the window manager frames the window, the frame read may be half made (a frame
    // smaller than the window gives negative margins); it counts once two reads agree.
    const QWindow* window = windowHandle();
    const QMargins frame = window ? window->frameMargins() : QMargins();
    const bool sane = !frame.isNull() && frame.left() >= 0 && frame.top() >= 0 &&
                      frame.right() >= 0 && frame.bottom() >= 0;
    if (sane && frame == seenFrame_) {
        SetOuterBounds(pendingBounds_);
        return;
    }
    seenFrame_ = sane ? frame : QMargins();
    // Without a window manager no frame ever comes, and the window keeps what it has.
    constexpr int kPolls = 50;
    constexpr int kPollMs = 20;
    if (++framePolls_ > kPolls) {
        pendingBounds_ = QRect();
        return;
    }
    QTimer::singleShot(kPollMs, this, [this] { KeepOuterBounds(); });
}
