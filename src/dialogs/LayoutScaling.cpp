/*
 * Fits a dialog's design layout to its owner's screen. PrepareDialog picks the scaling and applies
 * it through ScaleLayout. The label helpers measure with the label's current font, so they are to
 * run after that and after a label gets a font of its own.
 */
#include "LayoutScaling.h"

#include <QLabel>
#include <QWidget>

#include "platform/Scaling.h"

void ScaleLayout(QWidget* window, QSize designClient, const Scaling& scaling) {
    window->setFont(scaling.WindowFont());
    window->setFixedSize(scaling.Scale(designClient.width()), scaling.Scale(designClient.height()));
    const auto children = window->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
    for (QWidget* child : children) {
        const QRect g = child->geometry();
        const int left = scaling.Scale(g.left());
        const int top = scaling.Scale(g.top());
        // Edges are scaled instead of sizes so that children sharing an edge in the design still
        // share it after rounding.
        const int right = scaling.Scale(g.left() + g.width());
        const int bottom = scaling.Scale(g.top() + g.height());
        child->setGeometry(left, top, right - left, bottom - top);
    }
}

void AutoSizeLabel(QLabel* label) {
    const QFontMetrics metrics(label->font());
    const QSize size(metrics.horizontalAdvance(label->text()), metrics.height());
    const QRect g = label->geometry();
    // A right-aligned label at 10, 100 wide, with 60 pixels of text moves to 50, so its right edge
    // stays at 110.
    const int left =
        (label->alignment() & Qt::AlignRight) ? g.left() + g.width() - size.width() : g.left();
    label->setGeometry(left, g.top(), size.width(), size.height());
}

void AutoSizeWrappedLabel(QLabel* label, int maxWidth) {
    const QFontMetrics metrics(label->font());
    // The box is very tall so that only maxWidth limits the text.
    const QRect bounds = metrics.boundingRect(QRect(0, 0, maxWidth, 1 << 16),
                                              Qt::AlignLeft | Qt::TextWordWrap, label->text());
    label->setGeometry(label->x(), label->y(), bounds.width(), bounds.height());
}

Scaling PrepareDialog(QWidget* dialog, QSize designClient, const QWidget* owner) {
    dialog->setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                           Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    const Scaling scaling = Scaling::ForScreen(owner);
    ScaleLayout(dialog, designClient, scaling);
    return scaling;
}
