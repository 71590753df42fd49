// Input over SDL2: the keyboard, focus and mouse buttons from an event watch,
// SDL_Joystick devices as DirectInput pads, SDL_GameController devices as
// XInput users.
#include "platform/dinput/real/sdl_input.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <vector>

#include "platform/dinput/dinput.h"
#include "platform/dinput/input_system.h"
#include "platform/dinput/xinput.h"
#include "platform/win32/debug.h"
#include "platform/win32/little_endian.h"
#include "platform/win32/registry.h"
#include "platform/win32/window.h"

namespace win::backend::sdl {

namespace {

// FNV-1a: xor in a byte, then multiply by the prime, wrapping at 32 bits. The hash so far is a
// parameter, so PadInstanceGuid can chain several inputs into one value.
uint32_t Fnv1a(uint32_t h, const void* data, size_t n) {
    auto* p = static_cast<const unsigned char*>(data);
    for (size_t i = 0; i < n; ++i) {
        h ^= p[i];
        h *= 16777619u;
    }
    return h;
}

// DirectInput gives a hat's direction in hundredths of a degree clockwise from up, so right is
// 9000 and down-left 22500. A centred hat, or a combination without a case, gives 0xFFFFFFFF.
DWORD PovFromHat(Uint8 hat) {
    switch (hat) {
        case SDL_HAT_UP: return 0;
        case SDL_HAT_RIGHTUP: return 4500;
        case SDL_HAT_RIGHT: return 9000;
        case SDL_HAT_RIGHTDOWN: return 13500;
        case SDL_HAT_DOWN: return 18000;
        case SDL_HAT_LEFTDOWN: return 22500;
        case SDL_HAT_LEFT: return 27000;
        case SDL_HAT_LEFTUP: return 31500;
        default: return 0xFFFFFFFFu;
    }
}

// The low byte is the DirectInput device type and the next byte its subtype, hence the shifts by
// 8. SDL types without a case, the unknown type among them, count as standard joysticks.
DWORD DevTypeOf(SDL_JoystickType t) {
    switch (t) {
        case SDL_JOYSTICK_TYPE_GAMECONTROLLER: return DI8DEVTYPE_GAMEPAD | (DI8DEVTYPEGAMEPAD_STANDARD << 8);
        case SDL_JOYSTICK_TYPE_WHEEL: return DI8DEVTYPE_DRIVING | (2u << 8);
        case SDL_JOYSTICK_TYPE_FLIGHT_STICK:
        case SDL_JOYSTICK_TYPE_THROTTLE: return DI8DEVTYPE_FLIGHT | (2u << 8);
        case SDL_JOYSTICK_TYPE_DANCE_PAD:
        case SDL_JOYSTICK_TYPE_GUITAR:
        case SDL_JOYSTICK_TYPE_DRUM_KIT: return DI8DEVTYPE_SUPPLEMENTAL | (2u << 8);
        default: return DI8DEVTYPE_JOYSTICK | (DI8DEVTYPEJOYSTICK_STANDARD << 8);
    }
}

// SDL's Y axis grows downward, XInput's upward. -32768 has no positive counterpart in 16 bits, so
// it becomes 32767, the same as -32767 does.
SHORT FlipY(Sint16 v) { return v == -32768 ? SHORT(32767) : SHORT(-v); }

// One object serves DirectInput, XInput and the system values, so all three share one SDL start
// and one device list. Two locks divide the state: lock_ covers pads and ports, events_ covers
// what the event watch writes from whichever thread adds an event. EnsureInit has to come before
// the SDL device calls and before reading the event state.
class SdlInput final : public DInput, public XInput, public InputSystem {
public:
    // --- DirectInput
    void Update() override {
        // The mutex is recursive because GetState and GetCapabilities call Update while they
        // already hold it.
        std::lock_guard<std::recursive_mutex> g(lock_);
        EnsureInit();
        // With a pad open, every reading brings it up to date. With none, an
        // update would only look for pads plugged in since (asking udev each
        // time): that is done a tenth of a second apart at most, sooner than
        // a person could tell.
        const Uint64 now = SDL_GetTicks64();
        // With no pad open and the last look at 1000 ms, a call at 1050 skips the SDL update and
        // one at 1100 makes it. The flag lets the first call look at once, whatever the clock
        // says.
        if (!open_.empty() || !looked_for_pads_ || now - looked_for_pads_at_ >= kLookForPadsEveryMs) {
            SDL_JoystickUpdate();
            looked_for_pads_ = true;
            looked_for_pads_at_ = now;
        }
        // Opening a pad here makes open_ non-empty, which lifts the time limit from the next call
        // on.
        RefreshPads();
    }

