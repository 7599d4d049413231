// The three views driven through the real main window: the grid's columns and rows, right clicks
// on cells, the menus' states in each view, the single picture view's navigation and sizes.
#include <QAction>
#include <QBuffer>
#include <QImage>
#include <QListWidget>
#include <QMenu>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>

#include "browser/TForm1.h"
#include "platform/DisplayName.h"
#include "platform/MessageBox.h"
#include "platform/Screen.h"
#include "platform/TApplication.h"
#include "platform/TPopupMenu.h"
#include "support/ActiveWindow.h"
#include "support/TestFiles.h"
#include "support/TestPictures.h"

namespace {

// A folder of count bitmaps named p00.bmp ...; the file at `damaged` (if any) is not a bitmap.
std::string MakeFolder(const QTemporaryDir& dir, int count, int damaged = -1, QSize size = {8, 8}) {
    for (int i = 0; i < count; ++i) {
        QFile f(dir.filePath(QStringLiteral("p%1.bmp").arg(i, 2, 10, QLatin1Char('0'))));
        if (!f.open(QIODevice::WriteOnly)) return {};
        f.write(i == damaged ? QByteArray("BM damaged")
                             : SolidBmp(size.width(), size.height(), qRgb(i * 20, 80, 160)));
    }
    return QFile::encodeName(dir.path()).toStdString();
}

struct Popups {
    QList<QPoint> at;
    Popups() {
        SetPopupHook([this](TPopupMenu* menu, QPoint p) {
            emit menu->OnPopup();
            at << p;
        });
    }
    ~Popups() { SetPopupHook({}); }
};

struct Cursor {
    QPoint pos;
    bool readable = true;
    Cursor() {
        SetCursorPosHook([this](QPoint& p) {
            p = pos;
            return readable;
        });
    }
    ~Cursor() { SetCursorPosHook({}); }
};

int NavCode(TForm1& form) {
    return (form.BtnFirst->isEnabled() ? 8 : 0) | (form.BtnBack->isEnabled() ? 4 : 0) |
           (form.BtnNext->isEnabled() ? 2 : 0) | (form.BtnLast->isEnabled() ? 1 : 0);
}

}  // namespace

class TestViews : public QObject {
    Q_OBJECT
    std::unique_ptr<TForm1> form;

    void Open(const std::string& folder) {
        form.reset();  // one main window at a time
        form = std::make_unique<TForm1>();
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
        form->PathDir->SetPath(folder, true);
        form->RefreshFolder();
    }

    // Undocks the grid and gives it a width of its own, so that the arithmetic can be checked
    // on exact numbers.
    void GridWidth(int width) {
        form->ViewArea->Dock(nullptr);
        form->DrawGrid1->resize(width, 200);
    }

  private slots:
    // Each case starts as a first run: the settings the last window wrote are dropped.
    void cleanup() {
        form.reset();
        QFile::remove(QFile::decodeName(qgetenv("XDG_CONFIG_HOME")) + "/NAVO/Zorvi.conf");
    }

    void columnsAndRows_data() {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("margin");
        QTest::addColumn<int>("cell");
        QTest::addColumn<int>("files");
        QTest::addColumn<int>("cols");
        QTest::addColumn<int>("rows");
        QTest::newRow("the example") << 209 << 22 << 64 << 10 << 2 << 5;
        QTest::newRow("exactly three") << 214 << 22 << 64 << 9 << 3 << 3;
        QTest::newRow("one short of three") << 213 << 22 << 64 << 9 << 2 << 5;
        QTest::newRow("narrower than a cell") << 50 << 22 << 64 << 4 << 1 << 4;
        QTest::newRow("seven in three") << 214 << 22 << 64 << 7 << 3 << 3;
        QTest::newRow("one file") << 500 << 22 << 64 << 1 << 7 << 1;
    }
    void columnsAndRows() {
        QFETCH(int, width);
        QFETCH(int, margin);
        QFETCH(int, cell);
        QFETCH(int, files);
        QFETCH(int, cols);
        QFETCH(int, rows);
        QTemporaryDir dir;
        Open(MakeFolder(dir, files));
        ScrollMargin = margin;
        form->DrawGrid1->SetDefaultColWidth(cell);
        GridWidth(width);
        form->LayoutGrid(false);
        QCOMPARE(form->DrawGrid1->ColCount(), cols);
        QCOMPARE(form->DrawGrid1->RowCount(), rows);
    }

