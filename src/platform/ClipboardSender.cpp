#include "ClipboardSender.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>

namespace {

// A piece no bigger than this goes in one property; a bigger form goes in pieces of this size.
// Small enough that the X server never holds a client long, big enough for few round trips.
constexpr qsizetype kPiece = 1 << 20;
// A program that takes no piece for this long has gone or hung; its answer is given up.
constexpr std::chrono::seconds kPatience(10);

uint32_t Atom(xcb_connection_t* connection, const char* name) {
    const xcb_intern_atom_cookie_t cookie =
        xcb_intern_atom(connection, 0, uint16_t(std::strlen(name)), name);
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(connection, cookie, nullptr);
    if (!reply) return 0;
    const uint32_t atom = reply->atom;
    std::free(reply);
    return atom;
}

}  // namespace

std::unique_ptr<ClipboardSender> ClipboardSender::Open() {
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(connection)) {
        xcb_disconnect(connection);
        return nullptr;
    }
    const int wake = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (wake < 0) {
        xcb_disconnect(connection);
        return nullptr;
    }
    std::unique_ptr<ClipboardSender> sender(new ClipboardSender(connection, wake));
    if (sender->incrAtom_ == 0) return nullptr;
    sender->thread_ = std::thread([s = sender.get()] { s->Run(); });
    return sender;
}

ClipboardSender::ClipboardSender(xcb_connection_t* connection, int wake)
    : connection_(connection), wake_(wake) {
    // The request's length limit counts 4-byte units, its header included.
    const qsizetype limit = qsizetype(xcb_get_maximum_request_length(connection_)) * 4 - 64;
    piece_ = std::min(kPiece, limit);
    incrAtom_ = Atom(connection_, "INCR");
}

ClipboardSender::~ClipboardSender() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    const uint64_t one = 1;
    (void)!write(wake_, &one, sizeof one);
    if (thread_.joinable()) thread_.join();
    close(wake_);
    xcb_disconnect(connection_);
}

void ClipboardSender::Send(const xcb_selection_request_event_t& request, QByteArray bytes) {
    Answer answer;
    answer.request = request;
    answer.requestor = request.requestor;
    // Programs older than the conventions name no property: the target is the property then.
    answer.property = request.property != XCB_NONE ? request.property : request.target;
    answer.target = request.target;
    answer.bytes = std::move(bytes);
    {
        std::lock_guard lock(mutex_);
        queued_.push_back(std::move(answer));
        ++sending_;
    }
    const uint64_t one = 1;
    (void)!write(wake_, &one, sizeof one);
}

size_t ClipboardSender::Sending() const {
    std::lock_guard lock(mutex_);
    return sending_;
}

void ClipboardSender::Run() {
    for (;;) {
        std::deque<Answer> fresh;
        {
            std::lock_guard lock(mutex_);
            if (stopping_) return;
            fresh.swap(queued_);
        }
        for (Answer& answer : fresh) Begin(std::move(answer));
        while (xcb_generic_event_t* event = xcb_poll_for_event(connection_)) {
            const uint8_t type = event->response_type & 0x7f;
            if (type == 0) {
                // A window that went away mid-answer: its answer ends with it.
                const auto* error = reinterpret_cast<xcb_generic_error_t*>(event);
                if (error->error_code == XCB_WINDOW) Forget(error->resource_id);
            } else if (type == XCB_DESTROY_NOTIFY) {
                Forget(reinterpret_cast<xcb_destroy_notify_event_t*>(event)->window);
            } else if (type == XCB_PROPERTY_NOTIFY) {
                const auto* notify = reinterpret_cast<xcb_property_notify_event_t*>(event);
                if (notify->state == XCB_PROPERTY_DELETE) PieceTaken(notify->window, notify->atom);
            }
            std::free(event);
        }
        const Clock::time_point now = Clock::now();
        for (auto t = transfers_.begin(); t != transfers_.end();)
            if (now >= t->deadline) {
                Drop(t);
                t = transfers_.begin();
            } else {
                ++t;
            }
        xcb_flush(connection_);
        if (xcb_connection_has_error(connection_)) {
            // The server is gone: nothing can be answered any more.
            std::lock_guard lock(mutex_);
            sending_ = 0;
            transfers_.clear();
            queued_.clear();
            stopping_ = true;
            return;
        }

        int timeout = -1;
        if (!transfers_.empty()) {
            Clock::time_point first = transfers_.front().deadline;
            for (const Transfer& t : transfers_) first = std::min(first, t.deadline);
            timeout = int(std::chrono::ceil<std::chrono::milliseconds>(first - now).count());
            timeout = std::max(timeout, 0);
        }
        std::array<pollfd, 2> fds{
            {{xcb_get_file_descriptor(connection_), POLLIN, 0}, {wake_, POLLIN, 0}}};
        if (poll(fds.data(), fds.size(), timeout) > 0 && (fds[1].revents & POLLIN)) {
            uint64_t count = 0;
            (void)!read(wake_, &count, sizeof count);
        }
    }
}

