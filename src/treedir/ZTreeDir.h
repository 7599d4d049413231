#pragma once

#include <QIcon>
#include <QTimer>
#include <QTreeWidget>
#include <string>
#include <vector>

struct Volume;

// The folder tree of one volume, read lazily. The face the main window relies on:
// CurrentPath, SetPath and the OnChange signal (raised once the selection has stayed unchanged
// for 50 ms).
//
// A volume stands for a drive: its mount point is the root node's label and the drive root.
// Every node keeps the bytes of its folder name; paths are built from those bytes, the labels
// shown are their decoded text.
class ZTreeDir : public QTreeWidget {
    Q_OBJECT
  public:
    explicit ZTreeDir(QWidget* owner = nullptr);
    ~ZTreeDir() override;

    // The volume whose tree is shown: its mount point, as bytes.
    std::string DriveRoot;
    // The folder the control treats as current: a volume root or a folder path without a
    // trailing separator, as bytes.
    std::string CurrentPath;
    // True once Init has built the tree for DriveRoot.
    bool Initialized = false;
    // Wait between the last change of selection and OnChange.
    static constexpr int ChangeDelay = 50;

    // Shows the volume of path and finds the folder it names; with select, that folder's node
    // becomes the selection. An empty path throws std::out_of_range before anything changes.
    void SetPath(const std::string& path, bool select);
    // Goes back to a folder the holder still shows (after one that could not be entered):
    // CurrentPath and the selection name it again, and no OnChange follows.
    void ReturnTo(const std::string& path);
    // Moves to folder (a full path) for a holder that lists it itself right away: no OnChange
    // follows, nor one still waiting from an earlier change. True when CurrentPath names folder.
    bool OpenPath(const std::string& folder);
    // Shows the tree of the volume mounted at root, building it when needed (also when another
    // volume has been mounted at root since); false when the volume cannot be made current.
    bool SetDrive(const std::string& root, bool select);
    // Builds the tree of DriveRoot: the root and its first level.
    bool Init(bool focus);
    // Walks rest (a path relative to node) one folder name at a time.
    bool fnSetFocus(QTreeWidgetItem* node, std::string rest, bool select);

    // A null name stands for no name at all.
    static std::string fnAppendPath(const std::string& path, const std::string* name);
    bool fnHasSubDirectory(const std::string& path, const std::string* name) const;
    void subAddDirectory(QTreeWidgetItem* node, const std::string& path, const std::string* name);
    std::string fnGetPath(const QTreeWidgetItem* node) const;
    void subExpand(QTreeWidgetItem* node);
    void subSetBmp(QTreeWidgetItem* node);

    // The key and left-button handlers that stand in for the tree widget's own.
    void WMKeyDown(int key);
    void WMLButtonDown(const QPoint& pos);
    void WMLButtonDblClk(const QPoint& pos);

    // The base's services as the handlers use them.
    QTreeWidgetItem* Root() const;
    QTreeWidgetItem* Selected() const;
    void Select(QTreeWidgetItem* node);
    // The placeholder is known by a mark, not by its label "__dummy__", so that a folder of that
    // name is listed, walked and selected like any other.
    static bool IsPlaceholder(const QTreeWidgetItem* node);
    static bool IsDescendant(const QTreeWidgetItem* node, const QTreeWidgetItem* ancestor);
    static std::string NameOf(const QTreeWidgetItem* node);

    // Where a point of the viewport lies in a row.
    enum class THitZone { None, Indent, Button, ImageOrLabel, Right };
    THitZone HitZoneAt(const QPoint& pos) const;

  signals:
    // The selection changed and stayed unchanged for 50 ms.
    void OnChange(QTreeWidgetItem* node);

  protected:
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

  private:
    bool SetDrive(const std::string& root, bool select, const std::vector<Volume>& volumes);
    QTreeWidgetItem* AddFolder(QTreeWidgetItem* parent, const std::string& name,
                               const std::string& folderPath);
    void SetSelectedIndex(QTreeWidgetItem* node, int index);
    void SortChildren(QTreeWidgetItem* node);
    void Collapse(QTreeWidgetItem* node);
    void Expand(QTreeWidgetItem* node);
    int LabelRight(const QTreeWidgetItem* node, const QRect& rect) const;
    void MoveSelectionTo(QTreeWidgetItem* node);

    QIcon closedIcon;  // closed folder, also while selected
    QIcon folderIcon;  // closed folder, open folder while selected
    QTimer changeTimer;
    // The mount whose tree is shown (as Volume tells mounts apart), -1, "" and 0 when none is
    // listed.
    int driveMountId = -1;
    std::string driveDevice;
    unsigned long long driveUniqueMountId = 0;
};
