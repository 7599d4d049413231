#include "ZTreeDir.h"

#include <QCollator>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QStyledItemDelegate>
#include <algorithm>

#include "FolderImages.h"
#include "FolderListing.h"
#include "platform/DisplayName.h"
#include "platform/Screen.h"
#include "platform/Volumes.h"

namespace {

constexpr int NameRole = Qt::UserRole;             // the folder name's bytes (QByteArray)
constexpr int PlaceholderRole = Qt::UserRole + 1;  // true on the "__dummy__" child
const QString placeholderText = QStringLiteral("__dummy__");

// Gives the hit test the same item layout the delegate paints with, and marks the current
// folder of a tree that has the keyboard focus: the style draws a focus frame only after Tab.
class TreeDelegate : public QStyledItemDelegate {
  public:
    using QStyledItemDelegate::initStyleOption;
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        QStyledItemDelegate::paint(painter, option, index);
        const auto* view = qobject_cast<const QAbstractItemView*>(option.widget);
        if (!view || !view->hasFocus() || view->currentIndex() != index) return;
        QStyleOptionViewItem item = option;
        initStyleOption(&item, index);
        const QStyle* style = view->style();
        const QRect text = style->subElementRect(QStyle::SE_ItemViewItemText, &item, view);
        const bool selected = option.state & QStyle::State_Selected;
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing, false);
        QPen pen(option.palette.color(selected ? QPalette::HighlightedText : QPalette::Text));
        pen.setStyle(Qt::DotLine);
        pen.setWidth(1);
        painter->setPen(pen);
        painter->setBrush(Qt::NoBrush);
        painter->drawRect(text.adjusted(0, 0, -1, -1));
        painter->restore();
    }
};

// Drawing is held back while a level is inserted.
class UpdateBlock {
  public:
    explicit UpdateBlock(QWidget* widget) : widget(widget), wasEnabled(widget->updatesEnabled()) {
        widget->setUpdatesEnabled(false);
    }
    ~UpdateBlock() { widget->setUpdatesEnabled(wasEnabled); }
    UpdateBlock(const UpdateBlock&) = delete;
    UpdateBlock& operator=(const UpdateBlock&) = delete;

  private:
    QWidget* widget;
    bool wasEnabled;
};

class WaitCursor {
  public:
    WaitCursor() { SetScreenCursor(TCursor::crHourGlass); }
    ~WaitCursor() { SetScreenCursor(TCursor::crDefault); }
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;
};

}  // namespace

ZTreeDir::ZTreeDir(QWidget* owner) : QTreeWidget(owner) {
    DriveRoot = CurrentDriveRoot();
    CurrentPath = DriveRoot;

    setHeaderHidden(true);
    setColumnCount(1);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setIndentation(20);
    setIconSize(QSize(16, 16));
    setUniformRowHeights(true);
    setRootIsDecorated(true);
    // Long names scroll sideways rather than being cut short.
    header()->setStretchLastSection(false);
    header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    // The control takes the focus itself when a press calls for it (see WMLButtonDown).
    setFocusPolicy(Qt::TabFocus);
    setItemDelegate(new TreeDelegate(this));

    const QPixmap closed = FolderClosedPicture();
    closedIcon.addPixmap(closed, QIcon::Normal);
    closedIcon.addPixmap(closed, QIcon::Selected);
    folderIcon.addPixmap(closed, QIcon::Normal);
    folderIcon.addPixmap(FolderOpenPicture(), QIcon::Selected);

    // A named child, so that a test can wait for a pending report instead of sleeping.
    changeTimer.setParent(this);
    changeTimer.setObjectName(QStringLiteral("changeTimer"));
    changeTimer.setSingleShot(true);
    changeTimer.setInterval(ChangeDelay);
    connect(&changeTimer, &QTimer::timeout, this, [this] { emit OnChange(Selected()); });
    connect(selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { changeTimer.start(); });
}

ZTreeDir::~ZTreeDir() = default;

// ---- Nodes ----

QTreeWidgetItem* ZTreeDir::Root() const {
    return topLevelItem(0);
}

QTreeWidgetItem* ZTreeDir::Selected() const {
    const QList<QTreeWidgetItem*> items = selectedItems();
    return items.isEmpty() ? nullptr : items.first();
}

void ZTreeDir::Select(QTreeWidgetItem* node) {
    for (QTreeWidgetItem* p = node->parent(); p; p = p->parent())
        if (!p->isExpanded()) p->setExpanded(true);
    setCurrentItem(node);
    if (!node->isSelected()) node->setSelected(true);
    // The width first: a horizontal scroll bar that appears later would cover the last row.
    resizeColumnToContents(0);
    updateGeometries();
    scrollToItem(node);
}

