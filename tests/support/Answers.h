#pragma once

#include <QList>
#include <QString>
#include <string>

#include "platform/MessageBox.h"
#include "platform/TSavePictureDialog.h"

// A box the window showed: its text and its flags.
struct Box {
    QString text;
    int flags;
};

// Answers the window's boxes (a Yes/No question with yesNo, any other with OK) and notes them,
// and answers Save As's dialog with target, for as long as it lives.
struct Answers {
    explicit Answers(int yesNo = Mb::kIdYes) {
        SetMessageBoxHook([this, yesNo](const QString& t, const QString&, int f) {
            boxes << Box{t, f};
            return (f & 0x0F) == Mb::kYesNo ? yesNo : Mb::kIdOk;
        });
        TSavePictureDialog::SetExecuteHook([this](TSavePictureDialog& d) {
            d.FileName = target;
            return true;
        });
    }
    ~Answers() {
        SetMessageBoxHook({});
        TSavePictureDialog::SetExecuteHook({});
    }
    Answers(const Answers&) = delete;
    Answers& operator=(const Answers&) = delete;

    QList<Box> boxes;
    std::string target;
};
