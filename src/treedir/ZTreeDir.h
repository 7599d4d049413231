#pragma once

#include <QTimer>
#include <QTreeWidget>
#include <string>

// The folder tree of one volume, read lazily. The face the main window relies on:
// CurrentPath, SetPath and the OnChange signal (raised once the selection has stayed unchanged
// for 50 ms).
class ZTreeDir : public QTreeWidget {
    Q_OBJECT
public:
    explicit ZTreeDir(QWidget* owner = nullptr);
    ~ZTreeDir() override;

    // The folder the control treats as current: a volume root or a folder path without a
    // trailing separator, as bytes.
    std::string CurrentPath;

    // Shows the volume of path and finds the folder it names; with select, that folder's node
    // becomes the selection.
    void SetPath(const std::string& path, bool select);

signals:
    // The selection changed and stayed unchanged for 50 ms.
    void OnChange(QTreeWidgetItem* node);
};