    void layoutBringsTheSelectionIntoView() {
        QTemporaryDir dir;
        Open(MakeFolder(dir, 12));
        ScrollMargin = 22;
        GridWidth(22 + 4 * 64);
        form->FileListBox1->SetItemIndex(9);
        form->LayoutGrid(true);
        QCOMPARE(form->DrawGrid1->Col(), 1);
        QCOMPARE(form->DrawGrid1->Row(), 2);
        QCOMPARE(form->StatusBar1->PanelText(0), QStringLiteral("p09.bmp"));
        // A narrower grid clamps the current cell; the file selected before stays selected.
        GridWidth(22 + 2 * 64);
        form->LayoutGrid(true);
        QCOMPARE(form->FileListBox1->ItemIndex(), 9);
        QCOMPARE(form->DrawGrid1->Col(), 1);
        QCOMPARE(form->DrawGrid1->Row(), 4);
        // Selecting an empty cell after the last file leaves no file selected.
        GridWidth(22 + 5 * 64);
        form->LayoutGrid(true);
        form->DrawGrid1->SetCol(4);
        form->DrawGrid1->SetRow(2);
        QCOMPARE(form->FileListBox1->ItemIndex(), -1);
        QCOMPARE(form->StatusBar1->PanelText(0), QString());
    }

    void rightClicks() {
        QTemporaryDir dir;
        Open(MakeFolder(dir, 7));
        ScrollMargin = 22;
        GridWidth(22 + 3 * 64);
        form->LayoutGrid(true);
        Popups popups;
        Cursor cursor;
        auto clickCell = [&](int col, int row) {
            const QPoint client = form->DrawGrid1->CellRect(col, row).center();
            cursor.pos = form->DrawGrid1->viewport()->mapToGlobal(client);
            QTest::mouseClick(form->DrawGrid1->viewport(), Qt::RightButton, {}, client);
        };
        clickCell(1, 1);  // the fifth file
        QCOMPARE(form->FileListBox1->ItemIndex(), 4);
        QCOMPARE(popups.at, QList<QPoint>{cursor.pos});
        QVERIFY(form->mnuPopPicList->isChecked());
        clickCell(2, 2);  // an empty cell after the last file
        QCOMPARE(form->FileListBox1->ItemIndex(), 4);
        QCOMPARE(popups.at.size(), 1);
        cursor.readable = false;
        clickCell(0, 0);
        QCOMPARE(form->FileListBox1->ItemIndex(), 4);
        QCOMPARE(popups.at.size(), 1);

        QTemporaryDir empty;
        Open(QFile::encodeName(empty.path()).toStdString());
        cursor.readable = true;
        clickCell(0, 0);
        QCOMPARE(popups.at.size(), 1);
    }

    // One selection serves all three views.
    void selectionMovesBetweenViews() {
        QTemporaryDir dir;
        Open(MakeFolder(dir, 6));
        ScrollMargin = 22;
        form->LayoutGrid(true);
        const int cols = form->DrawGrid1->ColCount();
        QVERIFY(cols >= 2);
        // A click on the grid's second cell selects the second file.
        QTest::mouseClick(form->DrawGrid1->viewport(), Qt::LeftButton, {},
                          form->DrawGrid1->CellRect(1, 0).center());
        QCOMPARE(form->FileListBox1->ItemIndex(), 1);
        QCOMPARE(form->StatusBar1->PanelText(0), QStringLiteral("p01.bmp"));
        form->mnuSelectClick(nullptr);
        QCOMPARE(form->StatusBar1->PanelText(0), QStringLiteral("p01.bmp"));
        QTest::mouseClick(form->BtnNext, Qt::LeftButton);
        form->mnuFileListClick(nullptr);
        QCOMPARE(form->FileListBox1->currentRow(), 2);
        // A click on a name in the file list selects it for the grid too.
        QListWidgetItem* item = form->FileListBox1->item(4);
        QTest::mouseClick(form->FileListBox1->viewport(), Qt::LeftButton, {},
                          form->FileListBox1->visualItemRect(item).center());
        QCOMPARE(form->FileListBox1->ItemIndex(), 4);
        form->mnuPicListClick(nullptr);
        QCOMPARE(form->DrawGrid1->Row() * form->DrawGrid1->ColCount() + form->DrawGrid1->Col(), 4);
        QCOMPARE(form->FileListBox1->ItemIndex(), 4);
    }