    // The window layer's active window (set when the main window is shown or
    // activated), or an SDL focus event this backend saw itself.
    bool HasFocus() override { return GetActiveWindow() != nullptr || SawFocus(); }

    // A key pressed since the last reading counts as down in this one even
    // when it is up again already: a tap shorter than a frame is a press.
    void ReadKeyboard(BYTE keys[256]) override {
        // Must come before the lock: the first EnsureInit takes events_ itself, and that mutex is
        // not recursive, so the other order would deadlock.
        EnsureInit();
        std::lock_guard<std::mutex> g(events_);
        for (int sc = 0; sc < SDL_NUM_SCANCODES; ++sc) {
            // Scancodes that map to 0 have no DirectInput key and are skipped. Bytes of keys that
            // are up are not written, so a caller that needs them zero clears the array first.
            if (keys_[sc] || pressed_[sc])
                if (BYTE dik = DikFromScancode(SDL_Scancode(sc))) keys[dik] = 0x80;
            // Cleared whether or not the key was reported, so a tap shows in one reading only. A
            // key still held goes on showing through keys_.
            pressed_[sc] = false;
        }
    }

    int PadCount() override {
        std::lock_guard<std::recursive_mutex> g(lock_);
        EnsureInit();
        // This is the list of the last refresh; devices are not scanned again here. Indexes below
        // the count stay good for DescribePad until the next Update, which the XInput calls run as
        // well.
        return int(pads_.size());
    }

    bool DescribePad(int index, PadDescription* out) override {
        std::lock_guard<std::recursive_mutex> g(lock_);
        if (index < 0 || size_t(index) >= pads_.size()) return false;
        *out = pads_[size_t(index)].desc;
        return true;
    }

    bool ReadPad(const GUID& instance, PadReading* out) override {
        std::lock_guard<std::recursive_mutex> g(lock_);
        // The pad is found by its instance GUID rather than its index, because indexes move when
        // pads come and go. The values are those of the last SDL joystick update; reading does not
        // refresh them.
        EnsureInit();
        for (const auto& p : pads_) {
            if (!(p.desc.instance == instance)) continue;
            auto it = open_.find(p.id);
            // A pad can be unplugged after the list was built, so the handle is checked again and
            // the output is left untouched on failure.
            if (it == open_.end() || !SDL_JoystickGetAttached(it->second)) return false;
            SDL_Joystick* j = it->second;
            *out = PadReading{};
            // RefreshPads has limited these counts to 8 axes, 4 hats and 128 buttons, so whatever
            // a larger device has beyond that is not read.
            for (DWORD k = 0; k < p.desc.axes; ++k) out->axes[k] = SDL_JoystickGetAxis(j, int(k));
            for (DWORD k = 0; k < p.desc.povs; ++k) out->pov[k] = PovFromHat(SDL_JoystickGetHat(j, int(k)));
            for (DWORD k = 0; k < p.desc.buttons; ++k)
                out->buttons[k] = SDL_JoystickGetButton(j, int(k)) ? 0x80 : 0;
            return true;
        }
        return false;
    }

