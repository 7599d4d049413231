#pragma once

#include <QAbstractNativeEventFilter>
#include <QHash>
#include <QObject>
#include <QString>
#include <array>
#include <memory>
#include <vector>

#include "ClipboardSender.h"
#include "ClipboardWorker.h"

struct xcb_connection_t;

// On an X server, another program's request for a form of the picture on the clipboard that is
// not made yet is held back instead of being answered at once (Qt answers on the window's
// thread, and would make the form there). Once the form is made, the request is sent again to
// the window, and Qt answers it from what was made. A request whose picture has left the
// clipboard meanwhile is refused, so that a paste never gets another picture than the one that
// was on the clipboard when it asked. A big form made is answered by a sender of its own, off
// the window's thread.
class ClipboardRequests : public QObject, public QAbstractNativeEventFilter {
    Q_OBJECT
  public:
    // Installs the filter for the application's clipboard, once, on an X server; elsewhere
    // nothing is held back.
    static void Install(ClipboardWorker& worker);

    // The requests held back now. For tests.
    static size_t Holding();
    // The answers being sent aside from the window's thread now. For tests.
    static size_t Sending();

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

  private:
    ClipboardRequests(ClipboardWorker& worker, xcb_connection_t* connection);
    static ClipboardRequests* Installed();
    // Answers the requests whose forms are made, or whose picture has gone.
    void Release();
    QString FormatOf(uint32_t target);

    struct Held {
        // The request as it came: 32 bytes, as an X event is sent.
        std::array<char, 32> event;
        std::weak_ptr<ClipboardWorker::Job> job;
        QString format;
    };
    ClipboardWorker& worker_;
    xcb_connection_t* connection_;
    uint32_t clipboardAtom_ = 0;
    QHash<uint32_t, QString> atomNames_;
    std::vector<Held> held_;
    // Big forms are written from here; without it (no second connection) Qt writes them.
    std::unique_ptr<ClipboardSender> sender_;
};
