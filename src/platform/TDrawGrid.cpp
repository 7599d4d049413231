/*
 * Draws a scrollable grid of equal cells and handles its selection, keyboard, mouse and outgoing
 * drags. The selection is the block between two cells, anchor_ and current_; current_ carries the
 * focus mark and changes through MoveCurrent, which asks OnSelectCell first. Cell positions come
 * from the cell size and the scroll bar values, in viewport pixels, so a change of count, size or
 * viewport must pass through UpdateScrollBars before anything scrolls. A left press arms both
 * selecting_ and pressCell_, and the moves that follow become either a drag out or a wider
 * selection. The cells' content is left to OnDrawCell.
 */
#include "TDrawGrid.h"

#include <QApplication>
#include <QDrag>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <algorithm>
#include <climits>
#include <memory>
#include <vector>

namespace {
// Cell geometry is computed in 64 bits; what reaches Qt is clamped to int.
int ClampToInt(qint64 value) {
    // Half the int range leaves headroom, so that adding a cell's width or height to a clamped
    // position does not overflow.
    return static_cast<int>(std::clamp<qint64>(value, INT_MIN / 2, INT_MAX / 2));
}
// One hook serves all grids, since it lives in a function and not in an object.
TDrawGrid::TDragHook& DragHook() {
    static TDrawGrid::TDragHook hook;
    return hook;
}
}  // namespace

void TDrawGrid::SetDragHook(TDragHook hook) {
    DragHook() = std::move(hook);
}

TDrawGrid::TDrawGrid(QWidget* parent) : QAbstractScrollArea(parent) {
    setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    setFocusPolicy(Qt::StrongFocus);
    viewport()->setBackgroundRole(QPalette::Base);
    viewport()->setAutoFillBackground(true);
    UpdateScrollBars();
}

void TDrawGrid::SetColCount(int count) {
    count = std::max(1, count);
    if (count == colCount_) return;
    colCount_ = count;
    // The ranges must be renewed before ClampCurrent: it may scroll, and a scroll bar cuts a value
    // down to the range it has at that moment.
    UpdateScrollBars();
    ClampCurrent();
    viewport()->update();
}

void TDrawGrid::SetRowCount(int count) {
    count = std::max(1, count);
    if (count == rowCount_) return;
    rowCount_ = count;
    UpdateScrollBars();
    ClampCurrent();
    viewport()->update();
}

void TDrawGrid::SetDefaultColWidth(int width) {
    width = std::max(1, width);
    if (width == colWidth_) return;
    colWidth_ = width;
    UpdateScrollBars();
    viewport()->update();
}

void TDrawGrid::SetDefaultRowHeight(int height) {
    height = std::max(1, height);
    if (height == rowHeight_) return;
    rowHeight_ = height;
    UpdateScrollBars();
    viewport()->update();
}

// A column outside the grid, or the current one, is ignored without asking OnSelectCell. Otherwise
// the selection shrinks to the one new cell, unless the handler refuses it.
void TDrawGrid::SetCol(int col) {
    if (col < 0 || col >= colCount_ || col == current_.x()) return;
    MoveCurrent(QPoint(col, current_.y()), true, false);
}

void TDrawGrid::SetRow(int row) {
    if (row < 0 || row >= rowCount_ || row == current_.y()) return;
    MoveCurrent(QPoint(current_.x(), row), true, false);
}

// The corners are sorted, because the anchor may lie on either side of the current cell: anchor
// (5, 2) and current (3, 4) give columns 3 to 5 and rows 2 to 4, both ends included.
TGridRect TDrawGrid::Selection() const {
    return TGridRect{std::min(anchor_.x(), current_.x()), std::min(anchor_.y(), current_.y()),
                     std::max(anchor_.x(), current_.x()), std::max(anchor_.y(), current_.y())};
}

void TDrawGrid::SetEnabled(bool enabled) {
    if (enabled == isEnabled()) return;
    if (!enabled) {
        // Qt hands the focus of a disabled widget to the next one; remember where it went.
        hadFocus_ = hasFocus();
        setEnabled(false);
        focusTakenBy_ = hadFocus_ ? QApplication::focusWidget() : nullptr;
        return;
    }
    setEnabled(true);
    // Focus is taken back only if it still sits where disabling the grid sent it; if the user has
    // moved it elsewhere since, it stays there.
    if (hadFocus_ && QApplication::focusWidget() == focusTakenBy_.data())
        setFocus(Qt::OtherFocusReason);
    hadFocus_ = false;
    focusTakenBy_ = nullptr;
}

