/*
 * Tracks a left-button drag from press to release without resizing anything on the way. Each move
 * passes through the splitter's ClampedSize and OnCanResize, and the last accepted size goes to
 * DragTo on release.
 */
#include "TSplitterHandle.h"

#include <QMouseEvent>
#include <QPainter>

#include "TSplitter.h"

TSplitterHandle::TSplitterHandle(Qt::Orientation orientation, TSplitter* parent)
    : QSplitterHandle(orientation, parent), owner_(parent) {
    setCursor(Qt::SizeHorCursor);
}

int TSplitterHandle::SizeAt(QMouseEvent* event) const {
    // Subtracting the grab point gives the handle's left edge: pressed 3 pixels in, a pointer at
    // 203 means size 200.
    return owner_->mapFromGlobal(event->globalPosition().toPoint()).x() - offset_;
}

void TSplitterHandle::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    dragging_ = true;
    offset_ = event->position().toPoint().x();
    lastSize_ = -1;
}

void TSplitterHandle::mouseMoveEvent(QMouseEvent* event) {
    if (!dragging_) return;
    int newSize = owner_->ClampedSize(SizeAt(event));
    bool accept = true;
    emit owner_->OnCanResize(newSize, accept);
    // A refused move keeps the bar and lastSize_ at the last accepted size.
    if (!accept) return;
    lastSize_ = newSize;
    owner_->ShowDragBar(newSize);
}

void TSplitterHandle::mouseReleaseEvent(QMouseEvent* event) {
    if (!dragging_ || event->button() != Qt::LeftButton) return;
    dragging_ = false;
    owner_->ShowDragBar(-1);
    // Still -1 after a plain click, which therefore resizes nothing.
    if (lastSize_ >= 0) owner_->DragTo(lastSize_);
}

void TSplitterHandle::paintEvent(QPaintEvent*) {
    // A plain bar in the button face colour, whatever the panel around it.
    QPainter painter(this);
    painter.fillRect(rect(), palette().color(QPalette::Button));
}
