/*
 * Implements DirectInput 8 style objects on top of a replaceable backend that supplies focus, key
 * states and pad readings. DirectInput8Create hands out a DirectInput object, which lists devices
 * and creates a Device for the keyboard or for one attached pad. A Device keeps its own data
 * format, cooperative level, axis ranges and acquired flag. Callers set the format, then Acquire,
 * then Poll or GetDeviceState; format and level are refused while the device is acquired. When
 * focus or the pad is lost, a read drops the acquisition and the caller has to Acquire again.
 */
#include "platform/dinput/dinput.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "platform/dinput/xinput.h"
#include "platform/win32/backend_switch.h"

namespace win {

namespace backend {
namespace {
// Devices keep no reference to a backend and ask for the current one at each use, so a backend set
// later also serves devices created earlier.
BackendSwitch<DInput, real_dinput> g_dinput;
}
DInput& dinput() { return g_dinput.get(); }
void set_dinput(DInput* d) { g_dinput.set(d); }
}  // namespace backend

// SetDataFormat below compares only dwDataSize, the fourth value, so the null object table is not
// followed.
const DIDATAFORMAT c_dfDIKeyboard{24, 16, 0x2, 256, 256, nullptr};
const DIDATAFORMAT c_dfDIMouse2{24, 16, 0x2, sizeof(DIMOUSESTATE2), 11, nullptr};
// The 164 objects match DIJOYSTATE2: 32 axis values (eight each for position, velocity,
// acceleration and force), 4 hats and 128 buttons.
const DIDATAFORMAT c_dfDIJoystick2{24, 16, 0x1, sizeof(DIJOYSTATE2), 164, nullptr};

const GUID GUID_SysKeyboard{0x6F1D2B61, 0xD5A0, 0x11CF, {0xBF, 0xC7, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00}};
const GUID GUID_SysMouse{0x6F1D2B60, 0xD5A0, 0x11CF, {0xBF, 0xC7, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00}};
const GUID GUID_XAxis{0xA36D02E0, 0xC9F3, 0x11CF, {0xBF, 0xC7, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00}};
const IID IID_IDirectInput8A{0xBF798030, 0x483A, 0x4DA2, {0xAA, 0x99, 0x5D, 0x64, 0xED, 0x36, 0x97, 0x00}};
const IID IID_IDirectInputDevice8A{0x54D41080, 0xDC15, 0x4833, {0xA4, 0x1B, 0x74, 0x8F, 0x73, 0xA3, 0x81, 0x79}};

// Several entry points may call this, from different threads; call_once makes the registration
// happen a single time.
void RegisterDInputResultNames() {
    static std::once_flag once;
    std::call_once(once, [] {
        RegisterResultNames({{DI_NOEFFECT, "DI_NOEFFECT"},
                             {DIERR_INPUTLOST, "DIERR_INPUTLOST"},
                             {DIERR_NOTACQUIRED, "DIERR_NOTACQUIRED"},
                             {DIERR_OTHERAPPHASPRIO, "DIERR_OTHERAPPHASPRIO"},
                             {DIERR_UNPLUGGED, "DIERR_UNPLUGGED"},
                             {DIERR_DEVICENOTREG, "DIERR_DEVICENOTREG"},
                             {DIERR_NOTINITIALIZED, "DIERR_NOTINITIALIZED"},
                             {DIERR_OBJECTNOTFOUND, "DIERR_OBJECTNOTFOUND"},
                             {DIERR_ACQUIRED, "DIERR_ACQUIRED"},
                             {HRESULT_FROM_WIN32(ERROR_DEVICE_NOT_CONNECTED), "ERROR_DEVICE_NOT_CONNECTED"},
                             {HRESULT(0x8007047Eu), "DIERR_OLDDIRECTINPUTVERSION"},
                             {HRESULT(0x80070481u), "DIERR_BETADIRECTINPUTVERSION"}});
    });
}

namespace {

using backend::DeviceKind;
using backend::DeviceOp;

// Taking the array by reference ties the size to MAX_PATH at compile time. A longer name is cut
// and still terminated, and the "%s" keeps percent signs in a device name from being read as a
// format.
void CopyName(char (&dst)[MAX_PATH], const char* src) {
    std::snprintf(dst, MAX_PATH, "%s", src);
}

// Searches the backend's list afresh on each call, because an index can change as pads come and
// go. Pass null for out to test only whether the pad is attached; out is written only on a match.
bool FindPad(const GUID& instance, backend::PadDescription* out) {
    auto& be = backend::dinput();
    int n = be.PadCount();
    for (int i = 0; i < n; ++i) {
        backend::PadDescription d;
        if (be.DescribePad(i, &d) && d.instance == instance) {
            if (out) *out = d;
            return true;
        }
    }
    return false;
}

// One class serves both keyboard and pad, branching on kind_. The pad description is a snapshot
// taken at creation, while presence is looked up again whenever it matters.
class Device final : public ComObject<IDirectInputDevice8A> {
public:
    explicit Device(DeviceKind kind, const backend::PadDescription& pad = {}) : kind_(kind), pad_(pad) {
        // Until SetProperty changes it, an axis reports 0 to 65535, so a centred reading of 0
        // comes out as 32768.
        for (auto& r : ranges_) r = {0, 65535};
    }

