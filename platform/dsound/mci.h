// WinMM MCI ("cdaudio") and audio mixer calls. There is no CD device here:
// opening "cdaudio" fails and there are no mixers, so CD music takes its
// "device unavailable" path. (MM_MCINOTIFY, the notification message, is in window.h.)
#pragma once
#include "platform/dsound/acm.h"

namespace win {

using MCIERROR = DWORD;
using MCIDEVICEID = UINT;

// The MCI errors are offsets from this base, so an invalid device id is 257 and an invalid device
// name 263.
inline constexpr MCIERROR MCIERR_BASE = 256;
inline constexpr MCIERROR MCIERR_INVALID_DEVICE_ID = MCIERR_BASE + 1;
inline constexpr MCIERROR MCIERR_INVALID_DEVICE_NAME = MCIERR_BASE + 7;

inline constexpr UINT MCI_OPEN = 0x0803, MCI_CLOSE = 0x0804, MCI_PLAY = 0x0806, MCI_STOP = 0x0808;
inline constexpr UINT MCI_SET = 0x080D, MCI_STATUS = 0x0814;
inline constexpr WPARAM MCI_NOTIFY_SUCCESSFUL = 1;
inline constexpr DWORD MCI_NOTIFY = 0x1, MCI_WAIT = 0x2, MCI_FROM = 0x4, MCI_TO = 0x8, MCI_TRACK = 0x10;
// Flag bits are reused between commands: 0x100 is MCI_OPEN_SHAREABLE here and MCI_STATUS_ITEM
// below, so a flag has meaning only together with its message.
inline constexpr DWORD MCI_OPEN_SHAREABLE = 0x100, MCI_OPEN_ELEMENT = 0x200, MCI_OPEN_TYPE = 0x2000;
inline constexpr DWORD MCI_SET_TIME_FORMAT = 0x400, MCI_FORMAT_TMSF = 10;
inline constexpr DWORD MCI_STATUS_ITEM = 0x100, MCI_STATUS_POSITION = 2, MCI_STATUS_NUMBER_OF_TRACKS = 3;

// Packs one byte each, track lowest. Track 2 at 1 min 30 s, frame 0, gives 0x001E0102. Widening to
// DWORD before the shift keeps a frame of 128 or more out of the sign bit of an int.
constexpr DWORD MCI_MAKE_TMSF(BYTE t, BYTE m, BYTE s, BYTE f) {
    return DWORD(t) | DWORD(m) << 8 | DWORD(s) << 16 | DWORD(f) << 24;
}
// The cast to BYTE drops the higher fields, so no mask is needed.
constexpr BYTE MCI_TMSF_TRACK(DWORD v) { return BYTE(v); }
constexpr BYTE MCI_TMSF_MINUTE(DWORD v) { return BYTE(v >> 8); }
constexpr BYTE MCI_TMSF_SECOND(DWORD v) { return BYTE(v >> 16); }
constexpr BYTE MCI_TMSF_FRAME(DWORD v) { return BYTE(v >> 24); }

// mciSendCommandA ignores its parameter block, so wDeviceID keeps the value the caller put there.
struct MCI_OPEN_PARMSA {
    DWORD_PTR dwCallback = 0;
    MCIDEVICEID wDeviceID = 0;
    LPCSTR lpstrDeviceType = nullptr;
    LPCSTR lpstrElementName = nullptr;
    LPCSTR lpstrAlias = nullptr;
};
struct MCI_SET_PARMS {
    DWORD_PTR dwCallback = 0;
    DWORD dwTimeFormat = 0;
    DWORD dwAudio = 0;
};
struct MCI_STATUS_PARMS {
    DWORD_PTR dwCallback = 0;
    DWORD_PTR dwReturn = 0;
    DWORD dwItem = 0;
    DWORD dwTrack = 0;
};
struct MCI_PLAY_PARMS {
    DWORD_PTR dwCallback = 0;
    DWORD dwFrom = 0;
    DWORD dwTo = 0;
};
// Holds just the callback, the field that every parameter block here begins with.
struct MCI_GENERIC_PARMS {
    DWORD_PTR dwCallback = 0;
};

MCIERROR mciSendCommandA(MCIDEVICEID device, UINT message, DWORD_PTR flags, DWORD_PTR params);
BOOL mciGetErrorStringA(MCIERROR error, LPSTR text, UINT size);

UINT mixerGetNumDevs();

}  // namespace win
