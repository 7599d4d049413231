#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

class QWidget;

// Where a dialog of outer size dialogFrame stands centred over a window of outer bounds
// formFrame: each half-difference truncated toward zero, and 0 where left or top would be
// negative. Nothing bounds it at the right or bottom.
QPoint CenteredPlace(const QRect& formFrame, const QSize& dialogFrame);

// Places dialog centred over form's outer frame. Before the dialog is first shown its frame is
// not known yet; it is taken to be as wide as the form's.
void CenterOnForm(QWidget* dialog, const QWidget* form);
