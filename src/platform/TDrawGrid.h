#pragma once

#include <QAbstractScrollArea>
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <functional>

class QMimeData;
class QPainter;

// A block of cells, columns Left..Right and rows Top..Bottom, both ends included.
struct TGridRect {
    int Left = 0;
    int Top = 0;
    int Right = 0;
    int Bottom = 0;
    bool Contains(int col, int row) const {
        return col >= Left && col <= Right && row >= Top && row <= Bottom;
    }
};

// An owner-drawn grid of equal cells without lines and without fixed rows or columns.
//
// Painting: for every visible cell the grid first fills the background (the selection colour when
// the cell lies in the selection and is not the current cell of a focused grid, else the window
// colour), then calls OnDrawCell, and last draws a dotted focus rectangle along the edge of the
// current cell while the grid has the keyboard focus. Only cells that intersect the exposed area
// are drawn. The owner is expected to draw inside the cell's rectangle.
//
// The current cell: every move (click, key, Col/Row setters, shrinking counts) is reported through
// OnSelectCell before it happens. A setter given the cell that already is current reports nothing;
// a click reports its cell even when it is the current one. When ColCount or RowCount drop below
// the current cell, the current cell is clamped to the last column or row and that move is
// reported like any other before the setter returns; it cannot be refused, since the cell must
// stay inside the grid. The selection then shrinks to the current cell.
//
// Dragging out: with OnStartDrag set, a left press on a cell followed by a move of at least the
// platform's drag distance asks it for the cell's data; data given starts a drag (copy or link,
// never move) instead of the range selection, none (an empty cell) leaves the range selection.
//
// Coordinates: cell rectangles, hit tests and mouse positions are in client coordinates, the
// area inside the border and the scroll bars (the viewport), with the scroll offset applied.
class TDrawGrid : public QAbstractScrollArea {
    Q_OBJECT

  public:
    using TDrawCellEvent =
        std::function<void(int col, int row, const QRect& rect, QPainter& canvas)>;
    using TSelectCellEvent = std::function<void(int col, int row, bool& canSelect)>;
    using TMouseEvent =
        std::function<void(Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y)>;
    // The data a cell carries when dragged out, owned by the caller; null for none.
    using TStartDragEvent = std::function<QMimeData*(int col, int row)>;
    // Test seam: takes a drag that would go to the window system; unset in the program.
    using TDragHook = std::function<void(const QMimeData& data, Qt::DropActions actions)>;
    static void SetDragHook(TDragHook hook);

    explicit TDrawGrid(QWidget* parent = nullptr);

    int ColCount() const { return colCount_; }
    void SetColCount(int count);
    int RowCount() const { return rowCount_; }
    void SetRowCount(int count);
    int DefaultColWidth() const { return colWidth_; }
    void SetDefaultColWidth(int width);
    int DefaultRowHeight() const { return rowHeight_; }
    void SetDefaultRowHeight(int height);

    // The current cell. Setting a column or row outside the grid does nothing.
    int Col() const { return current_.x(); }
    void SetCol(int col);
    int Row() const { return current_.y(); }
    void SetRow(int row);
    // The selected block: from the anchor of a drag or shift move to the current cell.
    TGridRect Selection() const;

    // The outer width, border and scroll bars included.
    int Width() const { return width(); }
    // Disabling keeps the keyboard focus that the grid had, so that a layout done between
    // disabling and enabling again leaves the focus where it was.
    bool Enabled() const { return isEnabled(); }
    void SetEnabled(bool enabled);
    // Repaints the visible cells at once.
    void Repaint();

    // The cell under a client point, or -1 for both when there is none.
    void MouseToCell(int x, int y, int& col, int& row) const;
    // A cell's rectangle in client coordinates (it may lie outside the visible area).
    QRect CellRect(int col, int row) const;
    QPoint ScreenToClient(const QPoint& screen) const;
    // The first (possibly partly) visible column and row.
    int LeftCol() const;
    int TopRow() const;

    TDrawCellEvent OnDrawCell;
    TSelectCellEvent OnSelectCell;
    TMouseEvent OnMouseDown;
    TStartDragEvent OnStartDrag;

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;

  private:
    // Reports the cell and, unless refused (or forced), makes it current; the anchor follows
    // when moveAnchor is set. Returns whether the cell became current.
    bool MoveCurrent(QPoint cell, bool moveAnchor, bool forced);
    void MoveAnchor(QPoint cell);
    // After a count change: clamps the anchor and the current cell into the grid.
    void ClampCurrent();
    void ScrollIntoView(QPoint cell);
    void UpdateScrollBars();
    // The viewport size that the scroll bars the content needs will leave, and which of the two
    // bars it needs.
    QSize VisibleSize(bool* hBarShown = nullptr, bool* vBarShown = nullptr) const;
    QPoint CellAt(QPoint client) const;
    QPoint ClampedCellAt(QPoint client) const;
    QPoint NavigationTarget(int key, Qt::KeyboardModifiers modifiers) const;
    void DrawFocusRect(QPainter& painter, const QRect& rect) const;
    bool IsFocusedCell(int col, int row) const;
    // Starts the drag of a pressed cell's data once the pointer has gone far enough; true when
    // it did.
    bool DragOut(QPoint pos);

    int colCount_ = 3;
    int rowCount_ = 2;
    int colWidth_ = 64;
    int rowHeight_ = 64;
    QPoint current_{0, 0};
    QPoint anchor_{0, 0};
    bool selecting_ = false;
    // The cell a left press without Shift fell on, and where, until released or dragged out.
    QPoint pressCell_{-1, -1};
    QPoint pressPos_;
    // Where Qt moved the focus when a focused grid was disabled; given back on enabling.
    bool hadFocus_ = false;
    QPointer<QWidget> focusTakenBy_;
};
