#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>
#include <QStringList>
#include <atomic>

// A picture's decoded image as it goes on the clipboard: under "image/" and the name of every
// format Qt writes, as Qt's own clipboard names them, PNG first (the form most programs ask for).
namespace ClipboardImage {

// The MIME types, PNG first.
QStringList MimeTypes();

// The image written in the format mimeType names; empty when it cannot be written, or when stop
// is set meanwhile (PNG, the one made whether asked for or not, stops within a row). PNG is
// written at the fastest compression level: it is made for a program waiting to paste it.
QByteArray Encode(const QImage& image, const QString& mimeType, const std::atomic<bool>* stop);

}  // namespace ClipboardImage
