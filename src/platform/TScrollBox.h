#pragma once

#include <QScrollArea>

// A scroll box: a sunken single border, the window colour, and scroll bars that appear when its
// widget is larger than the box. Scrolling is smooth: a page is nine tenths of the visible extent
// and an arrow click scrolls a tenth of a page.
class TScrollBox : public QScrollArea {
    Q_OBJECT

  public:
    explicit TScrollBox(QWidget* parent = nullptr);

  protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    // Qt resets the page steps whenever it lays the scroll bars out; put ours back.
    void UpdateSteps();
};