    void menuStatesInEachView() {
        QTemporaryDir dir;
        Open(MakeFolder(dir, 3));
        struct Row {
            TViewMode mode;
            bool picSize, freeSize;
        };
        for (const Row& row : {Row{vmPicList, true, false}, Row{vmSelect, false, true},
                               Row{vmFileList, false, false}}) {
            form->SetViewMode(row.mode);
            emit form->mnuDisplay->aboutToShow();
            for (QAction* a : {form->mnuPicList, form->mnuPopPicList})
                QCOMPARE(a->isChecked(), row.mode == vmPicList);
            for (QAction* a : {form->mnuSelect, form->mnuPopSelect})
                QCOMPARE(a->isChecked(), row.mode == vmSelect);
            for (QAction* a : {form->mnuFileList, form->mnuPopFileList})
                QCOMPARE(a->isChecked(), row.mode == vmFileList);
            QCOMPARE(form->mnuPicSize->isEnabled(), row.picSize);
            QCOMPARE(form->mnuPopPicSize->isEnabled(), row.picSize);
            QCOMPARE(form->mnuFreeSize->isEnabled(), row.freeSize);
            QCOMPARE(form->mnuPopFreeSize->isEnabled(), row.freeSize);
            QCOMPARE(form->StatusBar1->PanelText(0), QString());
        }
        // Free size turned on in the single view keeps its mark, disabled, in the grid.
        form->mnuSelectClick(nullptr);
        form->mnuFreeSizeClick(nullptr);
        emit form->mnuDisplay->aboutToShow();
        QVERIFY(form->mnuFreeSize->isChecked() && form->mnuPopFreeSize->isChecked());
        form->mnuPicListClick(nullptr);
        emit form->mnuDisplay->aboutToShow();
        QVERIFY(form->mnuFreeSize->isChecked() && !form->mnuFreeSize->isEnabled());

        form->FileListBox1->SetItemIndex(-1);
        emit form->mnuFile->aboutToShow();
        emit form->mnuEdit->aboutToShow();
        QVERIFY(!form->mnuSaveAs->isEnabled() && !form->mnuCopy->isEnabled());
        form->FileListBox1->SetItemIndex(1);
        form->DirectMode = true;
        emit form->mnuFile->aboutToShow();
        emit form->mnuEdit->aboutToShow();
        QVERIFY(form->mnuSaveAs->isEnabled() && form->mnuCopy->isEnabled());
        QVERIFY(form->mnuDirectMode->isChecked());
    }