void TDrawGrid::Repaint() {
    viewport()->repaint();
}

// Gives -1 for both col and row when the point is on no cell.
void TDrawGrid::MouseToCell(int x, int y, int& col, int& row) const {
    const QPoint cell = CellAt(QPoint(x, y));
    col = cell.x();
    row = cell.y();
}

// The rectangle is in viewport coordinates and may lie outside the visible part: column 3 at width
// 32, scrolled by 20, starts at x = 76.
QRect TDrawGrid::CellRect(int col, int row) const {
    const qint64 x = qint64{col} * colWidth_ - horizontalScrollBar()->value();
    const qint64 y = qint64{row} * rowHeight_ - verticalScrollBar()->value();
    return QRect(ClampToInt(x), ClampToInt(y), colWidth_, rowHeight_);
}

QPoint TDrawGrid::ScreenToClient(const QPoint& screen) const {
    return viewport()->mapFromGlobal(screen);
}

// A column scrolled partly out of view still counts as the leftmost: at width 32 and scroll value
// 40 this is column 1.
int TDrawGrid::LeftCol() const {
    return horizontalScrollBar()->value() / colWidth_;
}

int TDrawGrid::TopRow() const {
    return verticalScrollBar()->value() / rowHeight_;
}

// Asks OnSelectCell before anything changes; a refusal returns false and leaves the selection and
// scrolling as they were. With forced set the handler is still called, but its refusal is ignored.
// Without moveAnchor the anchor stays, which stretches the block.
bool TDrawGrid::MoveCurrent(QPoint cell, bool moveAnchor, bool forced) {
    bool canSelect = true;
    if (OnSelectCell) OnSelectCell(cell.x(), cell.y(), canSelect);
    if (!canSelect && !forced) return false;
    // The handler may have changed the counts; the cell must still lie inside.
    cell.setX(std::clamp(cell.x(), 0, colCount_ - 1));
    cell.setY(std::clamp(cell.y(), 0, rowCount_ - 1));
    current_ = cell;
    if (moveAnchor) anchor_ = cell;
    ScrollIntoView(cell);
    viewport()->update();
    return true;
}

// Stretches the block from its other end: current_ stays, and OnSelectCell is not asked.
// Shift+click and dragging use this, whereas Shift with an arrow key moves current_.
void TDrawGrid::MoveAnchor(QPoint cell) {
    if (cell == anchor_) return;
    anchor_ = cell;
    ScrollIntoView(cell);
    viewport()->update();
}

void TDrawGrid::ClampCurrent() {
    anchor_.setX(std::min(anchor_.x(), colCount_ - 1));
    anchor_.setY(std::min(anchor_.y(), rowCount_ - 1));
    // While the current cell still exists the block is kept, cut at the new edge. Otherwise the
    // move is forced, as a refusal would leave current_ outside the grid: column 7 becomes 3 when
    // the count drops to 4.
    if (current_.x() < colCount_ && current_.y() < rowCount_) return;
    MoveCurrent(
        QPoint(std::min(current_.x(), colCount_ - 1), std::min(current_.y(), rowCount_ - 1)), true,
        true);
}

void TDrawGrid::ScrollIntoView(QPoint cell) {
    const QSize visible = VisibleSize();
    auto bring = [](QScrollBar* bar, qint64 start, int extent, int view) {
        const qint64 end = start + extent;
        qint64 value = bar->value();
        // A cell larger than the view is aligned at its start. Otherwise the bar moves by the
        // least needed: with 32-pixel cells in a view of 100 at value 0, cell 3 ends at 128, so
        // the value becomes 28.
        if (start < value || extent > view)
            value = start;
        else if (end > value + view)
            value = end - view;
        bar->setValue(ClampToInt(value));
    };
    bring(horizontalScrollBar(), qint64{cell.x()} * colWidth_, colWidth_, visible.width());
    bring(verticalScrollBar(), qint64{cell.y()} * rowHeight_, rowHeight_, visible.height());
}

