/*
 * Asks the user for a path to save to and hands that path back with the chosen filter; it writes
 * no file itself. Execute builds a SaveWindow from the caller's fields, runs it modally and copies
 * the answers back when it was accepted. Inside the window every change of folder goes through
 * Enter, which updates the history and the folder box and then has Relist read the folder. Picking
 * a file fills the name field and requests a preview, and Confirm turns the field's text into a
 * path and checks it before accepting.
 */
#include "TSavePictureDialog.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QComboBox>
#include <QCoreApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPixmap>
#include <QPushButton>
#include <QStyle>
#include <QToolButton>
#include <cerrno>
#include <memory>
#include <vector>

#include "DisplayName.h"
#include "FileListing.h"
#include "MessageBox.h"
#include "PreviewLoader.h"
#include "graphics/FileIO.h"

namespace {

// The static is built on first use, so SetExecuteHook may run before or after any other static in
// the program is set up.
TSavePictureDialog::ExecuteHook& Hook() {
    static TSavePictureDialog::ExecuteHook hook;
    return hook;
}

constexpr int kPreviewSide = 160;
// Each row carries its name's raw bytes under this role and whether it is a folder under the next
// one, so that paths are built from the bytes and not from the row's text.
constexpr int kNameRole = Qt::UserRole;
constexpr int kFolderRole = Qt::UserRole + 1;

// The dialog's texts are Qt's own file dialog's, so that Qt's translations give them.
QString FileDialogText(const char* text) {
    // The text doubles as the lookup key in the QFileDialog context, so it must match Qt's source
    // string to the letter; one without a translation comes back unchanged.
    return QCoreApplication::translate("QFileDialog", text);
}

// Adds a separator only where one is missing: "/" and "a" give "/a", "/home" and "a" give
// "/home/a".
std::string Join(const std::string& folder, const std::string& name) {
    if (folder.empty() || folder.back() == '/') return folder + name;
    return folder + '/' + name;
}

// Cuts at the last slash: "/home/a" gives "/home", while "/home", "/" and a path without a slash
// give "/". Repeated calls therefore end at "/", which the loop in Enter relies on.
std::string ParentOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos || slash == 0) return "/";
    return path.substr(0, slash);
}

