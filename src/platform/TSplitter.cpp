/*
 * Applies the size limits to a drag that TSplitterHandle tracks: the handle asks ClampedSize on
 * each move, shows the bar, and calls DragTo on release.
 */
#include "TSplitter.h"

#include "TSplitterHandle.h"

TSplitter::TSplitter(QWidget* parent) : QSplitter(Qt::Horizontal, parent) {
    setOpaqueResize(false);
    setChildrenCollapsible(true);
    setHandleWidth(7);
    connect(this, &QSplitter::splitterMoved, this, [this] { emit OnMoved(); });
}

QSplitterHandle* TSplitter::createHandle() {
    return new TSplitterHandle(orientation(), this);
}

int TSplitter::ClampedSize(int newSize) const {
    // At width 400 with a handle of 7 and MinSize 30 the limit is 363: 380 becomes 363, 31 stays,
    // 30 becomes 0.
    const int maxSize = width() - handleWidth() - MinSize;
    if (newSize > maxSize) newSize = maxSize;
    if (newSize <= MinSize) newSize = 0;
    return newSize;
}

void TSplitter::DragTo(int newSize) {
    if (count() < 2) return;
    newSize = ClampedSize(newSize);
    QList<int> widths = sizes();
    const int total = widths[0] + widths[1];
    widths[0] = newSize;
    widths[1] = total - newSize;
    // setSizes raises no moved signal: the drag's end reports it like Qt's own handle does.
    setSizes(widths);
    emit OnMoved();
}

void TSplitter::ShowDragBar(int newSize) {
    setRubberBand(newSize);
}