QSize TDrawGrid::VisibleSize(bool* hBarShown, bool* vBarShown) const {
    // Qt shows or hides the scroll bars later; predict the outcome so that ranges and scrolling
    // into view are right at once.
    const qint64 contentW = qint64{colCount_} * colWidth_;
    const qint64 contentH = qint64{rowCount_} * rowHeight_;
    const int barW = verticalScrollBar()->sizeHint().width();
    const int barH = horizontalScrollBar()->sizeHint().height();
    // The room inside the border, without the bars that are shown now.
    const QSize full = maximumViewportSize();
    // maximumViewportSize() already leaves out a bar whose policy is always on, so its size is
    // added back. The prediction then does not depend on which bars are showing.
    int w = full.width() + (verticalScrollBarPolicy() == Qt::ScrollBarAlwaysOn ? barW : 0);
    int h = full.height() + (horizontalScrollBarPolicy() == Qt::ScrollBarAlwaysOn ? barH : 0);
    bool hBar = contentW > w;
    bool vBar = contentH > (hBar ? h - barH : h);
    // A vertical bar takes width and can make a horizontal one necessary. In a 100 × 100 view with
    // 16-pixel bars, content of 90 × 120 needs the vertical bar for its height; 90 then exceeds
    // the remaining 84, so both are shown.
    if (vBar && !hBar) hBar = contentW > w - barW;
    if (hBar) h -= barH;
    if (vBar) w -= barW;
    if (hBarShown) *hBarShown = hBar;
    if (vBarShown) *vBarShown = vBar;
    return QSize(std::max(0, w), std::max(0, h));
}

