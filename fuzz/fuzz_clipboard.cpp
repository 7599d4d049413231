// Feeds arbitrary bytes to the reader their content names and builds what a copy puts on the
// clipboard: the picture's own forms (the metafile's bytes) and its image, as this process reads
// them back from the clipboard, and, for an icon, the 16 x 16 fallback bitmap. Each form must read
// back as what it claims to be.
#include <unistd.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QXmlStreamReader>
#include <cstdio>
#include <string>

#include "fuzz_draw.h"
#include "graphics/Exception.h"
#include "graphics/TPicture.h"
#include "platform/TClipboard.h"

namespace {

const char* KindOf(const uint8_t* data, size_t size) {
    if (size >= 2 && data[0] == 'B' && data[1] == 'M') return "bmp";
    if (size >= 2 && data[0] == 0xFF && data[1] == 0xD8) return "jpg";
    if (size >= 4 && data[0] == 0 && data[1] == 0 && (data[2] == 1 || data[2] == 2) && data[3] == 0)
        return data[2] == 1 ? "ico" : "cur";
    if (size >= 44 && data[0] == 1 && data[40] == ' ' && data[41] == 'E') return "emf";
    return "wmf";
}

[[noreturn]] void Fault(const char* what) {
    std::fprintf(stderr, "clipboard form: %s\n", what);
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    FuzzStartGui(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const char* kind = KindOf(data, size);
    // The picture is loaded from a file, as a copy in the program does.
    static const std::string stem = "/tmp/zorvi-fuzz-clipboard-" + std::to_string(getpid()) + ".";
    const std::string path = stem + kind;
    if (FILE* f = std::fopen(path.c_str(), "wb")) {
        const bool written = std::fwrite(data, 1, size, f) == size;
        if (std::fclose(f) != 0 || !written) Fault("the input could not be written");
    } else {
        Fault("the input could not be written");
    }
    TPicture picture;
    try {
        picture.LoadFromFile(path);
    } catch (const std::exception&) {
        std::remove(path.c_str());
        return 0;
    }
    std::remove(path.c_str());
    const QImage fallback = TClipboard::IconFallbackBitmap(picture);
    if (fallback.size() != QSize(16, 16)) Fault("the fallback bitmap is not 16 x 16");
    std::vector<ClipboardForm> own;
    try {
        own = picture.ClipboardForms();
        TClipboard::Assign(picture);
    } catch (const std::exception&) {
        return 0;  // no clipboard form (an icon)
    }
    // Read back in this process, which waits for the worker that makes the forms.
    const QMimeData* form = QGuiApplication::clipboard()->mimeData();
    if (!form) Fault("nothing on the clipboard");
    if (!form->hasImage()) Fault("no image form");
    const QImage image = qvariant_cast<QImage>(form->imageData());
    // A picture too large to decode has an empty image form.
    if (!image.isNull() && image.size() != QSize(picture.Width(), picture.Height()))
        Fault("the image is not the picture's size");
    if (!image.isNull()) {
        QImage png;
        if (!png.loadFromData(form->data(QStringLiteral("image/png")), "PNG") ||
            png.size() != image.size())
            Fault("the PNG does not read back as the image");
    }
    for (const ClipboardForm& f : own) {
        const QByteArray made = form->data(f.mimeType);
        if (f.mimeType == QLatin1String("image/svg+xml")) {
            // Vectors: nothing when the drawing could not be made, else a well-formed document.
            if (made.isEmpty()) continue;
            QXmlStreamReader xml(made);
            while (!xml.atEnd()) xml.readNext();
            if (xml.hasError()) Fault("the SVG is not well-formed");
        } else if (made != bytes) {
            Fault("the metafile's bytes are not its own");
        }
    }
    return 0;
}
