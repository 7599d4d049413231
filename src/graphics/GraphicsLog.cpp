/*
 * Defines the logging category, which by default passes warnings and anything more severe.
 */
#include "GraphicsLog.h"

Q_LOGGING_CATEGORY(lcGraphics, "zorvi.graphics", QtWarningMsg)
