#pragma once

#include <QSplitterHandle>

class TSplitter;

// The splitter's grip: drags with a bar that follows the mouse and applies the splitter's
// limits and snapping instead of Qt's own.
class TSplitterHandle : public QSplitterHandle {
    Q_OBJECT
  public:
    TSplitterHandle(Qt::Orientation orientation, TSplitter* parent);

  protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

  private:
    int SizeAt(QMouseEvent* event) const;

    TSplitter* owner_;
    bool dragging_ = false;
    int offset_ = 0;
    int lastSize_ = -1;
};