// stat follows symbolic links, so a link to a folder counts as a folder. A path that cannot be
// examined counts as none.
bool IsFolder(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// lstat looks at the entry itself, so a link whose target is gone still counts as existing and
// Confirm asks before replacing it.
bool Exists(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

// Lets a unique_ptr close the directory on every way out of the loop in Relist. The pointer does
// not call it for null, so a failed opendir never reaches closedir.
struct DirCloser {
    void operator()(DIR* dir) const { ::closedir(dir); }
};

// The dialog itself. It keeps its folder and every name as bytes; the texts it shows are their
// display forms.
class SaveWindow : public QDialog {
  public:
    SaveWindow(QWidget* owner, QList<QPair<QString, QStringList>> filters, int filterIndex,
               const std::string& fileName);

    const std::string& Chosen() const { return chosen_; }
    // Counted from 0, or -1 when there are no filter entries; Execute adds 1 for the caller.
    int ChosenFilter() const { return fileType_->currentIndex(); }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void Enter(const std::string& folder, bool remember);
    void Relist();
    void Pick(QListWidgetItem* item);
    void Activate(QListWidgetItem* item);
    void Confirm();
    void ShowPreview(const std::string& path);

    QList<QPair<QString, QStringList>> filters_;
    std::string folder_;
    // Stacks of folders with the nearest one last; the current folder is in neither until it is
    // left.
    std::vector<std::string> back_, forward_;
    // The name the dialog opened on or the user last picked, and its text in the name field:
    // while the field holds that text, it stands for exactly these bytes.
    std::string picked_;
    QString pickedText_;
    // Empty until Confirm has passed all its checks, so it is meaningful after the dialog was
    // accepted.
    std::string chosen_;

    QComboBox* lookIn_;
    QToolButton* backButton_;
    QToolButton* forwardButton_;
    QToolButton* parentButton_;
    QListWidget* files_;
    QLabel* preview_;
    PreviewLoader* previewer_;
    QLineEdit* fileName_;
    QComboBox* fileType_;
    QPushButton* save_;
};

SaveWindow::SaveWindow(QWidget* owner, QList<QPair<QString, QStringList>> filters, int filterIndex,
                       const std::string& fileName)
    : QDialog(owner), filters_(std::move(filters)) {
    setWindowTitle(FileDialogText("Save As"));
    setSizeGripEnabled(true);

    auto* grid = new QGridLayout(this);
    auto* lookInLabel = new QLabel(FileDialogText("Look in:"), this);
    lookIn_ = new QComboBox(this);
    lookIn_->setObjectName(QStringLiteral("lookInCombo"));
    lookIn_->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    lookIn_->setMinimumContentsLength(20);
    lookInLabel->setObjectName(QStringLiteral("lookInLabel"));
    lookInLabel->setBuddy(lookIn_);
    auto makeButton = [this](const char* name, QStyle::StandardPixmap icon, const char* tip) {
        auto* button = new QToolButton(this);
        button->setObjectName(QString::fromLatin1(name));
        button->setIcon(style()->standardIcon(icon, nullptr, this));
        button->setToolTip(FileDialogText(tip));
        button->setAutoRaise(true);
        return button;
    };
    backButton_ = makeButton("backButton", QStyle::SP_ArrowBack, "Back");
    forwardButton_ = makeButton("forwardButton", QStyle::SP_ArrowForward, "Forward");
    parentButton_ = makeButton("toParentButton", QStyle::SP_FileDialogToParent, "Parent Directory");
    auto* tools = new QHBoxLayout;
    tools->addWidget(backButton_);
    tools->addWidget(forwardButton_);
    tools->addWidget(parentButton_);
    grid->addWidget(lookInLabel, 0, 0);
    grid->addWidget(lookIn_, 0, 1);
    grid->addLayout(tools, 0, 2);

    files_ = new QListWidget(this);
    files_->setObjectName(QStringLiteral("listView"));
    files_->setViewMode(QListView::ListMode);
    files_->setFlow(QListView::TopToBottom);
    files_->setWrapping(true);
    files_->setResizeMode(QListView::Adjust);
    files_->setSelectionMode(QAbstractItemView::SingleSelection);
    // The window sees the listing's keys before the listing does; eventFilter handles Enter and
    // Backspace there.
    files_->installEventFilter(this);
    grid->addWidget(files_, 1, 0, 1, 3);

    preview_ = new QLabel(this);
    preview_->setObjectName(QStringLiteral("preview"));
    preview_->setFixedSize(kPreviewSide + 8, kPreviewSide + 8);
    preview_->setAlignment(Qt::AlignCenter);
    preview_->setFrameShape(QFrame::StyledPanel);
    grid->addWidget(preview_, 1, 3, Qt::AlignTop);
    previewer_ = new PreviewLoader(
        kPreviewSide,
        [this](const std::string& path, const QImage& image) {
            preview_->setPixmap(image.isNull() ? QPixmap() : QPixmap::fromImage(image));
            // Which file the pane answers for, shown or not.
            preview_->setProperty("previewed", QByteArray::fromStdString(path));
        },
        this);

    auto* fileNameLabel = new QLabel(FileDialogText("File &name:"), this);
    fileName_ = new QLineEdit(this);
    fileName_->setObjectName(QStringLiteral("fileNameEdit"));
    fileNameLabel->setObjectName(QStringLiteral("fileNameLabel"));
    fileNameLabel->setBuddy(fileName_);
    auto* fileTypeLabel = new QLabel(FileDialogText("Files of type:"), this);
    fileType_ = new QComboBox(this);
    fileType_->setObjectName(QStringLiteral("fileTypeCombo"));
    fileTypeLabel->setObjectName(QStringLiteral("fileTypeLabel"));
    fileTypeLabel->setBuddy(fileType_);
    // Filled before the change signal is connected: the first entry becomes current on its own and
    // would otherwise call Relist with no folder set.
    for (const auto& entry : filters_) fileType_->addItem(entry.first);

    auto* buttons = new QDialogButtonBox(Qt::Vertical, this);
    buttons->setObjectName(QStringLiteral("buttonBox"));
    save_ = buttons->addButton(QDialogButtonBox::Save);
    save_->setObjectName(QStringLiteral("saveButton"));
    save_->setText(FileDialogText("&Save"));
    save_->setDefault(true);
    QPushButton* cancel = buttons->addButton(QDialogButtonBox::Cancel);
    cancel->setObjectName(QStringLiteral("cancelButton"));
    grid->addWidget(fileNameLabel, 2, 0);
    grid->addWidget(fileName_, 2, 1);
    grid->addWidget(fileTypeLabel, 3, 0);
    grid->addWidget(fileType_, 3, 1);
    grid->addWidget(buttons, 2, 2, 2, 2, Qt::AlignTop | Qt::AlignLeft);
    grid->setColumnStretch(1, 1);
    grid->setRowStretch(1, 1);
    resize(680, 440);

    // The activated signal comes from the user's choice alone, so Enter can clear and refill this
    // box without calling itself again.
    connect(lookIn_, QOverload<int>::of(&QComboBox::activated), this, [this](int index) {
        Enter(lookIn_->itemData(index).toByteArray().toStdString(), true);
    });
    connect(backButton_, &QToolButton::clicked, this, [this] {
        if (back_.empty()) return;
        forward_.push_back(folder_);
        // Copied before pop_back, because Enter takes a reference and the popped string is gone.
        // With A and B behind C, a click leaves A in back_, puts C in forward_ and enters B.
        const std::string folder = back_.back();
        back_.pop_back();
        Enter(folder, false);
    });
    connect(forwardButton_, &QToolButton::clicked, this, [this] {
        if (forward_.empty()) return;
        back_.push_back(folder_);
        const std::string folder = forward_.back();
        forward_.pop_back();
        Enter(folder, false);
    });
    connect(parentButton_, &QToolButton::clicked, this, [this] { Enter(ParentOf(folder_), true); });
    connect(files_, &QListWidget::currentItemChanged, this,
            [this](QListWidgetItem* item) { Pick(item); });
    connect(files_, &QListWidget::itemDoubleClicked, this,
            [this](QListWidgetItem* item) { Activate(item); });
    connect(fileName_, &QLineEdit::textChanged, this,
            [this](const QString& text) { save_->setEnabled(!text.isEmpty()); });
    // The filter only narrows the listing: the name and the format written stay as they are.
    connect(fileType_, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            [this](int) { Relist(); });
    // Confirm decides whether the dialog closes; when it returns early the window stays open with
    // the name as typed.
    connect(save_, &QPushButton::clicked, this, [this] { Confirm(); });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

    // Open in the file's folder with its name kept as bytes, or in the working folder.
    std::string folder = WorkingFolder();
    const size_t slash = fileName.rfind('/');
    if (slash != std::string::npos) {
        // The slash stays in the part passed on, so "/a.bmp" yields the folder "/" and not an
        // empty string.
        const std::string named = AbsolutePath(fileName.substr(0, slash + 1));
        // When the named folder does not exist the window opens in the working folder, still with
        // the given name.
        if (IsFolder(named)) folder = named;
        picked_ = fileName.substr(slash + 1);
    } else {
        picked_ = fileName;
    }
    pickedText_ = DisplayName(picked_);
    fileName_->setText(pickedText_);
    // Setting an empty text on an empty field emits no textChanged, so the button's first state is
    // set here.
    save_->setEnabled(!pickedText_.isEmpty());
    {
        // Without the blocker a change of filter would call Relist before Enter has set the
        // folder. The caller's index counts from 1: 2 selects entry 1, and 0 or one past the end
        // selects the first entry.
        const QSignalBlocker blocker(fileType_);
        fileType_->setCurrentIndex(
            filterIndex >= 1 && filterIndex <= fileType_->count() ? filterIndex - 1 : 0);
    }
    // Nothing is remembered here, since the still empty folder_ would otherwise become the first
    // step back.
    Enter(AbsolutePath(folder), false);
    // The file the dialog opens on is previewed even when the filter does not list it.
    if (!picked_.empty()) ShowPreview(Join(folder_, picked_));
    fileName_->setFocus();
    fileName_->selectAll();
}

// Returning true consumes the key, even when Enter finds no current item. Backspace goes to the
// parent folder; at "/" the parent is "/" again, so no history is added.
bool SaveWindow::eventFilter(QObject* watched, QEvent* event) {
    // Enter in the listing opens a folder or confirms a file; it must not also reach the
    // default button.
    if (watched == files_ && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            if (QListWidgetItem* item = files_->currentItem()) Activate(item);
            return true;
        }
        if (key == Qt::Key_Backspace) {
            Enter(ParentOf(folder_), true);
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

// Goes to a folder and rebuilds all that depends on it. With remember set, the folder being left
// goes on the back stack and the forward steps are dropped; the Back and Forward buttons pass
// false because they have already moved the entries themselves.
void SaveWindow::Enter(const std::string& folder, bool remember) {
    if (remember && folder != folder_) {
        back_.push_back(folder_);
        forward_.clear();
    }
    folder_ = folder;
    lookIn_->clear();
    std::vector<std::string> chain{folder_};
    while (chain.back() != "/") chain.push_back(ParentOf(chain.back()));
    // The chain runs from the folder up to the root and is added in reverse: "/home/a" gives the
    // rows "/", "/home" and "/home/a", the last being the current one.
    for (auto it = chain.rbegin(); it != chain.rend(); ++it)
        lookIn_->addItem(style()->standardIcon(QStyle::SP_DirIcon, nullptr, this), DisplayName(*it),
                         QByteArray::fromStdString(*it));
    lookIn_->setCurrentIndex(lookIn_->count() - 1);
    backButton_->setEnabled(!back_.empty());
    forwardButton_->setEnabled(!forward_.empty());
    parentButton_->setEnabled(folder_ != "/");
    Relist();
}

// Reads the folder afresh and refills the listing, leaving the name field alone. With no filter
// entries the current index is -1, and value() then supplies the fallback pattern "*".
void SaveWindow::Relist() {
    const QStringList patterns =
        filters_.value(fileType_->currentIndex(), {QString(), QStringList{QStringLiteral("*")}})
            .second;
    std::vector<std::string> folders, files;
    // A folder that cannot be opened is shown as an empty listing, without a message.
    if (std::unique_ptr<DIR, DirCloser> dir(::opendir(folder_.c_str())); dir) {
        while (const dirent* entry = ::readdir(dir.get())) {
            const std::string name = entry->d_name;
            // Leaves out hidden names, and with them the entries "." and "..".
            if (name.empty() || name[0] == '.') continue;
            struct stat st {};
            // Links are followed, so a link is listed as what it points to and one that leads
            // nowhere is left out.
            if (::stat(Join(folder_, name).c_str(), &st) != 0) continue;
            if (S_ISDIR(st.st_mode)) {
                folders.push_back(name);
            } else if (S_ISREG(st.st_mode)) {
                const QString shown = DisplayName(name);
                for (const QString& pattern : patterns) {
                    if (MatchesPattern(shown, pattern)) {
                        files.push_back(name);
                        // One match is enough; going on would list a name twice when two patterns
                        // fit it, as with "*.bmp;*".
                        break;
                    }
                }
            }
        }
    }
    SortByCollation(folders);
    SortByCollation(files);

    // clear and setCurrentItem would emit currentItemChanged and so run Pick, which cancels the
    // preview or overwrites the name field. A refill must do neither.
    const QSignalBlocker blocker(files_);
    files_->clear();
    const QIcon folderIcon = style()->standardIcon(QStyle::SP_DirIcon, nullptr, this);
    const QIcon fileIcon = style()->standardIcon(QStyle::SP_FileIcon, nullptr, this);
    QListWidgetItem* current = nullptr;
    for (const bool isFolder : {true, false}) {
        for (const auto& name : isFolder ? folders : files) {
            auto* item = new QListWidgetItem(isFolder ? folderIcon : fileIcon, DisplayName(name));
            item->setData(kNameRole, QByteArray::fromStdString(name));
            item->setData(kFolderRole, isFolder);
            files_->addItem(item);
            // The picked file is marked again only while the field still shows its text; once the
            // user has typed something else, no row is made current.
            if (!isFolder && name == picked_ && fileName_->text() == pickedText_) current = item;
        }
    }
    if (current) {
        files_->setCurrentItem(current);
        files_->scrollToItem(current);
    }
}

// Called with null when the listing loses its current item. Null or a folder empties the preview
// but keeps the name, so the user can browse folders without losing it.
void SaveWindow::Pick(QListWidgetItem* item) {
    if (!item || item->data(kFolderRole).toBool()) {
        previewer_->Cancel();
        preview_->clear();
        return;
    }
    picked_ = item->data(kNameRole).toByteArray().toStdString();
    pickedText_ = item->text();
    fileName_->setText(pickedText_);
    ShowPreview(Join(folder_, picked_));
}

void SaveWindow::Activate(QListWidgetItem* item) {
    if (item->data(kFolderRole).toBool()) {
        // Enter refills the listing and thereby deletes the item, so its name is copied out first
        // and the item must not be used afterwards.
        Enter(Join(folder_, item->data(kNameRole).toByteArray().toStdString()), true);
        return;
    }
    // Needed although the item may already be current: if the user typed another name since, no
    // change signal comes, and Pick puts the item's own name back before it is confirmed.
    Pick(item);
    Confirm();
}

void SaveWindow::ShowPreview(const std::string& path) {
    // Nothing stays shown for another file while this one's preview is made.
    preview_->clear();
    // The property stays unset until the loader's callback names the file it answers for, which
    // tells a pending preview from one that came back without an image.
    preview_->setProperty("previewed", QVariant());
    previewer_->Request(path);
}

void SaveWindow::Confirm() {
    const QString text = fileName_->text();
    if (text.isEmpty()) return;
    // No name holds a NUL: the text would stand for a shorter name than the one shown.
    if (text.contains(QChar(0))) return;
    // The kept or picked name stands for its own bytes; a typed name is the file shown so,
    // whatever its bytes, and a new name is UTF-8.
    const std::string target =
        text == pickedText_ && !picked_.empty() ? Join(folder_, picked_) : TypedPath(folder_, text);
    if (IsFolder(target)) {
        // A folder's name opens the folder, as in any file dialog.
        Enter(AbsolutePath(target), true);
        // The text named the folder just entered and not a file in it; emptying the field also
        // disables Save through textChanged.
        fileName_->clear();
        return;
    }
    // A name that ends with a separator names a folder, and that folder does not exist.
    const std::string folder =
        target.back() == '/' ? AbsolutePath(target) : ParentOf(AbsolutePath(target));
    // The file itself may be new, but its folder must exist: "x/y.bmp" typed in "/home" needs
    // "/home/x".
    if (!IsFolder(folder)) {
        MessageBox(this,
                   FileDialogText("%1\nDirectory not found.\nPlease verify the correct directory "
                                  "name was given.")
                       .arg(DisplayName(folder)),
                   windowTitle(), Mb::kIconWarning | Mb::kOk);
        return;
    }
    if (Exists(target)) {
        const size_t slash = target.rfind('/');
        const QString name = DisplayName(target.substr(slash + 1));
        // No is the default, and any answer but Yes returns to the window with nothing chosen.
        if (MessageBox(this,
                       FileDialogText("%1 already exists.\nDo you want to replace it?").arg(name),
                       windowTitle(), Mb::kIconWarning | Mb::kYesNo | Mb::kDefaultNo) != Mb::kIdYes)
            return;
    }
    chosen_ = target;
    accept();
}

}  // namespace

TSavePictureDialog::TSavePictureDialog(QWidget* owner) : owner_(owner) {}

void TSavePictureDialog::SetExecuteHook(ExecuteHook hook) {
    Hook() = std::move(hook);
}

// Reads Filter as pairs of text and patterns separated by bars: "A|*.a;*.b|B|*.c" gives A with two
// patterns and B with one. A last text without patterns is dropped, so an empty Filter gives no
// entries.
QList<QPair<QString, QStringList>> TSavePictureDialog::FilterEntries() const {
    QList<QPair<QString, QStringList>> entries;
    const QStringList parts = Filter.split(QLatin1Char('|'));
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2)
        entries.append({parts[i], parts[i + 1].split(QLatin1Char(';'), Qt::SkipEmptyParts)});
    return entries;
}

bool TSavePictureDialog::Execute() {
    // With a hook set no window is built, and its result is returned as the user's answer.
    if (Hook()) return Hook()(*this);
    SaveWindow dialog(owner_, FilterEntries(), FilterIndex, FileName);
    // A cancelled dialog leaves FileName and FilterIndex as the caller set them.
    if (dialog.exec() != QDialog::Accepted) return false;
    FileName = dialog.Chosen();
    FilterIndex = dialog.ChosenFilter() + 1;
    return true;
}
