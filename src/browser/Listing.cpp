#include <malloc.h>

#include <algorithm>

#include "TForm1.h"
#include "graphics/Limits.h"
#include "graphics/RenditionSize.h"
#include "loading/PictureBudget.h"
#include "loading/PictureLoader.h"
#include "loading/TDeferredGraphic.h"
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
    setWindowTitle(QStringLiteral("Zorvi - ") + DisplayName(PathDir->CurrentPath));
    FileListBox1->SetItemIndex(FileListBox1->Count() > 0 ? 0 : -1);
    RepaintPending = true;
    LoadPictures();
    if (ViewMode == vmSelect) ShowSelectedPicture();
}

// The grid is laid out at once with every cell empty; the pictures arrive in the background,
// the visible cells first, and each cell is drawn as its picture arrives. Once all have
// arrived, Pictures is what loading them one after the other would have made.
void TForm1::LoadPictures() {
    ClearPictures();
    const int n = FileListBox1->Count();
    if (DirectMode || n == 0) {
        LayoutGrid(false);
        return;
    }
    if (Pictures.capacity() == 0) Pictures.reserve(kFirstRoom);
    Pictures.resize(static_cast<size_t>(n));
    std::vector<PictureLoader::Source> sources;
    sources.reserve(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) sources.push_back({GetFilePath(i), nullptr});
    StartLoad(std::move(sources));
    LayoutGrid(false);
    PreferVisibleCells();
}

QSize TForm1::CellNeed() const {
    // The band of 3 pixels left around a cell's picture.
    return QSize(std::max(1, CellCX - 6), std::max(1, CellCY - 6));
}

void TForm1::StartLoad(std::vector<PictureLoader::Source> sources) {
    SetRenditionNeed(CellNeed());
    // Thumbnails from the desktop's cache: the smallest size that serves the cells.
    loader.SetThumbnailSide(
        std::min(Limits::kRenditionSide, std::max(CellNeed().width(), CellNeed().height())));
    loader.Start(
        std::move(sources),
        [this](size_t i, std::unique_ptr<TPicture> picture) {
            PictureArrived(i, std::move(picture));
        },
        [this](size_t done, size_t total) {
            StatusBar1->ShowProgress(static_cast<int>(done), static_cast<int>(total));
        },
        [this](size_t cut) { LoadFinished(cut); });
}

// Cells grown beyond what the renditions were made for get bigger ones: the folder's pictures are
// loaded again in place, the visible cells first, those that hold their bytes from them; each
// keeps its old rendition, drawn enlarged, until its new one arrives.
void TForm1::MatchRenditionsToCells() {
    const QSize was = RenditionNeed();
    const QSize need = CellNeed();
    if (was == need) return;
    if (!was.isValid() || (need.width() <= was.width() && need.height() <= was.height()) ||
        DirectMode || Pictures.empty()) {
        SetRenditionNeed(need.expandedTo(was.isValid() ? was : need));
        return;
    }
    std::vector<PictureLoader::Source> sources;
    sources.reserve(Pictures.size());
    for (size_t i = 0; i < Pictures.size(); ++i)
        sources.push_back({GetFilePath(static_cast<int>(i)),
                           Pictures[i] ? Pictures[i]->SharedGraphic() : nullptr});
    StartLoad(std::move(sources));
    PreferVisibleCells();
}

void TForm1::PreferVisibleCells() {
    if (!loader.Running()) return;
    if (ViewMode != vmPicList) {
        const int i = FileListBox1->ItemIndex();
        if (i >= 0) loader.Prefer(static_cast<size_t>(i), static_cast<size_t>(i) + 1);
        return;
    }
    const int cols = std::max(1, DrawGrid1->ColCount());
    const int rowHeight = std::max(1, DrawGrid1->DefaultRowHeight());
    const int top = DrawGrid1->TopRow();
    const int rows = DrawGrid1->viewport()->height() / rowHeight + 2;
    loader.Prefer(static_cast<size_t>(top) * static_cast<size_t>(cols),
                  static_cast<size_t>(top + rows) * static_cast<size_t>(cols));
}

void TForm1::PictureArrived(size_t i, std::unique_ptr<TPicture> picture) {
    if (i >= Pictures.size() || !picture) return;
    SetPicture(i, std::move(picture));
    UpdateCell(i);
}

void TForm1::UpdateCell(size_t i) {
    if (ViewMode != vmPicList || isMinimized()) return;
    const int cols = std::max(1, DrawGrid1->ColCount());
    const int index = static_cast<int>(i);
    const QRect cell = DrawGrid1->CellRect(index % cols, index / cols);
    if (cell.intersects(DrawGrid1->viewport()->rect())) DrawGrid1->viewport()->update(cell);
}

void TForm1::LoadFinished(size_t cut) {
    StatusBar1->HideProgress();
    // Memory ran out at cut: the files from there on stay without picture, as if never reached.
    if (cut < Pictures.size()) {
        for (size_t i = cut; i < Pictures.size(); ++i) SetPicture(i, nullptr);
        Pictures.resize(cut);
        if (ViewMode == vmPicList) DrawGrid1->viewport()->update();
    }
    ReadPictureBytes();
}

