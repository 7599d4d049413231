#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLayout>
#include <QScreen>
#include <QSettings>
#include <QStandardPaths>

#include "TForm1.h"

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
        const QScreen* screen = QGuiApplication::primaryScreen();
        const QSize screenSize = screen ? screen->geometry().size() : QSize(w, h);
        if (l > screenSize.width() - w) l = screenSize.width() - w;
        if (t > screenSize.height() - h) t = screenSize.height() - h;
        if (l < 0) l = 0;
        if (t < 0) t = 0;

        const int treeWidth = store.ReadInteger(QStringLiteral("TreeWidth"), 0);
        const int tree = treeWidth < 30 || treeWidth > w - 30 ? w / 2 : treeWidth;
        move(l, t);
        resize(w, h);
        // Lay the window out at its new size, so that the tree's width is taken as it stands.
        for (QLayout* each : {layout(), centralWidget()->layout(), Pan->layout()})
            if (each) each->activate();
        const QList<int> widths = Splitter1->sizes();
        Splitter1->setSizes({tree, std::max(0, widths.value(0) + widths.value(1) - tree)});
    } catch (...) {
        // The settings fail silently; what was read stays read.
    }
}

void TForm1::WriteSettings() {
    try {
        Store store;
        if (!(windowState() & (Qt::WindowMaximized | Qt::WindowMinimized | Qt::WindowFullScreen))) {
            store.WriteInteger(QStringLiteral("Left"), x());
            store.WriteInteger(QStringLiteral("Top"), y());
            store.WriteInteger(QStringLiteral("Width"), width());
            store.WriteInteger(QStringLiteral("Height"), height());
        }
        store.WriteInteger(QStringLiteral("TreeWidth"), PathDir->width());
        store.WriteBool(QStringLiteral("Direct"), DirectMode);
        store.WriteInteger(QStringLiteral("CX"), CellCX);
        store.WriteInteger(QStringLiteral("CY"), CellCY);
    } catch (...) {
        // The settings fail silently; what was written stays written.
    }
}
