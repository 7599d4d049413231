/*
 * Lays out and paints the thumbnail grid and turns clicks and drags on it into a selection, a
 * popup menu or drag data. File i sits at row i / columns and column i % columns; the handlers go
 * back with row * columns + column, so both directions must use the grid's current column count.
 * The list box's ItemIndex holds the selection.
 */
#include <QPainter>

#include "TForm1.h"
#include "graphics/Limits.h"
#include "platform/DisplayName.h"
#include "platform/FileUri.h"
#include "platform/Screen.h"

// Force repaints even if no refresh asked for it. A minimized window returns before RepaintPending
// is cleared, so the repaint is still due at the next layout.
void TForm1::LayoutGrid(bool Force) {
    if (isMinimized()) return;
    const int n = FileListBox1->Count();
    if (ViewMode == vmPicList) {
        if (n > 0) {
            // ScrollMargin keeps room for the scroll bar. A width of 640 with a margin of 22 and
            // cells of 100 gives 6 columns; 20 files then need 3 full rows and one more.
            int cols = (DrawGrid1->Width() - ScrollMargin) / DrawGrid1->DefaultColWidth();
            if (cols < 1) cols = 1;
            int rows = n / cols + (n % cols > 0 ? 1 : 0);
            if (rows < 1) rows = 1;
            // Fewer columns or rows can push the grid's current cell onto another file; the file
            // selected before the layout stays selected and is brought into view below.
            const int kept = FileListBox1->ItemIndex();
            DrawGrid1->SetEnabled(false);
            DrawGrid1->SetColCount(cols);
            DrawGrid1->SetRowCount(rows);
            DrawGrid1->SetEnabled(true);
            if (kept >= 0 && kept < n) FileListBox1->SetItemIndex(kept);
        }
        if (RepaintPending || Force) {
            DrawGrid1->Repaint();
            RepaintPending = false;
        }
        const int i = FileListBox1->ItemIndex();
        if (n > 0 && i >= 0) {
            const int cols = DrawGrid1->ColCount();
            const int r = i / cols;
            const int c = i % cols;
            if (r < DrawGrid1->RowCount()) {
                DrawGrid1->SetCol(c);
                DrawGrid1->SetRow(r);
            }
        }
        // In this order: matching may restart the load for bigger cells, and the visible cells are
        // then put first in whichever load is running.
        MatchRenditionsToCells();
        PreferVisibleCells();
    } else if (ViewMode == vmSelect) {
        // A true result ends the layout here and leaves RepaintPending as it was.
        if (FitImage(false)) return;
        if (RepaintPending || Force) {
            Image1->Repaint();
            RepaintPending = false;
        }
    }
}

void TForm1::DrawGrid1DrawCell(QObject*, int ACol, int ARow, const QRect& Rect, QPainter& Canvas) {
    if (ViewMode != vmPicList) return;
    const int i = ARow * DrawGrid1->ColCount() + ACol;
    // Outlives the try block below because picture points to it in direct mode, where the file is
    // read for each painting of its cell.
    TPicture loaded;
    const TPicture* picture = nullptr;
    if (DirectMode) {
        const std::string path = GetFilePath(i);
        if (path.empty()) return;
        try {
            loaded.LoadFromFile(path);
        } catch (const std::exception&) {
            return;
        }
        picture = &loaded;
    } else {
        picture = PictureAt(i);
        if (!picture) return;
    }
    // The band left around the picture shows the cell's background and selection marking.
    const QRect inner = Rect.adjusted(3, 3, -3, -3);
    // A picture that fails to draw leaves its cell as it is, and the other cells are still
    // painted.
    try {
        // A rendition made for smaller cells, while its bigger one is on its way, is drawn
        // enlarged: the full picture is not decoded for a cell.
        const TGraphic* graphic = picture->Graphic();
        const QImage rendition = graphic ? graphic->Rendition() : QImage();
        // A 64 x 48 rendition of a 640 x 480 picture is stretched over the 94 x 94 inside of a 100
        // x 100 cell if the limit is above 64. One that already has the picture's full size, or
        // reaches the limit, goes to DrawThumbnail.
        if (graphic && !rendition.isNull() &&
            (rendition.width() < inner.width() || rendition.height() < inner.height()) &&
            rendition.size() != QSize(graphic->Width(), graphic->Height()) &&
            std::max(rendition.width(), rendition.height()) < Limits::kRenditionSide) {
            Canvas.save();
            Canvas.setRenderHint(QPainter::SmoothPixmapTransform, true);
            Canvas.drawImage(QRectF(inner), rendition);
            Canvas.restore();
            return;
        }
        picture->DrawThumbnail(Canvas, QRectF(inner));
    } catch (const std::exception&) {
    }
}

void TForm1::DrawGrid1SelectCell(QObject*, int ACol, int ARow, bool&) {
    const int n = FileListBox1->Count();
    int i = -1;
    if (n > 0) {
        i = ARow * DrawGrid1->ColCount() + ACol;
        // The last row may have cells without a file: with 20 files in 6 columns, row 3, column 4
        // is 22, which clears the selection and the status text.
        if (i >= n) i = -1;
    }
    FileListBox1->SetItemIndex(i);
    StatusBar1->SetPanelText(
        0, i >= 0 ? DisplayName(FileListBox1->Items()[static_cast<size_t>(i)]) : QString());
}

void TForm1::DrawGrid1MouseDown(QObject*, Qt::MouseButton Button, Qt::KeyboardModifiers, int, int) {
    if (Button != Qt::RightButton || FileListBox1->Count() < 1) return;
    QPoint pos;
    // The screen position serves twice: converted to find the cell, and unchanged to place the
    // menu.
    if (!GetCursorPos(pos)) return;
    const QPoint client = DrawGrid1->ScreenToClient(pos);
    int col = -1;
    int row = -1;
    DrawGrid1->MouseToCell(client.x(), client.y(), col, row);
    if (col < 0 || row < 0 || col >= DrawGrid1->ColCount() || row >= DrawGrid1->RowCount()) return;
    // A cell past the last file opens no menu.
    if (row * DrawGrid1->ColCount() + col >= FileListBox1->Count()) return;
    DrawGrid1->SetCol(col);
    DrawGrid1->SetRow(row);
    PopupMenu1->Popup(pos.x(), pos.y());
}

QMimeData* TForm1::DrawGrid1StartDrag(QObject*, int ACol, int ARow) {
    const int i = ARow * DrawGrid1->ColCount() + ACol;
    const std::string path = GetFilePath(i);
    return path.empty() ? nullptr : FileMimeData(path);
}

void TForm1::FormResize(QObject*) {
    LayoutGrid(true);
}

// Empty, so the size and the accept flag stay as the splitter passed them.
void TForm1::Splitter1CanResize(QObject*, int&, bool&) {}