    HRESULT QueryInterface(REFIID iid, void** out) override { return Answer(iid, out, {IID_IDirectInputDevice8A}); }

    HRESULT GetCapabilities(DIDEVCAPS* caps) override {
        if (!caps) return E_POINTER;
        // The caller must fill in dwSize first. The reset that follows restores it through the
        // member's default value.
        if (caps->dwSize != sizeof(DIDEVCAPS)) return DIERR_INVALIDPARAM;
        *caps = DIDEVCAPS{};
        if (kind_ == DeviceKind::Keyboard) {
            caps->dwFlags = DIDC_ATTACHED;
            // The subtype goes in the second byte, giving 0x0413.
            caps->dwDevType = DI8DEVTYPE_KEYBOARD | (4u << 8);
            caps->dwButtons = 128;
        } else {
            // Only the attached flag is live; the other fields repeat the snapshot and stay
            // available after the pad is gone.
            caps->dwFlags = FindPad(pad_.instance, nullptr) ? DIDC_ATTACHED : 0;
            caps->dwDevType = pad_.devType;
            caps->dwAxes = pad_.axes;
            caps->dwButtons = pad_.buttons;
            caps->dwPOVs = pad_.povs;
            caps->dwFirmwareRevision = pad_.firmwareRevision;
            caps->dwHardwareRevision = pad_.hardwareRevision;
            caps->dwFFDriverVersion = pad_.driverVersion;
        }
        return DI_OK;
    }

