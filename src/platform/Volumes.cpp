/*
 * Turns the kernel's mount table into the volumes a user can browse. ListedMounts works on the
 * text and keeps one mount for each mount point, without the kernel's and the system's places;
 * ParseMountInfo then asks the file system about each, drops what is no folder and adds type and
 * label. The other functions find a path's volume in such a list, compare or describe volumes, and
 * switch the working directory. A list is a snapshot, and VolumeWatcher signals when the table has
 * changed.
 */
#include "Volumes.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <sstream>

#include "DisplayName.h"

namespace {

// Kernel and virtual file systems: nothing a user keeps pictures on.
const std::set<std::string>& PseudoFileSystems() {
    static const std::set<std::string> names = {
        "proc",       "sysfs",     "cgroup",     "cgroup2",     "devpts",     "mqueue",
        "debugfs",    "tracefs",   "securityfs", "pstore",      "bpf",        "configfs",
        "fusectl",    "hugetlbfs", "autofs",     "binfmt_misc", "nsfs",       "efivarfs",
        "rpc_pipefs", "devtmpfs",  "selinuxfs",  "smackfs",     "apparmorfs", "nfsd",
        "cpuset",     "resctrl",   "binder",     "binderfs",    "fuse.lxcfs"};
    return names;
}

// A type listed here makes KindOf answer dtNetwork, and ParseMountInfo then skips the label
// lookup. The whole name must match, so FUSE types stand with their prefix.
const std::set<std::string>& NetworkFileSystems() {
    static const std::set<std::string> names = {"nfs",         "nfs4",         "cifs",
                                                "smb3",        "smbfs",        "ncpfs",
                                                "afs",         "ceph",         "davfs",
                                                "fuse.sshfs",  "sshfs",        "fuse.curlftpfs",
                                                "fuse.s3fs",   "fuse.rclone",  "fuse.glusterfs",
                                                "fuse.davfs2", "fuse.smbnetfs"};
    return names;
}

// mountinfo writes blanks, tabs, newlines and backslashes in names as \ooo.
std::string DecodeOctalEscapes(const std::string& field) {
    const auto isOctal = [](char c) { return c >= '0' && c <= '7'; };
    std::string out;
    for (size_t i = 0; i < field.size(); ++i) {
        // The bound ensures that three digits follow: \040 becomes 0 + 4 * 8 + 0 = 32, a blank. A
        // backslash without three octal digits is copied as it stands.
        if (field[i] == '\\' && i + 3 < field.size() && isOctal(field[i + 1]) &&
            isOctal(field[i + 2]) && isOctal(field[i + 3])) {
            out += static_cast<char>(((field[i + 1] - '0') << 6) | ((field[i + 2] - '0') << 3) |
                                     (field[i + 3] - '0'));
            i += 3;
        } else {
            out += field[i];
        }
    }
    return out;
}

// udev writes unsafe bytes of a label as \xNN.
std::string DecodeHexEscapes(const std::string& name) {
    std::string out;
    for (size_t i = 0; i < name.size(); ++i) {
        // Both digits are checked first because std::stoi throws when it finds none. \x20 becomes
        // a blank.
        if (name[i] == '\\' && i + 3 < name.size() && name[i + 1] == 'x' &&
            std::isxdigit(static_cast<unsigned char>(name[i + 2])) &&
            std::isxdigit(static_cast<unsigned char>(name[i + 3]))) {
            out += static_cast<char>(std::stoi(name.substr(i + 2, 2), nullptr, 16));
            i += 3;
        } else {
            out += name[i];
        }
    }
    return out;
}

// Lets a unique_ptr own the directory, so that LabelOf closes it on the return from inside its
// loop too.
struct DirCloser {
    void operator()(DIR* dir) const { ::closedir(dir); }
};

// The path with its symbolic links resolved, or an empty string when that fails. realpath
// allocates the result with malloc, hence free as the deleter.
std::string RealPath(const std::string& path) {
    std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(path.c_str(), nullptr),
                                                         &std::free);
    return resolved ? std::string(resolved.get()) : std::string();
}

