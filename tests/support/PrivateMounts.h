#pragma once

#include <QString>
#include <string>

// Real mounts for tests. The test process takes a mount namespace of its own before anything
// else, so that what it mounts is seen by it alone, never leaks to the machine and vanishes with
// the process. Needs root (CI runs the tests as root); tests that mount skip without it.
namespace PrivateMounts {

// Call first in main, before any thread exists: threads started later share the namespace, those
// started before keep the machine's. False when the namespace cannot be made.
bool Enter();
// Whether Enter succeeded.
bool Available();

// Mounts a tmpfs at folder (made when missing). Returns "" or what went wrong.
QString MountTmpfs(const std::string& folder);
// Moves the mount at from to the folder to (on top of what is mounted there), so that a volume
// filled elsewhere appears at once. Returns "" or what went wrong.
QString Move(const std::string& from, const std::string& to);
// Unmounts folder; detach unmounts at once even while the volume is in use (a process's working
// folder), as a forced eject does. Returns "" or what went wrong.
QString Unmount(const std::string& folder, bool detach = false);

}  // namespace PrivateMounts
