/*
 * Stretches one docked child over the whole area, when it is docked and after each resize.
 */
#include "TDockArea.h"

TDockArea::TDockArea(QWidget* parent) : QWidget(parent) {}

void TDockArea::Dock(QWidget* control) {
    docked_ = control;
    if (docked_) docked_->setGeometry(rect());
}

void TDockArea::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (docked_) docked_->setGeometry(rect());
}