    // Reports axes, then hats, then buttons, and DIENUM_STOP ends the whole enumeration, not just
    // the current group. Offsets follow DIJOYSTATE2: axes from 0 and hats from 32 in steps of 4,
    // buttons from 48 in steps of 1, so hat 1 is at 36 and button 5 at 53. A keyboard succeeds
    // without any callback.
    HRESULT EnumObjects(LPDIENUMDEVICEOBJECTSCALLBACKA callback, void* ref, DWORD flags) override {
        if (!callback) return DIERR_INVALIDPARAM;
        if (kind_ != DeviceKind::Pad) return DI_OK;
        // DIDFT_ALL is zero, so the bit test alone would match nothing for it. DIDFT_AXIS (3)
        // still selects absolute axes (2) because one shared bit is enough.
        auto want = [flags](DWORD type) { return flags == DIDFT_ALL || (flags & type) != 0; };
        if (want(DIDFT_ABSAXIS)) {
            for (DWORD k = 0; k < pad_.axes && k < 8; ++k) {
                DIDEVICEOBJECTINSTANCEA o;
                o.guidType = GUID_XAxis;
                o.guidType.Data1 += k;
                o.dwOfs = k * 4;
                // Kind and index are packed together so that the value can be passed back as dwObj
                // with DIPH_BYID; axis 2 becomes 0x0202, which AxisOf unpacks.
                o.dwType = DIDFT_ABSAXIS | DIDFT_MAKEINSTANCE(k);
                std::snprintf(o.tszName, sizeof o.tszName, "Axis %u", unsigned(k));
                if (callback(&o, ref) == DIENUM_STOP) return DI_OK;
            }
        }
        if (want(DIDFT_POV)) {
            for (DWORD k = 0; k < pad_.povs && k < 4; ++k) {
                DIDEVICEOBJECTINSTANCEA o;
                o.dwOfs = 32 + k * 4;
                o.dwType = DIDFT_POV | DIDFT_MAKEINSTANCE(k);
                std::snprintf(o.tszName, sizeof o.tszName, "Hat %u", unsigned(k));
                if (callback(&o, ref) == DIENUM_STOP) return DI_OK;
            }
        }
        if (want(DIDFT_PSHBUTTON)) {
            for (DWORD k = 0; k < pad_.buttons && k < 128; ++k) {
                DIDEVICEOBJECTINSTANCEA o;
                o.dwOfs = 48 + k;
                o.dwType = DIDFT_PSHBUTTON | DIDFT_MAKEINSTANCE(k);
                std::snprintf(o.tszName, sizeof o.tszName, "Button %u", unsigned(k));
                if (callback(&o, ref) == DIENUM_STOP) return DI_OK;
            }
        }
        return DI_OK;
    }

    // The joystick id belongs to the device as a whole, while a range must be asked for one axis
    // at a time: DIPH_DEVICE makes AxisOf return -1, hence DIERR_OBJECTNOTFOUND.
    HRESULT GetProperty(DIPROPID prop, DIPROPHEADER* header) override {
        if (!header) return E_POINTER;
        if (kind_ != DeviceKind::Pad) return DIERR_UNSUPPORTED;
        if (prop == DIPROP_JOYSTICKID) {
            // The header is the first member of each property structure, so dwSize is what shows
            // that the cast below matches the structure the caller passed.
            if (header->dwSize != sizeof(DIPROPDWORD) || header->dwHow != DIPH_DEVICE) return DIERR_INVALIDPARAM;
            reinterpret_cast<DIPROPDWORD*>(header)->dwData = pad_.joystickId;
            return DI_OK;
        }
        if (prop == DIPROP_RANGE) {
            if (header->dwSize != sizeof(DIPROPRANGE)) return DIERR_INVALIDPARAM;
            int axis = AxisOf(*header);
            if (axis < 0) return DIERR_OBJECTNOTFOUND;
            auto* r = reinterpret_cast<DIPROPRANGE*>(header);
            r->lMin = ranges_[axis].min;
            r->lMax = ranges_[axis].max;
            return DI_OK;
        }
        return DIERR_UNSUPPORTED;
    }

    HRESULT SetProperty(DIPROPID prop, const DIPROPHEADER* header) override {
        if (!header) return E_POINTER;
        // The backend is asked before the property is checked, so a call for an unsupported
        // property also counts as a SetProperty operation there.
        if (HRESULT f = backend::dinput().Fault(kind_, DeviceOp::SetProperty); FAILED(f)) return f;
        if (kind_ != DeviceKind::Pad || prop != DIPROP_RANGE) return DIERR_UNSUPPORTED;
        if (header->dwSize != sizeof(DIPROPRANGE)) return DIERR_INVALIDPARAM;
        const auto* r = reinterpret_cast<const DIPROPRANGE*>(header);
        // An empty or reversed range is refused, which keeps the span in Scale positive.
        if (r->lMin >= r->lMax) return DIERR_INVALIDPARAM;
        std::lock_guard<std::mutex> g(lock_);
        // Sets all eight slots, even when the pad has fewer axes.
        if (header->dwHow == DIPH_DEVICE) {
            for (auto& range : ranges_) range = {r->lMin, r->lMax};
            return DI_OK;
        }
        int axis = AxisOf(*header);
        if (axis < 0) return DIERR_OBJECTNOTFOUND;
        ranges_[axis] = {r->lMin, r->lMax};
        return DI_OK;
    }

