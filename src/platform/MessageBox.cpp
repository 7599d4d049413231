#include "MessageBox.h"

#include <QMessageBox>

namespace {
MessageBoxHook& Hook() {
    static MessageBoxHook hook;
    return hook;
}
}  // namespace

void SetMessageBoxHook(MessageBoxHook hook) { Hook() = std::move(hook); }

int MessageBox(QWidget* parent, const QString& text, const QString& caption, int flags) {
    if (Hook()) return Hook()(text, caption, flags);
    QMessageBox box(parent);
    box.setWindowTitle(caption);
    box.setText(text);
    switch (flags & 0xF0) {
        case Mb::kIconQuestion: box.setIcon(QMessageBox::Question); break;
        case Mb::kIconWarning: box.setIcon(QMessageBox::Warning); break;
        case Mb::kIconError: box.setIcon(QMessageBox::Critical); break;
        case Mb::kIconInformation: box.setIcon(QMessageBox::Information); break;
        default: box.setIcon(QMessageBox::NoIcon); break;
    }
    if ((flags & 0x0F) == Mb::kYesNo) {
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        box.setDefaultButton(QMessageBox::Yes);
        return box.exec() == QMessageBox::Yes ? Mb::kIdYes : Mb::kIdNo;
    }
    box.setStandardButtons(QMessageBox::Ok);
    box.exec();
    return Mb::kIdOk;
}
