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
#include "platform/dinput/xinput.h"
#include "platform/win32/little_endian.h"
#include "platform/win32/registry.h"
#include "platform/win32/window.h"

namespace win::backend::sdl {

namespace {

struct ScancodeEntry {
    SDL_Scancode sc;
    BYTE dik;
};

// Every SDL scancode that has a key code; the rest map to 0.
constexpr ScancodeEntry kScancodes[] = {
    {SDL_SCANCODE_A, DIK_A}, {SDL_SCANCODE_B, DIK_B}, {SDL_SCANCODE_C, DIK_C}, {SDL_SCANCODE_D, DIK_D},
    {SDL_SCANCODE_E, DIK_E}, {SDL_SCANCODE_F, DIK_F}, {SDL_SCANCODE_G, DIK_G}, {SDL_SCANCODE_H, DIK_H},
    {SDL_SCANCODE_I, DIK_I}, {SDL_SCANCODE_J, DIK_J}, {SDL_SCANCODE_K, DIK_K}, {SDL_SCANCODE_L, DIK_L},
    {SDL_SCANCODE_M, DIK_M}, {SDL_SCANCODE_N, DIK_N}, {SDL_SCANCODE_O, DIK_O}, {SDL_SCANCODE_P, DIK_P},
    {SDL_SCANCODE_Q, DIK_Q}, {SDL_SCANCODE_R, DIK_R}, {SDL_SCANCODE_S, DIK_S}, {SDL_SCANCODE_T, DIK_T},
    {SDL_SCANCODE_U, DIK_U}, {SDL_SCANCODE_V, DIK_V}, {SDL_SCANCODE_W, DIK_W}, {SDL_SCANCODE_X, DIK_X},
    {SDL_SCANCODE_Y, DIK_Y}, {SDL_SCANCODE_Z, DIK_Z},
    {SDL_SCANCODE_1, DIK_1}, {SDL_SCANCODE_2, DIK_2}, {SDL_SCANCODE_3, DIK_3}, {SDL_SCANCODE_4, DIK_4},
    {SDL_SCANCODE_5, DIK_5}, {SDL_SCANCODE_6, DIK_6}, {SDL_SCANCODE_7, DIK_7}, {SDL_SCANCODE_8, DIK_8},
    {SDL_SCANCODE_9, DIK_9}, {SDL_SCANCODE_0, DIK_0},
    {SDL_SCANCODE_RETURN, DIK_RETURN}, {SDL_SCANCODE_ESCAPE, DIK_ESCAPE}, {SDL_SCANCODE_BACKSPACE, DIK_BACK},
    {SDL_SCANCODE_TAB, DIK_TAB}, {SDL_SCANCODE_SPACE, DIK_SPACE}, {SDL_SCANCODE_MINUS, DIK_MINUS},
    {SDL_SCANCODE_EQUALS, DIK_EQUALS}, {SDL_SCANCODE_LEFTBRACKET, DIK_LBRACKET},
    {SDL_SCANCODE_RIGHTBRACKET, DIK_RBRACKET}, {SDL_SCANCODE_BACKSLASH, DIK_BACKSLASH},
    {SDL_SCANCODE_NONUSHASH, DIK_BACKSLASH}, {SDL_SCANCODE_SEMICOLON, DIK_SEMICOLON},
    {SDL_SCANCODE_APOSTROPHE, DIK_APOSTROPHE}, {SDL_SCANCODE_GRAVE, DIK_GRAVE}, {SDL_SCANCODE_COMMA, DIK_COMMA},
    {SDL_SCANCODE_PERIOD, DIK_PERIOD}, {SDL_SCANCODE_SLASH, DIK_SLASH}, {SDL_SCANCODE_CAPSLOCK, DIK_CAPITAL},
    {SDL_SCANCODE_F1, DIK_F1}, {SDL_SCANCODE_F2, DIK_F2}, {SDL_SCANCODE_F3, DIK_F3}, {SDL_SCANCODE_F4, DIK_F4},
    {SDL_SCANCODE_F5, DIK_F5}, {SDL_SCANCODE_F6, DIK_F6}, {SDL_SCANCODE_F7, DIK_F7}, {SDL_SCANCODE_F8, DIK_F8},
    {SDL_SCANCODE_F9, DIK_F9}, {SDL_SCANCODE_F10, DIK_F10}, {SDL_SCANCODE_F11, DIK_F11},
    {SDL_SCANCODE_F12, DIK_F12}, {SDL_SCANCODE_F13, DIK_F13}, {SDL_SCANCODE_F14, DIK_F14},
    {SDL_SCANCODE_F15, DIK_F15},
    {SDL_SCANCODE_PRINTSCREEN, DIK_SYSRQ}, {SDL_SCANCODE_SCROLLLOCK, DIK_SCROLL}, {SDL_SCANCODE_PAUSE, DIK_PAUSE},
    {SDL_SCANCODE_INSERT, DIK_INSERT}, {SDL_SCANCODE_HOME, DIK_HOME}, {SDL_SCANCODE_PAGEUP, DIK_PRIOR},
    {SDL_SCANCODE_DELETE, DIK_DELETE}, {SDL_SCANCODE_END, DIK_END}, {SDL_SCANCODE_PAGEDOWN, DIK_NEXT},
    {SDL_SCANCODE_RIGHT, DIK_RIGHT}, {SDL_SCANCODE_LEFT, DIK_LEFT}, {SDL_SCANCODE_DOWN, DIK_DOWN},
    {SDL_SCANCODE_UP, DIK_UP},
    {SDL_SCANCODE_NUMLOCKCLEAR, DIK_NUMLOCK}, {SDL_SCANCODE_KP_DIVIDE, DIK_DIVIDE},
    {SDL_SCANCODE_KP_MULTIPLY, DIK_MULTIPLY}, {SDL_SCANCODE_KP_MINUS, DIK_SUBTRACT},
    {SDL_SCANCODE_KP_PLUS, DIK_ADD}, {SDL_SCANCODE_KP_ENTER, DIK_NUMPADENTER}, {SDL_SCANCODE_KP_1, DIK_NUMPAD1},
    {SDL_SCANCODE_KP_2, DIK_NUMPAD2}, {SDL_SCANCODE_KP_3, DIK_NUMPAD3}, {SDL_SCANCODE_KP_4, DIK_NUMPAD4},
    {SDL_SCANCODE_KP_5, DIK_NUMPAD5}, {SDL_SCANCODE_KP_6, DIK_NUMPAD6}, {SDL_SCANCODE_KP_7, DIK_NUMPAD7},
    {SDL_SCANCODE_KP_8, DIK_NUMPAD8}, {SDL_SCANCODE_KP_9, DIK_NUMPAD9}, {SDL_SCANCODE_KP_0, DIK_NUMPAD0},
    {SDL_SCANCODE_KP_PERIOD, DIK_DECIMAL}, {SDL_SCANCODE_KP_EQUALS, DIK_NUMPADEQUALS},
    {SDL_SCANCODE_KP_COMMA, DIK_NUMPADCOMMA},
    {SDL_SCANCODE_NONUSBACKSLASH, DIK_OEM_102}, {SDL_SCANCODE_APPLICATION, DIK_APPS},
    {SDL_SCANCODE_POWER, DIK_POWER}, {SDL_SCANCODE_SLEEP, DIK_SLEEP},
    {SDL_SCANCODE_INTERNATIONAL1, DIK_ABNT_C1}, {SDL_SCANCODE_INTERNATIONAL2, DIK_KANA},
    {SDL_SCANCODE_INTERNATIONAL3, DIK_YEN}, {SDL_SCANCODE_INTERNATIONAL4, DIK_CONVERT},
    {SDL_SCANCODE_INTERNATIONAL5, DIK_NOCONVERT}, {SDL_SCANCODE_LANG1, DIK_KANJI},
    {SDL_SCANCODE_LANG2, DIK_KANJI},
    {SDL_SCANCODE_LCTRL, DIK_LCONTROL}, {SDL_SCANCODE_LSHIFT, DIK_LSHIFT}, {SDL_SCANCODE_LALT, DIK_LMENU},
    {SDL_SCANCODE_LGUI, DIK_LWIN}, {SDL_SCANCODE_RCTRL, DIK_RCONTROL}, {SDL_SCANCODE_RSHIFT, DIK_RSHIFT},
    {SDL_SCANCODE_RALT, DIK_RMENU}, {SDL_SCANCODE_RGUI, DIK_RWIN},
    {SDL_SCANCODE_MUTE, DIK_MUTE}, {SDL_SCANCODE_VOLUMEUP, DIK_VOLUMEUP}, {SDL_SCANCODE_VOLUMEDOWN, DIK_VOLUMEDOWN},
    {SDL_SCANCODE_AUDIONEXT, DIK_NEXTTRACK}, {SDL_SCANCODE_AUDIOPREV, DIK_PREVTRACK},
    {SDL_SCANCODE_AUDIOSTOP, DIK_MEDIASTOP}, {SDL_SCANCODE_AUDIOPLAY, DIK_PLAYPAUSE},
    {SDL_SCANCODE_AUDIOMUTE, DIK_MUTE}, {SDL_SCANCODE_MEDIASELECT, DIK_MEDIASELECT},
    {SDL_SCANCODE_MAIL, DIK_MAIL}, {SDL_SCANCODE_CALCULATOR, DIK_CALCULATOR}, {SDL_SCANCODE_COMPUTER, DIK_MYCOMPUTER},
    {SDL_SCANCODE_AC_SEARCH, DIK_WEBSEARCH}, {SDL_SCANCODE_AC_HOME, DIK_WEBHOME}, {SDL_SCANCODE_AC_BACK, DIK_WEBBACK},
    {SDL_SCANCODE_AC_FORWARD, DIK_WEBFORWARD}, {SDL_SCANCODE_AC_STOP, DIK_WEBSTOP},
    {SDL_SCANCODE_AC_REFRESH, DIK_WEBREFRESH}, {SDL_SCANCODE_AC_BOOKMARKS, DIK_WEBFAVORITES},
};

struct ScancodeTable {
    BYTE dik[SDL_NUM_SCANCODES] = {};
    ScancodeTable() {
        for (auto e : kScancodes) dik[e.sc] = e.dik;
    }
};

const ScancodeTable& scancodes() {
    static const ScancodeTable t;
    return t;
}

uint32_t Fnv1a(uint32_t h, const void* data, size_t n) {
    auto* p = static_cast<const unsigned char*>(data);
    for (size_t i = 0; i < n; ++i) {
        h ^= p[i];
        h *= 16777619u;
    }
    return h;
}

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

SHORT FlipY(Sint16 v) { return v == -32768 ? SHORT(32767) : SHORT(-v); }

class SdlInput final : public DInput, public XInput, public InputSystem {
public:
    // --- DirectInput
    void Update() override {
        std::lock_guard<std::recursive_mutex> g(lock_);
        EnsureInit();
        SDL_JoystickUpdate();
        RefreshPads();
    }

