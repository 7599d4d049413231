#pragma once

#include <QTimer>
#include <string>
#include <vector>

#include "TComboBox.h"
#include "Volumes.h"

// The drive box: the mounted volumes with the picture of their kind. Its drive is a volume's
// root; it starts on the volume that holds the working directory, and follows the volumes as they
// are mounted and unmounted. A new volume mounted at the drive's point is a drive change.
class TDriveComboBox : public TComboBox {
    Q_OBJECT
  public:
    explicit TDriveComboBox(QWidget* parent = nullptr);

    // Lists the given volumes and shows the given drive; raises no change event.
    void BuildList(const std::vector<Volume>& volumes, const std::string& drive);
    // Reads the mounted volumes again and lists them, keeping the drive shown; raises the change
    // event only when another volume is now mounted at the drive's point. While the list is open
    // the new list waits until it closes.
    void RefreshVolumes();

    const std::string& Drive() const { return drive_; }
    // Shows the volume whose root is drive; raises no change event.
    void SetDrive(const std::string& drive);

    const std::vector<Volume>& Volumes() const { return volumes_; }

  signals:
    // The user chose another drive, or another volume was mounted at the drive's point.
    void OnChange();

  protected:
    // A drive that is no longer mounted is still named, greyed, while it is the box's drive.
    QString UnlistedText() const override;
    QIcon UnlistedIcon() const override;
    // A long mount point shows its start and its end.
    QString Elide(const QString& text, const QFontMetrics& metrics, int room) const override {
        return ElideKeepingEnd(text, metrics, room);
    }

  private:
    void Chosen(int index);

    std::vector<Volume> volumes_;
    std::string drive_;
    // The box's drive as it was last listed.
    Volume shown_;
    VolumeWatcher watcher_;
    // Gathers the reports of several mounts made at once into one reading.
    QTimer refreshTimer_;
};
