#pragma once

#include <QTimer>

#include "treedir/ZTreeDir.h"

// True while the folder tree's delayed change report is still to come: its timer runs. A test
// waits for this to end instead of sleeping for longer than the delay, which a busy machine can
// outlast. A tree without the timer counts as pending, so that such a wait fails loudly.
inline bool ChangePending(const ZTreeDir& tree) {
    const QTimer* timer = tree.findChild<QTimer*>(QStringLiteral("changeTimer"));
    return !timer || timer->isActive();
}
