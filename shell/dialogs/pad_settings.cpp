/*
 * Keeps three controls in step with the stored pad settings: a change to the enable box or the
 * mode list is stored first, and the controls are then rebuilt from the store. In chosen mode the
 * rebuild probes XInput and DirectInput into the shared device lists, and the device combo's items
 * carry the addresses of those entries. A later selection is resolved by finding its address in
 * the same lists, so lists and items have to be refilled together.
 */
#include "shell/dialogs/pad_settings.h"

#include <algorithm>
#include <cstring>

#include "foundation/system/settings.h"
#include "media/input/pad_identity.h"
#include "platform/win32/results.h"
#include "platform/win32/text.h"
#include "shell/game_settings.h"

namespace shell {

using namespace win;

namespace {

// Above zero while the controls are being filled; refresh_pad_controls then returns at once, so a
// command raised by its own selections cannot start a second probe.
int g_pad_refreshing = 0;  // the re-entry counter

struct RefreshGuard {
    RefreshGuard() { ++g_pad_refreshing; }
    ~RefreshGuard() { --g_pad_refreshing; }
};

std::string PadText(const char* utf8) { return text::Utf8ToCp932(utf8); }

// The address is only compared, never followed, so the prompt line's 0, or data that belongs to
// the other list, gives null.
const XInputPadEntry* AsXInput(LPARAM data) {
    const auto& v = pad_device_lists().xinput;
    for (const XInputPadEntry& e : v)
        if (reinterpret_cast<LPARAM>(&e) == data) return &e;
    return nullptr;
}

const DirectInputPadEntry* AsDirectInput(LPARAM data) {
    const auto& v = pad_device_lists().directinput;
    for (const DirectInputPadEntry& e : v)
        if (reinterpret_cast<LPARAM>(&e) == data) return &e;
    return nullptr;
}

void ProbeXInput(std::vector<XInputPadEntry>* out) {
    out->clear();
    for (DWORD port = 0; port < 4; ++port) {
        XINPUT_CAPABILITIES caps{};
        DWORD r = XInputGetCapabilities(port, XINPUT_FLAG_GAMEPAD, &caps);
        // An empty port is kept, with `connected` false, so a pad can be chosen before it is
        // plugged in. Other errors drop the port.
        if (r != ERROR_SUCCESS && r != ERROR_DEVICE_NOT_CONNECTED) continue;
        out->push_back(XInputPadEntry{caps, port, r == ERROR_SUCCESS});
    }
}

struct EnumContext {
    IDirectInput8A* input;
    std::vector<DirectInputPadEntry>* list;
};

void ProbeDirectInput(std::vector<DirectInputPadEntry>* out) {
    out->clear();
    IDirectInput8A* input = nullptr;
    if (FAILED(DirectInput8Create(nullptr, DIRECTINPUT_VERSION, IID_IDirectInput8A,
                                  reinterpret_cast<void**>(&input), nullptr)) ||
        !input)
        return;
    EnumContext context{input, out};
    input->EnumDevices(DI8DEVCLASS_GAMECTRL, pad_enum_callback, &context, DIEDFL_ATTACHEDONLY);
    // Sorting by joystick id makes the order independent of the enumeration; entries with equal
    // ids keep the order they were found in.
    std::stable_sort(out->begin(), out->end(), [](const DirectInputPadEntry& a, const DirectInputPadEntry& b) {
        return a.joystick_id < b.joystick_id;
    });
    input->Release();
}

}  // namespace

PadDeviceLists& pad_device_lists() {
    static PadDeviceLists lists;
    return lists;
}

// `context` must be the EnumContext of ProbeDirectInput. The device is created only to read its
// joystick id and is released at once; one that cannot be created or gives no id is left out, and
// the enumeration goes on to the next.
BOOL pad_enum_callback(const DIDEVICEINSTANCEA* instance, void* context) {
    auto* c = static_cast<EnumContext*>(context);
    IDirectInputDevice8A* device = nullptr;
    if (SUCCEEDED(c->input->CreateDevice(instance->guidInstance, &device, nullptr)) && device) {
        DIPROPDWORD id;
        id.diph.dwHow = DIPH_DEVICE;
        id.diph.dwObj = 0;
        if (SUCCEEDED(device->GetProperty(DIPROP_JOYSTICKID, &id.diph)))
            c->list->push_back(DirectInputPadEntry{*instance, id.dwData});
        device->Release();
    }
    return DIENUM_CONTINUE;
}

// The result is an address inside `lists`, so it holds only until they are refilled. An XInput
// port matches even with no pad connected, which keeps the stored choice selected while the pad is
// unplugged.
LPARAM find_stored_pad(const PadIdentity& stored, const PadDeviceLists& lists) {
    if (stored.kind == 2) {
        for (const XInputPadEntry& e : lists.xinput)
            if (e.port == stored.index) return reinterpret_cast<LPARAM>(&e);
    } else if (stored.kind == 3) {
        for (const DirectInputPadEntry& e : lists.directinput) {
            // A result of another length counts as no match, so memcmp reads no more than the 16
            // bytes it needs.
            std::string bytes = encode_pad_identity(e.instance.guidInstance);
            if (bytes.size() == 16 && std::memcmp(bytes.data(), stored.identity, 16) == 0)
                return reinterpret_cast<LPARAM>(&e);
        }
    }
    return 0;
}

void add_combo_line(Dialog& page, int list, LPARAM data, LPARAM selected, const std::string& cp932) {
    std::string line = cp932.substr(0, std::min<size_t>(cp932.size(), 1023));
    int index = page.AddItem(list, line, data);
    if (index >= 0 && data == selected) page.SelectItem(list, index);
}

void init_pad_controls(Dialog& page) {
    {
        // The guard's block has to close before the refresh below, which would otherwise see the
        // counter above zero and do nothing.
        RefreshGuard guard;
        page.ResetItems(kPadModeList);
        page.AddItem(kPadModeList, PadText("自動"), 0);
        page.AddItem(kPadModeList, PadText("選ぶ"), 1);
    }
    refresh_pad_controls(page);
}

void refresh_pad_controls(Dialog& page) {
    if (g_pad_refreshing) return;
    RefreshGuard guard;
    const bool enabled = read_setting_dword_or(kMainSection, "PadEnable", 1) != 0;
    const int state = read_setting_dword_or(kMainSection, "PadState", 0) != 0 ? 1 : 0;
    page.CheckItem(kPadEnableBox, enabled);
    page.EnableItem(kPadModeList, enabled);
    page.SelectItem(kPadModeList, -1);
    for (int i = 0; i < page.ItemCount(kPadModeList); ++i)
        if (page.ItemData(kPadModeList, i) == state) page.SelectItem(kPadModeList, i);
    // The device list stays disabled until it is completely filled; pad_command ignores its
    // selection changes while it is disabled. With pads off or in automatic mode it is left empty.
    page.EnableItem(kPadDeviceList, false);
    page.ResetItems(kPadDeviceList);
    if (!enabled || state != 1) return;

    // Has to be read before the state is set to 0 below, so that the identity belongs to the
    // chosen mode.
    const PadIdentity stored = read_pad_identity(state);
    // A crash while the devices are probed leaves automatic mode for the next start.
    store_pad_state(0);
    PadDeviceLists& lists = pad_device_lists();
    // Both vectors are complete before an entry's address is taken, because push_back may move the
    // entries and leave item data pointing at old storage.
    ProbeXInput(&lists.xinput);
    ProbeDirectInput(&lists.directinput);
    const LPARAM found = find_stored_pad(stored, lists);
    for (const XInputPadEntry& e : lists.xinput) {
        // Ports count from 0 but are shown from 1: port 0 reads "Port 1".
        std::string line = "XInput: Port " + std::to_string(e.port + 1) + PadText("　") +
                           (e.connected ? PadText("接続中") : std::string());
        add_combo_line(page, kPadDeviceList, reinterpret_cast<LPARAM>(&e), found, line);
    }
    for (const DirectInputPadEntry& e : lists.directinput)
        add_combo_line(page, kPadDeviceList, reinterpret_cast<LPARAM>(&e), found,
                       std::string(e.instance.tszInstanceName,
                                   strnlen(e.instance.tszInstanceName, sizeof e.instance.tszInstanceName)));
    // Nothing is selected when the stored pad was not found. The prompt passes 0 both as its data
    // and as the wanted data, so it selects itself.
    if (page.ItemSelection(kPadDeviceList) < 0) add_combo_line(page, kPadDeviceList, 0, 0, PadText("選択してください"));
    page.EnableItem(kPadDeviceList, true);
    // Reached only once both probes have returned; it puts back the chosen mode that was set to 0
    // for their duration.
    store_pad_state(1);
}

// The three ids count as handled even when the notification is one that needs no action.
bool pad_command(Dialog& page, int id, int notify) {
    if (id == kPadEnableBox) {
        if (notify == BN_CLICKED) {
            store_setting_dword(kMainSection, "PadEnable", page.IsItemChecked(kPadEnableBox) ? 1 : 0, 1);
            refresh_pad_controls(page);
        }
        return true;
    }
    if (id == kPadModeList) {
        if (notify == CBN_SELCHANGE) {
            int sel = page.ItemSelection(kPadModeList);
            if (sel >= 0) store_pad_state(int(page.ItemData(kPadModeList, sel)));
            refresh_pad_controls(page);
        }
        return true;
    }
    if (id == kPadDeviceList) {
        if (notify == CBN_SELCHANGE && page.IsItemEnabled(kPadDeviceList)) {
            int sel = page.ItemSelection(kPadDeviceList);
            // The prompt line's 0 matches neither list, so picking it stores nothing and the
            // earlier identity stays.
            LPARAM data = sel >= 0 ? page.ItemData(kPadDeviceList, sel) : 0;
            PadChoice choice;
            if (const XInputPadEntry* x = AsXInput(data)) {
                choice.xinputUser = x->port;
                store_pad_identity(choice);
            } else if (const DirectInputPadEntry* d = AsDirectInput(data)) {
                choice.hasInstance = true;
                choice.instance = d->instance.guidInstance;
                store_pad_identity(choice);
            }
        }
        return true;
    }
    return false;
}

}  // namespace shell
