/*
 * Builds a two-arrow control around a clamped position. Both buttons lead to Step, which moves the
 * position and then tells the owner through OnClick.
 */
#include "TUpDown.h"

#include <QToolButton>
#include <algorithm>

namespace {
QToolButton* MakeArrow(QWidget* parent, Qt::ArrowType arrow) {
    auto* button = new QToolButton(parent);
    button->setArrowType(arrow);
    // Clicking an arrow leaves the keyboard focus where it was.
    button->setFocusPolicy(Qt::NoFocus);
    button->setAutoRepeat(true);
    button->setAutoRaise(false);
    return button;
}
}  // namespace

TUpDown::TUpDown(QWidget* parent)
    : QWidget(parent), up_(MakeArrow(this, Qt::UpArrow)), down_(MakeArrow(this, Qt::DownArrow)) {
    setFocusPolicy(Qt::NoFocus);
    connect(up_, &QToolButton::clicked, this, [this] { Step(btNext); });
    connect(down_, &QToolButton::clicked, this, [this] { Step(btPrev); });
}

void TUpDown::SetRange(int min, int max) {
    min_ = min;
    // A max below min collapses the range to min, since std::clamp needs ordered bounds.
    max_ = std::max(min, max);
    position_ = std::clamp(position_, min_, max_);
}

void TUpDown::SetPosition(int position) {
    position_ = std::clamp(position, min_, max_);
}

void TUpDown::Step(TUDBtnType button) {
    const int target =
        std::clamp(button == btNext ? position_ + increment_ : position_ - increment_, min_, max_);
    if (target == position_) return;
    // Stored before the call, so a handler that asks for Position gets the new one.
    position_ = target;
    if (OnClick) OnClick(button);
}

void TUpDown::resizeEvent(QResizeEvent*) {
    const int half = height() / 2;
    up_->setGeometry(0, 0, width(), half);
    // The lower arrow takes the odd pixel: a height of 25 splits into 12 and 13.
    down_->setGeometry(0, half, width(), height() - half);
}
