#pragma once

#include <QSplitter>

// The splitter that resizes the control docked left of it. While it is dragged a bar follows
// the mouse and the control takes its new width when the button is released. The width stays
// between MinSize and the room that leaves MinSize right of the splitter; a width that reaches
// MinSize snaps to 0, collapsing the control.
class TSplitter : public QSplitter {
    Q_OBJECT
  public:
    explicit TSplitter(QWidget* parent = nullptr);

    int MinSize = 30;

    // The width the left control gets for a drag to newSize: clamped, then snapped.
    int ClampedSize(int newSize) const;

    // Runs a drag of the splitter to newSize, as a release of the mouse there does.
    void DragTo(int newSize);

    // Shows the drag bar at newSize (-1 hides it).
    void ShowDragBar(int newSize);

  signals:
    // Asked during a drag; a handler may change the size or refuse it.
    void OnCanResize(int& newSize, bool& accept);
    // After the left control's width has changed.
    void OnMoved();

  protected:
    QSplitterHandle* createHandle() override;
};
