/*
 * Turns a file's extension and bytes into the matching kind of graphic and holds it for drawing,
 * saving and copying. LoadFromFile checks the extension, reads the bytes, has MakeGraphic build
 * the graphic and stores it in graphic_, while the static functions hand the graphic to the caller
 * instead. Where a path is given, SetSource runs while the pointer is still non-const, since the
 * graphic is shared as const from then on.
 */
#include "TPicture.h"

#include "Exception.h"
#include "FileIO.h"
#include "GraphicsLog.h"
#include "bmp/TBitmap.h"
#include "ico/TIcon.h"
#include "jpeg/TJPEGImage.h"
#include "metafile/TMetafile.h"

namespace {

// The comparisons are exact, so ext must already be in lower case: "JPG" would be refused.
// shownRendition matters to JPEG alone; the other kinds ignore it and decode as usual. The
// constructors get neither path nor identity, which callers set afterwards.
std::shared_ptr<TGraphic> MakeGraphic(const std::string& ext, QByteArray bytes,
                                      const QImage* shownRendition = nullptr) {
    if (ext == "bmp") return std::make_shared<TBitmap>(std::move(bytes));
    if (ext == "ico") return std::make_shared<TIcon>(std::move(bytes));
    if (ext == "wmf" || ext == "emf") return std::make_shared<TMetafile>(std::move(bytes));
    if (ext == "jpg" || ext == "jpeg")
        return shownRendition ? std::make_shared<TJPEGImage>(std::move(bytes), *shownRendition)
                              : std::make_shared<TJPEGImage>(std::move(bytes));
    throw EInvalidGraphic(QStringLiteral("unknown picture file extension"));
}

}  // namespace

std::shared_ptr<const TGraphic> TPicture::KeepGraphic(const std::string& ext, QByteArray bytes,
                                                      const std::string& path,
                                                      const FileIdentity& identity,
                                                      const KeptRendition& kept) {
    // Non-const until SetSource has run. An unknown extension falls to the last branch, where
    // MakeGraphic throws, so graphic is not null after the chain.
    std::shared_ptr<TGraphic> graphic;
    if (ext == "bmp")
        graphic = std::make_shared<TBitmap>(std::move(bytes), kept);
    else if (ext == "wmf" || ext == "emf")
        graphic = std::make_shared<TMetafile>(std::move(bytes), kept);
    else if (ext == "jpg" || ext == "jpeg")
        graphic = std::make_shared<TJPEGImage>(std::move(bytes), kept);
    else
        // Icons are small, and their rendition is the entry they draw: decoded again.
        graphic = MakeGraphic(ext, std::move(bytes));
    graphic->SetSource(path, identity);
    return graphic;
}

std::shared_ptr<const TGraphic> TPicture::LoadGraphic(const std::string& ext, QByteArray bytes) {
    return MakeGraphic(ext, std::move(bytes));
}

std::shared_ptr<const TGraphic> TPicture::LoadGraphic(const std::string& ext, QByteArray bytes,
                                                      const std::string& path,
                                                      const FileIdentity& identity,
                                                      const QImage* shownRendition) {
    std::shared_ptr<TGraphic> graphic = MakeGraphic(ext, std::move(bytes), shownRendition);
    graphic->SetSource(path, identity);
    return graphic;
}

void TPicture::LoadFromFile(const std::string& path) {
    // Dropped before anything can fail, so a failed load leaves the picture empty rather than
    // showing the previous one. Other holders of the old graphic keep it alive.
    graphic_.reset();
    try {
        const std::string ext = LowerExtension(path);
        // Refuses an unknown extension before the file is read. The list has to match the one in
        // MakeGraphic: an extension added only there would still be refused here.
        if (ext != "bmp" && ext != "ico" && ext != "wmf" && ext != "emf" && ext != "jpg" &&
            ext != "jpeg")
            throw EInvalidGraphic(QStringLiteral("unknown picture file extension"));
        FileIdentity identity;
        QByteArray bytes = ReadFileBytes(path, &identity);
        std::shared_ptr<TGraphic> graphic = MakeGraphic(ext, std::move(bytes));
        graphic->SetSource(path, identity);
        // Assigned last, once reading, decoding and SetSource have all succeeded.
        graphic_ = std::move(graphic);
    } catch (const Exception& e) {
        qCInfo(lcGraphics, "%s refused: %s", path.c_str(), e.what());
        throw;
    } catch (const std::bad_alloc&) {
        // bad_alloc has its own handler so that running out of memory is logged too; both handlers
        // rethrow the exception for the caller to deal with.
        qCInfo(lcGraphics, "%s refused: out of memory", path.c_str());
        throw;
    }
}

void TPicture::StretchDraw(QPainter& painter, const QRectF& r) const {
    if (graphic_) graphic_->StretchDraw(painter, r);
}

void TPicture::DrawThumbnail(QPainter& painter, const QRectF& r) const {
    if (graphic_) graphic_->DrawThumbnail(painter, r);
}
void TPicture::SaveToFile(const std::string& path) const {
    // Thrown before path is touched, so a file already there stays as it was.
    if (!graphic_) throw EFCreateError(QStringLiteral("there is no picture to save"));
    graphic_->SaveToFile(path);
}

std::vector<ClipboardForm> TPicture::ClipboardForms() const {
    // The same exception type as for a kind with no clipboard form, so one handler covers both
    // cases.
    if (!graphic_) throw EUnsupported(QStringLiteral("there is no picture"));
    return graphic_->ClipboardForms();
}
