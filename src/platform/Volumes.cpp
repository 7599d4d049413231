#include "Volumes.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <sstream>

#include "DisplayName.h"

namespace {

// Kernel and pseudo file systems: nothing a user keeps pictures on (devtmpfs, cgroup2 and
// selinuxfs are kernel file systems of the same kind).
const std::set<std::string>& PseudoFileSystems() {
    static const std::set<std::string> names = {
        "proc",    "sysfs",       "cgroup", "cgroup2",  "devpts",     "mqueue",   "debugfs",
        "tracefs", "securityfs",  "pstore", "bpf",      "configfs",   "fusectl",  "hugetlbfs",
        "autofs",  "binfmt_misc", "nsfs",   "efivarfs", "rpc_pipefs", "devtmpfs", "selinuxfs"};
    return names;
}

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

struct DirCloser {
    void operator()(DIR* dir) const { ::closedir(dir); }
};

std::string RealPath(const std::string& path) {
    std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(path.c_str(), nullptr),
                                                         &std::free);
    return resolved ? std::string(resolved.get()) : std::string();
}

bool IsDirectory(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

std::string ReadFirstLine(const std::string& path) {
    std::ifstream file(path);
    std::string line;
    std::getline(file, line);
    return line;
}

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
    if (::access((entry + "/partition").c_str(), F_OK) == 0) entry += "/..";
    return ReadFirstLine(entry + "/removable") == "1";
}

bool IsUnder(const std::string& path, const std::string& folder) {
    return path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 &&
           path[folder.size()] == '/';
}

TDriveType KindOf(const Volume& volume, const VolumeSources& sources) {
    if (volume.fsType == "iso9660" || volume.fsType == "udf") return TDriveType::dtCDROM;
    if (NetworkFileSystems().count(volume.fsType)) return TDriveType::dtNetwork;
    if (volume.fsType == "tmpfs" || volume.fsType == "ramfs") return TDriveType::dtRAM;
    if (IsUnder(volume.root, "/media") || IsUnder(volume.root, "/run/media") ||
        IsRemovableDevice(volume.source, sources.blockDir))
        return TDriveType::dtRemovable;
    return TDriveType::dtFixed;
}

// One line: id parent major:minor root mount-point options [optional...] - type source super.
bool ParseLine(const std::string& line, Volume& volume) {
    std::istringstream in(line);
    std::vector<std::string> fields;
    for (std::string field; in >> field;) fields.push_back(field);
    const auto dash = std::find(fields.begin(), fields.end(), "-");
    if (fields.size() < 6 || dash == fields.end() || fields.end() - dash < 3 ||
        dash - fields.begin() < 6)
        return false;
    volume.root = DecodeOctalEscapes(fields[4]);
    volume.fsType = DecodeOctalEscapes(*(dash + 1));
    volume.source = DecodeOctalEscapes(*(dash + 2));
    return !volume.root.empty() && volume.root[0] == '/';
}

}  // namespace

std::vector<Volume> ParseMountInfo(const std::string& mountinfo, const VolumeSources& sources) {
    // A later mount on the same point hides the earlier one.
    std::map<std::string, Volume> byRoot;
    std::istringstream in(mountinfo);
    for (std::string line; std::getline(in, line);) {
        Volume volume;
        if (!ParseLine(line, volume)) continue;
        if (PseudoFileSystems().count(volume.fsType)) {
            byRoot.erase(volume.root);
            continue;
        }
        byRoot[volume.root] = volume;
    }
    std::vector<Volume> volumes;
    for (auto& [root, volume] : byRoot) {
        // A bind-mounted file is no folder to browse.
        if (!IsDirectory(root)) continue;
        volume.type = KindOf(volume, sources);
        if (volume.type != TDriveType::dtNetwork)
            volume.label = LabelOf(volume.source, sources.labelDir);
        volumes.push_back(volume);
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
    if (volumes.empty()) volumes.push_back(Volume{"/", "", "", "", TDriveType::dtFixed});
    return volumes;
}

std::string VolumeRootOf(const std::string& path, const std::vector<Volume>& volumes) {
    std::string best = "/";
    for (const Volume& volume : volumes) {
        const std::string& root = volume.root;
        if (root.size() <= best.size() || root == "/") continue;
        if (path == root || IsUnder(path, root)) best = root;
    }
    return best;
}

std::string CurrentDriveRoot() {
    std::unique_ptr<char, decltype(&std::free)> cwd(::getcwd(nullptr, 0), &std::free);
    return VolumeRootOf(cwd ? std::string(cwd.get()) : std::string("/"), VolumeList());
}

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
    if (fd_ < 0) return;
    // The flag is taken back by the poll that reports it: nothing needs to be read here.
    notifier_ = new QSocketNotifier(fd_, QSocketNotifier::Exception, this);
    connect(notifier_, &QSocketNotifier::activated, this, &VolumeWatcher::Changed);
}

VolumeWatcher::~VolumeWatcher() {
    delete notifier_;
    if (fd_ >= 0) ::close(fd_);
}