    // Needs a data format, an attached pad and, at foreground level, the focus. These tests run
    // before the check for an existing acquisition, so repeating Acquire can still report an
    // unplugged pad or missing focus instead of DI_NOEFFECT.
    HRESULT Acquire() override {
        if (HRESULT f = backend::dinput().Fault(kind_, DeviceOp::Acquire); FAILED(f)) return f;
        std::lock_guard<std::mutex> g(lock_);
        if (!format_) return DIERR_INVALIDPARAM;
        if (kind_ == DeviceKind::Pad && !FindPad(pad_.instance, nullptr)) return DIERR_UNPLUGGED;
        if ((coop_ & DISCL_FOREGROUND) && !backend::dinput().HasFocus()) return DIERR_OTHERAPPHASPRIO;
        if (acquired_) return DI_NOEFFECT;
        acquired_ = true;
        return DI_OK;
    }

    HRESULT Unacquire() override {
        std::lock_guard<std::mutex> g(lock_);
        // DI_NOEFFECT is a success code, so releasing twice does not trip a FAILED test.
        if (!acquired_) return DI_NOEFFECT;
        acquired_ = false;
        return DI_OK;
    }

    HRESULT Poll() override {
        // Runs first, and outside lock_, so that the presence check below sees pads that were just
        // plugged in or removed.
        backend::dinput().Update();
        if (HRESULT f = backend::dinput().Fault(kind_, DeviceOp::Poll); FAILED(f)) return f;
        std::lock_guard<std::mutex> g(lock_);
        if (HRESULT hr = CheckAcquired(); FAILED(hr)) return hr;
        // Keyboard state needs no polling, but the acquisition check above has still been made.
        if (kind_ == DeviceKind::Keyboard) return DI_NOEFFECT;
        if (!FindPad(pad_.instance, nullptr)) {
            // The next Poll then gives DIERR_NOTACQUIRED, and Acquire gives DIERR_UNPLUGGED until
            // the pad is back.
            acquired_ = false;
            return DIERR_INPUTLOST;
        }
        return DI_OK;
    }

    // Checks size against the chosen format, then acquisition, then reads the backend. The
    // caller's buffer is written only by the final copy, so a failed call leaves it as it was.
    // Update is not called here; that is left to Poll.
    HRESULT GetDeviceState(DWORD size, void* data) override {
        if (!data) return E_POINTER;
        if (HRESULT f = backend::dinput().Fault(kind_, DeviceOp::GetDeviceState); FAILED(f)) return f;
        std::lock_guard<std::mutex> g(lock_);
        if (!format_ || size != format_->dwDataSize) return DIERR_INVALIDPARAM;
        if (HRESULT hr = CheckAcquired(); FAILED(hr)) return hr;
        if (kind_ == DeviceKind::Keyboard) {
            // Cleared first because a backend may mark only the keys that are down.
            BYTE keys[256] = {};
            backend::dinput().ReadKeyboard(keys);
            std::memcpy(data, keys, 256);
            return DI_OK;
        }
        backend::PadReading reading;
        if (!backend::dinput().ReadPad(pad_.instance, &reading)) {
            acquired_ = false;
            return DIERR_INPUTLOST;
        }
        DIJOYSTATE2 s;
        // The velocity, acceleration and force fields are not filled below and reach the caller as
        // zero.
        std::memset(&s, 0, sizeof s);
        // This order must match the axis order given for PadDescription, since reading.axes and
        // ranges_ use the same index.
        LONG* axes[8] = {&s.lX, &s.lY, &s.lZ, &s.lRx, &s.lRy, &s.lRz, &s.rglSlider[0], &s.rglSlider[1]};
        // An axis the pad does not have stays 0, whatever its range.
        for (DWORD k = 0; k < 8; ++k)
            if (k < pad_.axes) *axes[k] = Scale(reading.axes[k], ranges_[k]);
        // Missing hats need the centred value, because 0 would mean pushed up.
        for (DWORD k = 0; k < 4; ++k) s.rgdwPOV[k] = k < pad_.povs ? reading.pov[k] : 0xFFFFFFFFu;
        // Only bit 7, the down bit, is passed on.
        for (DWORD k = 0; k < 128 && k < pad_.buttons; ++k) s.rgbButtons[k] = reading.buttons[k] & 0x80;
        std::memcpy(data, &s, sizeof s);
        return DI_OK;
    }