    void navigationCodes() {
        QTemporaryDir dir;
        Open(MakeFolder(dir, 3));
        form->FileListBox1->SetItemIndex(1);
        form->mnuSelectClick(nullptr);
        QCOMPARE(NavCode(*form), 15);  // the middle file: all four
        QTest::mouseClick(form->BtnFirst, Qt::LeftButton);
        QCOMPARE(form->FileListBox1->ItemIndex(), 0);
        QCOMPARE(NavCode(*form), 3);
        QTest::mouseClick(form->BtnNext, Qt::LeftButton);
        QCOMPARE(NavCode(*form), 15);
        QTest::mouseClick(form->BtnLast, Qt::LeftButton);
        QCOMPARE(form->FileListBox1->ItemIndex(), 2);
        QCOMPARE(NavCode(*form), 12);
        form->MoveSelection(3);  // Next on the last file shows it again
        QCOMPARE(form->FileListBox1->ItemIndex(), 2);
        QCOMPARE(NavCode(*form), 12);
        QCOMPARE(form->StatusBar1->PanelText(0), QStringLiteral("p02.bmp"));
        form->mnuPicListClick(nullptr);
        QCOMPARE(NavCode(*form), 0);

        QTemporaryDir one;
        Open(MakeFolder(one, 1));
        form->mnuSelectClick(nullptr);
        QCOMPARE(NavCode(*form), 3);
        form->MoveSelection(4);
        QCOMPARE(NavCode(*form), 3);
    }

    // In the single picture view each key steps as its button does, and at the ends a key whose
    // button is disabled does nothing at all (nothing is shown again). The names are a plain one,
    // one in UTF-8 and one in Shift-JIS, as status panel 0 shows them.
    void keysStepLikeTheButtons_data() {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("to");  // -1: nothing happens
        QTest::addColumn<int>("code");
        QTest::newRow("Right") << int(Qt::Key_Right) << 1 << 2 << 12;
        QTest::newRow("PageDown") << int(Qt::Key_PageDown) << 0 << 1 << 15;
        QTest::newRow("Left") << int(Qt::Key_Left) << 1 << 0 << 3;
        QTest::newRow("PageUp") << int(Qt::Key_PageUp) << 2 << 1 << 15;
        QTest::newRow("Home") << int(Qt::Key_Home) << 2 << 0 << 3;
        QTest::newRow("End") << int(Qt::Key_End) << 0 << 2 << 12;
        QTest::newRow("Left on the first") << int(Qt::Key_Left) << 0 << -1 << 3;
        QTest::newRow("PageUp on the first") << int(Qt::Key_PageUp) << 0 << -1 << 3;
        QTest::newRow("Home on the first") << int(Qt::Key_Home) << 0 << -1 << 3;
        QTest::newRow("Right on the last") << int(Qt::Key_Right) << 2 << -1 << 12;
        QTest::newRow("PageDown on the last") << int(Qt::Key_PageDown) << 2 << -1 << 12;
        QTest::newRow("End on the last") << int(Qt::Key_End) << 2 << -1 << 12;
    }
    void keysStepLikeTheButtons() {
        QFETCH(int, key);
        QFETCH(int, from);
        QFETCH(int, to);
        QFETCH(int, code);
        QTemporaryDir dir;
        const QByteArray folder = QFile::encodeName(dir.path());
        const std::vector<std::string> names = {"a.bmp", "\xe5\x86\x99\xe7\x9c\x9f.bmp",
                                                "\x83\x65\x83\x58\x83\x67.bmp"};
        for (const std::string& name : names)
            Write(folder.toStdString() + "/" + name, SolidBmp(8, 8, Qt::red));
        Open(folder.toStdString());
        QCOMPARE(form->FileListBox1->Count(), 3);
        QVERIFY(Activate(form.get()));
        form->DrawGrid1->setFocus();
        form->FileListBox1->SetItemIndex(from);
        form->mnuSelectClick(nullptr);
        // The view shown takes the keyboard with it.
        QVERIFY(form->ScrollBox1->hasFocus());
        form->StatusBar1->SetPanelText(0, QString());
        QTest::keyClick(form->ScrollBox1, Qt::Key(key));
        if (to < 0) {
            QCOMPARE(form->FileListBox1->ItemIndex(), from);
            QCOMPARE(form->StatusBar1->PanelText(0), QString());  // not shown again
        } else {
            QCOMPARE(form->FileListBox1->ItemIndex(), to);
            const std::string name = form->FileListBox1->Items()[size_t(to)];
            QCOMPARE(form->StatusBar1->PanelText(0), DisplayName(name));
            QVERIFY(!form->Image1->Picture().Empty());
        }
        QCOMPARE(NavCode(*form), code);
    }