// Linux 6.8 and later; Debian 12's headers predate it.
#ifndef STATX_MNT_ID_UNIQUE
#define STATX_MNT_ID_UNIQUE 0x4000U
#endif

// Whether path is a folder, and the unique ID of the mount it lies on (0 when the kernel has none).
bool IsDirectory(const std::string& path, std::uint64_t& uniqueMountId) {
    // The word struct is required, since statx is also the name of the function.
    struct statx info {};
    if (::statx(AT_FDCWD, path.c_str(), 0, STATX_TYPE | STATX_MNT_ID_UNIQUE, &info) != 0)
        return false;
    // The kernel sets in stx_mask the fields it really filled in; without this bit stx_mnt_id is
    // not a unique ID and must not be taken for one.
    uniqueMountId = (info.stx_mask & STATX_MNT_ID_UNIQUE) ? info.stx_mnt_id : 0;
    return (info.stx_mask & STATX_TYPE) && S_ISDIR(info.stx_mode);
}

// A file that cannot be read gives an empty line, which IsRemovableDevice takes as not removable.
std::string ReadFirstLine(const std::string& path) {
    std::ifstream file(path);
    std::string line;
    std::getline(file, line);
    return line;
}

// Searches labelDir for the entry that resolves to the same device as source; its decoded name is
// the label. A source that is no absolute path, such as tmpfs or host:/share, has none.
std::string LabelOf(const std::string& source, const std::string& labelDir) {
    if (source.empty() || source[0] != '/') return {};
    const std::string device = RealPath(source);
    if (device.empty()) return {};
    std::unique_ptr<DIR, DirCloser> dir(::opendir(labelDir.c_str()));
    if (!dir) return {};
    while (const dirent* entry = ::readdir(dir.get())) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..") continue;
        if (RealPath(labelDir + "/" + name) == device) return DecodeHexEscapes(name);
    }
    return {};
}

// A block device, or the disk a partition lies on, that the kernel marks as removable.
bool IsRemovableDevice(const std::string& source, const std::string& blockDir) {
    if (source.empty() || source[0] != '/') return false;
    const std::string device = RealPath(source);
    if (device.empty()) return false;
    std::string entry = RealPath(blockDir + "/" + device.substr(device.rfind('/') + 1));
    if (entry.empty()) return false;
    // The removable flag belongs to the disk, whose folder holds those of its partitions: for
    // /dev/sdb1 the entry ends in sdb/sdb1, and the step up reads sdb/removable.
    if (::access((entry + "/partition").c_str(), F_OK) == 0) entry += "/..";
    return ReadFirstLine(entry + "/removable") == "1";
}

// Strictly below folder, which itself does not count. The slash test keeps /media2 from passing as
// part of /media. A folder of "/" matches no ordinary path, so VolumeRootOf starts from it
// instead.
bool IsUnder(const std::string& path, const std::string& folder) {
    return path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 &&
           path[folder.size()] == '/';
}

// The system's own places, which the desktop's file manager does not list either: the devices'
// and the kernel's folders, and /run but for the removable volumes mounted under /run/media.
bool IsSystemPlace(const std::string& root) {
    for (const std::string place : {"/dev", "/proc", "/sys", "/run"}) {
        if (root != place && !IsUnder(root, place)) continue;
        // /run/user/1000 is a system place, /run/media/ann/stick is not.
        return !(root == "/run/media" || IsUnder(root, "/run/media"));
    }
    return false;
}

