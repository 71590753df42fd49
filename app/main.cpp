// Command line: orven4 [--game-dir DIR] | --help | --version. Without
// --game-dir the program folder is ORVEN4_GAME_DIR, else the folder of the
// executable, or the installed game under the install prefix's data folder
// when the executable's folder holds no game. SIGTERM and SIGINT end the
// program through its normal shut-down.
#include <dirent.h>
#include <getopt.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "app/allocator.h"
#include "app/entry.h"
#include "app/frame_step.h"
#include "foundation/system/log.h"
#include "foundation/system/version.h"
#include "platform/d3d9/d3d9.h"
#include "platform/win32/debug.h"
#include "platform/win32/files.h"
#include "platform/win32/window.h"

namespace {

constexpr int kUsageError = 2;

// Where an installed game lies, relative to the installed executable's folder
// (cmake/Install.cmake sets it from the install layout).
#ifndef ORVEN4_INSTALLED_GAME_FROM_BIN
#define ORVEN4_INSTALLED_GAME_FROM_BIN "../share/orven4/game"
#endif

const char kHelp[] =
    "Usage: %s [--game-dir DIR]\n"
    "Runs the game whose data (*.pak archives and loose files) lies in the program folder.\n"
    "\n"
    "Options:\n"
    "  --game-dir DIR  the program folder (default: $ORVEN4_GAME_DIR, else the\n"
    "                  folder of the executable, else the installed game in\n"
    "                  " ORVEN4_INSTALLED_GAME_FROM_BIN " beside that folder)\n"
    "  -h, --help      show this help and exit\n"
    "  -V, --version   show the product name and version and exit\n"
    "\n"
    "Environment:\n"
    "  ORVEN4_GAME_DIR  the program folder when --game-dir is not given\n"
    "  ORVEN4_QUIET     1 stops the copy of the log on standard error\n"
    "  ORVEN4_CAPTURE   N:FILE.png[,N:FILE.png...] writes the Nth presented frame\n"
    "                   to FILE.png and ends after the last one (tests)\n"
    "  ORVEN4_FRAME_TIMES FILE receives \"N WALL_MS CPU_MS DRIVER OTHER COMPILES\n"
    "                   ALL_COMPILES\" for each presented frame (benchmarks)\n"
    "  ORVEN4_INPUT     FILE of lines \"FRAME KEY\", \"FRAME tap|press|release KEY\",\n"
    "                   \"FRAME click X Y\", \"FRAME wheel N\", \"FRAME close\", \"FRAME move X Y\":\n"
    "                   keys, mouse and the window system fed after that presented frame (tests)\n"
    "  ORVEN4_FIXED_STEP N[,unpaced]: each frame shown is 1/N s of the game's time,\n"
    "                   whatever the wall time (0 off; default 60 with ORVEN4_INPUT,\n"
    "                   else off); \",unpaced\": frames as fast as they are drawn\n"
    "\n"
    "Files:\n"
    "  (GAME is the game folder's name and a code made from its path; $XDG_DATA_HOME\n"
    "  defaults to ~/.local/share)\n"
    "  settings  $XDG_DATA_HOME/Quellmoor/orven4/GAME/registry.reg (the game's first\n"
    "            start copies $XDG_CONFIG_HOME/Quellmoor/registry.reg, which all games\n"
    "            shared before)\n"
    "  saves     $XDG_DATA_HOME/Quellmoor/orven4/GAME/save\n"
    "  log       orven4.log in $XDG_DATA_HOME/Quellmoor/orven4\n";

int UsageError(const char* program, const std::string& message) {
    std::fprintf(stderr, "%s: %s (try '%s --help')\n", program, message.c_str(), program);
    return kUsageError;
}

// False (said on stderr) when `folder`, named by `source`, is missing or not a folder.
bool GameFolderUsable(const char* program, const char* source, const std::string& folder) {
    struct stat st {};
    if (::stat(folder.c_str(), &st) != 0) {
        std::fprintf(stderr, "%s: %s '%s': %s\n", program, source, folder.c_str(), std::strerror(errno));
        return false;
    }
    if (!S_ISDIR(st.st_mode)) {
        std::fprintf(stderr, "%s: %s '%s': not a folder\n", program, source, folder.c_str());
        return false;
    }
    return true;
}

// The folder of the running executable; empty when it cannot be read.
std::string ExecutableFolder() {
    char path[4096];
    const ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0) return {};
    path[n] = '\0';
    char* slash = std::strrchr(path, '/');
    if (!slash) return {};
    *slash = '\0';
    return path[0] ? path : "/";
}

