#pragma once

#include <QMenu>
#include <functional>

// The context menu. Popup runs the popup event, then opens the menu at a point in screen
// coordinates; a test answers through the hook instead of a person.
class TPopupMenu : public QMenu {
    Q_OBJECT
  public:
    explicit TPopupMenu(QWidget* parent = nullptr);

    void Popup(int x, int y);

  signals:
    // Just before the menu opens.
    void OnPopup();
};

using PopupHook = std::function<void(TPopupMenu* menu, QPoint at)>;
// Installs (or, with an empty hook, removes) the test seam; unset in the program.
void SetPopupHook(PopupHook hook);
