#include "Handler.h"

#include "MessageBox.h"
#include "TApplication.h"

void ShowEscapedException(std::exception_ptr e) {
    if (Application) {
        Application->ShowException(e);
        return;
    }
    // Without an application object (a bare widget test) the box still has its caption.
    try {
        std::rethrow_exception(e);
    } catch (const std::exception& caught) {
        MessageBox(nullptr, QString::fromUtf8(caught.what()), QStringLiteral("Zorvi"),
                   Mb::kIconError | Mb::kOk);
    } catch (...) {
        MessageBox(nullptr, QString(), QStringLiteral("Zorvi"), Mb::kIconError | Mb::kOk);
    }
}
