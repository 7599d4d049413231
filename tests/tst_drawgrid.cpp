// The owner-drawn grid: moves of the current cell and their reports, hit testing, scrolling into
// view, and what it paints around the owner's drawing.
#include <QPainter>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QtTest>

#include "graphics/TPicture.h"
#include "platform/TDrawGrid.h"
#include "support/ActiveWindow.h"
#include "support/TestPictures.h"

namespace {

// Drives a real grid widget through setters, keys, mouse events and scroll bars, then compares
// what it reports, where its current cell ends up and which pixels it paints. A fixture owns the
// grid and answers its select-cell callback, logging the requested cell before giving the answer,
// so refused moves are logged too. Tests clear that log after their set-up moves so that it holds
// just the step under test. Geometry, focus and painting checks show the window first, because
// layout, scroll bar visibility and focus depend on it.
struct Report {
    int col;
    int row;
    bool operator==(const Report& o) const { return col == o.col && row == o.row; }
};

// QCOMPARE finds this overload through the argument's namespace and prints a failed pair such as
// (2,1) with it. It frees the returned text with delete[], so the text must come from
// QTest::toString or new[].
char* toString(const Report& r) {
    return QTest::toString(QString("(%1,%2)").arg(r.col).arg(r.row));
}

// A grid of 64-pixel cells that records every select-cell report.
struct Fixture {
    TDrawGrid grid;
    QList<Report> reports;
    // Read at the time of each report, so a test can start refusing moves halfway through.
    bool allow = true;

    // The counts are set before the callback is attached, so building the grid leaves no reports.
    // The callback holds this pointer, so a Fixture must stay where it was built and not be
    // copied.
    Fixture(int cols, int rows, QSize size = QSize(300, 200)) {
        grid.SetColCount(cols);
        grid.SetRowCount(rows);
        grid.resize(size);
        grid.OnSelectCell = [this](int col, int row, bool& canSelect) {
            reports.append({col, row});
            canSelect = allow;
        };
    }
    // QVERIFY leaves the function with a plain return when it fails, so the helpers that use it
    // have to return void.
    void Show() {
        grid.show();
        QVERIFY(QTest::qWaitForWindowExposed(&grid));
    }
    // A widget has the focus only while its window is active, so the window is shown and activated
    // first. The focus may arrive through the event loop, hence the waiting check.
    void Focus() {
        Show();
        QVERIFY(Activate(&grid));
        grid.setFocus();
        QTRY_VERIFY(grid.hasFocus());
    }
    QPoint CellCentre(int col, int row) const { return grid.CellRect(col, row).center(); }
    // RGB32 has no transparency, so pixels read from the image compare equal to opaque palette
    // colours.
    QImage Grab() {
        return grid.viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    }
};

QColor Base(const QWidget& w) {
    return w.palette().color(QPalette::Base);
}
QColor Highlight(const QWidget& w) {
    return w.palette().color(QPalette::Highlight);
}
// Mirrors each channel: red (255, 0, 0) becomes (0, 255, 255), and white becomes black.
QColor Inverted(QColor c) {
    return QColor(255 - c.red(), 255 - c.green(), 255 - c.blue());
}

}  // namespace

class TestDrawGrid : public QObject {
    Q_OBJECT
  private slots:
    void settersMoveAndReport() {
        Fixture f(4, 3);
        // From the starting cell (0, 0) each setter changes one coordinate, but the report names
        // the whole target cell: (2, 0), then (2, 1).
        f.grid.SetCol(2);
        f.grid.SetRow(1);
        QCOMPARE(f.reports, (QList<Report>{{2, 0}, {2, 1}}));
        QCOMPARE(f.grid.Col(), 2);
        QCOMPARE(f.grid.Row(), 1);

        f.reports.clear();
        f.grid.SetCol(2);  // already current: nothing to report
        f.grid.SetRow(1);
        // Four columns are numbered 0 to 3, so 4 is the first one outside. Such a request is
        // dropped, not clamped to the last column.
        f.grid.SetCol(4);  // outside the grid
        f.grid.SetRow(-1);
        QCOMPARE(f.reports, QList<Report>{});

        f.allow = false;
        f.grid.SetCol(0);
        // The report names the cell asked for, (0, 1), although the grid then stays at column 2.
        QCOMPARE(f.reports, (QList<Report>{{0, 1}}));
        QCOMPARE(f.grid.Col(), 2);  // refused
    }

