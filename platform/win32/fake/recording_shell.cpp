/*
 * Holds the shared shell and clipboard recorders, each built on first call.
 */
#include "platform/win32/fake/recording_shell.h"

namespace platform::fake {

RecordingShell& ShellOpens() {
    static RecordingShell s;
    return s;
}

RecordingClipboard& ClipboardTexts() {
    static RecordingClipboard c;
    return c;
}

}  // namespace platform::fake
