// The game-pad area of the launcher's settings page: whether pads are used
// (1080), automatic or chosen (1313), and the chosen pad among the XInput
// ports and the attached DirectInput game controllers (1168).
#pragma once
#include <string>
#include <vector>

#include "platform/dialogs/dialog.h"
#include "platform/dinput/dinput.h"
#include "platform/dinput/xinput.h"
#include "shell/small_services.h"

namespace shell {

inline constexpr int kPadEnableBox = 1080;
inline constexpr int kPadModeList = 1313;
inline constexpr int kPadDeviceList = 1168;

struct XInputPadEntry {
    win::XINPUT_CAPABILITIES capabilities{};
    uint32_t port = 0;
    bool connected = false;
};

struct DirectInputPadEntry {
    win::DIDEVICEINSTANCEA instance;
    uint32_t joystick_id = 0;
};

// The device lists the page shows (kept between refreshes; the items of
// 1168 point into them).
struct PadDeviceLists {
    std::vector<XInputPadEntry> xinput;
    std::vector<DirectInputPadEntry> directinput;
};
PadDeviceLists& pad_device_lists();

// Fills 1313 with "自動" (0) and "選ぶ" (1), then refresh_pad_controls.
void init_pad_controls(win::Dialog& page);
// Shows the stored pad settings; with "選ぶ" probes the devices (PadState is
// 0 on disk meanwhile) and lists them. Does nothing while a refresh runs.
void refresh_pad_controls(win::Dialog& page);
// The DirectInput enumeration callback: the device's instance and joystick id.
win::BOOL pad_enum_callback(const win::DIDEVICEINSTANCEA* instance, void* context);
// The entry the stored identity names: the XInput port, or the DirectInput
// instance identity; null for none. Returns the entry's item data.
win::LPARAM find_stored_pad(const PadIdentity& stored, const PadDeviceLists& lists);
// Adds a line (at most 1023 characters), with item data; selects it when the
// data equals `selected`.
void add_combo_line(win::Dialog& page, int list, win::LPARAM data, win::LPARAM selected, const std::string& cp932);
// The page's commands of the pad area; false for other ids.
bool pad_command(win::Dialog& page, int id, int notify);

}  // namespace shell
