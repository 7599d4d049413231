/*
 * Keeps the test hook in a function-local static and, after emitting OnPopup, hands the menu to it
 * or runs exec.
 */
#include "TPopupMenu.h"

namespace {
PopupHook& Hook() {
    static PopupHook hook;
    return hook;
}
}  // namespace

void SetPopupHook(PopupHook hook) {
    Hook() = std::move(hook);
}

TPopupMenu::TPopupMenu(QWidget* parent) : QMenu(parent) {}

void TPopupMenu::Popup(int x, int y) {
    emit OnPopup();
    const QPoint at(x, y);
    if (Hook()) {
        Hook()(this, at);
        return;
    }
    exec(at);
}
