#include "TDriveComboBox.h"

#include <QAbstractItemView>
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

constexpr int kRefreshDelay = 100;  // ms
}  // namespace

TDriveComboBox::TDriveComboBox(QWidget* parent) : TComboBox(parent), watcher_(this) {
    setEditable(false);
    setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    BuildList(VolumeList(), CurrentDriveRoot());
    connect(this, &QComboBox::activated, this, &TDriveComboBox::Chosen);
    // A child of the box with a name, so that a test can watch it.
    refreshTimer_.setParent(this);
    refreshTimer_.setObjectName(QStringLiteral("refreshTimer"));
    refreshTimer_.setSingleShot(true);
    refreshTimer_.setInterval(kRefreshDelay);
    connect(&watcher_, &VolumeWatcher::Changed, &refreshTimer_, qOverload<>(&QTimer::start));
    connect(&refreshTimer_, &QTimer::timeout, this, &TDriveComboBox::RefreshVolumes);
}

void TDriveComboBox::BuildList(const std::vector<Volume>& volumes, const std::string& drive) {
    const QSignalBlocker blocker(this);
    volumes_ = volumes;
    clear();
    for (const Volume& volume : volumes_)
        addItem(DriveIcon(style(), volume.type), VolumeText(volume));
    SetDrive(drive);
}

void TDriveComboBox::RefreshVolumes() {
    // Rows that moved under an open list would turn a click into another volume.
    if (view()->isVisible()) {
        refreshTimer_.start();
        return;
    }
    std::vector<Volume> volumes = VolumeList();
    if (volumes == volumes_) return;
    const Volume before = shown_;
    BuildList(volumes, drive_);
    update();
    // Another device, or the same one mounted again, at the drive's point holds other files: the
    // holder reads it as a volume chosen anew. A drive that is gone raises nothing.
    if (currentIndex() >= 0 && !SameMount(shown_, before)) emit OnChange();
}

void TDriveComboBox::SetDrive(const std::string& drive) {
    const QSignalBlocker blocker(this);
    drive_ = drive;
    for (size_t i = 0; i < volumes_.size(); ++i) {
        if (volumes_[i].root == drive) {
            setCurrentIndex(static_cast<int>(i));
            shown_ = volumes_[i];
            return;
        }
    }
    // A root that is not among the volumes (gone meanwhile) is still the drive the box names.
    setCurrentIndex(-1);
    if (shown_.root != drive) shown_ = VolumeAt(drive, {});
}

QString TDriveComboBox::UnlistedText() const {
    return drive_.empty() ? QString() : VolumeText(shown_);
}

QIcon TDriveComboBox::UnlistedIcon() const {
    return drive_.empty() ? QIcon() : DriveIcon(style(), shown_.type);
}

void TDriveComboBox::Chosen(int index) {
    if (index < 0 || index >= static_cast<int>(volumes_.size())) return;
    const Volume& chosen = volumes_[static_cast<size_t>(index)];
    if (SameMount(chosen, shown_)) return;
    drive_ = chosen.root;
    shown_ = chosen;
    emit OnChange();
}
