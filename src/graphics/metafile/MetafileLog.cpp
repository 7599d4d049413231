/*
 * Logs refusals and passed-over records; MetafileRefusal returns its exception rather than
 * throwing it.
 */
#include "MetafileLog.h"

// The default threshold is warning, so the info and debug messages below stay silent until
// enabled.
Q_LOGGING_CATEGORY(lcMetafile, "zorvi.metafile", QtWarningMsg)

EInvalidGraphic MetafileRefusal(const char* kind, const char* why) {
    qCInfo(lcMetafile, "%s refused: %s", kind, why);
    return EInvalidGraphic(why);
}

void LogRecordPassedOver(const char* kind, const char* record, uint64_t offset,
                         const EInvalidGraphic& why) {
    qCDebug(lcMetafile, "%s record %s at %llu passed over: %s", kind, record,
            static_cast<unsigned long long>(offset), why.what());
}
