#include "ClipboardRequests.h"

#include <xcb/xcb.h>

#include <QGuiApplication>
#include <cstdlib>
#include <cstring>

#include "ClipboardData.h"

void ClipboardRequests::Install(ClipboardWorker& worker) {
    // A child of the worker: it goes with it, after the worker's thread has ended.
    if (worker.findChild<ClipboardRequests*>(QString(), Qt::FindDirectChildrenOnly)) return;
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (!x11 || !x11->connection()) return;
    auto* requests = new ClipboardRequests(worker, x11->connection());
    requests->setParent(&worker);
    QCoreApplication::instance()->installNativeEventFilter(requests);
}

ClipboardRequests* ClipboardRequests::Installed() {
    return ClipboardWorker::Instance().findChild<ClipboardRequests*>(QString(),
                                                                     Qt::FindDirectChildrenOnly);
}

size_t ClipboardRequests::Holding() {
    const ClipboardRequests* requests = Installed();
    return requests ? requests->held_.size() : 0;
}

size_t ClipboardRequests::Sending() {
    const ClipboardRequests* requests = Installed();
    return requests && requests->sender_ ? requests->sender_->Sending() : 0;
}

ClipboardRequests::ClipboardRequests(ClipboardWorker& worker, xcb_connection_t* connection)
    : worker_(worker), connection_(connection) {
    static const char kClipboard[] = "CLIPBOARD";
    const xcb_intern_atom_cookie_t cookie =
        xcb_intern_atom(connection_, 0, sizeof kClipboard - 1, kClipboard);
    if (xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(connection_, cookie, nullptr)) {
        clipboardAtom_ = reply->atom;
        std::free(reply);
    }
    connect(&worker_, &ClipboardWorker::FormMade, this, &ClipboardRequests::Release);
    sender_ = ClipboardSender::Open();
}

QString ClipboardRequests::FormatOf(uint32_t target) {
    // The two targets Qt offers besides the MIME types, for the formats it names them after.
    if (target == XCB_ATOM_PIXMAP) return QStringLiteral("image/ppm");
    if (target == XCB_ATOM_BITMAP) return QStringLiteral("image/pbm");
    const auto known = atomNames_.constFind(target);
    if (known != atomNames_.constEnd()) return *known;
    QString name;
    const xcb_get_atom_name_cookie_t cookie = xcb_get_atom_name(connection_, target);
    if (xcb_get_atom_name_reply_t* reply = xcb_get_atom_name_reply(connection_, cookie, nullptr)) {
        name = QString::fromLatin1(xcb_get_atom_name_name(reply),
                                   xcb_get_atom_name_name_length(reply));
        std::free(reply);
    }
    atomNames_.insert(target, name);
    return name;
}

bool ClipboardRequests::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) {
    if (eventType != "xcb_generic_event_t") return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    if ((event->response_type & 0x7f) != XCB_SELECTION_REQUEST) return false;
    const auto* request = static_cast<const xcb_selection_request_event_t*>(message);
    if (clipboardAtom_ == 0 || request->selection != clipboardAtom_) return false;
    // As the application ends Qt hands the clipboard to the desktop's clipboard manager, which
    // asks for every form with no event loop running to let a held request go: it waits instead.
    if (QCoreApplication::closingDown()) return false;
    ClipboardData* data = ClipboardData::Shown();
    if (!data) return false;
    // The list of targets and any other request go to Qt as they come; so does a form made.
    const QString format = FormatOf(request->target);
    if (!ClipboardWorker::Formats(*data->Job()).contains(format)) return false;
    if (worker_.Made(*data->Job(), format)) {
        // Qt turns the pixmap and bitmap targets into X drawables; those stay Qt's.
        if (!sender_ || request->target == XCB_ATOM_PIXMAP || request->target == XCB_ATOM_BITMAP)
            return false;
        QByteArray bytes = worker_.Bytes(*data->Job(), format);  // made: returns at once
        if (!sender_->Takes(bytes.size())) return false;
        sender_->Send(*request, std::move(bytes));
        return true;
    }
    Held held{{}, data->Job(), format};
    static_assert(sizeof(xcb_selection_request_event_t) <= sizeof held.event);
    std::memcpy(held.event.data(), request, sizeof(xcb_selection_request_event_t));
    held_.push_back(std::move(held));
    worker_.Want(*data->Job(), format);
    return true;
}

void ClipboardRequests::Release() {
    if (held_.empty()) return;
    ClipboardData* data = ClipboardData::Shown();
    std::vector<Held> waiting;
    for (Held& held : held_) {
        const std::shared_ptr<ClipboardWorker::Job> job = held.job.lock();
        xcb_selection_request_event_t request;
        std::memcpy(&request, held.event.data(), sizeof request);
        if (!job || !data || data->Job() != job) {
            // The picture has left the clipboard: no form, rather than another picture's.
            ClipboardSender::Notify(connection_, request, XCB_NONE);
        } else if (worker_.Made(*job, held.format)) {
            // To the window that had it: the filter lets it through now, and Qt answers it.
            xcb_send_event(connection_, 0, request.owner, XCB_EVENT_MASK_NO_EVENT,
                           held.event.data());
        } else {
            waiting.push_back(std::move(held));
        }
    }
    held_ = std::move(waiting);
    xcb_flush(connection_);
}