    // Stores the pointer and not a copy, so the format must outlive the device. The size must be
    // 256 for a keyboard or 272 for a pad; the 20-byte mouse format is refused for both.
    HRESULT SetDataFormat(const DIDATAFORMAT* format) override {
        if (!format) return E_POINTER;
        std::lock_guard<std::mutex> g(lock_);
        if (acquired_) return DIERR_ACQUIRED;
        DWORD want = kind_ == DeviceKind::Keyboard ? 256 : DWORD(sizeof(DIJOYSTATE2));
        if (format->dwDataSize != want) return DIERR_INVALIDPARAM;
        format_ = format;
        return DI_OK;
    }

    HRESULT SetCooperativeLevel(HWND window, DWORD flags) override {
        if (HRESULT f = backend::dinput().Fault(kind_, DeviceOp::SetCooperativeLevel); FAILED(f)) return f;
        // Exactly one flag of each pair must be given. Equal values below mean neither or both:
        // 0x06 (nonexclusive, foreground) passes, 0x03 does not.
        bool exclusive = flags & DISCL_EXCLUSIVE, nonexclusive = flags & DISCL_NONEXCLUSIVE;
        bool foreground = flags & DISCL_FOREGROUND, background = flags & DISCL_BACKGROUND;
        if (exclusive == nonexclusive || foreground == background) return DIERR_INVALIDPARAM;
        if (kind_ == DeviceKind::Keyboard && exclusive && background) return DIERR_UNSUPPORTED;
        std::lock_guard<std::mutex> g(lock_);
        if (acquired_) return DIERR_ACQUIRED;
        // The foreground bit kept here is what Acquire and CheckAcquired test later.
        coop_ = flags;
        window_ = window;
        return DI_OK;
    }

    HRESULT GetDeviceInfo(DIDEVICEINSTANCEA* info) override {
        if (!info) return E_POINTER;
        if (info->dwSize != sizeof(DIDEVICEINSTANCEA)) return DIERR_INVALIDPARAM;
        *info = DIDEVICEINSTANCEA{};
        if (kind_ == DeviceKind::Keyboard) {
            info->guidInstance = GUID_SysKeyboard;
            info->guidProduct = GUID_SysKeyboard;
            info->dwDevType = DI8DEVTYPE_KEYBOARD | (4u << 8);
            CopyName(info->tszInstanceName, "Keyboard");
            CopyName(info->tszProductName, "Keyboard");
        } else {
            info->guidInstance = pad_.instance;
            info->guidProduct = pad_.product;
            info->dwDevType = pad_.devType;
            CopyName(info->tszInstanceName, pad_.instanceName);
            CopyName(info->tszProductName, pad_.productName);
            // These are HID numbers: page 1 is generic desktop, where usage 5 is a game pad and 4
            // a joystick.
            info->wUsagePage = 1;
            info->wUsage = GET_DIDEVICE_TYPE(pad_.devType) == DI8DEVTYPE_GAMEPAD ? 5 : 4;
        }
        return DI_OK;
    }

private:
    struct Range {
        LONG min, max;
    };