void ZTreeDir::resizeEvent(QResizeEvent* event) {
    QTreeWidget::resizeEvent(event);
    // The selected folder stays in sight when the tree gets lower: a window manager's frame, or
    // a scroll bar that appears, takes its room after the folder was shown.
    QTreeWidgetItem* node = Selected();
    if (!node) return;
    const QRect row = visualItemRect(node);
    const int before = viewport()->height() + event->oldSize().height() - event->size().height();
    if (row.top() >= 0 && row.top() < before && row.bottom() >= viewport()->height())
        scrollToItem(node);
}

bool ZTreeDir::IsPlaceholder(const QTreeWidgetItem* node) {
    return node && node->data(0, PlaceholderRole).toBool();
}

bool ZTreeDir::IsDescendant(const QTreeWidgetItem* node, const QTreeWidgetItem* ancestor) {
    for (const QTreeWidgetItem* p = node ? node->parent() : nullptr; p; p = p->parent())
        if (p == ancestor) return true;
    return false;
}

std::string ZTreeDir::NameOf(const QTreeWidgetItem* node) {
    return node ? node->data(0, NameRole).toByteArray().toStdString() : std::string();
}

void ZTreeDir::SetSelectedIndex(QTreeWidgetItem* node, int index) {
    node->setIcon(0, index == 1 ? folderIcon : closedIcon);
}

QTreeWidgetItem* ZTreeDir::AddFolder(QTreeWidgetItem* parent, const std::string& name,
                                     const std::string& folderPath) {
    auto* node = new QTreeWidgetItem(parent);
    node->setText(0, DisplayName(name));
    node->setData(0, NameRole, QByteArray::fromStdString(name));
    SetSelectedIndex(node, 1);
    if (fnHasSubDirectory(folderPath, &name)) {
        auto* placeholder = new QTreeWidgetItem(node);
        placeholder->setText(0, placeholderText);
        placeholder->setData(0, PlaceholderRole, true);
    }
    return node;
}

// By the user's collation with case ignored; case, then the bytes, decide ties.
void ZTreeDir::SortChildren(QTreeWidgetItem* node) {
    QCollator caseless;
    caseless.setCaseSensitivity(Qt::CaseInsensitive);
    QCollator withCase;
    withCase.setCaseSensitivity(Qt::CaseSensitive);
    QList<QTreeWidgetItem*> children = node->takeChildren();
    std::stable_sort(children.begin(), children.end(),
                     [&](const QTreeWidgetItem* a, const QTreeWidgetItem* b) {
                         if (int c = caseless.compare(a->text(0), b->text(0))) return c < 0;
                         if (int c = withCase.compare(a->text(0), b->text(0))) return c < 0;
                         return NameOf(a) < NameOf(b);
                     });
    node->addChildren(children);
}

void ZTreeDir::Expand(QTreeWidgetItem* node) {
    // A folder without subfolders has nothing to open.
    if (node->childCount() > 0) node->setExpanded(true);
}

void ZTreeDir::Collapse(QTreeWidgetItem* node) {
    for (int i = 0; i < node->childCount(); ++i)
        if (node->child(i)->isExpanded()) Collapse(node->child(i));
    node->setExpanded(false);
}

// ---- Building and reading ----

bool ZTreeDir::Init(bool focus) {
    {
        UpdateBlock block(this);
        clear();
        auto* root = new QTreeWidgetItem(this);
        root->setText(0, DisplayName(DriveRoot));
        root->setData(0, NameRole, QByteArray::fromStdString(DriveRoot));
        SetSelectedIndex(root, 0);
        FolderListing listing(DriveRoot);
        if (!listing.IsOpen()) {
            Initialized = false;
            return false;
        }
        for (std::string name; listing.Next(name);) AddFolder(root, name, DriveRoot);
        CurrentPath = DriveRoot;
        SetSelectedIndex(root, 1);
    }
    QTreeWidgetItem* root = Root();
    SortChildren(root);
    Expand(root);
    if (focus) {
        setFocus();
        Select(root);
    }
    Initialized = true;
    return true;
}

std::string ZTreeDir::fnAppendPath(const std::string& path, const std::string* name) {
    if (!name) return path;
    if (path.empty()) return {};
    if (*name == "." || *name == "..") return {};
    if (name->empty()) return path;
    return path.back() == '/' ? path + *name : path + "/" + *name;
}

