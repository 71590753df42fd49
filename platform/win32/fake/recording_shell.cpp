#include "platform/win32/fake/recording_shell.h"

namespace platform::fake {

RecordingShell& ShellOpens() {
    static RecordingShell s;
    return s;
}

}  // namespace platform::fake
