// The single-instance lock: "Quellmoor-orven4.lock" in $XDG_RUNTIME_DIR, else
// "orven4.lock" in the game's own data folder (made with mode 0700). It is
// opened without following a symbolic link, must be a regular file of the
// user, and is held (flock) until the process ends.
#pragma once
#include <string>

#include "platform/win32/real/user_folders.h"

namespace win::backend {

enum class InstanceLock { taken, held_by_other, failed };

// The lock file for these folders ("" when there is no folder for it).
std::string InstanceLockPath(const UserFolders& folders);

// Takes the lock: taken (*fd holds it), held_by_other, or failed (*error says
// why, in UTF-8). Once taken, a child the process forks (without exec) closes
// its copy of the lock, ends when the process ends (parent-death signal) and
// takes SIGTERM and SIGINT with their default action.
InstanceLock TakeInstanceLock(const UserFolders& folders, int* fd, std::string* error);

}  // namespace win::backend
