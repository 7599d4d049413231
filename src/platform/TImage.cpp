#include "TImage.h"

#include <QMouseEvent>
#include <QPainter>

TImage::TImage(QWidget* parent) : QWidget(parent) {
    // A scroll area fills its widget's background; it must be the window colour of the box.
    setBackgroundRole(QPalette::Base);
}

void TImage::SetPicture(const TPicture& picture) {
    picture_.Assign(picture);
    update();
}

void TImage::SetStretch(bool stretch) {
    if (stretch == stretch_) return;
    stretch_ = stretch;
    update();
}

void TImage::paintEvent(QPaintEvent*) {
    if (picture_.Empty()) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRect target = stretch_ ? rect() : QRect(0, 0, picture_.Width(), picture_.Height());
    // A picture that fails to draw leaves the control as far as it was drawn.
    try {
        picture_.StretchDraw(painter, target);
    } catch (...) {
    }
}

void TImage::mousePressEvent(QMouseEvent* event) {
    const QPoint pos = event->position().toPoint();
    if (OnMouseDown) OnMouseDown(event->button(), event->modifiers(), pos.x(), pos.y());
    event->accept();
}
