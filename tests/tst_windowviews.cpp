// The main window as a user sees it: the grid's scroll bars, cells that keep their drawing to
// themselves, and the folder tree after a folder that cannot be entered.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QPainter>
#include <QScrollBar>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

#include "browser/TForm1.h"
#include "graphics/TPicture.h"
#include "platform/MessageBox.h"
#include "support/TestFiles.h"
#include "support/TestPictures.h"
#include "support/TreeChange.h"

namespace {

// A 32 x 32 icon of one opaque colour (32-bit pixels, empty AND mask).
QByteArray SolidIcon(QColor color) {
    QByteArray b;
    QDataStream out(&b, QIODevice::WriteOnly);
    out.setByteOrder(QDataStream::LittleEndian);
    const quint32 pixels = 32 * 32 * 4;
    const quint32 mask = 32 * 4;
    out << quint16(0) << quint16(1) << quint16(1);
    out << quint8(32) << quint8(32) << quint8(0) << quint8(0) << quint16(1) << quint16(32)
        << quint32(40 + pixels + mask) << quint32(6 + 16);
    out << quint32(40) << qint32(32) << qint32(64) << quint16(1) << quint16(32) << quint32(0)
        << quint32(pixels + mask) << qint32(0) << qint32(0) << quint32(0) << quint32(0);
    for (int i = 0; i < 32 * 32; ++i)
        out << quint8(color.blue()) << quint8(color.green()) << quint8(color.red()) << quint8(255);
    for (quint32 i = 0; i < mask; ++i) out << quint8(0);
    return b;
}

// A 100 x 100 placeable metafile that paints only its top left quarter, red, and leaves the rest;
// with a ring, a red circle's outline across the whole picture too.
QByteArray QuarterMetafile(bool ring = false) {
    QByteArray records;
    auto rec = [&](uint16_t function, std::initializer_list<int> words) {
        QDataStream out(&records, QIODevice::Append);
        out.setByteOrder(QDataStream::LittleEndian);
        out << quint32(3 + words.size()) << quint16(function);
        for (int w : words) out << quint16(w);
    };
    rec(0x020c, {100, 100});         // window extent
    rec(0x02fa, {5, 0, 0, 0, 0});    // a null pen
    rec(0x012d, {0});                // selected
    rec(0x02fc, {0, 0x00ff, 0, 0});  // a solid red brush
    rec(0x012d, {1});                // selected
    rec(0x041b, {50, 50, 0, 0});     // rectangle: bottom, right, top, left
    if (ring) {
        rec(0x02fa, {0, 1, 0, 0x00ff, 0});  // a solid red pen, 1 wide
        rec(0x012d, {2});                   // selected
        rec(0x01f0, {1});                   // the brush deleted: the circle is not filled
        rec(0x02fc, {1, 0, 0, 0});          // a hollow brush
        rec(0x012d, {1});                   // selected
        rec(0x0418, {97, 97, 3, 3});        // ellipse: bottom, right, top, left
    }
    rec(0x0000, {});                 // end
    QByteArray b;
    QDataStream out(&b, QIODevice::WriteOnly);
    out.setByteOrder(QDataStream::LittleEndian);
    const quint16 head[10] = {0xcdd7, 0x9ac6, 0, 0, 0, 100, 100, 96, 0, 0};
    quint16 sum = 0;
    for (quint16 w : head) out << w, sum ^= w;
    out << sum;
    out << quint16(1) << quint16(9) << quint16(0x300) << quint32(9 + records.size() / 2)
        << quint16(2) << quint32(8) << quint16(0);
    return b + records;
}

}  // namespace

class TestWindowViews : public QObject {
    Q_OBJECT

    QTemporaryDir config;
    std::unique_ptr<TForm1> form;

    void Open() {
        form = std::make_unique<TForm1>();
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
    }
    // Moves the tree to folder, lets it report the change and waits for the folder's pictures.
    void GoTo(const std::string& folder) {
        form->PathDir->SetPath(folder, true);
        QTRY_VERIFY(!ChangePending(*form->PathDir));
        if (form->FileListBox1->Directory() != folder) form->RefreshFolder();
        QTRY_VERIFY(!form->Loading());
    }
    QPair<bool, bool> Bars() {
        QCoreApplication::processEvents();
        return {form->DrawGrid1->horizontalScrollBar()->isVisible(),
                form->DrawGrid1->verticalScrollBar()->isVisible()};
    }