    // The keys step only in the single picture view, and only without Ctrl and the like; other
    // keys are left to the box, which scrolls with them.
    void keysOutsideTheSingleView() {
        QTemporaryDir dir;
        Open(MakeFolder(dir, 3));
        bool handled = false;
        form->ScrollBox1KeyDown(form->ScrollBox1, Qt::Key_Right, Qt::NoModifier, handled);
        QVERIFY(!handled);
        QCOMPARE(form->FileListBox1->ItemIndex(), 0);
        form->mnuSelectClick(nullptr);
        form->ScrollBox1KeyDown(form->ScrollBox1, Qt::Key_Right, Qt::ControlModifier, handled);
        QVERIFY(!handled);
        form->ScrollBox1KeyDown(form->ScrollBox1, Qt::Key_Down, Qt::NoModifier, handled);
        QVERIFY(!handled);
        QCOMPARE(form->FileListBox1->ItemIndex(), 0);
    }

    void naturalAndFreeSize() {
        QTemporaryDir dir;
        Open(MakeFolder(dir, 1, -1, QSize(640, 480)));
        form->mnuSelectClick(nullptr);
        QCOMPARE(form->Image1->size(), QSize(640 + ScrollMargin, 480 + ScrollMargin));
        QCOMPARE(form->StatusBar1->PanelText(1), QStringLiteral("(640, 480)"));
        form->mnuFreeSizeClick(nullptr);
        QCOMPARE(form->Image1->size(),
                 form->ScrollBox1->size() - QSize(ScrollMargin, ScrollMargin));
        form->resize(form->width() + 40, form->height() + 30);
        QTRY_COMPARE(form->Image1->size(),
                     form->ScrollBox1->size() - QSize(ScrollMargin, ScrollMargin));
    }

    void damagedFileInDirectMode() {
        QTemporaryDir dir;
        Open(MakeFolder(dir, 3, 1));
        int boxes = 0;
        SetMessageBoxHook([&](const QString&, const QString&, int) { return ++boxes, Mb::kIdOk; });
        form->mnuDirectModeClick(nullptr);
        QVERIFY(form->Pictures.empty());
        form->mnuSelectClick(nullptr);
        QCOMPARE(form->StatusBar1->PanelText(1), QStringLiteral("(8, 8)"));
        QTest::mouseClick(form->BtnNext, Qt::LeftButton);
        QCOMPARE(form->FileListBox1->ItemIndex(), 1);
        QCOMPARE(form->StatusBar1->PanelText(0), QStringLiteral("p01.bmp"));
        QCOMPARE(form->StatusBar1->PanelText(1), QStringLiteral("(8, 8)"));  // kept
        QCOMPARE(NavCode(*form), 0);
        QVERIFY(form->Image1->Picture().Empty());
        // The grid in direct mode draws what loads from the files and passes over the damaged
        // one: its cell shows only what is behind the pictures, the same as its own band.
        form->mnuPicListClick(nullptr);
        form->DrawGrid1->Repaint();
        const QImage grid = form->DrawGrid1->grab().toImage();
        const int cols = form->DrawGrid1->ColCount();
        QVERIFY(cols >= 1);
        for (int i = 0; i < 3; ++i) {
            const QRect cell = form->DrawGrid1->CellRect(i % cols, i / cols);
            const QRgb centre = grid.pixel(cell.center()) & 0xFFFFFF;
            if (i == 1)
                QCOMPARE(centre, grid.pixel(cell.left() + 1, cell.center().y()) & 0xFFFFFF);
            else
                QCOMPARE(centre, qRgb(i * 20, 80, 160) & 0xFFFFFF);
        }
        QCOMPARE(boxes, 0);
        SetMessageBoxHook({});
    }
};

int main(int argc, char** argv) {
    QTemporaryDir config;
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(config.path()));
    TApplication application(argc, argv);
    application.Title = QStringLiteral("Zorvi");
    TestViews test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_views.moc"
