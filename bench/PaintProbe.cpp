/*
 * Filters one widget's paint events, delivers each itself and records when the first complete one
 * ended.
 */
#include "PaintProbe.h"

#include <QCoreApplication>
#include <QEvent>
#include <QWidget>

PaintProbe::PaintProbe(QWidget* widget, std::function<bool()> complete)
    : widget_(widget), complete_(std::move(complete)) {
    widget_->installEventFilter(this);
}

PaintProbe::~PaintProbe() {
    widget_->removeEventFilter(this);
}

void PaintProbe::Arm() {
    completed_ = false;
    paints_ = 0;
}

bool PaintProbe::eventFilter(QObject* watched, QEvent* event) {
    if (watched != widget_ || event->type() != QEvent::Paint || inside_) return false;
    // Deliver the paint now (this filter lets the nested delivery through), then note its end.
    inside_ = true;
    QCoreApplication::sendEvent(watched, event);
    inside_ = false;
    // Taken before complete_ is asked, so that its cost stays out of the paint's time.
    const auto end = Clock::now();
    ++paints_;
    if (!completed_ && complete_()) {
        completed_ = true;
        completedAt_ = end;
    }
    // The paint has been delivered already; true stops Qt from delivering it again.
    return true;
}
