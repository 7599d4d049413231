#pragma once

#include <QObject>
#include <QString>
#include <cstdint>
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
    // Which mount this is (mountinfo's mount ID and major:minor): another device mounted at the
    // same point, or the same one mounted again, is another volume with other files. -1 and ""
    // for a volume not read from the mount table.
    int mountId = -1;
    std::string device = {};
    // The kernel reuses those two for the next mount; where it can tell, the mount's ID that is
    // never reused (0 where it cannot, or for a volume not read from the disk).
    std::uint64_t uniqueMountId = 0;

    bool operator==(const Volume&) const = default;
};

// Whether two volumes are the same mount: the same point, mount and device.
bool SameMount(const Volume& a, const Volume& b);

// The mounted volumes from /proc/self/mountinfo (or the given file's text, for tests), leaving out
// what ListedMounts leaves out and mount points that are not folders; sorted by root.
std::vector<Volume> VolumeList();
std::vector<Volume> ParseMountInfo(const std::string& mountinfo);

// The mounts of a mountinfo text that stand for volumes, sorted by root, as the desktop's file
// manager lists them: no kernel or virtual file system, nothing under /dev, /proc, /sys or /run
// (but /run/media), and of several mounts at one point the last, which hides the others. Only the
// text is read: root, source, type and identity are set, nothing on disk is looked at.
std::vector<Volume> ListedMounts(const std::string& mountinfo);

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
// The volume mounted at root, or one with root alone when none is listed there.
Volume VolumeAt(const std::string& root, const std::vector<Volume>& volumes);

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