  private slots:
    void initTestCase() { qputenv("XDG_CONFIG_HOME", QFile::encodeName(config.path())); }
    void init() { QFile::remove(config.path() + "/NAVO/Zorvi.conf"); }
    void cleanup() { form.reset(); }

    // The grid shows a scroll bar only while its cells do not fit.
    void gridScrollBarsOnlyWhenNeeded() {
        QTemporaryDir dir;
        const std::string f = Folder(dir);
        for (int i = 0; i < 2; ++i)
            Write(f + "/" + std::to_string(i) + ".bmp", SolidBmp(4, 4, Qt::red));
        Open();
        GoTo(f);
        QCOMPARE(form->FileListBox1->Count(), 2);
        QCOMPARE(Bars(), qMakePair(false, false));
        // Many more files than rows fit: the vertical bar only, the columns still leave it room.
        for (int i = 2; i < 60; ++i)
            Write(f + "/" + std::to_string(i) + ".bmp", SolidBmp(4, 4, Qt::red));
        form->FileListBox1->Update();
        form->RefreshFolder();
        QCOMPARE(form->FileListBox1->Count(), 60);
        QCOMPARE(Bars(), qMakePair(false, true));
        // A window made taller fits them again.
        form->resize(form->width(), 1000);
        QTRY_COMPARE(Bars(), qMakePair(false, form->DrawGrid1->RowCount() * 64 >
                                                  form->DrawGrid1->viewport()->height()));
    }

    // With 16 x 16 cells an icon keeps its 32 x 32 size but stays inside its own cell.
    void anIconStaysInsideItsCell() {
        QTemporaryDir dir;
        const std::string f = Folder(dir);
        Write(f + "/a.ico", SolidIcon(Qt::red));
        {
            QSettings s(config.path() + "/NAVO/Zorvi.conf", QSettings::IniFormat);
            s.setValue("Settings/CX", "16");
            s.setValue("Settings/CY", "16");
        }
        Open();
        QTest::keyClick(form->FilterBox, Qt::Key_Down);  // icons
        QCOMPARE(form->FilterIndex, 1);
        GoTo(f);
        QCOMPARE(form->FileListBox1->Count(), 1);
        QCOMPARE(form->DrawGrid1->DefaultColWidth(), 16);
        form->DrawGrid1->Repaint();
        const QImage image =
            form->DrawGrid1->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
        const QRect cell = form->DrawGrid1->CellRect(0, 0);
        int inside = 0, outside = 0;
        for (int y = 0; y < 48; ++y)
            for (int x = 0; x < 48; ++x)
                if (image.pixelColor(x, y) == QColor(Qt::red))
                    ++(cell.contains(x, y) ? inside : outside);
        QCOMPARE(inside, 13 * 13);  // from 3, 3 to the cell's edge
        QCOMPARE(outside, 0);
    }

    // Where a metafile draws nothing its cell's own background shows, as around the picture:
    // the selected cell's colour, not a white square. The same with the pictures held (normal
    // mode) and drawn straight from their files (direct mode).
    void aMetafileShowsTheCellThroughItsBlankParts() {
        QTemporaryDir dir;
        const std::string f = Folder(dir);
        Write(f + "/a.wmf", QuarterMetafile());
        Write(f + "/b.wmf", QuarterMetafile());
        Open();
        QTest::keyClick(form->FilterBox, Qt::Key_Down);  // icons
        QTest::keyClick(form->FilterBox, Qt::Key_Down);  // metafiles
        GoTo(f);
        QCOMPARE(form->FileListBox1->Count(), 2);
        QTRY_VERIFY(!form->Loading());
        for (bool direct : {false, true}) {
            if (direct) form->mnuDirectModeClick(nullptr);
            form->DrawGrid1->setFocus();
            form->DrawGrid1->Repaint();
            const QImage image =
                form->DrawGrid1->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
            for (int col = 0; col < 2; ++col) {
                const QRect cell = form->DrawGrid1->CellRect(col, 0);
                const QRect picture = cell.adjusted(3, 3, -3, -3);
                const QRgb band = image.pixel(cell.left() + 1, cell.center().y());
                QCOMPARE(image.pixelColor(picture.left() + picture.width() / 4,
                                          picture.top() + picture.height() / 4),
                         QColor(Qt::red));
                QCOMPARE(image.pixel(picture.left() + picture.width() * 3 / 4,
                                     picture.top() + picture.height() * 3 / 4),
                         band);
            }
            // The selected cell's band differs from the other's, or the check could not tell.
            QVERIFY(image.pixel(form->DrawGrid1->CellRect(0, 0).left() + 1, 10) !=
                    image.pixel(form->DrawGrid1->CellRect(1, 0).left() + 1, 10));
        }
    }