    // The window layer's active window (set when the main window is shown or
    // activated), or an SDL focus event this backend saw itself.
    bool HasFocus() override { return GetActiveWindow() != nullptr || SawFocus(); }

    void ReadKeyboard(BYTE keys[256]) override {
        EnsureInit();
        std::lock_guard<std::mutex> g(events_);
        const auto& t = scancodes();
        for (int sc = 0; sc < SDL_NUM_SCANCODES; ++sc)
            if (keys_[sc] && t.dik[sc]) keys[t.dik[sc]] = 0x80;
    }

    int PadCount() override {
        std::lock_guard<std::recursive_mutex> g(lock_);
        EnsureInit();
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
        EnsureInit();
        for (const auto& p : pads_) {
            if (!(p.desc.instance == instance)) continue;
            auto it = open_.find(p.id);
            if (it == open_.end() || !SDL_JoystickGetAttached(it->second)) return false;
            SDL_Joystick* j = it->second;
            *out = PadReading{};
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
        InputSystemInfo info;
        HKEY key = nullptr;
        if (RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Quellmoor\\orven4\\main", 0, KEY_READ, &key) == 0) {
            auto read = [key](const char* name, int* out, int max) {
                BYTE data[4] = {};
                DWORD type = 0, size = sizeof data;
                if (RegQueryValueExA(key, name, nullptr, &type, data, &size) != 0 || size != 4) return;
                DWORD v = le::read32(data);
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
        return (mouseButtons_ & SDL_BUTTON(button)) != 0;
    }

private:
    bool SawFocus() {
        EnsureInit();
        std::lock_guard<std::mutex> g(events_);
        return focus_;
    }

    struct Pad {
        PadDescription desc;
        SDL_JoystickID id;
    };
    struct Port {
        SDL_GameController* controller = nullptr;
        SDL_JoystickID id = -1;
        XINPUT_GAMEPAD last;
        DWORD packet = 0;
    };

    void EnsureInit() {
        std::call_once(init_, [this] {
            SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
            if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER | SDL_INIT_EVENTS) != 0)
                std::fprintf(stderr, "input: SDL_InitSubSystem: %s\n", SDL_GetError());
            {
                std::lock_guard<std::mutex> g(events_);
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
                if (e->key.keysym.scancode >= 0 && e->key.keysym.scancode < SDL_NUM_SCANCODES)
                    self->keys_[e->key.keysym.scancode] = e->type == SDL_KEYDOWN;
                break;
            case SDL_MOUSEBUTTONDOWN:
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
                    self->mouseButtons_ = 0;
                }
                break;
            default: break;
        }
        return 1;
    }

    void RefreshPads() {
        std::vector<Pad> pads;
        int n = SDL_NumJoysticks();
        std::vector<SDL_JoystickGUID> guids;
        for (int i = 0; i < n; ++i) {
            SDL_JoystickID id = SDL_JoystickGetDeviceInstanceID(i);
            if (id < 0) continue;
            SDL_JoystickGUID guid = SDL_JoystickGetDeviceGUID(i);
            int ordinal = 0;
            for (const auto& other : guids)
                if (std::memcmp(other.data, guid.data, sizeof guid.data) == 0) ++ordinal;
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
            std::snprintf(p.desc.productName, sizeof p.desc.productName, "%s", name ? name : "Game controller");
            std::snprintf(p.desc.instanceName, sizeof p.desc.instanceName, "%s", p.desc.productName);
            p.desc.devType = DevTypeOf(SDL_JoystickGetDeviceType(i));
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
            if (std::any_of(std::begin(ports_), std::end(ports_), [id](const Port& p) { return p.controller && p.id == id; }))
                continue;
            int free_port = -1;
            int wanted = SDL_JoystickGetDevicePlayerIndex(i);
            if (wanted >= 0 && wanted < 4 && !ports_[wanted].controller) free_port = wanted;
            for (int p = 0; p < 4 && free_port < 0; ++p)
                if (!ports_[p].controller) free_port = p;
            if (free_port < 0) break;
            SDL_GameController* c = SDL_GameControllerOpen(i);
            if (!c) continue;
            SDL_GameControllerSetPlayerIndex(c, free_port);
            ports_[free_port] = Port{c, id, {}, 0};
        }
    }

    std::once_flag init_;
    std::recursive_mutex lock_;  // pads and ports
    std::mutex events_;          // what the event watch writes
    bool focus_ = false;
    bool keys_[SDL_NUM_SCANCODES] = {};
    Uint32 mouseButtons_ = 0;
    std::vector<Pad> pads_;
    std::map<SDL_JoystickID, SDL_Joystick*> open_;
    Port ports_[4];
};

SdlInput& instance() {
    static SdlInput* s = new SdlInput;  // lives to process exit; SDL may call the watch late
    return *s;
}

}  // namespace

BYTE DikFromScancode(SDL_Scancode sc) {
    return sc >= 0 && sc < SDL_NUM_SCANCODES ? scancodes().dik[sc] : 0;
}

bool RawMouseFromEvent(const SDL_Event& e, RAWMOUSE* out) {
    *out = RAWMOUSE{};
    switch (e.type) {
        case SDL_MOUSEMOTION:
            if (e.motion.which == SDL_TOUCH_MOUSEID) return false;
            out->lLastX = e.motion.xrel;
            out->lLastY = e.motion.yrel;
            return true;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP: {
            if (e.button.which == SDL_TOUCH_MOUSEID) return false;
            bool down = e.type == SDL_MOUSEBUTTONDOWN;
            switch (e.button.button) {
                case SDL_BUTTON_LEFT: out->usButtonFlags = down ? RI_MOUSE_LEFT_BUTTON_DOWN : RI_MOUSE_LEFT_BUTTON_UP; break;
                case SDL_BUTTON_RIGHT: out->usButtonFlags = down ? RI_MOUSE_RIGHT_BUTTON_DOWN : RI_MOUSE_RIGHT_BUTTON_UP; break;
                case SDL_BUTTON_MIDDLE: out->usButtonFlags = down ? RI_MOUSE_MIDDLE_BUTTON_DOWN : RI_MOUSE_MIDDLE_BUTTON_UP; break;
                case SDL_BUTTON_X1: out->usButtonFlags = down ? RI_MOUSE_BUTTON_4_DOWN : RI_MOUSE_BUTTON_4_UP; break;
                case SDL_BUTTON_X2: out->usButtonFlags = down ? RI_MOUSE_BUTTON_5_DOWN : RI_MOUSE_BUTTON_5_UP; break;
                default: return false;
            }
            return true;
        }
        case SDL_MOUSEWHEEL: {
            if (e.wheel.which == SDL_TOUCH_MOUSEID || e.wheel.y == 0) return false;
            long units = long(e.wheel.y) * 120;
            if (e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED) units = -units;
            units = std::clamp(units, -32768L, 32767L);
            out->usButtonFlags = RI_MOUSE_WHEEL;
            out->usButtonData = USHORT(SHORT(units));
            return true;
        }
        default: return false;
    }
}

GUID GuidFromSdl(const SDL_JoystickGUID& g) {
    const Uint8* b = g.data;
    GUID r;
    r.Data1 = le::read32(b);
    r.Data2 = le::read16(b + 4);
    r.Data3 = le::read16(b + 6);
    std::memcpy(r.Data4, b + 8, 8);
    return r;
}

GUID PadInstanceGuid(const SDL_JoystickGUID& model, int ordinal, const char* path) {
    uint32_t h = 2166136261u;
    h = Fnv1a(h, model.data, sizeof model.data);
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
DInput& real_dinput() { return sdl::instance(); }
XInput& real_xinput() { return sdl::instance(); }
InputSystem& real_input_system() { return sdl::instance(); }
}  // namespace win::backend
