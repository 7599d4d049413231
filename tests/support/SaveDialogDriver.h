#pragma once

// Drives the save dialog that TSavePictureDialog::Execute shows, as a person would: through its
// name field, type box, listing and keys. The controls are found by the names that Qt's own file
// dialog gives them.
#include <dirent.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QElapsedTimer>
#include <QInputMethodEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QTimer>
#include <QtTest>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace savedialog {

// 画像.bmp in Shift-JIS bytes, as on a disk from a Japanese Windows machine.
inline const std::string kShiftJisName = "\x89\xe6\x91\x9c.bmp";

// Writes a file whose path is bytes (never through QString).
inline bool WriteBytes(const std::string& path, const QByteArray& bytes) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    const bool ok = std::fwrite(bytes.data(), 1, size_t(bytes.size()), f) == size_t(bytes.size());
    return std::fclose(f) == 0 && ok;
}

// The names in a folder, as bytes, sorted.
inline std::vector<std::string> NamesIn(const std::string& folder) {
    std::vector<std::string> names;
    if (DIR* dir = ::opendir(folder.c_str())) {
        while (const dirent* entry = ::readdir(dir))
            if (entry->d_name[0] != '.') names.emplace_back(entry->d_name);
        ::closedir(dir);
    }
    std::sort(names.begin(), names.end());
    return names;
}

inline QLineEdit* NameField(QDialog* d) {
    return d->findChild<QLineEdit*>("fileNameEdit");
}
inline QComboBox* TypeBox(QDialog* d) {
    return d->findChild<QComboBox*>("fileTypeCombo");
}
inline QAbstractItemView* Listing(QDialog* d) {
    return d->findChild<QAbstractItemView*>("listView");
}
inline QLabel* PreviewPane(QDialog* d) {
    return d->findChild<QLabel*>("preview");
}

// The texts the listing shows, in its order.
inline QStringList ListedNames(QDialog* d) {
    QStringList names;
    QAbstractItemView* view = Listing(d);
    if (!view) return names;
    const QModelIndex root = view->rootIndex();
    for (int i = 0; i < view->model()->rowCount(root); ++i)
        names << view->model()->index(i, 0, root).data().toString();
    return names;
}

// Clicks the listed entry shown as text; false when it is not listed.
inline bool ClickEntry(QDialog* d, const QString& text) {
    QAbstractItemView* view = Listing(d);
    if (!view) return false;
    const QModelIndex root = view->rootIndex();
    for (int i = 0; i < view->model()->rowCount(root); ++i) {
        const QModelIndex index = view->model()->index(i, 0, root);
        if (index.data().toString() != text) continue;
        view->scrollTo(index);
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(index).center());
        return true;
    }
    return false;
}

// Chooses entry index of the type box with the arrow keys.
inline void ChooseType(QDialog* d, int index) {
    QComboBox* box = TypeBox(d);
    box->setFocus();
    for (int guard = 0; guard < 20 && box->currentIndex() != index; ++guard)
        QTest::keyClick(box, box->currentIndex() < index ? Qt::Key_Down : Qt::Key_Up);
}

// Replaces the name field's text as typed, then presses Enter there.
inline void TypeName(QDialog* d, const QString& text) {
    QLineEdit* field = NameField(d);
    field->setFocus();
    field->selectAll();
    QTest::keyClick(field, Qt::Key_Backspace);
    bool ascii = true;
    for (const QChar c : text) ascii = ascii && c.unicode() < 0x80;
    if (ascii) {
        QTest::keyClicks(field, text);
    } else {
        // Japanese arrives from the input method as committed text.
        QInputMethodEvent commit;
        commit.setCommitString(text);
        QApplication::sendEvent(field, &commit);
    }
}
inline void PressEnter(QDialog* d) {
    QTest::keyClick(NameField(d), Qt::Key_Return);
}

// Runs steps on the dialog once it is up. Whatever the steps leave open is cancelled, and a
// dialog or box still open after a time limit is closed, so a failing step never hangs the test.
class Driver {
  public:
    // How long the dialog may take to come up: generous, since the wait ends as soon as it is
    // up, and a busy machine (CI runs several test programs at once) can be slow to show it.
    static constexpr int kFindMs = 20000;

    explicit Driver(std::function<void(QDialog*)> steps) {
        QTimer::singleShot(0, [steps = std::move(steps)] {
            QDialog* found = nullptr;
            QTRY_VERIFY_WITH_TIMEOUT(
                (found = qobject_cast<QDialog*>(QApplication::activeModalWidget())) != nullptr,
                kFindMs);
            QPointer<QDialog> dialog(found);
            steps(dialog);
            if (dialog && dialog->isVisible()) dialog->reject();
        });
        clock_.start();
        guard_.setInterval(200);
        QObject::connect(&guard_, &QTimer::timeout, [this] {
            if (clock_.elapsed() < 2 * kFindMs) return;
            if (auto* open = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
                QWARN("closing a dialog left open");
                open->reject();
            }
        });
        guard_.start();
    }

  private:
    QElapsedTimer clock_;
    QTimer guard_;
};

}  // namespace savedialog