    // A metafile smaller than its cell is drawn at the cell's size, whatever the size, again and
    // again: what the cell shows is the picture drawn at that size, as a direct drawing gives it.
    void aSmallMetafileFillsCellsOfEverySize() {
        const auto graphic = TPicture::LoadGraphic("wmf", QuarterMetafile(true));
        QVERIFY(graphic && graphic->Rendition().width() <= 100);
        const auto draw = [&](int side, bool thumbnail) {
            QImage canvas(side + 6, side + 6, QImage::Format_ARGB32_Premultiplied);
            canvas.fill(Qt::blue);
            QPainter painter(&canvas);
            if (thumbnail)
                graphic->DrawThumbnail(painter, QRectF(3, 3, side, side));
            else
                graphic->StretchDraw(painter, QRectF(3, 3, side, side));
            return canvas;
        };
        for (int side : {122, 200, 122, 161, 161}) {
            const QImage cell = draw(side, true);
            QCOMPARE(cell, draw(side, false));
            const int inside = 3 + side / 2 - 3;
            QCOMPARE(cell.pixelColor(inside, inside), QColor(Qt::red));
            QCOMPARE(cell.pixelColor(inside + 6, inside + 6), QColor(Qt::blue));
        }
    }

    // After the error box for a folder that cannot be entered, the tree is back on the folder
    // that the caption and the grid show, and nothing is listed again.
    void theTreeReturnsToTheFolderShown() {
        QTemporaryDir dir;
        const std::string f = Folder(dir);
        Write(f + "/a.bmp", SolidBmp(4, 4, Qt::red));
        Write(f + "/b.bmp", SolidBmp(4, 4, Qt::red));
        QVERIFY(::mkdir((f + "/gone").c_str(), 0755) == 0);
        Open();
        GoTo(f);
        QTreeWidgetItem* shown = form->PathDir->Selected();
        QVERIFY(shown);
        form->PathDir->subExpand(shown);
        shown->setExpanded(true);
        QTreeWidgetItem* gone = nullptr;
        for (int i = 0; i < shown->childCount(); ++i)
            if (ZTreeDir::NameOf(shown->child(i)) == "gone") gone = shown->child(i);
        QVERIFY(gone);
        form->DrawGrid1->SetCol(1);  // the user picked b.bmp
        QCOMPARE(form->FileListBox1->ItemIndex(), 1);
        const QString caption = form->windowTitle();
        QVERIFY(::rmdir((f + "/gone").c_str()) == 0);

        QStringList boxes;
        SetMessageBoxHook([&](const QString& text, const QString&, int) {
            boxes << text;
            return Mb::kIdOk;
        });
        QSignalSpy changes(form->PathDir, &ZTreeDir::OnChange);
        QCOMPARE(form->PathDir->itemBelow(shown), gone);
        QTest::keyClick(form->PathDir, Qt::Key_Down);
        QTRY_COMPARE(boxes.size(), 1);
        // Once the tree's timer is idle, any report it still had to give has been given.
        QTRY_VERIFY(!ChangePending(*form->PathDir));
        SetMessageBoxHook({});
        QCOMPARE(changes.size(), 1);  // the click's only
        QCOMPARE(form->windowTitle(), caption);
        QCOMPARE(form->PathDir->Selected(), shown);
        QCOMPARE(form->PathDir->CurrentPath, f);
        QCOMPARE(form->FileListBox1->ItemIndex(), 1);
    }
};

QTEST_MAIN(TestWindowViews)
#include "tst_windowviews.moc"
