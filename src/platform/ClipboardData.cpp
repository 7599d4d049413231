/*
 * Answers Qt's requests for a copied picture from its worker job, blocking the reader until the
 * form is made, and remembers which data was put on the clipboard last.
 */
#include "ClipboardData.h"

#include <QPointer>

namespace {

// Cleared by Qt's deleting the data when the clipboard is emptied, replaced or taken over by
// another program.
QPointer<ClipboardData>& ShownData() {
    static QPointer<ClipboardData> shown;
    return shown;
}

}  // namespace

ClipboardData* ClipboardData::Shown() {
    return ShownData();
}

void ClipboardData::SetShown(ClipboardData* data) {
    ShownData() = data;
}

ClipboardData::ClipboardData(ClipboardWorker& worker, std::shared_ptr<ClipboardWorker::Job> job)
    : worker_(worker), job_(std::move(job)) {}

ClipboardData::~ClipboardData() {
    // Does nothing if a newer copy has already stopped this job.
    worker_.Stop(*job_);
}

QStringList ClipboardData::formats() const {
    return ClipboardWorker::Formats(*job_);
}

bool ClipboardData::hasFormat(const QString& mimeType) const {
    return formats().contains(mimeType);
}

QVariant ClipboardData::retrieveData(const QString& mimeType, QMetaType type) const {
    if (!hasFormat(mimeType)) return {};
    // A QByteArray asked for under this name falls through to Bytes, which gives the PNG's bytes.
    if (mimeType == QLatin1String("application/x-qt-image") && type.id() != QMetaType::QByteArray)
        return worker_.Image(*job_);
    return worker_.Bytes(*job_, mimeType);
}
