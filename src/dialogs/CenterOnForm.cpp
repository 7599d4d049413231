/*
 * Centres a dialog over a window's outer frame, after working out the dialog's own outer size.
 */
#include "CenterOnForm.h"

#include <QWidget>
#include <algorithm>

QPoint CenteredPlace(const QRect& formFrame, const QSize& dialogFrame) {
    const int x = formFrame.left() + (formFrame.width() - dialogFrame.width()) / 2;
    const int y = formFrame.top() + (formFrame.height() - dialogFrame.height()) / 2;
    return QPoint(std::max(0, x), std::max(0, y));
}

void CenterOnForm(QWidget* dialog, const QWidget* form) {
    if (!dialog || !form) return;
    const QRect formFrame = form->frameGeometry();
    QSize dialogFrame = dialog->frameGeometry().size();
    // Equal sizes mean no frame yet. A form 816 × 639 outside and 800 × 600 inside then adds 16 ×
    // 39.
    if (dialogFrame == dialog->size()) {
        const QRect inner = form->geometry();
        dialogFrame +=
            QSize(formFrame.width() - inner.width(), formFrame.height() - inner.height());
    }
    dialog->move(CenteredPlace(formFrame, dialogFrame));
}
