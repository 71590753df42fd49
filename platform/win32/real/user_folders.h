// The user's folders under the XDG base-directory rules, computed in one place
// for the settings file, the files layer and the single-instance lock.
#pragma once
#include <string>

namespace win::backend {

struct UserFolders {
    std::string home;     // empty: no home at all (then every folder is empty)
    std::string config;   // $XDG_CONFIG_HOME, else <home>/.config
    std::string data;     // $XDG_DATA_HOME, else <home>/.local/share
    std::string runtime;  // $XDG_RUNTIME_DIR; empty when unset
};

// Environment look-up and the password file's home of the user, for tests.
using EnvLookup = const char* (*)(const char* name);
using PasswordHome = std::string (*)();

// A variable counts only when it holds an absolute path (relative values are
// ignored, whichever variable holds them). An unset or relative HOME falls back
// to the password file's home; there is never a shared fallback such as /tmp.
UserFolders ComputeUserFolders(EnvLookup env, PasswordHome password_home);
// The same from the process environment and the password file.
UserFolders CurrentUserFolders();
// The home directory the password file gives for the current user, or "".
std::string PasswordFileHome();

// The game's own folders (the settings folder "<config>/Quellmoor" and the data
// folder "<data>/Quellmoor/orven4"): each that exists must be a folder that
// belongs to the user and that nobody else may write. The folder of the game
// folder `game` ("<data>/Quellmoor/orven4/<game>", its settings and saves),
// when one is given and exists, must moreover be that folder itself, not a
// link to one elsewhere. Empty when they are fine, else a message for the
// player (UTF-8).
std::string CheckOwnFolders(const UserFolders& folders, const std::string& game = {});

// mkdir -p with mode 0700 for the folders it makes. True when `folder` is
// empty or ends up a folder.
bool MakePrivateFolders(const std::string& folder);

}  // namespace win::backend
