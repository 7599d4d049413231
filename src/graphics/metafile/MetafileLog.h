#pragma once

#include <QLoggingCategory>

// Why a metafile was refused or a record passed over. Quiet unless enabled, e.g.
// QT_LOGGING_RULES="zorvi.metafile=true" (refusals are at the info level, records passed over
// at the debug level).
Q_DECLARE_LOGGING_CATEGORY(lcMetafile)

#include "../Exception.h"

// The exception that refuses a file, its reason logged first.
EInvalidGraphic MetafileRefusal(const char* kind, const char* why);

// Logs a record that is passed over, and why.
void LogRecordPassedOver(const char* kind, const char* record, uint64_t offset,
                         const EInvalidGraphic& why);
