#include "TFileListBox.h"

#include <QMouseEvent>

#include "DisplayName.h"
#include "FileListing.h"

TFileListBox::TFileListBox(QWidget* parent) : QListWidget(parent) {
    setSelectionMode(QAbstractItemView::SingleSelection);
    setUniformItemSizes(true);
    setSortingEnabled(false);  // the listing keeps its own order
}

void TFileListBox::SetDirectory(const std::string& folder) {
    if (folder == directory_) return;
    QStringList shown;
    std::vector<std::string> names = ListFolder(folder, mask_, &shown);
    Fill(std::move(names), shown);
    directory_ = folder;
}

void TFileListBox::SetMask(const QString& mask) {
    if (mask == mask_) return;
    mask_ = mask;
    Update();
}

void TFileListBox::Update() {
    if (directory_.empty()) {
        Fill({}, {});
        return;
    }
    QStringList shown;
    std::vector<std::string> names = ListFolder(directory_, mask_, &shown);
    Fill(std::move(names), shown);
}

int TFileListBox::ItemIndex() const {
    return currentRow();
}

void TFileListBox::SetItemIndex(int index) {
    if (index < 0 || index >= Count()) {
        setCurrentRow(-1);
        clearSelection();
        return;
    }
    setCurrentRow(index);
}

void TFileListBox::Fill(std::vector<std::string> names, const QStringList& shown) {
    items_ = std::move(names);
    const QSignalBlocker blocker(this);
    clear();
    // One insertion of every row: the view lays itself out once, not once a name.
    addItems(shown);
    setCurrentRow(-1);
}

void TFileListBox::mousePressEvent(QMouseEvent* event) {
    // Only the left button selects; a right click acts on the file already selected.
    if (event->button() == Qt::LeftButton) QListWidget::mousePressEvent(event);
    const QPoint at = event->position().toPoint();
    emit OnMouseDown(event->button(), event->modifiers(), at.x(), at.y());
}
