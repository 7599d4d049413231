/*
 * Keeps the scroll steps in proportion to the viewport: the constructor, a resize of the box and a
 * resize of its widget each end in UpdateSteps. Keys reach OnKeyDown before they can scroll.
 */
#include "TScrollBox.h"

#include <QEvent>
#include <QKeyEvent>
#include <QScrollBar>
#include <algorithm>

TScrollBox::TScrollBox(QWidget* parent) : QScrollArea(parent) {
    setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    setWidgetResizable(false);
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
    viewport()->setBackgroundRole(QPalette::Base);
    viewport()->setAutoFillBackground(true);
    UpdateSteps();
}

void TScrollBox::resizeEvent(QResizeEvent* event) {
    QScrollArea::resizeEvent(event);
    UpdateSteps();
}

void TScrollBox::keyPressEvent(QKeyEvent* event) {
    bool handled = false;
    if (OnKeyDown) OnKeyDown(event->key(), event->modifiers(), handled);
    if (handled)
        event->accept();
    else
        QScrollArea::keyPressEvent(event);
}

bool TScrollBox::eventFilter(QObject* watched, QEvent* event) {
    const bool result = QScrollArea::eventFilter(watched, event);
    // The base class has to run first: it lays the scroll bars out for the widget's new size,
    // which would overwrite steps set earlier.
    if (watched == widget() && event->type() == QEvent::Resize) UpdateSteps();
    return result;
}

void TScrollBox::UpdateSteps() {
    const QSize visible = viewport()->size();
    auto apply = [](QScrollBar* bar, int extent) {
        // An extent of 200 gives a page of 180 and a single step of 18; the floor of 1 keeps a
        // tiny viewport scrollable.
        const int page = std::max(1, extent * 9 / 10);
        bar->setPageStep(page);
        bar->setSingleStep(std::max(1, page / 10));
    };
    apply(horizontalScrollBar(), visible.width());
    apply(verticalScrollBar(), visible.height());
}
