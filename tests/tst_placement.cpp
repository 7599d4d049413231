// Where the main window opens and what it stores on exit, on an X server of the test's own: under
// openbox (the window gets a frame), or with ZORVI_PLACEMENT_BARE set, with no window manager at
// all (no frame: the outer bounds are the window's own).
#include <QAction>
#include <QApplication>
#include <QMenuBar>
#include <QScreen>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include "browser/TForm1.h"
#include "support/SettingsFile.h"
#include "support/TestServer.h"

namespace {

bool Bare() {
    return !qEnvironmentVariableIsEmpty("ZORVI_PLACEMENT_BARE");
}

}  // namespace

class TestPlacement : public QObject {
    Q_OBJECT

    QTemporaryDir config;
    std::unique_ptr<TForm1> form;

    QString StorePath() const { return SettingsFilePath(config.path()); }
    void Store(const QMap<QString, QString>& values) { WriteSettings(StorePath(), values); }
    QRect Stored() const {
        QSettings s(StorePath(), QSettings::IniFormat);
        s.beginGroup("Settings");
        return QRect(s.value("Left").toInt(), s.value("Top").toInt(), s.value("Width").toInt(),
                     s.value("Height").toInt());
    }
    // Shows the window and waits until the window manager has framed and placed it.
    void Open() {
        form = std::make_unique<TForm1>();
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
        if (!Bare()) QTRY_VERIFY_WITH_TIMEOUT(!form->windowHandle()->frameMargins().isNull(), 5000);
        // The window is placed again once its frame is known; let that and the window manager's
        // answer arrive.
        QTest::qWait(300);
    }
    // The outer bounds as the X server has them: the position is asked of the server.
    QRect Outer() const {
        const QMargins frame = form->windowHandle()->frameMargins();
        if (!Bare()) {
            if (frame.isNull()) return {};
        } else if (!frame.isNull()) {
            return {};  // no window manager, no frame
        }
        const QPoint inner = form->mapToGlobal(QPoint(0, 0));
        return QRect(inner, form->size()).marginsAdded(frame);
    }
    // File > Exit, then the window is destroyed as the program's end destroys it.
    void Exit() {
        form->mnuExit->trigger();
        QVERIFY(!form->isVisible());
        QTest::qWait(100);
        form.reset();
    }

  private slots:
    void initTestCase() {
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(config.path()));
        QCOMPARE(QGuiApplication::primaryScreen()->geometry(), QRect(0, 0, 1280, 1024));
    }
    void init() { QFile::remove(StorePath()); }
    void cleanup() { form.reset(); }

    // With no store, five starts and exits in a row open the window at the same outer bounds,
    // and store them.
    void startAndExitKeepTheBounds() {
        const QRect first(80, 80, 555, 385);
        for (int run = 0; run < 5; ++run) {
            Open();
            QCOMPARE(Outer(), first);
            QCOMPARE(form->frameGeometry(), first);
            Exit();
            QCOMPARE(Stored(), first);
        }
        // Bounds the user gave the window come back as they were left.
        Open();
        form->setGeometry(form->geometry().translated(-30, 40).adjusted(0, 0, 50, 60));
        QTest::qWait(300);
        const QRect moved = Outer();
        QCOMPARE(moved, first.translated(-30, 40).adjusted(0, 0, 50, 60));
        Exit();
        QCOMPARE(Stored(), moved);
        Open();
        QCOMPARE(Outer(), moved);
    }

    // Stored bounds that would put the title bar off the screen bring it back onto the screen
    // (a 1280 x 1024 screen). A width or height of 0 is not compared: a window far bigger than
    // any screen is made smaller, since the window manager would move it.
    void theTitleBarStaysOnTheScreen_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QRect>("expected");
        QTest::newRow("above") << "Top"
                               << "-400" << QRect(80, 0, 555, 385);
        QTest::newRow("left") << "Left"
                              << "-5000" << QRect(0, 80, 555, 385);
        QTest::newRow("right") << "Left"
                               << "100000" << QRect(725, 80, 555, 385);
        QTest::newRow("below") << "Top"
                               << "100000" << QRect(80, 639, 555, 385);
        QTest::newRow("wider than the screen") << "Width"
                                               << "1400" << QRect(0, 80, 1400, 385);
        QTest::newRow("taller than the screen") << "Height"
                                                << "1100" << QRect(80, 0, 555, 1100);
        QTest::newRow("far too wide") << "Width"
                                      << "100000" << QRect(0, 80, 0, 385);
        QTest::newRow("far too tall") << "Height"
                                      << "100000" << QRect(80, 0, 555, 0);
    }
    void theTitleBarStaysOnTheScreen() {
        QFETCH(QString, name);
        QFETCH(QString, value);
        QFETCH(QRect, expected);
        Store({{name, value}});
        Open();
        const QRect outer = Outer();
        QCOMPARE(outer.topLeft(), expected.topLeft());
        if (expected.width() > 0) QCOMPARE(outer.width(), expected.width());
        if (expected.height() > 0) QCOMPARE(outer.height(), expected.height());
        QCOMPARE(form->frameGeometry(), outer);
    }

    // A maximised window stores the bounds it had before, not the whole screen; the rest of
    // the settings are stored all the same. Only a window manager maximises a window: on a bare
    // X server its bounds stay as they were, and the check could not tell.
    void aMaximisedWindowKeepsTheStoredBounds() {
        if (Bare()) QSKIP("no window manager to maximise the window (runs under openbox)");
        const QRect bounds(10, 20, 300, 200);
        Store({{"Left", "10"}, {"Top", "20"}, {"Width", "300"}, {"Height", "200"}});
        Open();
        QCOMPARE(Outer(), bounds);
        form->CellCY = 70;
        form->showMaximized();
        // The window manager has maximised it: the window covers the screen's width. Qt may
        // still add the border of the unmaximised frame (1282 was seen), so at least the width.
        QTRY_VERIFY_WITH_TIMEOUT(form->windowState() & Qt::WindowMaximized, 5000);
        QTRY_VERIFY_WITH_TIMEOUT(form->frameGeometry().width() >= 1280, 5000);
        QVERIFY(form->frameGeometry().height() > bounds.height());
        Exit();
        QCOMPARE(Stored(), bounds);
        QSettings s(StorePath(), QSettings::IniFormat);
        QCOMPARE(s.value("Settings/CY").toString(), QString("70"));
    }
};

int main(int argc, char** argv) {
    const TestServer display(Bare());
    if (!display.error.empty()) {
        std::fprintf(stderr, "tst_placement: %s\n", display.error.c_str());
        return 1;
    }
    QApplication app(argc, argv);
    TestPlacement test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_placement.moc"
