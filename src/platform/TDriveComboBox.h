#pragma once

#include <QComboBox>
#include <string>
#include <vector>

#include "Volumes.h"

// The drive box: the mounted volumes with the picture of their kind. Its drive is a volume's
// root; it starts on the volume that holds the working directory.
class TDriveComboBox : public QComboBox {
    Q_OBJECT
  public:
    explicit TDriveComboBox(QWidget* parent = nullptr);

    // Reads the volumes again and shows the given (or the current) drive.
    void BuildList(const std::vector<Volume>& volumes, const std::string& drive);

    const std::string& Drive() const { return drive_; }
    // Shows the volume whose root is drive; raises no change event.
    void SetDrive(const std::string& drive);

    const std::vector<Volume>& Volumes() const { return volumes_; }

  signals:
    // The user chose another drive.
    void OnChange();

  private:
    void Chosen(int index);

    std::vector<Volume> volumes_;
    std::string drive_;
};
