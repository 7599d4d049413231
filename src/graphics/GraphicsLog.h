#pragma once

#include <QLoggingCategory>

// Why a reader refused a file, for whoever wonders why a picture does not show. Quiet unless
// asked for: QT_LOGGING_RULES="zorvi.graphics.info=true".
Q_DECLARE_LOGGING_CATEGORY(lcGraphics)
