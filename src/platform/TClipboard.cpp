#include "TClipboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QPainter>

#include "graphics/TPicture.h"
#include "graphics/ico/TIcon.h"

namespace TClipboard {

void Assign(const TPicture& picture) {
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->clear();
    std::unique_ptr<QMimeData> data = picture.ClipboardData();
    clipboard->setMimeData(data.release());
}

QImage IconFallbackBitmap(const TPicture& picture) {
    QImage bitmap(16, 16, QImage::Format_RGB32);
    bitmap.fill(Qt::white);
    const auto* icon = dynamic_cast<const TIcon*>(picture.Graphic());
    if (!icon) return bitmap;
    QImage image = icon->FullImage();
    if (image.isNull()) return bitmap;
    image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied)
                .scaled(16, 16, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    QPainter painter(&bitmap);
    painter.drawImage(0, 0, image);
    return bitmap;
}

}  // namespace TClipboard
