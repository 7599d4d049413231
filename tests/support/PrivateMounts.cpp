/*
 * Wraps the Linux mount calls behind one process-wide flag. Until Enter has set it, the mounting
 * functions return an error text without touching any mount, so a test cannot change the machine's
 * own mounts by mistake.
 */
#include "PrivateMounts.h"

#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>

namespace {
bool entered = false;

// Reads errno, so call it straight after the failing call.
QString Failure(const char* what, const std::string& folder) {
    return QString::fromLatin1(what) + QLatin1Char(' ') + QString::fromStdString(folder) +
           QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(errno));
}
}  // namespace

namespace PrivateMounts {

bool Enter() {
    if (entered) return true;
    if (::unshare(CLONE_NEWNS) != 0) return false;
    // Nothing mounted here propagates back to the machine's namespace.
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return false;
    // Set only after both steps succeed: a new namespace that still propagates must not be mounted
    // in.
    entered = true;
    return true;
}

bool Available() {
    return entered;
}

QString MountTmpfs(const std::string& folder) {
    if (!entered) return QStringLiteral("no private mount namespace");
    // A folder that already exists is fine and becomes the mount point.
    if (::mkdir(folder.c_str(), 0755) != 0 && errno != EEXIST) return Failure("mkdir", folder);
    if (::mount("tmpfs", folder.c_str(), "tmpfs", 0, "size=4m") != 0)
        return Failure("mount", folder);
    return {};
}

QString Move(const std::string& from, const std::string& to) {
    if (!entered) return QStringLiteral("no private mount namespace");
    if (::mount(from.c_str(), to.c_str(), nullptr, MS_MOVE, nullptr) != 0)
        return Failure("move to", to);
    return {};
}

QString Unmount(const std::string& folder, bool detach) {
    if (!entered) return QStringLiteral("no private mount namespace");
    // Without detach, a volume still in use makes this fail with EBUSY.
    if (::umount2(folder.c_str(), detach ? MNT_DETACH : 0) != 0) return Failure("umount", folder);
    return {};
}

}  // namespace PrivateMounts