    // Private, so a Device cannot live on the stack or be deleted directly by outside code.
    ~Device() override = default;

    // The foreground rule: losing the focus makes an acquired device lost once,
    // not acquired afterwards.
    HRESULT CheckAcquired() {
        // Callers must hold lock_, since this may clear acquired_.
        if (!acquired_) return DIERR_NOTACQUIRED;
        if ((coop_ & DISCL_FOREGROUND) && !backend::dinput().HasFocus()) {
            acquired_ = false;
            return DIERR_INPUTLOST;
        }
        return DI_OK;
    }

    // Turns a property header into an index into ranges_, or -1 when it names no axis of this pad.
    // By id, the type byte must have an axis bit; by offset, each axis takes 4 bytes, so 20 gives
    // axis 5, while 22 and 32 are refused.
    int AxisOf(const DIPROPHEADER& h) const {
        int axis = -1;
        if (h.dwHow == DIPH_BYID && DIDFT_GETTYPE(h.dwObj) & DIDFT_AXIS) axis = int(DIDFT_GETINSTANCE(h.dwObj));
        else if (h.dwHow == DIPH_BYOFFSET && h.dwObj % 4 == 0) axis = int(h.dwObj / 4);
        return axis >= 0 && axis < 8 && DWORD(axis) < pad_.axes ? axis : -1;
    }

    // Maps -32768..32767 linearly onto the range, rounding to nearest. For -1000..1000, a reading
    // of 0 gives (32768 * 2000 + 32767) / 65535 = 1000, and so 0. The clamp keeps the result
    // inside the range, and 64-bit arithmetic is needed because the span times 65535 can exceed 32
    // bits.
    static LONG Scale(int32_t v, Range r) {
        if (v < -32768) v = -32768;
        if (v > 32767) v = 32767;
        int64_t span = int64_t(r.max) - r.min;
        return LONG(r.min + (int64_t(v + 32768) * span + 32767) / 65535);
    }

    // Taken where acquisition, format, level or ranges change. kind_ and pad_ are fixed at
    // construction and are read without it.
    std::mutex lock_;
    DeviceKind kind_;
    backend::PadDescription pad_;
    // Null until SetDataFormat succeeds; Acquire refuses until then.
    const DIDATAFORMAT* format_ = nullptr;
    // With this default, a device whose level was never set does not depend on focus.
    DWORD coop_ = DISCL_NONEXCLUSIVE | DISCL_BACKGROUND;
    HWND window_ = nullptr;
    bool acquired_ = false;
    Range ranges_[8];
};

// Holds no state of its own: each call works from the backend, and the devices it creates do not
// refer back to it.
class DirectInput final : public ComObject<IDirectInput8A> {
public:
    HRESULT QueryInterface(REFIID iid, void** out) override { return Answer(iid, out, {IID_IDirectInput8A}); }

    // Any GUID other than the system keyboard's is looked up as a pad instance, so an unknown one
    // ends in DIERR_DEVICENOTREG. The result is nulled early and stays null on failure.
    HRESULT CreateDevice(REFGUID guid, IDirectInputDevice8A** device, void* outer) override {
        if (!device) return E_POINTER;
        *device = nullptr;
        if (outer) return E_NOINTERFACE;
        if (guid == GUID_SysKeyboard) {
            if (HRESULT f = backend::dinput().Fault(DeviceKind::Keyboard, DeviceOp::Create); FAILED(f)) return f;
            *device = new Device(DeviceKind::Keyboard);
            return DI_OK;
        }
        // Lets a pad plugged in since the last refresh be found.
        backend::dinput().Update();
        backend::PadDescription pad;
        if (!FindPad(guid, &pad)) return DIERR_DEVICENOTREG;
        if (HRESULT f = backend::dinput().Fault(DeviceKind::Pad, DeviceOp::Create); FAILED(f)) return f;
        *device = new Device(DeviceKind::Pad, pad);
        return DI_OK;
    }

