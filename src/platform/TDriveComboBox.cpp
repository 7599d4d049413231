#include "TDriveComboBox.h"

#include <QStyle>

namespace {
QIcon DriveIcon(const QStyle* style, TDriveType type) {
    switch (type) {
        case TDriveType::dtRemovable:
            return style->standardIcon(QStyle::SP_DriveFDIcon);
        case TDriveType::dtNetwork:
            return style->standardIcon(QStyle::SP_DriveNetIcon);
        case TDriveType::dtCDROM:
            return style->standardIcon(QStyle::SP_DriveCDIcon);
        case TDriveType::dtRAM:
            return style->standardIcon(QStyle::SP_ComputerIcon);
        case TDriveType::dtFixed:
            break;
    }
    return style->standardIcon(QStyle::SP_DriveHDIcon);
}
}  // namespace

TDriveComboBox::TDriveComboBox(QWidget* parent) : QComboBox(parent) {
    setEditable(false);
    setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    BuildList(VolumeList(), CurrentDriveRoot());
    connect(this, &QComboBox::activated, this, &TDriveComboBox::Chosen);
}

void TDriveComboBox::BuildList(const std::vector<Volume>& volumes, const std::string& drive) {
    const QSignalBlocker blocker(this);
    volumes_ = volumes;
    clear();
    for (const Volume& volume : volumes_)
        addItem(DriveIcon(style(), volume.type), VolumeText(volume));
    SetDrive(drive);
}

void TDriveComboBox::SetDrive(const std::string& drive) {
    const QSignalBlocker blocker(this);
    for (size_t i = 0; i < volumes_.size(); ++i) {
        if (volumes_[i].root == drive) {
            setCurrentIndex(static_cast<int>(i));
            drive_ = drive;
            return;
        }
    }
    // A root that is not among the volumes (gone meanwhile) is still the drive the box names.
    setCurrentIndex(-1);
    drive_ = drive;
}

void TDriveComboBox::Chosen(int index) {
    if (index < 0 || index >= static_cast<int>(volumes_.size())) return;
    if (volumes_[static_cast<size_t>(index)].root == drive_) return;
    drive_ = volumes_[static_cast<size_t>(index)].root;
    emit OnChange();
}