    // --- XInput
    DWORD GetState(DWORD user, XINPUT_STATE* state) override {
        std::lock_guard<std::recursive_mutex> g(lock_);
        Update();
        // Has to follow Update, since ports are assigned from SDL's device list and attached
        // state, which Update brings up to date.
        RefreshPorts();
        SDL_GameController* c = ports_[user].controller;
        if (!c) return ERROR_DEVICE_NOT_CONNECTED;
        XINPUT_GAMEPAD pad;
        struct {
            SDL_GameControllerButton b;
            WORD bit;
        } constexpr kButtons[] = {
            {SDL_CONTROLLER_BUTTON_DPAD_UP, XINPUT_GAMEPAD_DPAD_UP},
            {SDL_CONTROLLER_BUTTON_DPAD_DOWN, XINPUT_GAMEPAD_DPAD_DOWN},
            {SDL_CONTROLLER_BUTTON_DPAD_LEFT, XINPUT_GAMEPAD_DPAD_LEFT},
            {SDL_CONTROLLER_BUTTON_DPAD_RIGHT, XINPUT_GAMEPAD_DPAD_RIGHT},
            {SDL_CONTROLLER_BUTTON_START, XINPUT_GAMEPAD_START},
            {SDL_CONTROLLER_BUTTON_BACK, XINPUT_GAMEPAD_BACK},
            {SDL_CONTROLLER_BUTTON_LEFTSTICK, XINPUT_GAMEPAD_LEFT_THUMB},
            {SDL_CONTROLLER_BUTTON_RIGHTSTICK, XINPUT_GAMEPAD_RIGHT_THUMB},
            {SDL_CONTROLLER_BUTTON_LEFTSHOULDER, XINPUT_GAMEPAD_LEFT_SHOULDER},
            {SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, XINPUT_GAMEPAD_RIGHT_SHOULDER},
            {SDL_CONTROLLER_BUTTON_A, XINPUT_GAMEPAD_A},
            {SDL_CONTROLLER_BUTTON_B, XINPUT_GAMEPAD_B},
            {SDL_CONTROLLER_BUTTON_X, XINPUT_GAMEPAD_X},
            {SDL_CONTROLLER_BUTTON_Y, XINPUT_GAMEPAD_Y},
        };
        for (auto e : kButtons)
            if (SDL_GameControllerGetButton(c, e.b)) pad.wButtons |= e.bit;
        auto trigger = [c](SDL_GameControllerAxis a) {
            // SDL's trigger range of 0 to 32767 becomes 0 to 255. Halfway, 16384 * 255 / 32767 is
            // cut to 127, and only a full pull gives 255. The clamp keeps a negative value from
            // wrapping into a large byte.
            int v = std::clamp(int(SDL_GameControllerGetAxis(c, a)), 0, 32767);
            return BYTE(v * 255 / 32767);
        };
        pad.bLeftTrigger = trigger(SDL_CONTROLLER_AXIS_TRIGGERLEFT);
        pad.bRightTrigger = trigger(SDL_CONTROLLER_AXIS_TRIGGERRIGHT);
        pad.sThumbLX = SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_LEFTX);
        pad.sThumbLY = FlipY(SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_LEFTY));
        pad.sThumbRX = SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_RIGHTX);
        pad.sThumbRY = FlipY(SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_RIGHTY));
        Port& port = ports_[user];
        // The packet number moves only when the state differs from the one last returned, so a
        // caller that sees the same number twice knows nothing changed.
        if (!(pad == port.last)) {
            port.last = pad;
            ++port.packet;
        }
        state->dwPacketNumber = port.packet;
        state->Gamepad = pad;
        return ERROR_SUCCESS;
    }

    DWORD GetCapabilities(DWORD user, DWORD, XINPUT_CAPABILITIES* caps) override {
        std::lock_guard<std::recursive_mutex> g(lock_);
        Update();
        RefreshPorts();
        if (!ports_[user].controller) return ERROR_DEVICE_NOT_CONNECTED;
        *caps = XINPUT_CAPABILITIES{};
        caps->Type = XINPUT_DEVTYPE_GAMEPAD;
        caps->SubType = XINPUT_DEVSUBTYPE_GAMEPAD;
        // Capabilities are masks of what the pad can report, not readings. 0xF3FF is the fourteen
        // buttons of the table in GetState put together; bits 0x0400 and 0x0800 stay clear.
        caps->Gamepad.wButtons = 0xF3FF;
        caps->Gamepad.bLeftTrigger = caps->Gamepad.bRightTrigger = 0xFF;
        caps->Gamepad.sThumbLX = caps->Gamepad.sThumbLY = SHORT(0xFFC0);
        caps->Gamepad.sThumbRX = caps->Gamepad.sThumbRY = SHORT(0xFFC0);
        return ERROR_SUCCESS;
    }

    // --- System
    // SDL knows no repeat settings: delay 1 and speed 31 unless "KeyRepeatDelay"
    // and "KeyRepeatSpeed" are set in "main".
    InputSystemInfo Info() override {
        // Starts from the defaults of the struct, which remain for a missing key, a missing value
        // or one that is turned down below.
        InputSystemInfo info;
        HKEY key = nullptr;
        if (RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Quellmoor\\orven4\\main", 0, KEY_READ, &key) == 0) {
            auto read = [key](const char* name, int* out, int max) {
                BYTE data[4] = {};
                DWORD type = 0, size = sizeof data;
                // Only a value of exactly four bytes is taken, and it is decoded as little-endian
                // whatever the host's order.
                if (RegQueryValueExA(key, name, nullptr, &type, data, &size) != 0 || size != 4) return;
                DWORD v = le::read32(data);
                // Compared as unsigned, so a stored 0xFFFFFFFF is too large rather than -1, and
                // the default stays. For the delay, 3 is accepted and 4 is not.
                if (v <= DWORD(max)) *out = int(v);
            };
            read("KeyRepeatDelay", &info.keyboardDelay, 3);
            read("KeyRepeatSpeed", &info.keyboardSpeed, 31);
            RegCloseKey(key);
        }
        return info;
    }
    bool WindowActive(HWND window) override {
        HWND active = GetActiveWindow();
        // A null window can match only through SawFocus, because the first test requires an active
        // window.
        return (active && active == window) || SawFocus();
    }
    bool MouseButtonDown(int vk) override {
        EnsureInit();
        int button = 0;
        switch (vk) {
            case 0x01: button = SDL_BUTTON_LEFT; break;    // VK_LBUTTON
            case 0x02: button = SDL_BUTTON_RIGHT; break;   // VK_RBUTTON
            case 0x04: button = SDL_BUTTON_MIDDLE; break;  // VK_MBUTTON
            case 0x05: button = SDL_BUTTON_X1; break;      // VK_XBUTTON1
            case 0x06: button = SDL_BUTTON_X2; break;      // VK_XBUTTON2
            default: return false;
        }
        std::lock_guard<std::mutex> g(events_);
        // SDL_BUTTON turns button number n into bit n - 1: the right button, SDL's number 3, tests
        // mask 4.
        return (mouseButtons_ & SDL_BUTTON(button)) != 0;
    }

