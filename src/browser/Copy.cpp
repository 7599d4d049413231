#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

#include "TForm1.h"
#include "platform/MessageBox.h"
#include "platform/TClipboard.h"

void TForm1::mnuCopyClick(QObject*) {
    TPicture loaded;
    const TPicture* picture = SelectedPicture(loaded);
    bool failed = false;
    if (picture) {
        try {
            TClipboard::Assign(*picture);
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
            data->setImageData(TClipboard::IconFallbackBitmap(*picture));
            clipboard->setMimeData(data.release());
        } catch (const std::exception&) {
            failed = true;
        }
    }
    if (answer == Mb::kIdYes && (failed || !picture))
        MessageBox(this, QStringLiteral("ｺﾋﾟｰできませんでした"), QStringLiteral("Zorviｴﾗｰ"),
                   Mb::kIconWarning);
}
