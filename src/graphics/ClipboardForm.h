#pragma once

#include <QByteArray>
#include <QString>
#include <functional>

// One form of a picture's own on the clipboard (a metafile's bytes, under the MIME type another
// program asks for). make holds what it needs of the picture and may take long: it runs on the
// clipboard's worker thread, never on the window's. It throws or returns nothing on failure.
struct ClipboardForm {
    QString mimeType;
    std::function<QByteArray()> make;
};
