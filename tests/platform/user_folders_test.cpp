// The user's folders, the game's own folder check, the instance lock and
// files written without following a planted link.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <filesystem>
#include <map>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/win32/real/instance_lock.h"
#include "platform/win32/real/user_folders.h"
#include "platform/win32/windows.h"
#include "tests/support/fake_platform.h"

namespace {

using namespace win::backend;

std::map<std::string, std::string> g_env;
const char* FakeEnv(const char* name) {
    auto it = g_env.find(name);
    return it == g_env.end() ? nullptr : it->second.c_str();
}
std::string PasswdHome() { return "/home/pw"; }
std::string NoPasswdHome() { return ""; }

struct FolderCase {
    std::map<std::string, std::string> env;
    bool passwd;
    const char* home;
    const char* config;
    const char* data;
    const char* runtime;
};

TEST(UserFolders, FollowTheXdgRules) {
    const FolderCase cases[] = {
        {{{"HOME", "/h"}}, true, "/h", "/h/.config", "/h/.local/share", ""},
        {{{"HOME", "/h/"}, {"XDG_CONFIG_HOME", "/c"}, {"XDG_DATA_HOME", "/d"}, {"XDG_RUNTIME_DIR", "/r"}},
         true, "/h", "/c", "/d", "/r"},
        // Relative values count as unset, for every variable alike.
        {{{"HOME", "/h"}, {"XDG_CONFIG_HOME", "c"}, {"XDG_DATA_HOME", "./d"}, {"XDG_RUNTIME_DIR", "r"}},
         true, "/h", "/h/.config", "/h/.local/share", ""},
        {{{"HOME", "h"}}, true, "/home/pw", "/home/pw/.config", "/home/pw/.local/share", ""},
        // No HOME: the password file's home, never a shared folder.
        {{}, true, "/home/pw", "/home/pw/.config", "/home/pw/.local/share", ""},
        {{{"HOME", ""}, {"XDG_DATA_HOME", "/d"}}, false, "", "", "", ""},
    };
    for (const FolderCase& c : cases) {
        g_env = c.env;
        UserFolders f = ComputeUserFolders(&FakeEnv, c.passwd ? &PasswdHome : &NoPasswdHome);
        EXPECT_EQ(f.home, c.home);
        EXPECT_EQ(f.config, c.config);
        EXPECT_EQ(f.data, c.data);
        EXPECT_EQ(f.runtime, c.runtime);
    }
    EXPECT_NE(CheckOwnFolders(UserFolders{}).find("No home folder"), std::string::npos);
}

class OwnFolders : public ::testing::Test {
protected:
    UserFolders Folders() const {
        return {scratch.path() + "/home", scratch.path() + "/config", scratch.path() + "/data",
                scratch.path() + "/run"};
    }
    testsupport::ScratchDir scratch;
};

TEST_F(OwnFolders, FoldersOthersMayWriteAreRefused) {
    EXPECT_EQ(CheckOwnFolders(Folders()), "");  // none made yet
    std::string own = scratch.path() + "/data/Quellmoor/orven4";
    std::filesystem::create_directories(own);
    ::chmod(own.c_str(), 0700);
    ::chmod((scratch.path() + "/data/Quellmoor").c_str(), 0700);
    EXPECT_EQ(CheckOwnFolders(Folders()), "");
    ::chmod(own.c_str(), 0777);
    EXPECT_NE(CheckOwnFolders(Folders()).find("Other users may write"), std::string::npos);
    ::chmod(own.c_str(), 0700);
    std::string settings = scratch.path() + "/config/Quellmoor";
    scratch.Write("config/Quellmoor", "not a folder");
    EXPECT_NE(CheckOwnFolders(Folders()).find("is not a folder"), std::string::npos);
    std::filesystem::remove(settings);
    EXPECT_EQ(win::CheckUserFolders(), "");  // the real file system under the scratch HOME
}

// The folder of a game folder (its own settings and saves, under the data
// folder) must be that folder itself: a link to another place, even to a
// folder of the user's own, is refused, and so is a folder others may write
// or a file in its place. A game without its folder yet is fine.
TEST_F(OwnFolders, AGamesOwnFolderMustBeItselfNotALinkElsewhere) {
    const std::string game = "lantern-0000abcd";
    const std::string own = scratch.path() + "/data/Quellmoor/orven4";
    const std::string folder = own + "/" + game;
    EXPECT_EQ(CheckOwnFolders(Folders(), game), "");
    std::filesystem::create_directories(own);
    ::chmod(own.c_str(), 0700);
    ::chmod((scratch.path() + "/data/Quellmoor").c_str(), 0700);
    EXPECT_EQ(CheckOwnFolders(Folders(), game), "");

    const std::string elsewhere = scratch.path() + "/elsewhere";
    std::filesystem::create_directories(elsewhere);
    ::chmod(elsewhere.c_str(), 0700);
    std::filesystem::create_directory_symlink(elsewhere, folder);
    const std::string link = "The game's folder \"" + folder + "\" is a link to another place; the game keeps its "
                             "settings and saves only in a folder of its own there. Move the link away and start again.";
    EXPECT_EQ(CheckOwnFolders(Folders(), game), link);
    EXPECT_EQ(win::CheckUserFolders(game), link) << "the real file system under the scratch HOME";
    EXPECT_EQ(CheckOwnFolders(Folders()), "") << "without a game only the shared folders count";
    std::filesystem::remove(folder);

    std::filesystem::create_directories(folder);
    ::chmod(folder.c_str(), 0700);
    EXPECT_EQ(CheckOwnFolders(Folders(), game), "");
    EXPECT_EQ(win::CheckUserFolders(game), "");
    ::chmod(folder.c_str(), 0777);
    EXPECT_NE(CheckOwnFolders(Folders(), game).find("Other users may write to the folder \"" + folder + "\""),
              std::string::npos);
    std::filesystem::remove(folder);
    scratch.Write("data/Quellmoor/orven4/" + game, "not a folder");
    EXPECT_NE(CheckOwnFolders(Folders(), game).find("is not a folder"), std::string::npos);
}

TEST_F(OwnFolders, InstanceLockIsHeldOnceAndNeverFollowsALink) {
    UserFolders f = Folders();
    int fd = -1, second = -1;
    std::string why;
    ASSERT_EQ(TakeInstanceLock(f, &fd, &why), InstanceLock::taken) << why;
    EXPECT_EQ(InstanceLockPath(f), scratch.path() + "/run/Quellmoor-orven4.lock");
    EXPECT_EQ(TakeInstanceLock(f, &second, &why), InstanceLock::held_by_other);
    ::close(fd);

    // Without a runtime folder: the game's own data folder, made private.
    f.runtime.clear();
    ASSERT_EQ(TakeInstanceLock(f, &fd, &why), InstanceLock::taken) << why;
    struct stat st{};
    ASSERT_EQ(::stat((f.data + "/Quellmoor/orven4").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    ::close(fd);

    // A link planted where the lock goes is not followed.
    f = Folders();
    std::string victim = scratch.path() + "/home/victim";
    scratch.Write("home/victim", "keep");
    ::unlink(InstanceLockPath(f).c_str());
    ASSERT_EQ(::symlink(victim.c_str(), InstanceLockPath(f).c_str()), 0);
    EXPECT_EQ(TakeInstanceLock(f, &fd, &why), InstanceLock::failed);
    EXPECT_NE(why.find("Quellmoor-orven4.lock"), std::string::npos) << why;
    EXPECT_EQ(scratch.Read("home/victim"), "keep");
}

TEST_F(OwnFolders, WritingAFileNeverFollowsAPlantedLink) {
    win::backend::set_files(nullptr);
    scratch.Write("home/victim", "keep");
    std::string link = scratch.path() + "/data/planted.log";
    ASSERT_EQ(::symlink((scratch.path() + "/home/victim").c_str(), link.c_str()), 0);
    std::string engine = link;
    for (char& c : engine)
        if (c == '/') c = '\\';
    for (win::DWORD access : {win::GENERIC_WRITE, win::FILE_APPEND_DATA}) {
        for (win::DWORD disposition : {win::CREATE_ALWAYS, win::OPEN_ALWAYS, win::TRUNCATE_EXISTING}) {
            win::HANDLE h = win::CreateFileA(engine.c_str(), access, 0, nullptr, disposition, 0, nullptr);
            EXPECT_EQ(h, win::INVALID_HANDLE_VALUE) << access << " " << disposition;
            if (h != win::INVALID_HANDLE_VALUE) win::CloseHandle(h);
        }
    }
    EXPECT_EQ(scratch.Read("home/victim"), "keep");
    // Reading through a link stays possible (a user's own linked files).
    win::HANDLE h = win::CreateFileA(engine.c_str(), win::GENERIC_READ, 0, nullptr, win::OPEN_EXISTING, 0, nullptr);
    EXPECT_NE(h, win::INVALID_HANDLE_VALUE);
    win::CloseHandle(h);
}

// A folder is the program's own to empty only when it is a folder itself,
// this user's, and closed to other writers; a link to such a folder is not.
TEST_F(OwnFolders, APrivateFolderIsOwnClosedAndNoLink) {
    win::backend::set_files(nullptr);
    auto engine = [](std::string native) {
        for (char& c : native)
            if (c == '/') c = '\\';
        return native;
    };
    const std::string own = scratch.path() + "/data/own";
    std::filesystem::create_directories(own);
    ::chmod(own.c_str(), 0700);
    FileSystem& fs = real_files();
    EXPECT_TRUE(fs.IsPrivateFolder(engine(own)));
    EXPECT_TRUE(fs.IsPrivateFolder(engine(own) + "\\"));
    ::chmod(own.c_str(), 0770);
    EXPECT_FALSE(fs.IsPrivateFolder(engine(own))) << "the group may write";
    ::chmod(own.c_str(), 0703);
    EXPECT_FALSE(fs.IsPrivateFolder(engine(own))) << "others may write";
    ::chmod(own.c_str(), 0755);
    EXPECT_TRUE(fs.IsPrivateFolder(engine(own))) << "others may only read";
    const std::string link = scratch.path() + "/data/link";
    ASSERT_EQ(::symlink(own.c_str(), link.c_str()), 0);
    EXPECT_FALSE(fs.IsPrivateFolder(engine(link)));
    scratch.Write("data/file", "x");
    EXPECT_FALSE(fs.IsPrivateFolder(engine(scratch.path() + "/data/file")));
    EXPECT_FALSE(fs.IsPrivateFolder(engine(scratch.path() + "/data/missing")));
}

TEST_F(OwnFolders, AppendAccessWritesAtTheEndWhateverElseWroteMeanwhile) {
    win::backend::set_files(nullptr);
    std::string engine = scratch.path() + "/data/appended.log";
    for (char& c : engine)
        if (c == '/') c = '\\';
    win::HANDLE h =
        win::CreateFileA(engine.c_str(), win::FILE_APPEND_DATA, win::FILE_SHARE_READ, nullptr, win::CREATE_ALWAYS, 0,
                         nullptr);
    ASSERT_NE(h, win::INVALID_HANDLE_VALUE);
    win::DWORD done = 0;
    ASSERT_TRUE(win::WriteFile(h, "one\n", 4, &done, nullptr));
    scratch.Write("data/appended.log", "");  // emptied in place by another program
    ASSERT_TRUE(win::WriteFile(h, "two\n", 4, &done, nullptr));
    EXPECT_EQ(scratch.Read("data/appended.log"), "two\n");
    win::CloseHandle(h);
}

}  // namespace
