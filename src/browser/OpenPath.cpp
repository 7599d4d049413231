#include <dirent.h>
#include <sys/stat.h>

#include <QComboBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <memory>

#include "TForm1.h"
#include "platform/DisplayName.h"
#include "platform/FileListing.h"
#include "platform/FileUri.h"
#include "platform/Handler.h"
#include "platform/MessageBox.h"

namespace {

// Where a path leads: its folder as the tree names it (links resolved) and, for a picture file,
// its name as listed ("" for a folder).
struct TOpenTarget {
    TOpenResult result = TOpenResult::Missing;
    std::string folder;
    std::string name;
};

bool ListsName(const QString& mask, const std::string& name) {
    const QString shown = DisplayName(name);
    for (const QString& pattern : MaskPatterns(mask))
        if (MatchesPattern(shown, pattern)) return true;
    return false;
}

// The first single type (not "all") whose mask lists name, or -1.
int TypeOfName(const std::string& name) {
    for (size_t i = 0; i + 1 < FilterMasks.size(); ++i)
        if (ListsName(FilterMasks[i], name)) return static_cast<int>(i);
    return -1;
}

bool RealPath(const std::string& path, std::string& real) {
    const std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(path.c_str(), nullptr),
                                                               &std::free);
    if (!resolved) return false;
    real = resolved.get();
    return true;
}

bool CanList(const std::string& folder) {
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return false;
    ::closedir(dir);
    return true;
}

TOpenTarget Locate(const std::string& path) {
    TOpenTarget target;
    struct stat info {};
    if (path.empty() || path[0] != '/' || path.find('\0') != std::string::npos) return target;
    if (::stat(path.c_str(), &info) != 0) {
        if (errno == EACCES) target.result = TOpenResult::Unreadable;
        return target;
    }
    std::string folder = path;
    if (!S_ISDIR(info.st_mode)) {
        // Devices, pipes and sockets are never listed; hidden names neither.
        const size_t slash = path.rfind('/');
        target.name = path.substr(slash + 1);
        if (!S_ISREG(info.st_mode) || target.name.empty() || target.name[0] == '.' ||
            TypeOfName(target.name) < 0) {
            target.result = TOpenResult::NotPicture;
            return target;
        }
        folder = slash == 0 ? "/" : path.substr(0, slash);
    }
    // The tree walks real folders: a link or "." or ".." on the way is resolved first.
    if (!RealPath(folder, target.folder) || !CanList(target.folder)) {
        target.result = TOpenResult::Unreadable;
        return target;
    }
    target.result = TOpenResult::Opened;
    return target;
}

bool Listed(const std::vector<std::string>& items, const std::string& name) {
    return std::find(items.begin(), items.end(), name) != items.end();
}

}  // namespace

TOpenResult TForm1::OpenPath(const std::string& path) {
    const TOpenTarget target = Locate(path);
    if (target.result != TOpenResult::Opened) return target.result;
    if (!PathDir->OpenPath(target.folder)) {
        // The walk stopped short: the tree names the folder still shown again.
        if (!FileListBox1->Directory().empty()) PathDir->ReturnTo(FileListBox1->Directory());
        return TOpenResult::Unreadable;
    }
    DriveBox->SetDrive(PathDir->DriveRoot);
    if (!target.name.empty() &&
        !ListsName(FilterMasks[static_cast<size_t>(FilterIndex)], target.name)) {
        FilterIndex = TypeOfName(target.name);
        // Chosen from the program: raises no change event.
        FilterBox->setCurrentIndex(FilterIndex);
    }
    const QString& mask = FilterMasks[static_cast<size_t>(FilterIndex)];
    // The folder shown, listed under the same type, keeps its pictures: as a click on the
    // folder already chosen, nothing is read again.
    const bool shown = FileListBox1->Directory() == target.folder && FileListBox1->Mask() == mask &&
                       (target.name.empty() || Listed(FileListBox1->Items(), target.name));
    // The grid meanwhile: the single picture view would show the first file for nothing.
    if (ViewMode != vmPicList) SetViewMode(vmPicList);
    if (shown) {
        LayoutGrid(true);
    } else {
        FileListBox1->SetMask(mask);
        // The same folder and mask keep the names listed; a file made since needs a reading.
        if (FileListBox1->Directory() == target.folder && !target.name.empty() &&
            !Listed(FileListBox1->Items(), target.name))
            FileListBox1->Update();
        RefreshFolder();
    }
    if (target.name.empty()) {
        // The keys go where a click on the folder puts them.
        PathDir->setFocus(Qt::OtherFocusReason);
        return TOpenResult::Opened;
    }
    const auto& items = FileListBox1->Items();
    const auto found = std::find(items.begin(), items.end(), target.name);
    // Gone between the look and the listing: the folder is open, with its first file.
    if (found == items.end()) return TOpenResult::Missing;
    FileListBox1->SetItemIndex(static_cast<int>(found - items.begin()));
    stepDirection = 1;
    SetViewMode(vmSelect);
    ShowSelectedPicture();
    // The keys step through the folder at once.
    ScrollBox1->setFocus(Qt::OtherFocusReason);
    return TOpenResult::Opened;
}

QString TForm1::OpenFailureText(TOpenResult result) {
    switch (result) {
        case TOpenResult::Opened:
            return {};
        case TOpenResult::Missing:
            return QStringLiteral("ファイルもフォルダもありません");
        case TOpenResult::NotPicture:
            return QStringLiteral(
                "表示できる画像ファイル (*.bmp;*.ico;*.wmf;*.emf;*.jpeg;*.jpg) "
                "でもフォルダでもありません");
        case TOpenResult::Unreadable:
            return QStringLiteral("フォルダを読めません");
    }
    return {};
}

namespace {

// A drop never moves the file away from where it lies: copy, else link.
bool ChooseAction(QDropEvent* event) {
    for (Qt::DropAction action : {Qt::CopyAction, Qt::LinkAction}) {
        if (event->possibleActions() & action) {
            event->setDropAction(action);
            event->accept();
            return true;
        }
    }
    event->ignore();
    return false;
}

bool Droppable(const QMimeData* data, std::string& path) {
    return data && FirstLocalPath(*data, path) && Locate(path).result == TOpenResult::Opened;
}

}  // namespace

void TForm1::dragEnterEvent(QDragEnterEvent* event) {
    std::string path;
    if (Droppable(event->mimeData(), path))
        ChooseAction(event);
    else
        event->ignore();
}

void TForm1::dragMoveEvent(QDragMoveEvent* event) {
    std::string path;
    if (Droppable(event->mimeData(), path))
        ChooseAction(event);
    else
        event->ignore();
}

void TForm1::dropEvent(QDropEvent* event) {
    std::string path;
    if (!event->mimeData() || !FirstLocalPath(*event->mimeData(), path) || !ChooseAction(event))
        return;
    Guard([&] {
        const TOpenResult result = OpenPath(path);
        if (result != TOpenResult::Opened)
            MessageBox(this, DisplayName(path) + QStringLiteral("\n") + OpenFailureText(result),
                       QStringLiteral("Zorviｴﾗｰ"), Mb::kIconWarning | Mb::kOk);
    });
}
