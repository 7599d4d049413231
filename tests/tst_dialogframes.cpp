// The cell size dialog and the about box as a window manager frames them (openbox, on an X server
// of the test's own): a close button only, no minimise or maximise, modal to the main window and
// transient for it; minimised by a window manager that insists, back with the main window.
#include <QApplication>
#include <QDialog>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <QWindow>
#include <QtTest>
#include <cstdio>

#include "browser/TForm1.h"
#include "support/TestServer.h"

namespace {

// A property of an X window as xprop prints it, or "" when it is not set.
QString XProp(WId window, const char* property) {
    QProcess xprop;
    xprop.start(QStringLiteral("xprop"),
                {QStringLiteral("-id"), QString::number(window), QString::fromLatin1(property)});
    if (!xprop.waitForFinished(5000)) return {};
    const QString out = QString::fromLatin1(xprop.readAllStandardOutput()).trimmed();
    return out.contains(QLatin1String("not found")) ? QString() : out;
}

// What the dialog was seen as while it ran.
struct Seen {
    bool opened = false;
    Qt::WindowFlags flags;
    bool modal = false;
    bool transientForForm = false;
    QString allowed;    // _NET_WM_ALLOWED_ACTIONS, as openbox gives it
    QString transient;  // WM_TRANSIENT_FOR
    QString motif;      // _MOTIF_WM_HINTS, the close-only request any window manager can read
    // After the window manager minimised the dialog and the user brought the main window back:
    bool dialogBack = false;    // the dialog shown again over it, not left minimised
    QString stateAfterRestore;  // the dialog's _NET_WM_STATE then
};

}  // namespace

class TestDialogFrames : public QObject {
    Q_OBJECT
    QTemporaryDir config;
    std::unique_ptr<TForm1> form;

    // Runs a dialog's menu command; while the dialog runs, looks at it as the window manager has
    // it, asks the window manager to minimise it, and closes it.
    Seen Look(void (TForm1::*command)(QObject*)) {
        Seen seen;
        QTimer::singleShot(0, form.get(), [this, &seen] {
            QDialog* dialog = nullptr;
            (void)QTest::qWaitFor(
                [&] {
                    dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
                    return dialog && dialog->isVisible();
                },
                5000);
            if (!dialog) return;
            seen.opened = true;
            seen.flags = dialog->windowFlags();
            seen.modal = dialog->isModal() || dialog->windowModality() != Qt::NonModal;
            seen.transientForForm =
                dialog->windowHandle() &&
                dialog->windowHandle()->transientParent() == form->windowHandle();
            const WId id = dialog->winId();
            // openbox names the allowed actions once it manages the window.
            (void)QTest::qWaitFor(
                [&] {
                    seen.allowed = XProp(id, "_NET_WM_ALLOWED_ACTIONS");
                    return seen.allowed.contains(QLatin1String("_NET_WM_ACTION_CLOSE"));
                },
                5000);
            seen.transient = XProp(id, "WM_TRANSIENT_FOR");
            seen.motif = XProp(id, "_MOTIF_WM_HINTS");
            // Minimise as the title bar's button would, then restore the main window as a taskbar
            // would: a modal dialog left minimised behind it would block the window for good.
            dialog->showMinimized();
            (void)QTest::qWaitFor([&] { return XProp(id, "_NET_WM_STATE").contains("HIDDEN"); },
                                  5000);
            QProcess::execute(QStringLiteral("xdotool"),
                              {QStringLiteral("windowactivate"), QString::number(form->winId())});
            seen.dialogBack = QTest::qWaitFor(
                [&] {
                    return !XProp(id, "_NET_WM_STATE").contains("HIDDEN") && dialog->isVisible();
                },
                5000);
            seen.stateAfterRestore = XProp(id, "_NET_WM_STATE");
            dialog->reject();
        });
        (form.get()->*command)(nullptr);
        return seen;
    }

  private slots:
    void initTestCase() { qputenv("XDG_CONFIG_HOME", QFile::encodeName(config.path())); }

    void init() {
        form = std::make_unique<TForm1>();
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
        QTRY_VERIFY_WITH_TIMEOUT(!form->windowHandle()->frameMargins().isNull(), 5000);
    }
    void cleanup() { form.reset(); }

    void closeButtonOnly_data() {
        QTest::addColumn<int>("which");
        QTest::newRow("cell size dialog") << 0;
        QTest::newRow("about box") << 1;
    }
    void closeButtonOnly() {
        QFETCH(int, which);
        const Seen seen = Look(which == 0 ? &TForm1::mnuPicSizeClick : &TForm1::mnuAboutClick);
        QVERIFY(seen.opened);
        QVERIFY(seen.flags & Qt::WindowCloseButtonHint);
        QVERIFY(!(seen.flags & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint)));
        QVERIFY(seen.modal);
        QVERIFY(seen.transientForForm);
        QVERIFY2(seen.transient.endsWith(QStringLiteral("0x%1").arg(form->winId(), 0, 16)),
                 qPrintable(seen.transient));
        QVERIFY2(seen.allowed.contains(QLatin1String("_NET_WM_ACTION_CLOSE")),
                 qPrintable(seen.allowed));
        for (const char* action : {"_NET_WM_ACTION_MAXIMIZE_HORZ", "_NET_WM_ACTION_MAXIMIZE_VERT"})
            QVERIFY2(!seen.allowed.contains(QLatin1String(action)), qPrintable(seen.allowed));
        // The window asks every window manager for move and close only: _MOTIF_WM_HINTS with
        // neither minimise nor maximise among its functions (bits 3, 4) or decorations (5, 6).
        const QStringList motif = seen.motif.section(QLatin1Char('='), 1).split(QLatin1Char(','));
        QVERIFY2(motif.size() == 5, qPrintable(seen.motif));
        bool ok = false;
        QVERIFY((motif[0].trimmed().toUInt(&ok, 16) & 3) == 3 && ok);
        QCOMPARE(motif[1].trimmed().toUInt(&ok, 16) & 0x18, 0u);
        QCOMPARE(motif[2].trimmed().toUInt(&ok, 16) & 0x60, 0u);
        // Minimised anyway, the dialog comes back with the main window, still modal, so the
        // window is never left blocked by a dialog nobody can see.
        QVERIFY2(seen.dialogBack, qPrintable(seen.stateAfterRestore));
        QVERIFY2(seen.stateAfterRestore.contains(QLatin1String("_NET_WM_STATE_MODAL")),
                 qPrintable(seen.stateAfterRestore));
        // openbox keeps minimising for every dialog: it lets hints remove only move and resize,
        // and drops minimise only for menu and toolbar windows, which these are not.
        QEXPECT_FAIL("", "openbox offers minimise for every dialog it manages", Continue);
        QVERIFY2(!seen.allowed.contains(QLatin1String("_NET_WM_ACTION_MINIMIZE")),
                 qPrintable(seen.allowed));
    }
};

int main(int argc, char** argv) {
    const TestServer display(false);
    if (!display.error.empty()) {
        std::fprintf(stderr, "tst_dialogframes: %s\n", display.error.c_str());
        return 1;
    }
    QApplication app(argc, argv);
    TestDialogFrames test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_dialogframes.moc"
