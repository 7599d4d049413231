#include "ClipboardWorker.h"

#include <sys/resource.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QPointer>
#include <system_error>

#include "graphics/Background.h"
#include "graphics/ClipboardImage.h"
#include "graphics/Exception.h"

namespace {

// Qt's name of an image on the clipboard; another program asking for it gets the PNG.
const QString kQtImage = QStringLiteral("application/x-qt-image");
const QString kPng = QStringLiteral("image/png");

}  // namespace

class ClipboardWorker::Job {
  public:
    struct Form {
        QString type;
        // The index of the picture's own form that makes it; -1 for an image format.
        int own = -1;
        bool made = false;
        bool wanted = false;
        QByteArray bytes;
    };

    Job(std::shared_ptr<const TGraphic> graphic, std::vector<ClipboardForm> ownForms)
        : graphic(std::move(graphic)), own(std::move(ownForms)) {
        for (size_t i = 0; i < own.size(); ++i) {
            if (formats.contains(own[i].mimeType)) continue;
            formats << own[i].mimeType;
            forms.push_back({own[i].mimeType, int(i), false, false, {}});
        }
        formats << kQtImage;
        for (const QString& type : ClipboardImage::MimeTypes()) {
            if (formats.contains(type)) continue;
            formats << type;
            forms.push_back({type, -1, false, false, {}});
        }
    }

    Form* Find(const QString& format) {
        const QString& type = format == kQtImage ? kPng : format;
        for (Form& form : forms)
            if (form.type == type) return &form;
        return nullptr;
    }

    const std::shared_ptr<const TGraphic> graphic;
    const std::vector<ClipboardForm> own;
    QStringList formats;
    // Fixed in number once made: the worker keeps pointers to them.
    std::vector<Form> forms;
    bool decoded = false;
    QImage image;
    std::atomic<bool> stop{false};
};

ClipboardWorker& ClipboardWorker::Instance() {
    // Owned by the application: its thread is stopped before the application goes.
    static QPointer<ClipboardWorker> instance;
    if (!instance) instance = new ClipboardWorker(QCoreApplication::instance());
    return *instance;
}

ClipboardWorker::ClipboardWorker(QObject* parent) : QObject(parent) {}

ClipboardWorker::~ClipboardWorker() {
    {
        const std::lock_guard lock(mutex_);
        stopping_ = true;
        if (current_) current_->stop = true;
    }
    wake_.notify_all();
    if (thread_.joinable()) thread_.join();
}

std::shared_ptr<ClipboardWorker::Job> ClipboardWorker::Start(
    std::shared_ptr<const TGraphic> graphic, std::vector<ClipboardForm> own) {
    auto job = std::make_shared<Job>(std::move(graphic), std::move(own));
    std::shared_ptr<Job> previous;
    {
        const std::lock_guard lock(mutex_);
        if (!thread_.joinable()) {
            try {
                thread_ = std::thread(&ClipboardWorker::Run, this);
            } catch (const std::system_error&) {
                throw EUnsupported(QStringLiteral("no thread to make the clipboard's forms on"));
            }
        }
        previous = std::move(current_);
        current_ = job;
    }
    if (previous) Stop(*previous);
    wake_.notify_one();
    return job;
}

void ClipboardWorker::Stop(Job& job) {
    {
        const std::lock_guard lock(mutex_);
        if (job.stop) return;
        job.stop = true;
        for (Job::Form& form : job.forms) form.made = true;
        job.decoded = true;
    }
    made_.notify_all();
    // By name, as the loaders do: the queued call is then made inside Qt, beside the event
    // queue whose lock it shares with the window's thread.
    QMetaObject::invokeMethod(this, "FormMade", Qt::QueuedConnection);
}

const QStringList& ClipboardWorker::Formats(const Job& job) {
    return job.formats;
}

bool ClipboardWorker::Made(const Job& job, const QString& format) const {
    const std::lock_guard lock(mutex_);
    const Job::Form* form = const_cast<Job&>(job).Find(format);
    return !form || form->made;
}

void ClipboardWorker::Want(Job& job, const QString& format) {
    {
        const std::lock_guard lock(mutex_);
        Job::Form* form = job.Find(format);
        if (!form || form->made) return;
        form->wanted = true;
    }
    wake_.notify_one();
}

QByteArray ClipboardWorker::Bytes(Job& job, const QString& format) {
    std::unique_lock lock(mutex_);
    Job::Form* form = job.Find(format);
    if (!form) return {};
    if (!form->made) {
        form->wanted = true;
        wake_.notify_one();
        made_.wait(lock, [&] { return form->made; });
    }
    return form->bytes;
}

QImage ClipboardWorker::Image(Job& job) {
    std::unique_lock lock(mutex_);
    made_.wait(lock, [&] { return job.decoded; });
    return job.image;
}

void ClipboardWorker::Run() {
    // Making forms is background work: on a busy machine the window's thread comes first. A
    // thread's nice value is its own on Linux; a refusal leaves it as it was.
    (void)::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), 5);
    std::unique_lock lock(mutex_);
    while (!stopping_) {
        const std::shared_ptr<Job> job = current_;
        if (job && Next(*job, lock)) continue;
        wake_.wait(lock);
    }
}

bool ClipboardWorker::Next(Job& job, std::unique_lock<std::mutex>& lock) {
    if (job.stop) return false;
    // What another program waits for first, then the picture's own forms, its image and its PNG.
    Job::Form* form = nullptr;
    for (Job::Form& f : job.forms)
        if (f.wanted && !f.made) {
            form = &f;
            break;
        }
    if (!form)
        for (Job::Form& f : job.forms)
            if (f.own >= 0 && !f.made) {
                form = &f;
                break;
            }
    if (!form && job.decoded) {
        Job::Form* png = job.Find(kPng);
        if (png && !png->made) form = png;
    }
    if (!form && job.decoded) return false;
    const bool decode = !job.decoded && (!form || form->own < 0);
    const QImage image = job.image;
    const QString type = form ? form->type : QString();
    const ClipboardForm* own = form && form->own >= 0 ? &job.own[size_t(form->own)] : nullptr;
    lock.unlock();
    QImage decoded;
    QByteArray bytes;
    {
        // A new copy stops this one's work: a decode ends within a row, as the PNG does.
        const Background::Scope background(&job.stop);
        try {
            if (decode)
                decoded = job.graphic->FullImage();
            else if (own)
                bytes = own->make();
            else
                bytes = ClipboardImage::Encode(image, type, &job.stop);
        } catch (...) {
            // A form that cannot be made is an empty one: the paste gets nothing.
            bytes.clear();
        }
    }
    lock.lock();
    if (job.stop) return true;
    if (decode) {
        job.decoded = true;
        job.image = decoded;
        // Without an image there is no image form to make.
        if (decoded.isNull())
            for (Job::Form& f : job.forms)
                if (f.own < 0) f.made = true;
    } else {
        form->bytes = bytes;
        form->made = true;
    }
    made_.notify_all();
    QMetaObject::invokeMethod(this, "FormMade", Qt::QueuedConnection);
    return true;
}
