/*
 * Works out where a user's settings, data and runtime files belong, and guards the folders used
 * there. Environment values and the password file are turned into a UserFolders, which
 * CheckOwnFolders then inspects on disk without changing anything. Creating folders is a separate
 * step, and folders that do not exist yet pass the check. The look-ups are passed in as function
 * pointers, so the path rules can run without the real environment.
 */
#include "platform/win32/real/user_folders.h"

#include <cerrno>
#include <cstdlib>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace win::backend {
namespace {

// Unset, empty and relative values all give an empty string. Trailing slashes go, so "/home/u//"
// becomes "/home/u", while a lone "/" is kept.
std::string Absolute(EnvLookup env, const char* name) {
    const char* v = env(name);
    if (!v || v[0] != '/') return {};
    std::string s = v;
    while (s.size() > 1 && s.back() == '/') s.pop_back();
    return s;
}

// Needed because std::getenv returns char*, so its address does not fit EnvLookup.
const char* ProcessEnv(const char* name) { return std::getenv(name); }

}  // namespace

std::string PasswordFileHome() {
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf gives -1 when the system names no limit; 16384 bytes are used then.
    std::vector<char> buf(size > 0 ? size_t(size) : 16384);
    passwd pw{};
    passwd* found = nullptr;
    // A user without an entry is not an error for getpwuid_r: it returns 0 and leaves found null,
    // so both are tested.
    if (::getpwuid_r(::getuid(), &pw, buf.data(), buf.size(), &found) != 0 || !found || !found->pw_dir ||
        found->pw_dir[0] != '/')
        return {};
    return found->pw_dir;
}

UserFolders ComputeUserFolders(EnvLookup env, PasswordHome password_home) {
    UserFolders f;
    f.home = Absolute(env, "HOME");
    if (f.home.empty()) f.home = password_home();
    // Read before the early return, since the runtime folder does not depend on a home. Config and
    // data stay empty without one, even if their own variables are set.
    f.runtime = Absolute(env, "XDG_RUNTIME_DIR");
    if (f.home.empty()) return f;
    f.config = Absolute(env, "XDG_CONFIG_HOME");
    if (f.config.empty()) f.config = f.home + "/.config";
    f.data = Absolute(env, "XDG_DATA_HOME");
    if (f.data.empty()) f.data = f.home + "/.local/share";
    return f;
}

UserFolders CurrentUserFolders() { return ComputeUserFolders(&ProcessEnv, &PasswordFileHome); }

namespace {

// Why the folder `folder`, whose status is `st`, is no folder of this user's
// own that nobody else may write; empty when it is one.
std::string OwnFolderProblem(const std::string& folder, const struct stat& st) {
    if (!S_ISDIR(st.st_mode)) return "\"" + folder + "\" is not a folder; move it away and start again.";
    if (st.st_uid != ::getuid())
        return "The folder \"" + folder + "\" belongs to another user; the game does not use it. "
               "Remove it and start again.";
    // Either write bit is enough to refuse: mode 0775 fails because of the group bit, 0755 passes.
    if (st.st_mode & (S_IWGRP | S_IWOTH))
        return "Other users may write to the folder \"" + folder + "\"; the game does not use it. "
               "Run chmod go-w on it and start again.";
    return {};
}

}  // namespace

std::string CheckOwnFolders(const UserFolders& folders, const std::string& game) {
    if (folders.home.empty())
        return "No home folder is known for this user (HOME is unset and the password file names none); "
               "the game does not keep its settings and saves in a shared folder. Set HOME and start again.";
    const std::string own[] = {folders.config + "/Quellmoor", folders.data + "/Quellmoor",
                               folders.data + "/Quellmoor/orven4"};
    for (const std::string& folder : own) {
        struct stat st{};
        // stat follows links, so these folders may be links; the target's owner and mode are what
        // count.
        if (::stat(folder.c_str(), &st) != 0) continue;  // made later, mode 0700
        if (std::string why = OwnFolderProblem(folder, st); !why.empty()) return why;
    }
    // The game's own settings and saves are written, and its leftovers
    // deleted, in its folder: never through a link to some other place.
    if (!game.empty()) {
        const std::string folder = folders.data + "/Quellmoor/orven4/" + game;
        struct stat st{};
        // lstat looks at the entry itself, which is how a link is noticed here. The link test
        // comes first because OwnFolderProblem would merely call a link "not a folder".
        if (::lstat(folder.c_str(), &st) != 0) return {};  // made later, mode 0700
        if (S_ISLNK(st.st_mode))
            return "The game's folder \"" + folder + "\" is a link to another place; the game keeps its settings "
                   "and saves only in a folder of its own there. Move the link away and start again.";
        return OwnFolderProblem(folder, st);
    }
    return {};
}

// Makes missing parents first by calling itself on the path up to the last slash, stopping at the
// first ancestor that exists. Existing folders keep their mode.
bool MakePrivateFolders(const std::string& folder) {
    if (folder.empty()) return true;
    struct stat st{};
    if (::stat(folder.c_str(), &st) == 0) return S_ISDIR(st.st_mode);
    auto slash = folder.find_last_of('/');
    if (slash != std::string::npos && slash > 0 && !MakePrivateFolders(folder.substr(0, slash))) return false;
    // EEXIST counts as success because another process may have made the folder since the stat
    // above.
    return ::mkdir(folder.c_str(), 0700) == 0 || errno == EEXIST;
}

}  // namespace win::backend
