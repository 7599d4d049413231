#pragma once

#include <xcb/xcb.h>

#include <QByteArray>
#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

// Answers another program's request for a big form of the clipboard's picture on an X
// connection and a thread of its own. Written on the window's connection, the megabytes of a
// photo's PNG held the window's thread while the X server took them; here the window only hands
// the request over. Forms bigger than one piece go by the incremental transfer of the X
// clipboard conventions (INCR), a piece each time the other program has taken the last one; a
// program that stops taking them is given up after a while. Any client may write a property of
// another's window and send it the answer, so the selection stays the window's own.
class ClipboardSender {
  public:
    // A sender on the X server the environment names; none when it cannot be reached.
    static std::unique_ptr<ClipboardSender> Open();
    ~ClipboardSender();

    // Whether bytes go through this sender rather than the window's own answer.
    bool Takes(qsizetype bytes) const { return bytes > piece_; }
    // Answers request with bytes (of the request's target type), on the sender's thread.
    void Send(const xcb_selection_request_event_t& request, QByteArray bytes);
    // Answers under way. For tests.
    size_t Sending() const;
    // Tells the program of request where its answer is: in property, or none (XCB_NONE).
    static void Notify(xcb_connection_t* connection, const xcb_selection_request_event_t& request,
                       uint32_t property);

  private:
    using Clock = std::chrono::steady_clock;
    struct Answer {
        xcb_selection_request_event_t request;
        uint32_t requestor = 0;
        uint32_t property = 0;
        uint32_t target = 0;
        QByteArray bytes;
    };
    struct Transfer {
        Answer answer;
        qsizetype sent = 0;
        bool ended = false;  // the closing empty piece is written
        Clock::time_point deadline;
    };

    ClipboardSender(xcb_connection_t* connection, int wake);
    void Run();
    void Begin(Answer answer);
    void PieceTaken(uint32_t window, uint32_t property);
    void Forget(uint32_t window);
    void Drop(std::vector<Transfer>::iterator transfer);

    xcb_connection_t* connection_;
    int wake_;  // an eventfd: a new answer or the end
    qsizetype piece_ = 0;
    uint32_t incrAtom_ = 0;
    mutable std::mutex mutex_;
    std::deque<Answer> queued_;
    bool stopping_ = false;
    size_t sending_ = 0;               // queued plus under way, under mutex_
    std::vector<Transfer> transfers_;  // the thread's own
    std::thread thread_;
};
