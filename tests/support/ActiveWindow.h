#pragma once

#include <QTest>
#include <QWidget>

// Makes w the active window. Tests share one X server, so another window may take the
// activation away; ask again a few times.
inline bool Activate(QWidget* w) {
    for (int attempt = 0; attempt < 3; ++attempt) {
        w->raise();
        w->activateWindow();
        if (QTest::qWaitForWindowActive(w, 2000)) return true;
    }
    return false;
}