void TDrawGrid::UpdateScrollBars() {
    bool hBar = false;
    bool vBar = false;
    const QSize visible = VisibleSize(&hBar, &vBar);
    const qint64 contentW = qint64{colCount_} * colWidth_;
    const qint64 contentH = qint64{rowCount_} * rowHeight_;
    QScrollBar* h = horizontalScrollBar();
    QScrollBar* v = verticalScrollBar();
    // The largest value puts the last column's right edge at the view's edge: content of 320 in a
    // view of 100 scrolls from 0 to 220.
    h->setRange(0, ClampToInt(std::max<qint64>(0, contentW - visible.width())));
    h->setPageStep(std::max(1, visible.width()));
    h->setSingleStep(colWidth_);
    v->setRange(0, ClampToInt(std::max<qint64>(0, contentH - visible.height())));
    v->setPageStep(std::max(1, visible.height()));
    v->setSingleStep(rowHeight_);
    // The bars follow the prediction at once: left to Qt, a bar shown while the grid was still
    // small stayed shown, empty, after the cells had come to fit.
    setHorizontalScrollBarPolicy(hBar ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(vBar ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
}

// Returns (-1, -1) outside the viewport and in the empty space beyond the last column or row, so
// callers test for a negative coordinate.
QPoint TDrawGrid::CellAt(QPoint client) const {
    if (!viewport()->rect().contains(client)) return QPoint(-1, -1);
    const qint64 x = qint64{client.x()} + horizontalScrollBar()->value();
    const qint64 y = qint64{client.y()} + verticalScrollBar()->value();
    const qint64 col = x / colWidth_;
    const qint64 row = y / rowHeight_;
    if (x < 0 || y < 0 || col >= colCount_ || row >= rowCount_) return QPoint(-1, -1);
    return QPoint(static_cast<int>(col), static_cast<int>(row));
}

QPoint TDrawGrid::ClampedCellAt(QPoint client) const {
    // While dragging the pointer may leave the cells; the nearest cell counts.
    const qint64 x = qint64{client.x()} + horizontalScrollBar()->value();
    const qint64 y = qint64{client.y()} + verticalScrollBar()->value();
    // With 10 columns of 32 pixels, x = 500 falls in column 15 and is brought back to 9.
    const qint64 col = std::clamp<qint64>(x < 0 ? 0 : x / colWidth_, 0, colCount_ - 1);
    const qint64 row = std::clamp<qint64>(y < 0 ? 0 : y / rowHeight_, 0, rowCount_ - 1);
    return QPoint(static_cast<int>(col), static_cast<int>(row));
}

// Works out where a key leads without moving anything; (-1, -1) means the key does not navigate.
// Targets are held inside the grid, so at an edge the result can equal current_.
QPoint TDrawGrid::NavigationTarget(int key, Qt::KeyboardModifiers modifiers) const {
    const bool ctrl = modifiers & Qt::ControlModifier;
    // Counts the rows that fit whole, 3 for a height of 100 and rows of 32, and at least one so
    // that paging still moves in a very low view.
    const int page = std::max(1, VisibleSize().height() / rowHeight_);
    QPoint target = current_;
    switch (key) {
        case Qt::Key_Left:
            target.rx() -= 1;
            break;
        case Qt::Key_Right:
            target.rx() += 1;
            break;
        case Qt::Key_Up:
            target.ry() -= 1;
            break;
        case Qt::Key_Down:
            target.ry() += 1;
            break;
        case Qt::Key_PageUp:
            target.ry() -= page;
            break;
        case Qt::Key_PageDown:
            target.ry() += page;
            break;
        case Qt::Key_Home:
            target.setX(0);
            if (ctrl) target.setY(0);
            break;
        case Qt::Key_End:
            target.setX(colCount_ - 1);
            if (ctrl) target.setY(rowCount_ - 1);
            break;
        default:
            return QPoint(-1, -1);
    }
    target.setX(std::clamp(target.x(), 0, colCount_ - 1));
    target.setY(std::clamp(target.y(), 0, rowCount_ - 1));
    return target;
}

void TDrawGrid::keyPressEvent(QKeyEvent* event) {
    const QPoint target = NavigationTarget(event->key(), event->modifiers());
    if (target.x() < 0) {
        QAbstractScrollArea::keyPressEvent(event);
        return;
    }
    // Accepted even when the cell cannot move, so that an arrow key at the grid's edge does not go
    // on to the parent widget.
    event->accept();
    // Shift keeps the anchor, which selects the block between it and the new current cell.
    if (target != current_) MoveCurrent(target, !(event->modifiers() & Qt::ShiftModifier), false);
}

void TDrawGrid::mousePressEvent(QMouseEvent* event) {
    const QPoint pos = event->position().toPoint();
    if (event->button() == Qt::LeftButton) {
        const QPoint cell = CellAt(pos);
        // Cleared on each left press, so that a press with Shift or beside the cells cannot start
        // a drag with the cell of an earlier one.
        pressCell_ = QPoint(-1, -1);
        if (cell.x() >= 0) {
            if (event->modifiers() & Qt::ShiftModifier) {
                MoveAnchor(cell);
            } else {
                MoveCurrent(cell, true, false);
                pressCell_ = cell;
                pressPos_ = pos;
            }
            selecting_ = true;
        }
    }
    // Called for every button, on a cell or not, and after the selection has been updated, so the
    // handler sees the new state.
    if (OnMouseDown) OnMouseDown(event->button(), event->modifiers(), pos.x(), pos.y());
    event->accept();
}

void TDrawGrid::mouseMoveEvent(QMouseEvent* event) {
    if (!selecting_ || !(event->buttons() & Qt::LeftButton)) return;
    // The drag is tried first. Until it starts, moves widen the selection, even those shorter than
    // the drag distance.
    if (DragOut(event->position().toPoint())) return;
    MoveAnchor(ClampedCellAt(event->position().toPoint()));
}

void TDrawGrid::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    selecting_ = false;
    pressCell_ = QPoint(-1, -1);
}

bool TDrawGrid::DragOut(QPoint pos) {
    if (pressCell_.x() < 0 || !OnStartDrag) return false;
    // Short of the drag distance the press is still a click.
    if ((pos - pressPos_).manhattanLength() < QApplication::startDragDistance()) return false;
    const QPoint cell = pressCell_;
    // Disarmed before the handler is called, so each press offers one drag. If the handler returns
    // null, later moves go on selecting.
    pressCell_ = QPoint(-1, -1);
    std::unique_ptr<QMimeData> data(OnStartDrag(cell.x(), cell.y()));
    if (!data) return false;
    selecting_ = false;
    // Undoes any widening from the moves before the drag distance was reached.
    MoveAnchor(current_);
    // Never a move: the file stays where it is, whatever the target would do with a move.
    const Qt::DropActions actions = Qt::CopyAction | Qt::LinkAction;
    if (DragHook()) {
        // The hook borrows the data, which is freed on return.
        DragHook()(*data, actions);
        return true;
    }
    auto* drag = new QDrag(this);
    const QRect rect = CellRect(cell.x(), cell.y()).intersected(viewport()->rect());
    if (!rect.isEmpty()) {
        drag->setPixmap(viewport()->grab(rect));
        // Keeps the picture under the pointer as it was pressed: a press at (100, 50) on a cell
        // whose visible part starts at (96, 32) gives (4, 18).
        drag->setHotSpot(pressPos_ - rect.topLeft());
    }
    drag->setMimeData(data.release());
    drag->exec(actions, Qt::CopyAction);
    return true;
}

void TDrawGrid::focusInEvent(QFocusEvent* event) {
    QAbstractScrollArea::focusInEvent(event);
    // The focus mark and the current cell's highlight both depend on the focus, so gaining or
    // losing it needs a repaint.
    viewport()->update();
}

void TDrawGrid::focusOutEvent(QFocusEvent* event) {
    QAbstractScrollArea::focusOutEvent(event);
    // Ends a selection by mouse, since the button's release may go to another window.
    selecting_ = false;
    viewport()->update();
}

void TDrawGrid::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    UpdateScrollBars();
}