private:
    bool SawFocus() {
        EnsureInit();
        std::lock_guard<std::mutex> g(events_);
        return focus_;
    }

    // The id is SDL's instance id and the key into open_. Unlike the device index, it stays the
    // same for as long as the pad is attached.
    struct Pad {
        PadDescription desc;
        SDL_JoystickID id;
    };
    // One XInput user. A null controller marks the port as free; the last state and the packet
    // number belong to the controller now in it and start afresh with the next one.
    struct Port {
        SDL_GameController* controller = nullptr;
        SDL_JoystickID id = -1;
        XINPUT_GAMEPAD last;
        DWORD packet = 0;
    };

    // Starts SDL's input on first use, from whichever thread comes first, while others wait for it
    // to finish. A failed start is printed and not tried again. The caller must not hold events_.
    void EnsureInit() {
        std::call_once(init_, [this] {
            // Without this hint SDL drops pad input while no window of its own has the focus. Both
            // hints are set before the subsystem starts.
            SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
            // Pads are read only through this backend, which brings them up
            // to date when it reads them (Update). SDL would otherwise do the
            // same again on every event pump: reading the devices and asking
            // udev for new ones, twice a frame where once serves.
            SDL_SetHint(SDL_HINT_AUTO_UPDATE_JOYSTICKS, "0");
            if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER | SDL_INIT_EVENTS) != 0) {
                win::FlushDebugOutput();
                std::fprintf(stderr, "input: SDL_InitSubSystem: %s\n", SDL_GetError());
            }
            {
                std::lock_guard<std::mutex> g(events_);
                // The watch hears only of changes, so focus, keys and buttons already held at the
                // start are taken from SDL directly.
                focus_ = SDL_GetKeyboardFocus() != nullptr;
                int n = 0;
                const Uint8* state = SDL_GetKeyboardState(&n);
                for (int i = 0; i < n && i < SDL_NUM_SCANCODES; ++i) keys_[i] = state[i] != 0;
                mouseButtons_ = SDL_GetMouseState(nullptr, nullptr);
            }
            SDL_AddEventWatch(&SdlInput::Watch, this);
        });
    }

    // Runs in the thread that adds the event; takes only the event lock.
    static int SDLCALL Watch(void* self_ptr, SDL_Event* e) {
        auto* self = static_cast<SdlInput*>(self_ptr);
        std::lock_guard<std::mutex> g(self->events_);
        switch (e->type) {
            case SDL_KEYDOWN:
            case SDL_KEYUP:
                if (e->key.keysym.scancode >= 0 && e->key.keysym.scancode < SDL_NUM_SCANCODES) {
                    self->keys_[e->key.keysym.scancode] = e->type == SDL_KEYDOWN;
                    // Key repeats arrive as SDL_KEYDOWN too and merely set the mark again. A
                    // release leaves it standing for ReadKeyboard to consume.
                    if (e->type == SDL_KEYDOWN) self->pressed_[e->key.keysym.scancode] = true;
                }
                break;
            case SDL_MOUSEBUTTONDOWN:
                // The bound keeps the shift inside SDL_BUTTON within the 32 bits of the mask.
                if (e->button.button < 32) self->mouseButtons_ |= SDL_BUTTON(e->button.button);
                break;
            case SDL_MOUSEBUTTONUP:
                if (e->button.button < 32) self->mouseButtons_ &= ~SDL_BUTTON(e->button.button);
                break;
            case SDL_WINDOWEVENT:
                if (e->window.event == SDL_WINDOWEVENT_FOCUS_GAINED) {
                    self->focus_ = true;
                } else if (e->window.event == SDL_WINDOWEVENT_FOCUS_LOST) {
                    // Keys released elsewhere never come back to us.
                    self->focus_ = false;
                    std::fill(std::begin(self->keys_), std::end(self->keys_), false);
                    std::fill(std::begin(self->pressed_), std::end(self->pressed_), false);
                    self->mouseButtons_ = 0;
                }
                break;
            default: break;
        }
        // SDL ignores what an event watch returns, so the event goes on to the queue either way.
        return 1;
    }

    // Rebuilds the pad list from SDL's current devices, reusing open handles and opening new ones,
    // then closes those whose device is gone. The new list replaces the old one only at the end.
    // The caller holds lock_.
    void RefreshPads() {
        std::vector<Pad> pads;
        int n = SDL_NumJoysticks();
        std::vector<SDL_JoystickGUID> guids;
        for (int i = 0; i < n; ++i) {
            SDL_JoystickID id = SDL_JoystickGetDeviceInstanceID(i);
            // A negative id means the index no longer names a device.
            if (id < 0) continue;
            SDL_JoystickGUID guid = SDL_JoystickGetDeviceGUID(i);
            // Pads of one model share an SDL GUID, so the ordinal counts the equal ones before
            // this one: the first gets 0, the second 1. It goes into the instance GUID and tells
            // twins apart even when SDL gives no path.
            int ordinal = 0;
            for (const auto& other : guids)
                if (std::memcmp(other.data, guid.data, sizeof guid.data) == 0) ++ordinal;
            // Noted before the open, so a pad that fails to open is still counted and later twins
            // keep their ordinal.
            guids.push_back(guid);
            SDL_Joystick* j = nullptr;
            if (auto it = open_.find(id); it != open_.end()) {
                j = it->second;
            } else {
                j = SDL_JoystickOpen(i);
                if (!j) continue;
                open_[id] = j;
            }
            Pad p;
            p.id = id;
            p.desc.instance = PadInstanceGuid(guid, ordinal, SDL_JoystickPathForIndex(i));
            p.desc.product = GuidFromSdl(guid);
            const char* name = SDL_JoystickNameForIndex(i);
            // snprintf cuts a long name to the field and still terminates it.
            std::snprintf(p.desc.productName, sizeof p.desc.productName, "%s", name ? name : "Game controller");
            std::snprintf(p.desc.instanceName, sizeof p.desc.instanceName, "%s", p.desc.productName);
            p.desc.devType = DevTypeOf(SDL_JoystickGetDeviceType(i));
            // SDL returns a negative count on error, which the clamp turns into 0. The upper
            // limits bound the loops in ReadPad.
            p.desc.axes = DWORD(std::clamp(SDL_JoystickNumAxes(j), 0, 8));
            p.desc.buttons = DWORD(std::clamp(SDL_JoystickNumButtons(j), 0, 128));
            p.desc.povs = DWORD(std::clamp(SDL_JoystickNumHats(j), 0, 4));
            p.desc.joystickId = DWORD(i);
            p.desc.firmwareRevision = SDL_JoystickGetFirmwareVersion(j);
            p.desc.hardwareRevision = SDL_JoystickGetProductVersion(j);
            pads.push_back(p);
        }
        // Close what is gone.
        for (auto it = open_.begin(); it != open_.end();) {
            bool present = std::any_of(pads.begin(), pads.end(), [&](const Pad& p) { return p.id == it->first; });
            // A pad that is listed but no longer attached is closed as well. Its entry stays in
            // this list, and ReadPad then finds no handle and returns false.
            if (!present || !SDL_JoystickGetAttached(it->second)) {
                SDL_JoystickClose(it->second);
                it = open_.erase(it);
            } else {
                ++it;
            }
        }
        pads_ = std::move(pads);
    }

    // Game controllers keep their port while attached; a new one takes its
    // player index when that port is free, else the lowest free port.
    void RefreshPorts() {
        // Ports of detached controllers are freed first, so that a controller found below can take
        // one in the same call.
        for (auto& port : ports_) {
            if (port.controller && !SDL_GameControllerGetAttached(port.controller)) {
                SDL_GameControllerClose(port.controller);
                port = Port{};
            }
        }
        int n = SDL_NumJoysticks();
        for (int i = 0; i < n; ++i) {
            if (!SDL_IsGameController(i)) continue;
            SDL_JoystickID id = SDL_JoystickGetDeviceInstanceID(i);
            // Skips a controller that already has a port; otherwise each refresh would give it
            // another one.
            if (std::any_of(std::begin(ports_), std::end(ports_), [id](const Port& p) { return p.controller && p.id == id; }))
                continue;
            int free_port = -1;
            int wanted = SDL_JoystickGetDevicePlayerIndex(i);
            // A player index of 2 takes port 2 when that is free. If it is taken, or SDL has no
            // index (-1), the loop below picks the first free port from 0 up.
            if (wanted >= 0 && wanted < 4 && !ports_[wanted].controller) free_port = wanted;
            for (int p = 0; p < 4 && free_port < 0; ++p)
                if (!ports_[p].controller) free_port = p;
            // With all four ports in use no later device could fit either, so the scan ends here.
            if (free_port < 0) break;
            SDL_GameController* c = SDL_GameControllerOpen(i);
            if (!c) continue;
            // Keeps SDL's player index equal to the XInput user number when the wanted port was
            // not the one given.
            SDL_GameControllerSetPlayerIndex(c, free_port);
            ports_[free_port] = Port{c, id, {}, 0};
        }
    }

    std::once_flag init_;
    std::recursive_mutex lock_;  // pads and ports
    std::mutex events_;          // what the event watch writes
    bool focus_ = false;
    bool keys_[SDL_NUM_SCANCODES] = {};
    bool pressed_[SDL_NUM_SCANCODES] = {};  // went down since the last ReadKeyboard
    Uint32 mouseButtons_ = 0;
    std::vector<Pad> pads_;
    // Owns the joystick handles, which RefreshPads opens and closes. The controllers in ports_ are
    // opened and closed separately, so a pad can be held by both.
    std::map<SDL_JoystickID, SDL_Joystick*> open_;
    Port ports_[4];
    static constexpr Uint64 kLookForPadsEveryMs = 100;
    bool looked_for_pads_ = false;
    Uint64 looked_for_pads_at_ = 0;
};

