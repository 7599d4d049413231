#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

#include "TForm1.h"
#include "platform/MessageBox.h"
#include "platform/TClipboard.h"

void TForm1::mnuCopyClick(QObject*) {
    TPicture loaded;
    // A picture whose bytes are in its file is read now; a file that cannot be read, or is no
    // longer the one its cell shows, is a picture that cannot be copied.
    const TPicture* selected = SelectedPicture(loaded);
    // The question below runs an event loop in which the folder may be refreshed and the list's
    // pictures freed: the command keeps its own reference to the picture.
    TPicture picture;
    if (selected) picture.Assign(*selected);
    bool failed = false;
    if (selected) {
        try {
            TClipboard::Assign(picture);
        } catch (const std::exception&) {
            failed = true;
        }
    }
    int answer = Mb::kIdYes;
    if (failed)
        answer = MessageBox(this, QStringLiteral("ﾋﾞｯﾄﾏｯﾌﾟで保存されます\nよろしいですか？"),
                            QStringLiteral("Zorvi"), Mb::kIconQuestion | Mb::kYesNo);
    if (failed && answer == Mb::kIdYes) {
        failed = false;
        try {
            QClipboard* clipboard = QGuiApplication::clipboard();
            clipboard->clear();
            auto data = std::make_unique<QMimeData>();
            data->setImageData(TClipboard::IconFallbackBitmap(picture));
            clipboard->setMimeData(data.release());
        } catch (const std::exception&) {
            failed = true;
        }
    }
    if (answer == Mb::kIdYes && (failed || !selected))
        MessageBox(this, QStringLiteral("ｺﾋﾟｰできませんでした"), QStringLiteral("Zorviｴﾗｰ"),
                   Mb::kIconWarning);
}
