#include <algorithm>
#include <new>

#include "PictureLoader.h"
#include "graphics/PixelBuffers.h"
#include "TForm1.h"
#include "platform/DisplayName.h"
#include "platform/Screen.h"

namespace {
// Sets the default cursor back however the refresh ends.
struct WaitCursor {
    WaitCursor() { SetScreenCursor(TCursor::crHourGlass); }
    ~WaitCursor() { SetScreenCursor(TCursor::crDefault); }
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;
};

constexpr size_t kFirstRoom = 256;

// Takes the load's progress bar away however the load ends.
struct ProgressBar {
    explicit ProgressBar(TStatusBar* bar) : bar(bar) {}
    ~ProgressBar() { bar->HideProgress(); }
    ProgressBar(const ProgressBar&) = delete;
    ProgressBar& operator=(const ProgressBar&) = delete;
    TStatusBar* bar;
};
}  // namespace

void TForm1::RefreshFolder() {
    const WaitCursor wait;
    StatusBar1->SetPanelText(0, QString());
    StatusBar1->SetPanelText(1, QString());
    // Relists only when the folder differs; a folder that cannot be read ends the refresh here.
    try {
        FileListBox1->SetDirectory(PathDir->CurrentPath);
    } catch (...) {
        // The tree goes back to the folder still shown, before the error box says why.
        PathDir->ReturnTo(FileListBox1->Directory());
        throw;
    }
    Form1->setWindowTitle(QStringLiteral("Zorvi - ") + DisplayName(PathDir->CurrentPath));
    FileListBox1->SetItemIndex(FileListBox1->Count() > 0 ? 0 : -1);
    RepaintPending = true;
    LoadPictures();
    if (ViewMode == vmSelect) ShowSelectedPicture();
}

void TForm1::LoadPictures() {
    if (!Pictures.empty()) ClearPictures();
    const int n = FileListBox1->Count();
    if (DirectMode || n == 0) {
        LayoutGrid(false);
        return;
    }
    if (Pictures.capacity() == 0) Pictures.reserve(kFirstRoom);
    // Every file gets its own position: one that fails to load leaves it empty and the next file
    // is loaded all the same. Only running out of memory ends the loading.
    const ProgressBar progress(StatusBar1);
    try {
        std::vector<std::string> paths;
        paths.reserve(static_cast<size_t>(n));
        for (int i = 0; i < n; ++i) paths.push_back(GetFilePath(i));
        LoadPictureFiles(paths, Pictures, [this](size_t done, size_t total) {
            StatusBar1->ShowProgress(static_cast<int>(done), static_cast<int>(total));
        });
    } catch (const std::bad_alloc&) {
        // The files from here on stay without picture.
    }
    uint64_t biggest = 0;
    for (const auto& picture : Pictures)
        if (picture && picture->Graphic())
            biggest = std::max(biggest, picture->Graphic()->FullBufferBytes());
    readAhead.KeepBufferReady(biggest);
    LayoutGrid(false);
}

void TForm1::ClearPictures() {
    readAhead.Cancel();
    for (auto& picture : Pictures) picture.reset();
    Pictures.clear();
    // Buffers sized for the pictures of the folder left are of no use to the next one.
    PixelBuffers::Trim();
}

std::string TForm1::GetFilePath(int i) const {
    const auto& items = FileListBox1->Items();
    if (i < 0 || i >= static_cast<int>(items.size())) return {};
    std::string path = PathDir->CurrentPath;
    // "/" is never part of a multi-byte character in UTF-8 or Shift-JIS: a byte test suffices.
    if (!path.empty() && path.back() != '/') path += '/';
    return path + items[static_cast<size_t>(i)];
}

const TPicture* TForm1::PictureAt(int i) const {
    if (i < 0 || i >= static_cast<int>(Pictures.size())) return nullptr;
    return Pictures[static_cast<size_t>(i)].get();
}

const TPicture* TForm1::SelectedPicture(TPicture& loaded) const {
    const int index = FileListBox1->ItemIndex();
    if (!DirectMode) return PictureAt(index);
    const std::string path = GetFilePath(index);
    if (path.empty()) return nullptr;
    try {
        loaded.LoadFromFile(path);
    } catch (const std::exception&) {
        return nullptr;
    }
    return &loaded;
}

void TForm1::PathDirChange(QObject*, QTreeWidgetItem*) {
    RefreshFolder();
}

void TForm1::FilterBoxChange(QObject*) {
    const int index = FilterBox->currentIndex();
    if (index < 0 || index >= static_cast<int>(FilterMasks.size())) return;
    FileListBox1->SetMask(FilterMasks[static_cast<size_t>(index)]);
    FilterIndex = index;
    RefreshFolder();
}

void TForm1::DriveBoxChange(QObject* Sender) {
    if (!qobject_cast<TDriveComboBox*>(Sender)) return;
    PathDir->SetPath(DriveBox->Drive(), true);
    RefreshFolder();
}

void TForm1::mnuDirectModeClick(QObject*) {
    DirectMode = !DirectMode;
    RefreshFolder();
}