// The order decides: a disc mounted under /media is dtCDROM, not dtRemovable. The device lookup,
// which has to read files, comes last.
TDriveType KindOf(const Volume& volume, const VolumeSources& sources) {
    if (volume.fsType == "iso9660" || volume.fsType == "udf") return TDriveType::dtCDROM;
    if (NetworkFileSystems().count(volume.fsType)) return TDriveType::dtNetwork;
    if (volume.fsType == "tmpfs" || volume.fsType == "ramfs") return TDriveType::dtRAM;
    if (IsUnder(volume.root, "/media") || IsUnder(volume.root, "/run/media") ||
        IsRemovableDevice(volume.source, sources.blockDir))
        return TDriveType::dtRemovable;
    return TDriveType::dtFixed;
}

// The whole field must be a number: "36" gives 36, while "36x", "-4", an empty field and an
// overflow give -1.
int ParseId(const std::string& field) {
    int value = -1;
    const auto [end, error] = std::from_chars(field.data(), field.data() + field.size(), value);
    return error == std::errc() && end == field.data() + field.size() && value >= 0 ? value : -1;
}

// One row of the table and the mount it sits on.
struct Mount {
    Volume volume;
    int parentId = -1;
};

// One line: id parent major:minor root mount-point options [optional...] - type source super.
bool ParseLine(const std::string& line, Mount& mount) {
    std::istringstream in(line);
    std::vector<std::string> fields;
    for (std::string field; in >> field;) fields.push_back(field);
    // The number of optional fields varies, so type and source are found from the dash. In "36 25
    // 8:1 / /home rw shared:1 - ext4 /dev/sda1 rw" it is field 7, with the type in 8 and the
    // source in 9. Names are decoded only after the split, as a decoded blank would break it.
    const auto dash = std::find(fields.begin(), fields.end(), "-");
    if (fields.size() < 6 || dash == fields.end() || fields.end() - dash < 3 ||
        dash - fields.begin() < 6)
        return false;
    Volume& volume = mount.volume;
    volume.mountId = ParseId(fields[0]);
    mount.parentId = ParseId(fields[1]);
    volume.device = fields[2];
    volume.root = DecodeOctalEscapes(fields[4]);
    volume.fsType = DecodeOctalEscapes(*(dash + 1));
    volume.source = DecodeOctalEscapes(*(dash + 2));
    return volume.mountId >= 0 && !volume.root.empty() && volume.root[0] == '/';
}

}  // namespace

// Works from the text alone and does not touch the mounted file systems. The map yields the
// volumes in byte order of their roots; uniqueMountId, type and label are left for ParseMountInfo.
std::vector<Volume> ListedMounts(const std::string& mountinfo) {
    std::map<std::string, std::vector<Mount>> byRoot;
    std::istringstream in(mountinfo);
    for (std::string line; std::getline(in, line);) {
        Mount mount;
        if (ParseLine(line, mount)) byRoot[mount.volume.root].push_back(mount);
    }
    std::vector<Volume> volumes;
    for (const auto& [root, mounts] : byRoot) {
        // Of several mounts at one point the one seen is the one no other sits on; the table
        // lists it last when the links do not tell.
        std::set<int> satOn;
        // With mount 40 on parent 25 and mount 41 on parent 40 at the same point, satOn is {25,
        // 40}, so 41 is the top one.
        for (const Mount& mount : mounts) satOn.insert(mount.parentId);
        const Mount* top = &mounts.back();
        for (const Mount& mount : mounts)
            if (!satOn.count(mount.volume.mountId)) top = &mount;
        // Only the top mount is judged: a pseudo file system there hides the mount point even if a
        // disk lies beneath it.
        if (PseudoFileSystems().count(top->volume.fsType) || IsSystemPlace(root)) continue;
        volumes.push_back(top->volume);
    }
    return volumes;
}

std::vector<Volume> ParseMountInfo(const std::string& mountinfo, const VolumeSources& sources) {
    std::vector<Volume> volumes;
    for (Volume& volume : ListedMounts(mountinfo)) {
        // A bind-mounted file is no folder to browse.
        if (!IsDirectory(volume.root, volume.uniqueMountId)) continue;
        volume.type = KindOf(volume, sources);
        // VolumeText shows a network volume's source in place of a label.
        if (volume.type != TDriveType::dtNetwork)
            volume.label = LabelOf(volume.source, sources.labelDir);
        volumes.push_back(std::move(volume));
    }
    return volumes;
}