bool ZTreeDir::fnHasSubDirectory(const std::string& path, const std::string* name) const {
    const std::string full = fnAppendPath(path, name);
    if (full.empty()) return false;
    FolderListing listing(full);
    std::string first;
    return listing.Next(first);
}

void ZTreeDir::subAddDirectory(QTreeWidgetItem* node, const std::string& path,
                               const std::string* name) {
    const std::string full = fnAppendPath(path, name);
    if (!node || full.empty() || node->childCount() > 0) return;
    FolderListing listing(full);
    if (!listing.IsOpen()) return;
    WaitCursor wait;
    {
        UpdateBlock block(this);
        for (std::string entry; listing.Next(entry);) AddFolder(node, entry, full);
    }
    SortChildren(node);
}

std::string ZTreeDir::fnGetPath(const QTreeWidgetItem* node) const {
    if (!node) return {};
    const QTreeWidgetItem* parent = node->parent();
    const std::string parentName = NameOf(parent);
    if (!parent || parentName.empty()) return NameOf(node);
    if (parentName.back() == '/') return fnGetPath(parent) + NameOf(node);
    return fnGetPath(parent) + "/" + NameOf(node);
}

void ZTreeDir::subExpand(QTreeWidgetItem* node) {
    // The root's first level is always read.
    if (!node || node == Root() || node->childCount() == 0) return;
    for (int i = 0; i < node->childCount(); ++i) {
        if (!IsPlaceholder(node->child(i))) continue;
        delete node->takeChild(i);
        const std::string path = fnGetPath(node);
        if (fnHasSubDirectory(path, nullptr)) subAddDirectory(node, path, nullptr);
        return;
    }
}

void ZTreeDir::subSetBmp(QTreeWidgetItem* node) {
    if (node->isExpanded()) {
        const bool selectionInside = IsDescendant(Selected(), node);
        Collapse(node);
        // A selection hidden by the closing moves up to the node closed.
        if (selectionInside) Select(node);
    } else {
        subExpand(node);
        Expand(node);
    }
}

// ---- Navigation ----

bool ZTreeDir::SetDrive(const std::string& root, bool select) {
    return SetDrive(root, select, VolumeList());
}

bool ZTreeDir::SetDrive(const std::string& root, bool select, const std::vector<Volume>& volumes) {
    const Volume volume = VolumeAt(root, volumes);
    const bool sameMount = volume.mountId == driveMountId && volume.device == driveDevice &&
                           volume.uniqueMountId == driveUniqueMountId;
    if (Initialized && root == DriveRoot && sameMount) {
        if (select && Root()) {
            CurrentPath = root;
            Select(Root());
        }
        return true;
    }
    // chdir leaves the working folder where it was when the volume cannot be entered.
    if (!SetCurrentDrive(root)) return false;
    DriveRoot = root;
    driveMountId = volume.mountId;
    driveDevice = volume.device;
    driveUniqueMountId = volume.uniqueMountId;
    Init(select);
    return true;
}

void ZTreeDir::SetPath(const std::string& path, bool select) {
    (void)path.at(0);
    // Only a full path names a volume.
    if (path[0] != '/') return;
    const std::vector<Volume> volumes = VolumeList();
    const std::string root = VolumeRootOf(path, volumes);
    if (!SetDrive(root, false, volumes)) return;
    QTreeWidgetItem* rootNode = Root();
    if (!rootNode) return;
    std::string rest = path.substr(root.size());
    if (rest.empty() || rest == "/") {
        CurrentPath = DriveRoot;
        if (select) Select(rootNode);
        return;
    }
    // The separator after a mount point other than "/".
    if (root != "/") rest.erase(0, 1);
    fnSetFocus(rootNode, rest, select);
}

void ZTreeDir::ReturnTo(const std::string& path) {
    if (path.empty()) return;
    const bool waiting = changeTimer.isActive();
    SetPath(path, true);
    // The holder shows this folder already: nothing to report.
    if (!waiting) changeTimer.stop();
}

bool ZTreeDir::OpenPath(const std::string& folder) {
    if (folder.empty()) return false;
    SetPath(folder, true);
    // A report still to come would list the folder again and lose what the holder chose in it.
    changeTimer.stop();
    return CurrentPath == folder;
}

