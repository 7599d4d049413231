#pragma once

#include <QWidget>
#include <functional>

class QToolButton;

// Which arrow of an up-down control was clicked.
enum TUDBtnType { btNext = 0, btPrev = 1 };

// A pair of vertical arrows with a hidden position. A click moves the position by Increment
// between Min and Max without wrapping, and OnClick is raised only when the position moved.
class TUpDown : public QWidget {
    Q_OBJECT

  public:
    explicit TUpDown(QWidget* parent = nullptr);

    int Min() const { return min_; }
    int Max() const { return max_; }
    void SetRange(int min, int max);
    int Position() const { return position_; }
    void SetPosition(int position);
    int Increment() const { return increment_; }
    void SetIncrement(int increment) { increment_ = increment; }

    QToolButton* UpButton() const { return up_; }
    QToolButton* DownButton() const { return down_; }

    std::function<void(TUDBtnType button)> OnClick;

  protected:
    void resizeEvent(QResizeEvent* event) override;

  private:
    void Step(TUDBtnType button);

    QToolButton* up_;
    QToolButton* down_;
    int min_ = 0;
    int max_ = 100;
    int position_ = 50;
    int increment_ = 1;
};
