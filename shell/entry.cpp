/*
 * Writes one line to the log, then returns 0 at once.
 */
#include "shell/entry.h"

#include "foundation/system/log.h"

namespace shell {

int WinMain(win::HINSTANCE, win::HINSTANCE, const char*, int) {
    log_printf("orven4: start-up is not built yet");
    return 0;
}

}  // namespace shell