void ClipboardSender::Notify(xcb_connection_t* connection,
                             const xcb_selection_request_event_t& request, uint32_t property) {
    std::array<char, 32> event{};
    xcb_selection_notify_event_t notify{};
    notify.response_type = XCB_SELECTION_NOTIFY;
    notify.time = request.time;
    notify.requestor = request.requestor;
    notify.selection = request.selection;
    notify.target = request.target;
    notify.property = property;
    std::memcpy(event.data(), &notify, sizeof notify);
    xcb_send_event(connection, 0, request.requestor, XCB_EVENT_MASK_NO_EVENT, event.data());
}

void ClipboardSender::Begin(Answer answer) {
    if (answer.bytes.size() <= piece_) {
        xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, answer.requestor, answer.property,
                            answer.target, 8, uint32_t(answer.bytes.size()),
                            answer.bytes.constData());
        Notify(connection_, answer.request, answer.property);
        std::lock_guard lock(mutex_);
        --sending_;
        return;
    }
    // The other program takes the pieces as it deletes the property: watch it do so, and watch
    // for its window going, to give up at once rather than after the wait.
    const uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE | XCB_EVENT_MASK_STRUCTURE_NOTIFY;
    xcb_change_window_attributes(connection_, answer.requestor, XCB_CW_EVENT_MASK, &mask);
    // INCR's value is a lower bound of the size; a form over 4 GiB is never made.
    const uint32_t size = uint32_t(std::min<qsizetype>(answer.bytes.size(), UINT32_MAX));
    xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, answer.requestor, answer.property,
                        incrAtom_, 32, 1, &size);
    Notify(connection_, answer.request, answer.property);
    transfers_.push_back(Transfer{std::move(answer), 0, false, Clock::now() + kPatience});
}

void ClipboardSender::PieceTaken(uint32_t window, uint32_t property) {
    const auto t = std::find_if(transfers_.begin(), transfers_.end(), [&](const Transfer& t) {
        return t.answer.requestor == window && t.answer.property == property;
    });
    if (t == transfers_.end()) return;
    if (t->ended) {
        // The empty piece is taken too: the answer is complete.
        Drop(t);
        return;
    }
    const qsizetype left = t->answer.bytes.size() - t->sent;
    const qsizetype piece = std::min(left, piece_);
    xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, window, property, t->answer.target, 8,
                        uint32_t(piece), t->answer.bytes.constData() + t->sent);
    t->sent += piece;
    t->ended = piece == 0;
    t->deadline = Clock::now() + kPatience;
}

void ClipboardSender::Forget(uint32_t window) {
    for (auto t = transfers_.begin(); t != transfers_.end();)
        if (t->answer.requestor == window) {
            Drop(t);
            t = transfers_.begin();
        } else {
            ++t;
        }
}

void ClipboardSender::Drop(std::vector<Transfer>::iterator transfer) {
    const uint32_t window = transfer->answer.requestor;
    transfers_.erase(transfer);
    {
        std::lock_guard lock(mutex_);
        --sending_;
    }
    const bool watched = std::any_of(transfers_.begin(), transfers_.end(), [&](const Transfer& t) {
        return t.answer.requestor == window;
    });
    if (!watched) {
        const uint32_t none = XCB_EVENT_MASK_NO_EVENT;
        xcb_change_window_attributes(connection_, window, XCB_CW_EVENT_MASK, &none);
    }
}
