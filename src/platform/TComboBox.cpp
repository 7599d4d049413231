#include "TComboBox.h"

#include <QAbstractItemView>
#include <QHelpEvent>
#include <QScreen>
#include <QScrollBar>
#include <QStyleOptionComboBox>
#include <QStyleOptionMenuItem>
#include <QStylePainter>
#include <QToolTip>
#include <algorithm>
#include <cmath>

// The end of a path is what tells it from its neighbours. The start keeps at most a quarter, one
// character at least.
QString TComboBox::ElideKeepingEnd(const QString& text, const QFontMetrics& metrics, int room) {
    if (metrics.horizontalAdvance(text) <= room) return text;
    const QString ellipsis(QChar(0x2026));
    qsizetype head = 1;
    while (head + 1 < text.size() && metrics.horizontalAdvance(text.left(head + 1)) <= room / 4)
        ++head;
    const QString start = text.left(head) + ellipsis;
    const int left = room - metrics.horizontalAdvance(start);
    qsizetype tail = 0;
    while (tail + head < text.size() && metrics.horizontalAdvance(text.right(tail + 1)) <= left)
        ++tail;
    if (tail == 0) return metrics.elidedText(text, Qt::ElideRight, room);
    return start + text.right(tail);
}

QString TComboBox::Elide(const QString& text, const QFontMetrics& metrics, int room) const {
    return metrics.elidedText(text, Qt::ElideRight, room);
}

TComboBox::TComboBox(QWidget* parent) : QComboBox(parent) {}

QString TComboBox::ShownText() const {
    return currentIndex() >= 0 ? currentText() : UnlistedText();
}

void TComboBox::InitLabelOption(QStyleOptionComboBox& option) const {
    initStyleOption(&option);
    if (currentIndex() < 0) {
        option.currentText = UnlistedText();
        const QIcon icon = UnlistedIcon();
        option.currentIcon =
            icon.isNull() ? QIcon() : QIcon(icon.pixmap(option.iconSize, QIcon::Disabled));
        option.palette.setBrush(QPalette::ButtonText, option.palette.placeholderText());
    }
    option.currentText = Elide(option.currentText, fontMetrics(), LabelRoom(option));
}

int TComboBox::LabelRoom(const QStyleOptionComboBox& option) const {
    // The style draws the label in the edit field, after the icon and a gap of 4, 1 in from
    // either side.
    int room =
        style()
            ->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, this)
            .width() -
        2;
    if (!option.currentIcon.isNull()) room -= option.iconSize.width() + 4;
    return room;
}

int TComboBox::LabelRoom() const {
    QStyleOptionComboBox option;
    initStyleOption(&option);
    return LabelRoom(option);
}

int TComboBox::WidthForItems() const {
    // The room the label has at the box's width tells what the frame, the arrow and the margins
    // take; the widest item and its icon need the rest.
    bool icons = false;
    int widest = 0;
    for (int i = 0; i < count(); ++i) {
        // Eliding measures the text unrounded: a whole pixel more than its rounded width.
        const qreal advance = QFontMetricsF(font()).horizontalAdvance(itemText(i));
        widest = std::max(widest, static_cast<int>(std::ceil(advance)) + 1);
        icons = icons || !itemIcon(i).isNull();
    }
    QStyleOptionComboBox option;
    initStyleOption(&option);
    option.currentIcon = QIcon();
    const int around = width() - LabelRoom(option);
    return widest + around + (icons ? iconSize().width() + 4 : 0);
}

QString TComboBox::DrawnText() const {
    QStyleOptionComboBox option;
    InitLabelOption(option);
    return option.currentText;
}

QString TComboBox::HintText() const {
    const QString whole = ShownText();
    if (DrawnText() == whole) return toolTip();
    return toolTip().isEmpty() ? whole : toolTip() + QLatin1Char('\n') + whole;
}

void TComboBox::paintEvent(QPaintEvent*) {
    QStylePainter painter(this);
    painter.setPen(palette().color(QPalette::Text));
    QStyleOptionComboBox option;
    initStyleOption(&option);
    painter.drawComplexControl(QStyle::CC_ComboBox, option);
    InitLabelOption(option);
    painter.drawControl(QStyle::CE_ComboBoxLabel, option);
}

bool TComboBox::event(QEvent* event) {
    if (event->type() != QEvent::ToolTip) return QComboBox::event(event);
    const QString hint = HintText();
    if (hint.isEmpty()) {
        QToolTip::hideText();
        event->ignore();
    } else {
        QToolTip::showText(static_cast<QHelpEvent*>(event)->globalPos(), hint, this);
    }
    return true;
}

int TComboBox::ListWidthNeeded() const {
    // The list draws its rows as menu items: a column for the icon or check mark, margins and a
    // right border around the text. Qt sizes it by the rows' hints, which leave the text out.
    const QAbstractItemView* list = view();
    const QFontMetrics metrics = list->fontMetrics();
    int widest = 0;
    for (int i = 0; i < count(); ++i) {
        QStyleOptionMenuItem option;
        option.initFrom(list);
        option.menuItemType = QStyleOptionMenuItem::Normal;
        option.text = itemText(i);
        option.icon = itemIcon(i);
        option.maxIconWidth = option.icon.isNull() ? 0 : iconSize().width() + 4;
        option.fontMetrics = metrics;
        const QSize text(metrics.horizontalAdvance(option.text), metrics.height());
        widest = std::max(
            widest, style()->sizeFromContents(QStyle::CT_MenuItem, &option, text, list).width());
    }
    return widest + 2 * list->frameWidth();
}

void TComboBox::showPopup() {
    QComboBox::showPopup();
    QAbstractItemView* list = view();
    QWidget* popup = list->window();
    if (!popup || !popup->isVisible()) return;
    int wanted = ListWidthNeeded();
    if (list->verticalScrollBar()->isVisible()) wanted += list->verticalScrollBar()->width();
    const int missing = wanted - list->width();
    if (missing <= 0) return;
    QRect bounds = popup->geometry();
    bounds.setWidth(bounds.width() + missing);
    // Kept on the box's screen: it grows to the left where the right edge would leave it.
    if (const QScreen* screen = this->screen()) {
        const QRect area = screen->availableGeometry();
        bounds.setWidth(std::min(bounds.width(), area.width()));
        if (bounds.right() > area.right()) bounds.moveRight(area.right());
        if (bounds.left() < area.left()) bounds.moveLeft(area.left());
    }
    popup->setGeometry(bounds);
}