bool ZTreeDir::fnSetFocus(QTreeWidgetItem* node, std::string rest, bool select) {
    if (rest.empty()) return true;
    if (!node) return false;
    const size_t separator = rest.find('/');
    const bool moreLevels = separator != std::string::npos && separator + 1 < rest.size();
    const std::string name = separator == std::string::npos ? rest : rest.substr(0, separator);
    const std::string tail = moreLevels ? rest.substr(separator + 1) : std::string();

    // The exact name first: two folders may differ only in case.
    QTreeWidgetItem* match = nullptr;
    for (int i = 0; i < node->childCount() && !match; ++i)
        if (!IsPlaceholder(node->child(i)) && NameOf(node->child(i)) == name)
            match = node->child(i);
    const QString text = DisplayName(name);
    for (int i = 0; i < node->childCount() && !match; ++i)
        if (!IsPlaceholder(node->child(i)) &&
            node->child(i)->text(0).compare(text, Qt::CaseInsensitive) == 0)
            match = node->child(i);
    if (!match) return false;

    if (moreLevels) {
        subExpand(match);
        return match->childCount() > 0 && fnSetFocus(match, tail, select);
    }
    CurrentPath = fnGetPath(match);
    if (select) Select(match);
    return true;
}

// ---- Input ----

void ZTreeDir::WMKeyDown(int key) {
    QTreeWidgetItem* selected = Selected();
    if (!selected) return;
    QTreeWidgetItem* next = nullptr;
    switch (key) {
        case Qt::Key_Left:
            if (selected->isExpanded()) subSetBmp(selected);
            return;
        case Qt::Key_Right:
            if (!selected->isExpanded()) subSetBmp(selected);
            return;
        case Qt::Key_Up:
            next = itemAbove(selected);
            break;
        case Qt::Key_Down:
            next = itemBelow(selected);
            break;
        default:
            return;
    }
    if (!next || IsPlaceholder(next)) return;
    CurrentPath = fnGetPath(next);
    Select(next);
}

void ZTreeDir::WMLButtonDown(const QPoint& pos) {
    QTreeWidgetItem* node = itemAt(pos);
    if (!node) return;
    switch (HitZoneAt(pos)) {
        case THitZone::Button: {
            subSetBmp(node);
            QTreeWidgetItem* selected = Selected();
            if (!selected) return;
            const std::string path = fnGetPath(selected);
            // Case counts: on this file system folders may differ only in case.
            if (path == CurrentPath) return;
            CurrentPath = path;
            setFocus(Qt::MouseFocusReason);
            // Select it anew so that the change is reported after CurrentPath has moved.
            clearSelection();
            Select(selected);
            return;
        }
        case THitZone::ImageOrLabel:
            CurrentPath = fnGetPath(node);
            setFocus(Qt::MouseFocusReason);
            Select(node);
            return;
        default:
            return;
    }
}

void ZTreeDir::WMLButtonDblClk(const QPoint& pos) {
    QTreeWidgetItem* node = itemAt(pos);
    if (node && HitZoneAt(pos) == THitZone::ImageOrLabel) subSetBmp(node);
}

int ZTreeDir::LabelRight(const QTreeWidgetItem* node, const QRect& rect) const {
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    option.rect = rect;
    static_cast<TreeDelegate*>(itemDelegate())->initStyleOption(&option, indexFromItem(node));
    const QRect textRect = style()->subElementRect(QStyle::SE_ItemViewItemText, &option, this);
    const int textMargin = style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, this) + 1;
    return textRect.left() + option.fontMetrics.horizontalAdvance(option.text) + 2 * textMargin;
}

ZTreeDir::THitZone ZTreeDir::HitZoneAt(const QPoint& pos) const {
    QTreeWidgetItem* node = itemAt(pos);
    if (!node) return THitZone::None;
    const QRect rect = visualItemRect(node);
    if (pos.x() < rect.left()) {
        // The last indentation step before the row holds the button of a node with children.
        const bool onButton = pos.x() >= rect.left() - indentation() && node->childCount() > 0;
        return onButton ? THitZone::Button : THitZone::Indent;
    }
    return pos.x() < LabelRight(node, rect) ? THitZone::ImageOrLabel : THitZone::Right;
}

// The tree widget's own handling of keys and of the left button is replaced by the handlers
// above; the other buttons do nothing, so that only those handlers move the selection.
void ZTreeDir::keyPressEvent(QKeyEvent* event) {
    WMKeyDown(event->key());
}

void ZTreeDir::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) WMLButtonDown(event->position().toPoint());
}

void ZTreeDir::mouseReleaseEvent(QMouseEvent*) {}

void ZTreeDir::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) WMLButtonDblClk(event->position().toPoint());
}

void ZTreeDir::mouseMoveEvent(QMouseEvent* event) {
    // Dragging with a button held would select rows.
    if (event->buttons() == Qt::NoButton) QTreeWidget::mouseMoveEvent(event);
}