// Every cell is drawn: the pictures' bytes are read in the background, nearest the selection
// first, as many as the budget holds.
void TForm1::ReadPictureBytes() {
    const uint64_t budget = ::PictureBudget();
    uint64_t room = budget > keptBytes ? budget - keptBytes : 0;
    std::vector<std::pair<size_t, std::shared_ptr<const TGraphic>>> wanted;
    const size_t n = Pictures.size();
    const size_t selected = static_cast<size_t>(
        std::clamp(FileListBox1->ItemIndex(), 0, std::max(0, static_cast<int>(n) - 1)));
    // Outwards from the selection: selected, +1, -1, +2, -2, ...
    for (size_t step = 0; step < 2 * n; ++step) {
        const size_t offset = (step + 1) / 2;
        size_t i;
        if (step % 2 == 1) {
            if (selected + offset >= n) continue;
            i = selected + offset;
        } else {
            if (offset > selected) continue;
            i = selected - offset;
        }
        const TPicture* picture = Pictures[i].get();
        if (!picture || !picture->Deferred()) continue;
        const int64_t size = picture->Graphic()->Identity().size;
        if (size < 0 || static_cast<uint64_t>(size) > room) break;
        room -= static_cast<uint64_t>(size);
        wanted.emplace_back(i, picture->SharedGraphic());
    }
    if (wanted.empty()) return;
    loader.ReadBytes(
        std::move(wanted),
        [this](size_t i, const TGraphic* from, std::unique_ptr<TPicture> picture) {
            BytesArrived(i, from, std::move(picture));
        },
        [] {});
}

void TForm1::BytesArrived(size_t i, const TGraphic* from, std::unique_ptr<TPicture> picture) {
    // A command may have read them meanwhile, or the picture may have been given up.
    if (i >= Pictures.size() || !Pictures[i] || Pictures[i]->Graphic() != from) return;
    SetPicture(i, std::move(picture));
    UpdateCell(i);
}

void TForm1::ClearPictures() {
    loader.Stop();
    StatusBar1->HideProgress();
    readAhead.Cancel();
    const bool freed = !Pictures.empty();
    for (auto& picture : Pictures) picture.reset();
    Pictures.clear();
    keptBytes = 0;
    // A folder's bytes are megabytes a piece: what the allocator keeps of them goes back.
    if (freed) ::malloc_trim(0);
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

const TPicture* TForm1::PictureFor(int i) {
    if (i < 0 || i >= static_cast<int>(Pictures.size())) return nullptr;
    auto& slot = Pictures[static_cast<size_t>(i)];
    std::unique_ptr<TPicture> picture;
    if (!slot && loader.TakeNow(static_cast<size_t>(i), picture))
        SetPicture(static_cast<size_t>(i), std::move(picture), true);
    return slot.get();
}

const TPicture* TForm1::LoadedPictureFor(int i) {
    const TPicture* picture = PictureFor(i);
    if (!picture || !picture->Deferred()) return picture;
    try {
        std::shared_ptr<const TGraphic> read = readAhead.TakeRead(picture->Graphic());
        auto loaded =
            std::make_unique<TPicture>(read ? TPicture(std::move(read)) : Loaded(*picture));
        picture = loaded.get();
        SetPicture(static_cast<size_t>(i), std::move(loaded), true);
    } catch (const std::exception&) {
        ReadThumbnailAgain(i);
        return nullptr;
    }
    return picture;
}

// The file of a picture whose bytes could not be read has changed since its cell was drawn, or
// is gone: the cell shows what the file holds now, never the old thumbnail under its name.
void TForm1::ReadThumbnailAgain(int i) {
    const TPicture* picture = PictureAt(i);
    if (!picture || !picture->Graphic()) return;
    const std::string path = GetFilePath(i);
    if (IdentityOf(path) == picture->Graphic()->Identity()) return;
    SetPicture(static_cast<size_t>(i),
               PictureLoader::LoadThumbnail(
                   path, std::min(Limits::kRenditionSide,
                                  std::max(CellNeed().width(), CellNeed().height()))));
    UpdateCell(static_cast<size_t>(i));
}

const TPicture* TForm1::SelectedPicture(TPicture& loaded, bool* unreadable) {
    const int index = FileListBox1->ItemIndex();
    if (!DirectMode) {
        const TPicture* picture = PictureFor(index);
        if (!picture || !picture->Deferred()) return picture;
        // Its bytes are read now, so that the command works on what its cell shows.
        picture = LoadedPictureFor(index);
        if (!picture && unreadable) *unreadable = true;
        return picture;
    }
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
    // Another volume mounted where the listed one was: the same path, other files.
    if (FileListBox1->Directory() == PathDir->CurrentPath) FileListBox1->Update();
    RefreshFolder();
}

void TForm1::mnuDirectModeClick(QObject*) {
    DirectMode = !DirectMode;
    RefreshFolder();
}