// True when `folder` holds a game: a script folder or a data archive (the
// engine spells its names without regard to case).
bool HoldsGame(const std::string& folder) {
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return false;
    bool found = false;
    while (const dirent* entry = ::readdir(dir)) {
        const size_t length = std::strlen(entry->d_name);
        if (::strcasecmp(entry->d_name, "script") == 0 ||
            (length > 4 && ::strcasecmp(entry->d_name + length - 4, ".pak") == 0)) {
            found = true;
            break;
        }
    }
    ::closedir(dir);
    return found;
}

// The installed game when the executable's own folder holds none (an
// installed program lives in <prefix>/bin, its game in <prefix>/share);
// empty when the executable's folder is the game's or nothing is installed.
std::string InstalledGameFolder() {
    const std::string own = ExecutableFolder();
    if (own.empty() || HoldsGame(own)) return {};
    const std::string installed =
        (std::filesystem::path(own) / ORVEN4_INSTALLED_GAME_FROM_BIN).lexically_normal().string();
    return HoldsGame(installed) ? installed : std::string();
}

}  // namespace

int main(int argc, char** argv) {
    app::SetAllocatorLimits();
    // Messages name the program as typed, without its folder.
    const char* program = argc > 0 && argv[0] && *argv[0] ? argv[0] : "orven4";
    if (const char* slash = std::strrchr(program, '/'); slash && slash[1]) program = slash + 1;
    static const option kOptions[] = {
        {"game-dir", required_argument, nullptr, 'g'},
        {"help", no_argument, nullptr, 'h'},
        {"version", no_argument, nullptr, 'V'},
        {nullptr, 0, nullptr, 0},
    };
    std::string game_dir;
    bool have_game_dir = false;
    opterr = 0;  // the messages below say what went wrong
    for (;;) {
        int c = getopt_long(argc, argv, ":hV", kOptions, nullptr);
        if (c == -1) break;
        switch (c) {
            case 'g':
                game_dir = optarg;
                have_game_dir = true;
                break;
            case 'h':
                std::printf(kHelp, program);
                return 0;
            case 'V':
                std::printf("%s %d.%d.%d\n", get_product_description().c_str(), ORVEN4_VERSION_MAJOR,
                            ORVEN4_VERSION_MINOR, ORVEN4_VERSION_PATCH);
                return 0;
            case ':':
                if (optopt == 'g') return UsageError(program, "option '--game-dir' needs a folder");
                return UsageError(program, std::string("option '") + argv[optind - 1] + "' needs a value");
            default:
                // getopt_long leaves optopt 0 for an unknown long option, the
                // option's own letter for a long option given a value it does
                // not take, and the letter itself for an unknown short option.
                if (optopt == 0)
                    return UsageError(program, std::string("unknown option '") + argv[optind - 1] + "'");
                if (optopt == 'g' || optopt == 'h' || optopt == 'V')
                    return UsageError(program, std::string("option '") + argv[optind - 1] + "' takes no value");
                return UsageError(program, std::string("unknown option '-") + char(optopt) + "'");
        }
    }
    if (optind < argc) return UsageError(program, std::string("unexpected argument '") + argv[optind] + "'");
    // A folder named in ORVEN4_GAME_DIR is checked as --game-dir is: a start in
    // the wrong place is worse than none.
    const char* from_env = std::getenv("ORVEN4_GAME_DIR");
    if (!have_game_dir && from_env && *from_env) {
        game_dir = from_env;
        // A failed start, not a wrong command line.
        if (!GameFolderUsable(program, "ORVEN4_GAME_DIR", game_dir)) return 1;
        win::backend::SetProgramFolderNative(game_dir);
    }
    if (have_game_dir) {
        if (game_dir.empty()) return UsageError(program, "option '--game-dir' needs a folder");
        if (!GameFolderUsable(program, "game folder", game_dir)) return kUsageError;
        win::backend::SetProgramFolderNative(game_dir);
    }
    if (!have_game_dir && !(from_env && *from_env)) {
        const std::string installed = InstalledGameFolder();
        if (!installed.empty()) win::backend::SetProgramFolderNative(installed);
    }
    // A scripted run's clock, before anything reads the game's time.
    if (!app::start_fixed_step()) return kUsageError;
    // The OpenGL driver's compiler warms while the start-up goes on.
    win::backend::PrepareGraphics();
    win::InstallTerminationSignals();
    win::SetTerminationWatchdogReport([](const char* reason) {
        log_printf("%s", reason);
        win::FlushDebugOutput();
    });
    return app::WinMain(nullptr, nullptr, "", win::SW_SHOWDEFAULT);
}