SdlInput& instance() {
    static SdlInput* s = new SdlInput;  // lives to process exit; SDL may call the watch late
    return *s;
}

}  // namespace

// The first three fields are read as little-endian, so the result does not depend on the host:
// leading bytes 03 00 00 00 give a Data1 of 3. The last eight bytes are copied in order.
GUID GuidFromSdl(const SDL_JoystickGUID& g) {
    const Uint8* b = g.data;
    GUID r;
    r.Data1 = le::read32(b);
    r.Data2 = le::read16(b + 4);
    r.Data3 = le::read16(b + 6);
    std::memcpy(r.Data4, b + 8, 8);
    return r;
}

// Takes the model's GUID and replaces its last four bytes with a hash of model, ordinal and path.
// Equal inputs give an equal GUID, so a pad is known again as long as its path and ordinal stay
// the same; a change in what is hashed changes the ids.
GUID PadInstanceGuid(const SDL_JoystickGUID& model, int ordinal, const char* path) {
    uint32_t h = 2166136261u;
    h = Fnv1a(h, model.data, sizeof model.data);
    // Split by hand, lowest byte first, so the hash is the same on hosts of either byte order.
    unsigned char ord[4] = {BYTE(ordinal), BYTE(ordinal >> 8), BYTE(ordinal >> 16), BYTE(ordinal >> 24)};
    h = Fnv1a(h, ord, 4);
    if (path) h = Fnv1a(h, path, std::strlen(path));
    GUID r = GuidFromSdl(model);
    r.Data4[4] = BYTE(h);
    r.Data4[5] = BYTE(h >> 8);
    r.Data4[6] = BYTE(h >> 16);
    r.Data4[7] = BYTE(h >> 24);
    return r;
}

}  // namespace win::backend::sdl

namespace win::backend {
// These three are views of one object, created by the first call to any of them. SDL itself starts
// only when that object is first used.
DInput& real_dinput() { return sdl::instance(); }
XInput& real_xinput() { return sdl::instance(); }
InputSystem& real_input_system() { return sdl::instance(); }
}  // namespace win::backend
