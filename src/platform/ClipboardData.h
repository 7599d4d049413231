#pragma once

#include <QMimeData>
#include <memory>

#include "ClipboardWorker.h"

// What the clipboard holds of one copied picture: the forms its job makes (ClipboardWorker).
// Every form is listed from the start; a form asked for is given as soon as it is made. Another
// program's request is held back until then (ClipboardRequests), so that the window's thread
// never makes a form; a reader in this process waits for it.
class ClipboardData : public QMimeData {
    Q_OBJECT
  public:
    ClipboardData(ClipboardWorker& worker, std::shared_ptr<ClipboardWorker::Job> job);
    // Stops the job's work: a form not made by then is not needed any more.
    ~ClipboardData() override;

    const std::shared_ptr<ClipboardWorker::Job>& Job() const { return job_; }

    // The data put on the clipboard last, while the clipboard holds it.
    static ClipboardData* Shown();
    static void SetShown(ClipboardData* data);

    QStringList formats() const override;
    bool hasFormat(const QString& mimeType) const override;

  protected:
    QVariant retrieveData(const QString& mimeType, QMetaType type) const override;

  private:
    ClipboardWorker& worker_;
    std::shared_ptr<ClipboardWorker::Job> job_;
};
