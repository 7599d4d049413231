#pragma once

#include <QPoint>
#include <functional>

// The screen object's services: the wait cursor and the cursor position.
enum class TCursor { crDefault, crHourGlass };

// Sets the cursor shown over every window of the program.
void SetScreenCursor(TCursor cursor);
TCursor ScreenCursor();

// Reads the cursor position in screen coordinates; false when it cannot be read. A test answers
// through the hook (returning false stands for a position that cannot be read).
bool GetCursorPos(QPoint& pos);
using CursorPosHook = std::function<bool(QPoint& pos)>;
void SetCursorPosHook(CursorPosHook hook);