    void keyboardMoves_data() {
        QTest::addColumn<QPoint>("start");
        QTest::addColumn<int>("key");
        // Key and modifiers travel through the table as plain ints, which need no metatype
        // registration, and are cast back for keyClick.
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<QPoint>("expected");
        QTest::addColumn<bool>("reported");
        const int none = Qt::NoModifier, ctrl = Qt::ControlModifier;
        QTest::newRow("right") << QPoint(0, 0) << int(Qt::Key_Right) << none << QPoint(1, 0)
                               << true;
        QTest::newRow("left at edge")
            << QPoint(0, 2) << int(Qt::Key_Left) << none << QPoint(0, 2) << false;
        QTest::newRow("down") << QPoint(1, 2) << int(Qt::Key_Down) << none << QPoint(1, 3) << true;
        // A key that cannot move the cell reports nothing, unlike a click on the current cell.
        QTest::newRow("up at top")
            << QPoint(1, 0) << int(Qt::Key_Up) << none << QPoint(1, 0) << false;
        QTest::newRow("down at bottom")
            << QPoint(1, 19) << int(Qt::Key_Down) << none << QPoint(1, 19) << false;
        QTest::newRow("end") << QPoint(1, 5) << int(Qt::Key_End) << none << QPoint(3, 5) << true;
        QTest::newRow("home") << QPoint(2, 5) << int(Qt::Key_Home) << none << QPoint(0, 5) << true;
        QTest::newRow("ctrl end") << QPoint(1, 5) << int(Qt::Key_End) << ctrl << QPoint(3, 19)
                                  << true;
        QTest::newRow("ctrl home")
            << QPoint(2, 5) << int(Qt::Key_Home) << ctrl << QPoint(0, 0) << true;
        // The viewport is 256 high: a page is four rows.
        QTest::newRow("page down")
            << QPoint(2, 5) << int(Qt::Key_PageDown) << none << QPoint(2, 9) << true;
        // Paging stops at the ends: 17 + 4 would be row 21 and becomes 19, the last row. In the
        // same way 2 - 4 becomes row 0 below.
        QTest::newRow("page down near end")
            << QPoint(2, 17) << int(Qt::Key_PageDown) << none << QPoint(2, 19) << true;
        QTest::newRow("page up") << QPoint(2, 5) << int(Qt::Key_PageUp) << none << QPoint(2, 1)
                                 << true;
        QTest::newRow("page up near top")
            << QPoint(2, 2) << int(Qt::Key_PageUp) << none << QPoint(2, 0) << true;
    }
    void keyboardMoves() {
        QFETCH(QPoint, start);
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(QPoint, expected);
        QFETCH(bool, reported);
        Fixture f(4, 20);
        // Without a frame the viewport can take the full 256 pixels, exactly four rows of 64.
        f.grid.setFrameStyle(QFrame::NoFrame);
        // Twenty rows need a vertical bar, so its width is added to the four columns. Otherwise
        // the columns would not fit, and a horizontal bar would take height from the viewport and
        // change the page size.
        f.grid.resize(4 * 64 + f.grid.verticalScrollBar()->sizeHint().width(), 256);
        f.Show();
        QCOMPARE(f.grid.viewport()->height(), 256);
        f.grid.SetCol(start.x());
        f.grid.SetRow(start.y());
        // Moving to the start cell has made reports of its own.
        f.reports.clear();
        QTest::keyClick(&f.grid, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        QCOMPARE(QPoint(f.grid.Col(), f.grid.Row()), expected);
        const QList<Report> expectedReports =
            reported ? QList<Report>{{expected.x(), expected.y()}} : QList<Report>{};
        QCOMPARE(f.reports, expectedReports);
        // Every move lands in view.
        QVERIFY(f.grid.viewport()->rect().contains(f.grid.CellRect(expected.x(), expected.y())));
    }

    void shiftKeysSelectABlock() {
        Fixture f(4, 4);
        f.Show();
        QTest::keyClick(&f.grid, Qt::Key_Right, Qt::ShiftModifier);
        QTest::keyClick(&f.grid, Qt::Key_Down, Qt::ShiftModifier);
        QCOMPARE(f.reports, (QList<Report>{{1, 0}, {1, 1}}));
        const TGridRect s = f.grid.Selection();
        // The corners of the selection are inclusive, as are those of this QRect constructor:
        // columns 0 to 1 and rows 0 to 1 give a size of 2 by 2.
        QCOMPARE(QRect(QPoint(s.Left, s.Top), QPoint(s.Right, s.Bottom)), QRect(0, 0, 2, 2));
        QTest::keyClick(&f.grid, Qt::Key_Right);  // a plain move drops the block
        const TGridRect t = f.grid.Selection();
        // The plain move starts from the current cell (1, 1), the moving end of the block, and
        // leaves a selection of the single cell (2, 1).
        QCOMPARE(QRect(QPoint(t.Left, t.Top), QPoint(t.Right, t.Bottom)), QRect(2, 1, 1, 1));
    }

    void clicksAndMouseDown() {
        Fixture f(3, 2, QSize(400, 300));  // larger than its cells
        QList<std::tuple<Qt::MouseButton, int, int>> downs;
        f.grid.OnMouseDown = [&](Qt::MouseButton b, Qt::KeyboardModifiers, int x, int y) {
            downs.append({b, x, y});
            // The grid has moved its current cell before the owner hears of the press.
            if (b == Qt::LeftButton) QCOMPARE(f.grid.Col(), 2);
        };
        f.Show();
        // 150 / 64 is column 2 and 70 / 64 is row 1.
        QTest::mouseClick(f.grid.viewport(), Qt::LeftButton, {}, QPoint(150, 70));
        QCOMPARE(f.reports, (QList<Report>{{2, 1}}));
        QCOMPARE(QPoint(f.grid.Col(), f.grid.Row()), QPoint(2, 1));
        QCOMPARE(downs.size(), 1);
        QCOMPARE(downs[0], std::make_tuple(Qt::LeftButton, 150, 70));

        // A click on the current cell reports it again; outside the cells nothing moves.
        QTest::mouseClick(f.grid.viewport(), Qt::LeftButton, {}, QPoint(130, 65));
        // The cells cover 192 by 128 pixels, so x = 250 is to their right and y = 200 on the next
        // line is below them.
        QTest::mouseClick(f.grid.viewport(), Qt::LeftButton, {}, QPoint(250, 10));
        QTest::mouseClick(f.grid.viewport(), Qt::LeftButton, {}, QPoint(10, 200));
        QCOMPARE(f.reports, (QList<Report>{{2, 1}, {2, 1}}));

        // The right button leaves the current cell to the owner.
        QTest::mouseClick(f.grid.viewport(), Qt::RightButton, {}, QPoint(10, 10));
        // The press at (10, 10) is over cell (0, 0), yet it neither moves the current cell nor
        // asks to; the owner still hears of it.
        QCOMPARE(f.reports.size(), 2);
        QCOMPARE(QPoint(f.grid.Col(), f.grid.Row()), QPoint(2, 1));
        QCOMPARE(downs.last(), std::make_tuple(Qt::RightButton, 10, 10));
    }

    void dragSelectsARangeAndKeepsTheCurrentCell() {
        Fixture f(4, 4, QSize(400, 400));
        f.Show();
        QWidget* vp = f.grid.viewport();
        QTest::mousePress(vp, Qt::LeftButton, {}, f.CellCentre(1, 1));
        // Built by hand so that it carries the left button as held down. A move has no button of
        // its own, hence NoButton first and LeftButton in the set of pressed buttons.
        QMouseEvent move(QEvent::MouseMove, f.CellCentre(3, 2), vp->mapToGlobal(f.CellCentre(3, 2)),
                         Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(vp, &move);
        QTest::mouseRelease(vp, Qt::LeftButton, {}, f.CellCentre(3, 2));
        const TGridRect s = f.grid.Selection();
        // From (1, 1) to (3, 2) inclusive is three columns by two rows. The pressed cell stays
        // current, and dragging adds no report to that of the press.
        QCOMPARE(QRect(QPoint(s.Left, s.Top), QPoint(s.Right, s.Bottom)), QRect(1, 1, 3, 2));
        QCOMPARE(QPoint(f.grid.Col(), f.grid.Row()), QPoint(1, 1));
        QCOMPARE(f.reports, (QList<Report>{{1, 1}}));
    }

    void hitTest_data() {
        QTest::addColumn<int>("scroll");
        QTest::addColumn<QPoint>("point");
        QTest::addColumn<QPoint>("cell");
        QTest::newRow("first cell") << 0 << QPoint(0, 0) << QPoint(0, 0);
        QTest::newRow("last pixel of a cell") << 0 << QPoint(63, 127) << QPoint(0, 1);
        QTest::newRow("next cell") << 0 << QPoint(64, 128) << QPoint(1, 2);
        // The scroll value counts pixels, not rows: (30 + 100) / 64 is row 2.
        QTest::newRow("scrolled") << 100 << QPoint(10, 30) << QPoint(0, 2);
        QTest::newRow("right of the cells") << 0 << QPoint(200, 10) << QPoint(-1, -1);
        // Integer division alone would turn -1 / 64 into column 0, so negative positions need a
        // check of their own.
        QTest::newRow("negative") << 0 << QPoint(-1, 10) << QPoint(-1, -1);
        QTest::newRow("outside the viewport") << 0 << QPoint(10, 5000) << QPoint(-1, -1);
    }
    void hitTest() {
        QFETCH(int, scroll);
        QFETCH(QPoint, point);
        QFETCH(QPoint, cell);
        Fixture f(3, 30, QSize(300, 300));
        f.Show();
        f.grid.verticalScrollBar()->setValue(scroll);
        // 99 is neither a cell of this grid nor the -1 for a miss, so an output left unwritten
        // shows up.
        int col = 99, row = 99;
        f.grid.MouseToCell(point.x(), point.y(), col, row);
        QCOMPARE(QPoint(col, row), cell);
    }

    void scrollsTheCurrentCellIntoView() {
        Fixture f(3, 100, QSize(250, 200));
        f.Show();
        const QRect view = f.grid.viewport()->rect();
        f.grid.SetRow(50);
        QVERIFY(view.contains(f.grid.CellRect(0, 50)));
        // Coming from above, row 50 ends flush with the lower edge of the view; a centred row or
        // one at the top would fail here.
        QCOMPARE(f.grid.CellRect(0, 50).bottom(),
                 view.bottom());  // scrolled no further than needed
        f.grid.SetRow(49);        // already visible: the view stays
        QCOMPARE(f.grid.CellRect(0, 50).bottom(), view.bottom());
        f.grid.SetRow(0);
        QCOMPARE(f.grid.verticalScrollBar()->value(), 0);
        // Scroll bars show only when the cells do not fit.
        f.grid.SetRowCount(2);
        QCOMPARE(f.grid.verticalScrollBar()->maximum(), 0);
    }

    // A scroll bar shows only while the cells do not fit beside or above the other one.
    void scrollBarsShowOnlyWhenTheCellsDoNotFit() {
        Fixture f(3, 2, QSize(300, 200));  // 192 x 128 in a 300 x 200 grid
        f.Show();
        // Events are processed first so that pending layout work can settle. isVisible also needs
        // the window itself to be shown, so this is called after Show.
        auto bars = [&] {
            QCoreApplication::processEvents();
            return QPair<bool, bool>(f.grid.horizontalScrollBar()->isVisible(),
                                     f.grid.verticalScrollBar()->isVisible());
        };
        QCOMPARE(bars(), qMakePair(false, false));
        // Ten rows are 640 pixels high and need a vertical bar; the 192 pixels of columns still
        // fit beside it.
        f.grid.SetRowCount(10);
        QCOMPARE(bars(), qMakePair(false, true));
        // Six columns are 384 pixels wide, more than the 300 of the grid, so both bars are needed.
        f.grid.SetColCount(6);
        QCOMPARE(bars(), qMakePair(true, true));
        f.grid.SetRowCount(1);
        QCOMPARE(bars(), qMakePair(true, false));
        f.grid.SetColCount(2);
        QCOMPARE(bars(), qMakePair(false, false));
        // Growing the cells is a change of fit as well.
        f.grid.SetDefaultRowHeight(300);
        QCOMPARE(bars(), qMakePair(false, true));
        f.grid.SetDefaultRowHeight(64);
        // Two columns need 128 pixels and get fewer than 100, while the single row of 64 still
        // fits above the horizontal bar.
        f.grid.resize(100, 200);
        QCOMPARE(bars(), qMakePair(true, false));
        f.grid.resize(600, 400);
        QCOMPARE(bars(), qMakePair(false, false));
    }

    void countsAreAlwaysAtLeastOne() {
        Fixture f(3, 2);
        f.grid.SetColCount(0);
        f.grid.SetRowCount(-5);
        QCOMPARE(f.grid.ColCount(), 1);
        QCOMPARE(f.grid.RowCount(), 1);
    }

    void shrinkingCountsClampTheCurrentCell() {
        Fixture f(5, 8);
        f.grid.SetCol(4);
        f.grid.SetRow(6);
        f.reports.clear();
        f.allow = false;  // a forced move cannot be refused
        f.grid.SetColCount(3);
        // Column 4 is gone, so the cell moves to the last one left, 2, and keeps its row. The
        // owner is told although its refusal has no effect.
        QCOMPARE(f.reports, (QList<Report>{{2, 6}}));
        f.grid.SetRowCount(4);
        QCOMPARE(f.reports, (QList<Report>{{2, 6}, {2, 3}}));
        QCOMPARE(QPoint(f.grid.Col(), f.grid.Row()), QPoint(2, 3));
        // Shrinking that keeps the current cell inside reports nothing.
        f.grid.SetRowCount(3);
        f.grid.SetColCount(3);
        // Cutting to three rows pushed the cell from row 3 to row 2, which is the added report.
        // Setting three columns again changed nothing.
        QCOMPARE(f.reports, (QList<Report>{{2, 6}, {2, 3}, {2, 2}}));
        f.grid.SetColCount(10);
        QCOMPARE(f.reports.size(), 3);
    }

    void disablingKeepsTheFocus() {
        Fixture f(3, 2);
        QWidget other;
        auto* window = new QWidget;
        // The window becomes the parent of two objects that live on the stack. Both must be
        // detached before it is deleted, or it would delete them as its children.
        f.grid.setParent(window);
        other.setParent(window);
        other.setFocusPolicy(Qt::StrongFocus);
        window->show();
        QVERIFY(Activate(window));
        f.grid.setFocus();
        QTRY_VERIFY(f.grid.hasFocus());
        // Qt takes the focus from a widget that is disabled and passes it on. The grid takes it
        // back when enabled again, with no setFocus call from the test.
        f.grid.SetEnabled(false);
        QVERIFY(!f.grid.Enabled());
        QCOMPARE(QApplication::focusWidget(), &other);  // where Qt itself sends it
        f.grid.SetEnabled(true);
        QVERIFY(f.grid.hasFocus());
        other.setParent(nullptr);
        f.grid.setParent(nullptr);
        delete window;
    }

    void repaintDrawsOnlyVisibleCellsAtOnce() {
        Fixture f(128, 128, QSize(300, 200));
        f.grid.SetDefaultColWidth(20);
        f.grid.SetDefaultRowHeight(20);
        int drawn = 0;
        QRect bounds;
        f.grid.OnDrawCell = [&](int col, int row, const QRect&, QPainter&) {
            ++drawn;
            // The rectangle is in cell numbers, not pixels: it grows to span the columns and rows
            // drawn.
            bounds |= QRect(col, row, 1, 1);
        };
        f.Show();
        f.grid.verticalScrollBar()->setValue(400);
        // Showing and scrolling may already have painted cells, so the count starts afresh. It is
        // read straight after Repaint without running the event loop, so the drawing must happen
        // inside that call.
        drawn = 0;
        bounds = QRect();
        f.grid.Repaint();
        const QSize vp = f.grid.viewport()->size();
        QVERIFY(drawn > 0);
        // The 2 leaves room for cells cut off at either edge. The bound stays far below the 128 ×
        // 128 cells of the grid.
        QVERIFY(drawn <= (vp.width() / 20 + 2) * (vp.height() / 20 + 2));
        // Scrolled by 400 pixels with rows of 20, the first row in sight is 20.
        QCOMPARE(bounds.top(), 20);
        QCOMPARE(bounds.left(), 0);
    }

    // Background first, then the owner, then the focus rectangle.
    void paintsAroundTheOwner() {
        Fixture f(3, 2);
        f.grid.OnDrawCell = [](int col, int, const QRect& rect, QPainter& canvas) {
            // Cell 2 is covered whole, the others leave a 3-pixel band of background.
            canvas.fillRect(col == 2 ? rect : rect.adjusted(3, 3, -3, -3), Qt::red);
        };
        f.Show();
        f.grid.SetCol(1);
        const QColor base = Base(f.grid), highlight = Highlight(f.grid);

        // Without the focus the current cell shows the selection colour.
        QImage image = f.Grab();
        // Pixel (65, 1) is in the band of cell 1 that the owner leaves free, so it shows the
        // grid's own background.
        QCOMPARE(image.pixelColor(64 + 1, 1), highlight);
        QCOMPARE(image.pixelColor(1, 1), base);
        QCOMPARE(image.pixelColor(64 + 32, 32), QColor(Qt::red));

        // With the focus it shows the window colour and a dotted frame drawn over the owner.
        f.Focus();
        image = f.Grab();
        QCOMPARE(image.pixelColor(64 + 1, 1), base);
        // The frame sets every other pixel: (64, 0) is a dot and (65, 0) a gap that keeps the
        // background. A dot inverts what is beneath it.
        QCOMPARE(image.pixelColor(64, 0), Inverted(base));
        QCOMPARE(image.pixelColor(64 + 1, 0), base);
        f.grid.SetCol(2);
        image = f.Grab();
        // The owner has filled this cell to its edge, so an inverted red dot proves that the frame
        // is drawn after the owner.
        QCOMPARE(image.pixelColor(128, 0), Inverted(QColor(Qt::red)));
        QCOMPARE(image.pixelColor(128 + 1, 0), QColor(Qt::red));
        QCOMPARE(image.pixelColor(128 + 63, 63), Inverted(QColor(Qt::red)));

        // The rest of a selected block keeps the selection colour while focused.
        QTest::keyClick(&f.grid, Qt::Key_Left);
        // The plain Left made column 1 current; Shift now extends the block to column 0, which
        // becomes current. Column 1 is thus the rest of the block.
        QTest::keyClick(&f.grid, Qt::Key_Left, Qt::ShiftModifier);
        image = f.Grab();
        QCOMPARE(image.pixelColor(64 + 1, 1), highlight);
        QCOMPARE(image.pixelColor(1, 1), base);
    }

    // A 100 × 50 bitmap drawn into a 64 × 64 cell shrunk by 3 covers exactly 58 × 58 at 3, 3.
    void drawsABitmapIntoTheShrunkCell() {
        QTemporaryDir dir;
        const std::string path = QFile::encodeName(dir.filePath("wide.bmp")).toStdString();
        QFile file(QString::fromStdString(path));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(SolidBmp(100, 50, QColor(0, 0, 255)));
        // Closing writes out what QFile has buffered, so the picture loads a complete file.
        file.close();
        TPicture picture;
        picture.LoadFromFile(path);
        QCOMPARE(picture.Width(), 100);
        QCOMPARE(picture.Height(), 50);

        Fixture f(3, 2);
        // The callback refers to the picture, which is declared before the fixture and so outlives
        // the grid that may paint it.
        f.grid.OnDrawCell = [&](int col, int row, const QRect& rect, QPainter& canvas) {
            if (col == 1 && row == 0) picture.StretchDraw(canvas, rect.adjusted(3, 3, -3, -3));
        };
        f.Show();
        // Cuts out cell (1, 0), so the coordinates below count from its own corner. It is not the
        // current cell, so its background is the plain base colour.
        const QImage cell = f.Grab().copy(64, 0, 64, 64);
        QRect covered;
        int count = 0;
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 64; ++x)
                if (cell.pixelColor(x, y) == QColor(0, 0, 255)) {
                    covered |= QRect(x, y, 1, 1);
                    ++count;
                }
        QCOMPARE(covered, QRect(3, 3, 58, 58));
        // The bounding rectangle alone would also match a drawing with holes; the count of 3364
        // pixels rules them out.
        QCOMPARE(count, 58 * 58);
        QCOMPARE(cell.pixelColor(2, 2), Base(f.grid));
        // The bitmap covers pixels 3 to 60 both ways, so 2 and 61 are the nearest ones outside it.
        QCOMPARE(cell.pixelColor(61, 61), Base(f.grid));
    }
};

QTEST_MAIN(TestDrawGrid)
#include "tst_drawgrid.moc"
