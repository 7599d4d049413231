#pragma once

#include <QObject>
#include <QString>
#include <string>
#include <vector>

class QSocketNotifier;

// The mounted volumes stand for the drives that the program speaks of. A volume's root (its
// mount point) stands for a drive letter and its root; only "/" ends with a separator.
enum class TDriveType { dtRemovable, dtFixed, dtNetwork, dtCDROM, dtRAM };

struct Volume {
    std::string root;    // mount point, as bytes
    std::string source;  // mount source (device, server:/export)
    std::string fsType;  // file system type
    std::string label;   // volume label, "" if unknown
    TDriveType type = TDriveType::dtFixed;

    bool operator==(const Volume&) const = default;
};

// The mounted volumes from /proc/self/mountinfo (or the given file's text, for tests), leaving out
// kernel and pseudo file systems and mount points that are not folders; sorted by root.
std::vector<Volume> VolumeList();
std::vector<Volume> ParseMountInfo(const std::string& mountinfo);

// Where the labels and the removable flags of block devices are looked up; tests point these at
// folders of their own.
struct VolumeSources {
    std::string labelDir = "/dev/disk/by-label";  // links named by label, to the device
    std::string blockDir = "/sys/class/block";    // one entry per block device and partition
};
std::vector<Volume> ParseMountInfo(const std::string& mountinfo, const VolumeSources& sources);

// The root of the volume that holds path: the mount point that is the longest leading run of
// whole path components. "/" when nothing longer matches.
std::string VolumeRootOf(const std::string& path, const std::vector<Volume>& volumes);

// The volume that holds the working directory, and making a volume current (chdir to its root,
// which fails when it cannot be entered).
std::string CurrentDriveRoot();
bool SetCurrentDrive(const std::string& root);

// The drive box text of a volume: the mount point, then for a local, optical or RAM volume a
// blank and its label in square brackets, for a network volume a blank and its source.
QString VolumeText(const Volume& volume);

// Reports that volumes were mounted or unmounted in the process's mount namespace. The kernel
// flags an open mount table (POLLPRI and POLLERR) at every change of the mounts; the watcher keeps
// one open and raises Changed when it is flagged.
class VolumeWatcher : public QObject {
    Q_OBJECT
  public:
    explicit VolumeWatcher(QObject* parent = nullptr);
    ~VolumeWatcher() override;
    VolumeWatcher(const VolumeWatcher&) = delete;
    VolumeWatcher& operator=(const VolumeWatcher&) = delete;

    // False when the table could not be opened: no change is ever reported then.
    bool IsWatching() const { return fd_ >= 0; }

  signals:
    void Changed();

  private:
    int fd_ = -1;
    QSocketNotifier* notifier_ = nullptr;
};
