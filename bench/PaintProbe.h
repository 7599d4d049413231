#pragma once

#include <QObject>
#include <chrono>
#include <functional>

class QWidget;

// Watches the paint events of one widget and notes the end of the first paint after which the
// widget shows everything the caller waits for. The paint event is delivered from inside the
// filter, so that its end is known exactly, not at the next turn of the event loop.
class PaintProbe : public QObject {
  public:
    using Clock = std::chrono::steady_clock;

    // complete is asked at the end of every paint.
    PaintProbe(QWidget* widget, std::function<bool()> complete);
    ~PaintProbe() override;
    PaintProbe(const PaintProbe&) = delete;
    PaintProbe& operator=(const PaintProbe&) = delete;

    // Forgets what earlier paints showed.
    void Arm();
    bool Completed() const { return completed_; }
    Clock::time_point CompletedAt() const { return completedAt_; }
    int Paints() const { return paints_; }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    QWidget* widget_;
    std::function<bool()> complete_;
    bool inside_ = false;
    bool completed_ = false;
    Clock::time_point completedAt_;
    int paints_ = 0;
};
