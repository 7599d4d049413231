#include "ZTreeDir.h"

#include "platform/Volumes.h"

ZTreeDir::ZTreeDir(QWidget* owner) : QTreeWidget(owner) {
    setHeaderHidden(true);
    CurrentPath = CurrentDriveRoot();
}

ZTreeDir::~ZTreeDir() = default;

void ZTreeDir::SetPath(const std::string& path, bool select) {
    (void)select;
    if (SetCurrentDrive(VolumeRootOf(path, VolumeList()))) CurrentPath = path;
}