    HRESULT EnumDevices(DWORD devType, LPDIENUMDEVICESCALLBACKA callback, void* ref, DWORD flags) override {
        if (!callback) return DIERR_INVALIDPARAM;
        // devType may be a class (0 to 4) or a device type (0x11 and up), so both forms are
        // tested.
        if (devType == DI8DEVCLASS_ALL || devType == DI8DEVCLASS_KEYBOARD ||
            GET_DIDEVICE_TYPE(devType) == DI8DEVTYPE_KEYBOARD) {
            DIDEVICEINSTANCEA kb;
            kb.guidInstance = kb.guidProduct = GUID_SysKeyboard;
            kb.dwDevType = DI8DEVTYPE_KEYBOARD | (4u << 8);
            CopyName(kb.tszInstanceName, "Keyboard");
            CopyName(kb.tszProductName, "Keyboard");
            if (callback(&kb, ref) == DIENUM_STOP) return DI_OK;
        }
        bool pads = devType == DI8DEVCLASS_ALL || devType == DI8DEVCLASS_GAMECTRL ||
                    (devType >= DI8DEVTYPE_JOYSTICK && devType <= DI8DEVTYPE_SUPPLEMENTAL);
        if (!pads) return DI_OK;
        auto& be = backend::dinput();
        be.Update();
        int n = be.PadCount();
        for (int i = 0; i < n; ++i) {
            backend::PadDescription d;
            // A pad may have gone since the count was taken; skip it and go on.
            if (!be.DescribePad(i, &d)) continue;
            // Values above the last class name one exact type: 0x15 lets through only pads whose
            // low type byte is 0x15.
            if (devType > DI8DEVCLASS_GAMECTRL && GET_DIDEVICE_TYPE(d.devType) != devType) continue;
            DIDEVICEINSTANCEA inst;
            inst.guidInstance = d.instance;
            inst.guidProduct = d.product;
            inst.dwDevType = d.devType;
            CopyName(inst.tszInstanceName, d.instanceName);
            CopyName(inst.tszProductName, d.productName);
            inst.wUsagePage = 1;
            inst.wUsage = GET_DIDEVICE_TYPE(d.devType) == DI8DEVTYPE_GAMEPAD ? 5 : 4;
            if (callback(&inst, ref) == DIENUM_STOP) break;
        }
        return DI_OK;
    }

    HRESULT GetDeviceStatus(REFGUID instance) override {
        if (instance == GUID_SysKeyboard) return DI_OK;
        backend::dinput().Update();
        // S_FALSE is a success code, so callers must compare with DI_OK to learn that a pad is
        // missing.
        return FindPad(instance, nullptr) ? DI_OK : S_FALSE;
    }

private:
    ~DirectInput() override = default;
};

}  // namespace

HRESULT DirectInput8Create(HINSTANCE, DWORD version, REFIID iid, void** out, void* outer) {
    // Done before any check so that even the failures below have names.
    RegisterDInputResultNames();
    if (!out) return E_POINTER;
    *out = nullptr;
    // Only an exact version match goes on: 0x0700 is reported as too old, and anything above
    // 0x0800 as a beta version.
    if (version < DIRECTINPUT_VERSION) return HRESULT(0x8007047Eu);
    if (version > DIRECTINPUT_VERSION) return HRESULT(0x80070481u);
    if (outer) return E_NOINTERFACE;
    if (!(iid == IID_IDirectInput8A)) return E_NOINTERFACE;
    // Asked last, so calls with bad arguments do not use up a scripted failure.
    if (HRESULT f = backend::dinput().Fault(DeviceKind::System, DeviceOp::Create); FAILED(f)) return f;
    *out = static_cast<IDirectInput8A*>(new DirectInput);
    return DI_OK;
}

}  // namespace win
