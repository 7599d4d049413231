/*
 * Shows a modal message box, or lets an installed hook answer in its place, and words system
 * errors for such boxes. MessageBox reads its flags as bit fields, one for the icon and one for
 * the buttons, and returns an Mb id rather than Qt's button value. The hook is one function shared
 * by the whole process; while it is set, no QMessageBox is created.
 */
#include "MessageBox.h"

#include <QMessageBox>
#include <cerrno>
#include <cstring>

namespace {
MessageBoxHook& Hook() {
    // Constructed on the first call and empty until set, so SetMessageBoxHook works even during
    // the start-up of other static objects.
    static MessageBoxHook hook;
    return hook;
}
}  // namespace

void SetMessageBoxHook(MessageBoxHook hook) {
    // An empty hook brings the real box back, since MessageBox tests it on each call.
    Hook() = std::move(hook);
}

int MessageBox(QWidget* parent, const QString& text, const QString& caption, int flags) {
    if (Hook()) return Hook()(text, caption, flags);
    QMessageBox box(parent);
    box.setWindowTitle(caption);
    box.setText(text);
    // The icon sits in bits 4 to 7. It is compared as a whole value, not bit by bit, so exactly
    // one case applies.
    switch (flags & 0xF0) {
        case Mb::kIconQuestion:
            box.setIcon(QMessageBox::Question);
            break;
        case Mb::kIconWarning:
            box.setIcon(QMessageBox::Warning);
            break;
        case Mb::kIconError:
            box.setIcon(QMessageBox::Critical);
            break;
        case Mb::kIconInformation:
            box.setIcon(QMessageBox::Information);
            break;
        default:
            box.setIcon(QMessageBox::NoIcon);
            break;
    }
    if ((flags & 0x0F) == Mb::kYesNo) {
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        // Yes is the default button unless kDefaultNo is given, so Enter confirms in a plain
        // question.
        box.setDefaultButton(flags & Mb::kDefaultNo ? QMessageBox::No : QMessageBox::Yes);
        // Blocks until the box is closed. Whatever result is not Yes counts as No.
        return box.exec() == QMessageBox::Yes ? Mb::kIdYes : Mb::kIdNo;
    }
    box.setStandardButtons(QMessageBox::Ok);
    box.exec();
    // With a single button there is nothing to tell apart, so the result of exec is not looked at.
    return Mb::kIdOk;
}

QString SystemErrorText(int error) {
    // The number comes as an argument instead of being read from errno here, because calls made
    // while a message is being built may change errno. ListFolder, for one, copies it right after
    // opendir fails.
    switch (error) {
        case EACCES:
            return QStringLiteral("アクセスが拒否されました");
        case EPERM:
            return QStringLiteral("この操作は許可されていません");
        case ENOENT:
            return QStringLiteral("ファイルまたはフォルダーが見つかりません");
        case ENOTDIR:
            return QStringLiteral("フォルダーではありません");
        case EISDIR:
            return QStringLiteral("フォルダーです");
        case EEXIST:
            return QStringLiteral("ファイルが既に存在します");
        case ENOSPC:
            return QStringLiteral("ディスクの空き領域が不足しています");
        case EDQUOT:
            return QStringLiteral("ディスク使用量の制限を超えました");
        case EROFS:
            return QStringLiteral("読み取り専用のファイルシステムです");
        case EIO:
            return QStringLiteral("入出力エラーが発生しました");
        case ENAMETOOLONG:
            return QStringLiteral("ファイル名が長すぎます");
        case ELOOP:
            return QStringLiteral("シンボリックリンクの階層が多すぎます");
        // The limit of the process and that of the whole system share one text.
        case EMFILE:
        case ENFILE:
            return QStringLiteral("開いているファイルが多すぎます");
        case ENOMEM:
            return QStringLiteral("メモリが不足しています");
        case EBUSY:
            return QStringLiteral("デバイスまたはリソースが使用中です");
        case ETXTBSY:
            return QStringLiteral("テキストファイルが使用中です");
        case EFBIG:
            return QStringLiteral("ファイルが大きすぎます");
        case EXDEV:
            return QStringLiteral("別のファイルシステムへは移動できません");
        case ENODEV:
        case ENXIO:
            return QStringLiteral("デバイスが見つかりません");
        case ESTALE:
            return QStringLiteral("ネットワーク上のファイルの参照が無効になりました");
        case ETIMEDOUT:
            return QStringLiteral("接続がタイムアウトしました");
        case EINVAL:
            return QStringLiteral("引数が無効です");
        default:
            // strerror answers in the encoding of the current locale, hence fromLocal8Bit.
            return QString::fromLocal8Bit(std::strerror(error));
    }
}
