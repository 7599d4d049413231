/*
 * Puts a picture on the system clipboard with a worker preparing its forms, and draws a small
 * bitmap for icons.
 */
#include "TClipboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QPainter>

#include "ClipboardData.h"
#include "ClipboardRequests.h"
#include "ClipboardWorker.h"
#include "graphics/TPicture.h"
#include "graphics/ico/TIcon.h"

namespace TClipboard {

void Assign(const TPicture& picture) {
    QClipboard* clipboard = QGuiApplication::clipboard();
    // Runs before ClipboardForms(), so an exception from there finds the clipboard already
    // emptied.
    clipboard->clear();
    std::vector<ClipboardForm> own = picture.ClipboardForms();
    ClipboardWorker& worker = ClipboardWorker::Instance();
    ClipboardRequests::Install(worker);
    auto data = std::make_unique<ClipboardData>(
        worker, worker.Start(picture.SharedGraphic(), std::move(own)));
    // The clipboard owns the object after release(), so a plain pointer is kept for SetShown().
    ClipboardData* shown = data.get();
    clipboard->setMimeData(data.release());
    ClipboardData::SetShown(shown);
}

QImage IconFallbackBitmap(const TPicture& picture) {
    QImage bitmap(16, 16, QImage::Format_RGB32);
    bitmap.fill(Qt::white);
    const auto* icon = dynamic_cast<const TIcon*>(picture.Graphic());
    if (!icon) return bitmap;
    QImage image = icon->FullImage();
    if (image.isNull()) return bitmap;
    // Premultiplied pixels keep the colour of transparent ones from bleeding into the edges during
    // smooth scaling.
    image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied)
                .scaled(16, 16, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    QPainter painter(&bitmap);
    painter.drawImage(0, 0, image);
    return bitmap;
}

}  // namespace TClipboard
