#pragma once

#include <QScrollArea>
#include <functional>

// A scroll box: a sunken single border, the window colour, and scroll bars that appear when its
// widget is larger than the box. Scrolling is smooth: a page is nine tenths of the visible extent
// and an arrow click scrolls a tenth of a page.
class TScrollBox : public QScrollArea {
    Q_OBJECT

  public:
    explicit TScrollBox(QWidget* parent = nullptr);

    // Raised for a key pressed while the box has the focus; a key the owner sets handled for
    // does not scroll.
    std::function<void(int key, Qt::KeyboardModifiers shift, bool& handled)> OnKeyDown;

  protected:
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    // Qt resets the page steps whenever it lays the scroll bars out; put ours back.
    void UpdateSteps();
};
