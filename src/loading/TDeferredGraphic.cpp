/*
 * Stands in for a picture with a small rendition held in memory and goes back to the file when
 * more is asked for. Sizes and drawing come from the stored size, extension and rendition. Full
 * decoding, saving and clipboard forms go through Read, which checks the file's identity and
 * returns a newly loaded graphic that does the work. This class keeps no hold on that graphic, so
 * each call to Read loads the file again.
 */
#include "TDeferredGraphic.h"

#include <QPainter>

#include "graphics/Exception.h"
#include "graphics/FileIO.h"
#include "graphics/Limits.h"
#include "graphics/TPicture.h"

TDeferredGraphic::TDeferredGraphic(std::string path, const FileIdentity& identity,
                                   const QImage& rendition, QSize size)
    : TGraphic(QByteArray()), extension_(LowerExtension(path)), size_(size) {
    SetSource(path, identity);
    SetRenditionFrom(rendition);
}

std::shared_ptr<const TGraphic> TDeferredGraphic::From(const TGraphic& loaded) {
    // Without a path and a known identity, Read could neither find the file nor tell whether it
    // had changed. A picture already deferred has no bytes to give up and also yields null.
    if (loaded.Deferred() || loaded.Path().empty() || loaded.Identity().size < 0) return nullptr;
    return std::make_shared<TDeferredGraphic>(loaded.Path(), loaded.Identity(), loaded.Rendition(),
                                              QSize(loaded.Width(), loaded.Height()));
}

int TDeferredGraphic::Width() const {
    // Icons ignore size_, so the reported size matches the square that StretchDraw paints.
    if (extension_ == "ico") return Limits::kIconSize;
    return size_.isValid() ? size_.width() : Rendition().width();
}

int TDeferredGraphic::Height() const {
    if (extension_ == "ico") return Limits::kIconSize;
    return size_.isValid() ? size_.height() : Rendition().height();
}

void TDeferredGraphic::StretchDraw(QPainter& painter, const QRectF& r) const {
    const QImage rendition = Rendition();
    if (r.isEmpty() || rendition.isNull()) return;
    if (extension_ == "ico") {
        const QSize icon(Limits::kIconSize, Limits::kIconSize);
        painter.drawImage(r.topLeft(), rendition.size() == icon
                                           ? rendition
                                           : rendition.scaled(icon, Qt::IgnoreAspectRatio,
                                                              Qt::SmoothTransformation));
        return;
    }
    const QTransform& t = painter.worldTransform();
    const QRectF device = t.mapRect(r);
    // The base class draws only under a plain translation and when the target fits the rendition
    // on both sides: with a 256 x 192 rendition, 200 x 150 goes there but 300 x 150 does not. A
    // scaling or rotating painter takes the path below at any size.
    if (!t.isScaling() && !t.isRotating() && qRound(device.width()) <= rendition.width() &&
        qRound(device.height()) <= rendition.height()) {
        TGraphic::StretchDraw(painter, r);
        return;
    }
    // Bigger than the rendition: enlarged, rather than the file read while painting.
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    painter.drawImage(r, rendition);
    painter.restore();
}

std::shared_ptr<const TGraphic> TDeferredGraphic::Read() const {
    FileIdentity now;
    QByteArray bytes = ReadFileBytes(Path(), &now);
    // Checked after the read, against the identity reported with these bytes, so a replaced file
    // is refused before decoding.
    if (now != Identity())
        throw EFOpenError(QString::fromUtf8(Path().c_str()) +
                          QStringLiteral(": the file has changed since it was listed"));
    // Read to be shown or copied whole: one full decode, not a reduced one for a rendition this
    // picture already has and then the full one.
    const QImage rendition = Rendition();
    return TPicture::LoadGraphic(extension_, std::move(bytes), Path(), now, &rendition);
}

QImage TDeferredGraphic::DecodeFull() const {
    return Read()->FullImage();
}

void TDeferredGraphic::SaveToFile(const std::string& path) const {
    std::shared_ptr<const TGraphic> graphic;
    try {
        // Reading finishes before the target is touched, so a failed read leaves an existing file
        // at path as it was. Only read failures become EFCreateError; those of the write below
        // pass through unchanged.
        graphic = Read();
    } catch (const Exception& e) {
        throw EFCreateError(e.Message());
    }
    graphic->SaveToFile(path);
}

std::vector<ClipboardForm> TDeferredGraphic::ClipboardForms() const {
    return Read()->ClipboardForms();
}

TPicture Loaded(const TPicture& picture) {
    const TGraphic* graphic = picture.Graphic();
    if (!graphic || !graphic->Deferred()) return picture;
    // The cast is unchecked and relies on Deferred being true for this class alone.
    return TPicture(static_cast<const TDeferredGraphic&>(*graphic).Read());
}
