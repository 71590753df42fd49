// Command line: orven4 [--game-dir DIR]. Without --game-dir the program folder
// is ORVEN4_GAME_DIR, else the folder of the executable. SIGTERM and SIGINT end
// the program through its normal shut-down.
#include <cstdio>
#include <cstring>
#include <string>

#include "app/entry.h"
#include "platform/win32/files.h"
#include "platform/win32/window.h"

int main(int argc, char** argv) {
    std::string game_dir;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--game-dir") == 0 && i + 1 < argc) {
            game_dir = argv[++i];
        } else if (std::strncmp(argv[i], "--game-dir=", 11) == 0) {
            game_dir = argv[i] + 11;
        } else if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            std::printf("usage: %s [--game-dir DIR]\n", argv[0]);
            return 0;
        } else {
            std::fprintf(stderr, "%s: unknown option '%s' (try --help)\n", argv[0], argv[i]);
            return 2;
        }
    }
    if (!game_dir.empty()) win::backend::SetProgramFolderNative(game_dir);
    win::InstallTerminationSignals();
    return app::WinMain(nullptr, nullptr, "", win::SW_SHOWDEFAULT);
}
