#include "PreviewLoader.h"

#include <QCoreApplication>
#include <QPainter>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <system_error>
#include <thread>

#include "graphics/Background.h"
#include "graphics/FileIO.h"
#include "graphics/RenditionSize.h"
#include "graphics/ScaleDown.h"
#include "graphics/TPicture.h"

namespace {

PreviewLoader::BeforeRead& Hook() {
    static PreviewLoader::BeforeRead hook;
    return hook;
}

// The preview threads still running. Never freed: a thread may outlive every other object.
struct LiveThreads {
    std::mutex mutex;
    std::condition_variable ended;
    int count = 0;
};

LiveThreads& Live() {
    static auto* live = new LiveThreads;
    return *live;
}

// Run as the application ends: a thread still decoding has been told to stop, and ends within
// a row of it, before the program's statics go. One held by a file that does not answer (a
// network share gone) is not waited for long: the process ends it.
void WaitForThreads() {
    LiveThreads& live = Live();
    std::unique_lock lock(live.mutex);
    live.ended.wait_for(lock, std::chrono::seconds(2), [&] { return live.count == 0; });
}

// The image scaled to size: area averaging to reduce, smooth scaling to enlarge.
QImage Fit(const QImage& image, QSize size) {
    if (image.size() == size) return image;
    if (image.width() >= size.width() && image.height() >= size.height())
        return ScaleDown(image.convertToFormat(QImage::Format_ARGB32_Premultiplied), size);
    return image.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

}  // namespace

// What the loader and its thread share. Everything but side, beforeRead and stop is guarded by
// the mutex.
struct PreviewLoader::State {
    std::mutex mutex;
    std::condition_variable wake;
    int side = 0;
    BeforeRead beforeRead;
    // Set with each request and cancel, so that a decode under way ends; cleared when a request
    // is taken.
    std::atomic<bool> stop{false};
    std::string asked;
    uint64_t ticket = 0;   // counts requests and cancels: a result of an older one is stale
    bool waiting = false;  // the latest request is not taken yet
    bool closed = false;
    PreviewLoader* loader = nullptr;  // null once the loader is gone
    bool posted = false;
    uint64_t madeFor = 0;
    std::string madePath;
    QImage made;
};

PreviewLoader::PreviewLoader(int side, Ready ready, QObject* parent)
    : QObject(parent), state_(std::make_shared<State>()), ready_(std::move(ready)) {
    static const bool waited = (qAddPostRoutine(WaitForThreads), true);
    (void)waited;
    state_->side = side;
    state_->beforeRead = Hook();
    state_->loader = this;
}

PreviewLoader::~PreviewLoader() {
    {
        const std::lock_guard lock(state_->mutex);
        state_->closed = true;
        state_->loader = nullptr;
        state_->stop = true;
    }
    state_->wake.notify_all();
}

void PreviewLoader::SetBeforeReadHook(BeforeRead hook) {
    Hook() = std::move(hook);
}

bool PreviewLoader::StartThread() {
    if (started_) return true;
    LiveThreads& live = Live();
    {
        const std::lock_guard lock(live.mutex);
        ++live.count;
    }
    try {
        std::thread(
            [](std::shared_ptr<State> state) {
                Run(state);
                state.reset();
                LiveThreads& live = Live();
                const std::lock_guard lock(live.mutex);
                --live.count;
                live.ended.notify_all();
            },
            state_)
            .detach();
    } catch (const std::system_error&) {
        const std::lock_guard lock(live.mutex);
        --live.count;
        return false;
    }
    started_ = true;
    return true;
}

void PreviewLoader::Request(const std::string& path) {
    {
        const std::lock_guard lock(state_->mutex);
        state_->asked = path;
        ++state_->ticket;
        state_->waiting = true;
        state_->stop = true;
    }
    state_->wake.notify_all();
    // Without a thread there is no preview, as for a file that cannot be read.
    if (!StartThread()) Cancel();
}

void PreviewLoader::Cancel() {
    const std::lock_guard lock(state_->mutex);
    ++state_->ticket;
    state_->waiting = false;
    state_->stop = true;
}

void PreviewLoader::Deliver() {
    QImage image;
    std::string path;
    {
        const std::lock_guard lock(state_->mutex);
        state_->posted = false;
        if (state_->madeFor != state_->ticket) {
            state_->made = QImage();
            return;
        }
        image.swap(state_->made);
        path = std::move(state_->madePath);
        state_->madeFor = 0;
    }
    if (ready_) ready_(path, image);
}

QImage PreviewLoader::Make(const std::string& path, int side) {
    try {
        // The rendition's maker keeps an image up to the rendition's largest size, whatever
        // the cells need: enough for the preview, from the same reduced decode.
        const EntryImageWish wish(true);
        // Within the readers' limit: a bigger file is refused before any of it is read.
        QByteArray bytes = ReadFileBytes(path);
        std::shared_ptr<const TGraphic> graphic =
            TPicture::LoadGraphic(LowerExtension(path), std::move(bytes));
        QImage decoded = TakeEntryImage();
        if (decoded.isNull()) decoded = graphic->Rendition();
        QSize size(graphic->Width(), graphic->Height());
        graphic.reset();
        if (decoded.isNull() || size.isEmpty()) return QImage();
        if (size.width() > side || size.height() > side)
            size = size.scaled(side, side, Qt::KeepAspectRatio).expandedTo(QSize(1, 1));
        QImage preview(size, QImage::Format_ARGB32_Premultiplied);
        preview.fill(Qt::white);
        QPainter painter(&preview);
        painter.drawImage(0, 0, Fit(decoded, size));
        painter.end();
        return preview;
    } catch (...) {
        return QImage();
    }
}

void PreviewLoader::Run(const std::shared_ptr<State>& state) {
    // A newer request or the loader's end stops a decode under way within a row or a record.
    const Background::Scope background(&state->stop);
    for (;;) {
        std::string path;
        uint64_t ticket = 0;
        {
            std::unique_lock lock(state->mutex);
            state->wake.wait(lock, [&] { return state->waiting || state->closed; });
            if (state->closed) return;
            path = state->asked;
            ticket = state->ticket;
            state->waiting = false;
            state->stop = false;
        }
        if (state->beforeRead) state->beforeRead(path);
        QImage image = Make(path, state->side);
        const std::lock_guard lock(state->mutex);
        if (state->closed) return;
        if (ticket != state->ticket) continue;
        state->made = std::move(image);
        state->madePath = std::move(path);
        state->madeFor = ticket;
        // Queued by name under the lock: the loader cannot go meanwhile.
        if (!state->posted) {
            state->posted = true;
            QMetaObject::invokeMethod(state->loader, "Deliver", Qt::QueuedConnection);
        }
    }
}
