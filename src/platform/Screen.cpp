/*
 * Holds the program-wide wait cursor and reads the pointer position, which a hook can supply
 * instead.
 */
#include "Screen.h"

#include <QCursor>
#include <QGuiApplication>

namespace {
TCursor& Current() {
    static TCursor cursor = TCursor::crDefault;
    return cursor;
}
CursorPosHook& Hook() {
    static CursorPosHook hook;
    return hook;
}
}  // namespace

void SetScreenCursor(TCursor cursor) {
    if (cursor == Current()) return;
    // Qt stacks override cursors, so the old one is popped first and this code keeps at most one
    // in place.
    if (Current() != TCursor::crDefault) QGuiApplication::restoreOverrideCursor();
    if (cursor == TCursor::crHourGlass) QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    Current() = cursor;
}

TCursor ScreenCursor() { return Current(); }

void SetCursorPosHook(CursorPosHook hook) { Hook() = std::move(hook); }

bool GetCursorPos(QPoint& pos) {
    if (Hook()) return Hook()(pos);
    pos = QCursor::pos();
    return true;
}
