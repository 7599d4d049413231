#include "TPicture.h"

#include <QMimeData>

#include "Exception.h"
#include "FileIO.h"
#include "bmp/TBitmap.h"
#include "ico/TIcon.h"
#include "jpeg/TJPEGImage.h"
#include "metafile/TMetafile.h"

std::shared_ptr<const TGraphic> TPicture::LoadGraphic(const std::string& ext, QByteArray bytes) {
    if (ext == "bmp") return std::make_shared<TBitmap>(std::move(bytes));
    if (ext == "ico") return std::make_shared<TIcon>(std::move(bytes));
    if (ext == "wmf" || ext == "emf") return std::make_shared<TMetafile>(std::move(bytes));
    if (ext == "jpg" || ext == "jpeg") return std::make_shared<TJPEGImage>(std::move(bytes));
    throw EInvalidGraphic(QStringLiteral("unknown picture file extension"));
}

void TPicture::LoadFromFile(const std::string& path) {
    graphic_.reset();
    const std::string ext = LowerExtension(path);
    if (ext != "bmp" && ext != "ico" && ext != "wmf" && ext != "emf" && ext != "jpg" &&
        ext != "jpeg")
        throw EInvalidGraphic(QStringLiteral("unknown picture file extension"));
    if (ext == "jpg" || ext == "jpeg") {
        // A folder's JPEG files are most of its bytes: they stay in the page cache, mapped.
        FileBytes file = MapFileBytes(path);
        graphic_ = std::make_shared<TJPEGImage>(std::move(file.bytes), std::move(file.keeper));
        return;
    }
    graphic_ = LoadGraphic(ext, ReadFileBytes(path));
}

void TPicture::StretchDraw(QPainter& painter, const QRectF& r) const {
    if (graphic_) graphic_->StretchDraw(painter, r);
}

void TPicture::SaveToFile(const std::string& path) const {
    if (!graphic_) throw EFCreateError(QStringLiteral("there is no picture to save"));
    graphic_->SaveToFile(path);
}

std::unique_ptr<QMimeData> TPicture::ClipboardData() const {
    if (!graphic_) throw EUnsupported(QStringLiteral("there is no picture"));
    return graphic_->ClipboardData();
}
