#include <QCollator>

#include "TForm1.h"
#include "platform/DisplayName.h"
#include "platform/MessageBox.h"

int TForm1::CompareFileTypes(const std::string& Source, const std::string& Target) const {
    // Lengths and tails count characters of the names as they are shown.
    const QList<uint> source = DisplayName(Source).toUcs4();
    const QList<uint> target = DisplayName(Target).toUcs4();
    if (source.size() < 5 || target.size() < 5) return -1;
    const QString sourceTail = QString::fromUcs4(
        reinterpret_cast<const char32_t*>(source.constData()) + source.size() - 4, 4);
    const QString targetTail = QString::fromUcs4(
        reinterpret_cast<const char32_t*>(target.constData()) + target.size() - 4, 4);
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    return collator.compare(sourceTail, targetTail) == 0 ? 0 : 1;
}

void TForm1::mnuSaveAsClick(QObject*) {
    const std::string source = GetFilePath(FileListBox1->ItemIndex());
    TPicture loaded;
    bool unreadable = false;
    const TPicture* selected = SelectedPicture(loaded, &unreadable);
    if (unreadable) {
        // Its file changed since its cell was drawn, or is gone: nothing is written under a
        // picture the user did not see.
        MessageBox(this, QStringLiteral("ﾌｧｲﾙの保存中にｴﾗｰ発生"), QStringLiteral("Zorviｴﾗｰ"),
                   Mb::kIconWarning);
        return;
    }
    if (!selected) return;
    // The dialog runs an event loop in which the folder may be refreshed and the list's pictures
    // freed: the command keeps its own reference to the picture it was started on.
    TPicture picture;
    picture.Assign(*selected);
    SaveDialog1->FileName = source;
    if (!SaveDialog1->Execute()) return;
    const int r = CompareFileTypes(source, SaveDialog1->FileName);
    if (r < 0) {
        MessageBox(this, QStringLiteral("ﾌｧｲﾙﾀｲﾌﾟが不正です。"), QStringLiteral("Zorviｴﾗｰ"),
                   Mb::kIconWarning);
        return;
    }
    if (r > 0 &&
        MessageBox(
            this,
            QStringLiteral("保存するﾌｧｲﾙﾀｲﾌﾟがｿｰｽと違っています\n結果は不定です。続けますか？"),
            QStringLiteral("Zorvi"), Mb::kIconQuestion | Mb::kYesNo) != Mb::kIdYes)
        return;
    try {
        picture.SaveToFile(SaveDialog1->FileName);
    } catch (const std::exception&) {
        MessageBox(this, QStringLiteral("ﾌｧｲﾙの保存中にｴﾗｰ発生"), QStringLiteral("Zorviｴﾗｰ"),
                   Mb::kIconWarning);
    }
}