void TDrawGrid::scrollContentsBy(int, int) {
    viewport()->update();
}

bool TDrawGrid::IsFocusedCell(int col, int row) const {
    return col == current_.x() && row == current_.y() && hasFocus();
}

void TDrawGrid::paintEvent(QPaintEvent* event) {
    QPainter painter(viewport());
    const QRect area = event->rect();
    // The viewport fills itself with the window colour before this runs.
    const int dx = horizontalScrollBar()->value();
    const int dy = verticalScrollBar()->value();
    // Limits the work to cells touching the area to repaint: left edge 40, scrolled by 20, at
    // width 32 starts with column 1.
    const int c0 = std::max(0, (area.left() + dx) / colWidth_);
    const int r0 = std::max(0, (area.top() + dy) / rowHeight_);
    const int c1 = std::min(colCount_ - 1, (area.right() + dx) / colWidth_);
    const int r1 = std::min(rowCount_ - 1, (area.bottom() + dy) / rowHeight_);
    const TGridRect selection = Selection();
    const QColor highlight = palette().color(QPalette::Highlight);
    for (int row = r0; row <= r1; ++row) {
        const int y = row * rowHeight_ - dy;
        for (int col = c0; col <= c1; ++col) {
            const QRect rect(col * colWidth_ - dx, y, colWidth_, rowHeight_);
            // The focused cell is left without highlight and gets the focus mark instead; once the
            // grid loses focus, it is filled like the rest of the block.
            if (selection.Contains(col, row) && !IsFocusedCell(col, row))
                painter.fillRect(rect, highlight);
            if (!OnDrawCell) continue;
            // Nothing the owner draws for a cell reaches its neighbours (an icon keeps its own
            // size in smaller cells).
            painter.save();
            painter.setClipRect(rect);
            // Drawing failures leave the cell as far as it was drawn.
            try {
                OnDrawCell(col, row, rect, painter);
            } catch (...) {
            }
            // Reached after an exception too, so the clip and whatever the handler set do not
            // carry over to the next cell.
            painter.restore();
        }
    }
    // Drawn after the cells, because the mark inverts the pixels already there.
    if (hasFocus()) {
        const QRect focus = CellRect(current_.x(), current_.y());
        if (focus.intersects(area)) DrawFocusRect(painter, focus);
    }
}

void TDrawGrid::DrawFocusRect(QPainter& painter, const QRect& rect) const {
    // Every other pixel of the cell's edge is inverted, so the mark shows on any picture.
    std::vector<QPoint> points;
    const int left = rect.left(), top = rect.top(), right = rect.right(), bottom = rect.bottom();
    auto add = [&](int x, int y) {
        // Counting from the cell's corner makes the dots move with the cell when it scrolls.
        if ((x - left + y - top) % 2 == 0) points.emplace_back(x, y);
    };
    for (int x = left; x <= right; ++x) {
        add(x, top);
        if (bottom != top) add(x, bottom);
    }
    // The corners belong to the rows above. Each point must be added once, as inverting a pixel
    // twice would restore it; the checks for a cell one pixel wide or high serve the same end.
    for (int y = top + 1; y < bottom; ++y) {
        add(left, y);
        if (right != left) add(right, y);
    }
    painter.save();
    painter.resetTransform();
    painter.setClipping(false);
    painter.setRenderHint(QPainter::Antialiasing, false);
    // XOR with white flips each colour channel: 48 becomes 207.
    painter.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
    painter.setPen(QPen(QColor(255, 255, 255), 1));
    painter.drawPoints(points.data(), static_cast<int>(points.size()));
    painter.restore();
}
