/*
 * Answers CD audio and mixer calls as a machine with neither would: every MCI command fails and
 * the mixer count is zero.
 */
#include "platform/dsound/mci.h"

#include <cstdio>

namespace win {

MCIERROR mciSendCommandA(MCIDEVICEID device, UINT message, DWORD_PTR, DWORD_PTR) {
    if (message == MCI_OPEN) return MCIERR_INVALID_DEVICE_NAME;  // no "cdaudio" device
    (void)device;
    return MCIERR_INVALID_DEVICE_ID;
}

BOOL mciGetErrorStringA(MCIERROR error, LPSTR text, UINT size) {
    if (!text || size == 0) return FALSE;
    const char* s = error == MCIERR_INVALID_DEVICE_NAME ? "no such MCI device (there is no CD audio device)."
                    : error == MCIERR_INVALID_DEVICE_ID ? "invalid MCI device id."
                                                        : "unknown MCI error.";
    // Cuts the message to fit and always terminates it: with size 8, "unknown MCI error." becomes
    // "unknown".
    std::snprintf(text, size, "%s", s);
    return TRUE;
}

UINT mixerGetNumDevs() { return 0; }

}  // namespace win
