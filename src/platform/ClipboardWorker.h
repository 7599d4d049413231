#pragma once

#include <QImage>
#include <QObject>
#include <QStringList>
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "graphics/ClipboardForm.h"
#include "graphics/TGraphic.h"

// Makes the forms of the picture on the clipboard on a thread of its own, so that neither Copy
// nor another program's paste holds the window: at once the picture's own forms, its decoded
// image and its PNG; any other image format when it is first asked for. A form once made never
// changes: each copy is a job of its own, holding its own reference to the picture, and a new
// copy stops the previous job's work (what it had made stays made). Used from the window's
// thread; the thread asleep while there is nothing to do. The object lives as long as the
// application and stops its thread, within a row of a decode or of the PNG, when it goes.
class ClipboardWorker : public QObject {
    Q_OBJECT
  public:
    // One copied picture and its forms.
    class Job;

    // The worker of the application, made on first use.
    static ClipboardWorker& Instance();

    explicit ClipboardWorker(QObject* parent);
    ~ClipboardWorker() override;

    // Starts the job of a picture whose own forms are own, and whose decoded image goes too.
    std::shared_ptr<Job> Start(std::shared_ptr<const TGraphic> graphic,
                               std::vector<ClipboardForm> own);
    // Stops the job's work: no form of it is made any more, and every one not made is empty.
    void Stop(Job& job);

    // The MIME types the job offers, in order.
    static const QStringList& Formats(const Job& job);
    // Whether the form of format is there (made, or known not to be made). Never waits.
    bool Made(const Job& job, const QString& format) const;
    // Has the form of format made next, unless it is there. Never waits.
    void Want(Job& job, const QString& format);
    // The form of format; waits until it is made. Empty when it could not be made.
    QByteArray Bytes(Job& job, const QString& format);
    // The decoded image; waits for the decode. Null when it could not be decoded.
    QImage Image(Job& job);

  signals:
    // A form has been made (sent to the window's thread).
    void FormMade();

  private:
    void Run();
    // Runs one piece of the job's work outside the lock; false when none is left.
    bool Next(Job& job, std::unique_lock<std::mutex>& lock);

    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable made_;
    std::shared_ptr<Job> current_;
    bool stopping_ = false;
    std::thread thread_;
};