std::vector<Volume> ParseMountInfo(const std::string& mountinfo) {
    return ParseMountInfo(mountinfo, VolumeSources{});
}

std::vector<Volume> VolumeList() {
    std::ifstream file("/proc/self/mountinfo");
    std::stringstream text;
    text << file.rdbuf();
    std::vector<Volume> volumes = ParseMountInfo(text.str());
    // An unreadable table parses to nothing; the root folder then stands in, so callers get at
    // least one volume.
    if (volumes.empty()) volumes.push_back(Volume{"/", "", "", "", TDriveType::dtFixed});
    return volumes;
}

// The longest root that holds path wins: with /mnt and /mnt/usb listed, /mnt/usb/a gives /mnt/usb
// and /mnt/usb2 gives /mnt. The comparison is purely textual, so symbolic links in path are not
// followed.
std::string VolumeRootOf(const std::string& path, const std::vector<Volume>& volumes) {
    std::string best = "/";
    for (const Volume& volume : volumes) {
        const std::string& root = volume.root;
        if (root.size() <= best.size() || root == "/") continue;
        if (path == root || IsUnder(path, root)) best = root;
    }
    return best;
}

// A root that is not in the list comes back as a volume with only its root set.
Volume VolumeAt(const std::string& root, const std::vector<Volume>& volumes) {
    for (const Volume& volume : volumes)
        if (volume.root == root) return volume;
    Volume none;
    none.root = root;
    return none;
}

// The kernel can reuse a mountId after an unmount, so another stick at the same place may match in
// the first three; uniqueMountId tells them apart where the kernel supplies it. ListedMounts does
// not fill it in, so compare volumes from the same kind of scan.
bool SameMount(const Volume& a, const Volume& b) {
    return a.root == b.root && a.mountId == b.mountId && a.device == b.device &&
           a.uniqueMountId == b.uniqueMountId;
}

std::string CurrentDriveRoot() {
    // With a null buffer getcwd allocates one, which free releases. It fails when the working
    // directory has been deleted, and "/" is used then.
    std::unique_ptr<char, decltype(&std::free)> cwd(::getcwd(nullptr, 0), &std::free);
    return VolumeRootOf(cwd ? std::string(cwd.get()) : std::string("/"), VolumeList());
}

// Changes the working directory of the whole process, so relative paths everywhere follow it.
// CurrentDriveRoot derives its answer from the same state.
bool SetCurrentDrive(const std::string& root) {
    return ::chdir(root.c_str()) == 0;
}

QString VolumeText(const Volume& volume) {
    QString text = DisplayName(volume.root);
    if (volume.type == TDriveType::dtNetwork) {
        if (!volume.source.empty()) text += QLatin1Char(' ') + DisplayName(volume.source);
    } else if (!volume.label.empty()) {
        text += QStringLiteral(" [") + DisplayName(volume.label) + QLatin1Char(']');
    }
    return text;
}

VolumeWatcher::VolumeWatcher(QObject* parent) : QObject(parent) {
    fd_ = ::open("/proc/self/mountinfo", O_RDONLY | O_CLOEXEC);
    // Without the table there is no notifier, and Changed is not raised.
    if (fd_ < 0) return;
    // The flag is taken back by the poll that reports it: nothing needs to be read here.
    notifier_ = new QSocketNotifier(fd_, QSocketNotifier::Exception, this);
    connect(notifier_, &QSocketNotifier::activated, this, &VolumeWatcher::Changed);
}

VolumeWatcher::~VolumeWatcher() {
    // The notifier must go before its descriptor is closed; left to QObject's destructor, it would
    // outlive it.
    delete notifier_;
    if (fd_ >= 0) ::close(fd_);
}
