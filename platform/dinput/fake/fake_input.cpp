/*
 * An input backend held in memory: setters script keys, pads, XInput users, focus and failures,
 * and the backend calls play them back. Keys, pads and XInput users each have a queue of frames; a
 * read moves one frame on, and the last frame then repeats. Setting a state directly replaces the
 * queue with a single frame. A recursive mutex guards the shared state, and Input() returns the
 * one shared instance.
 */
#include "platform/dinput/fake/fake_input.h"

#include <algorithm>

namespace platform::fake {

using namespace win;

namespace {
// Drops the frame shown last and returns the next, but keeps the final one. A queue of blank, A, B
// therefore reads A, B, B and so on, which is why the Script methods put a throwaway frame in
// front. The queue must never be empty, and the reference is good only while the lock is held.
template <typename T>
const T& Take(std::deque<T>& frames) {
    if (frames.size() > 1) frames.pop_front();
    return frames.front();
}
}  // namespace

void FakeInput::SetFocus(bool focus) {
    std::lock_guard<std::recursive_mutex> g(lock_);
    focus_ = focus;
}

void FakeInput::SetKey(BYTE dik, bool down) {
    std::lock_guard<std::recursive_mutex> g(lock_);
    // Builds on the last scripted frame and discards the rest of the script. Erasing the key first
    // avoids a duplicate when it is already down.
    std::vector<BYTE> now = keyFrames_.back();
    std::erase(now, dik);
    if (down) now.push_back(dik);
    keyFrames_.assign(1, now);
}

void FakeInput::ClearKeys() {
    std::lock_guard<std::recursive_mutex> g(lock_);
    // One frame with no keys, not an empty queue, because Take needs a frame to return.
    keyFrames_.assign(1, {});
}

void FakeInput::ScriptKeys(std::vector<std::vector<BYTE>> frames) {
    std::lock_guard<std::recursive_mutex> g(lock_);
    // An empty script means no keys are held.
    if (frames.empty()) frames.emplace_back();
    // The first read takes the first frame.
    keyFrames_.assign(1, {});
    for (auto& f : frames) keyFrames_.push_back(std::move(f));
}

// Call with lock_ held and use the pointer only under that same lock; null means the pad is not
// attached.
FakeInput::Pad* FakeInput::FindPad(const GUID& instance) {
    for (auto& p : pads_)
        if (p.desc.instance == instance) return &p;
    return nullptr;
}

void FakeInput::AttachPad(const PadDescription& pad) {
    std::lock_guard<std::recursive_mutex> g(lock_);
    if (Pad* p = FindPad(pad.instance)) {
        // Attaching a known pad changes only its description; its frames and read count carry on.
        p->desc = pad;
        return;
    }
    pads_.push_back(Pad{pad});
}

void FakeInput::DetachPad(const GUID& instance) {
    std::lock_guard<std::recursive_mutex> g(lock_);
    // The frames and read count go too, so attaching the pad again starts afresh.
    std::erase_if(pads_, [&](const Pad& p) { return p.desc.instance == instance; });
}

void FakeInput::SetPad(const GUID& instance, const PadReading& reading) {
    std::lock_guard<std::recursive_mutex> g(lock_);
    if (Pad* p = FindPad(instance)) p->frames.assign(1, reading);
}

void FakeInput::ScriptPad(const GUID& instance, std::vector<PadReading> frames) {
    std::lock_guard<std::recursive_mutex> g(lock_);
    Pad* p = FindPad(instance);
    // Unlike ScriptKeys, an empty script here leaves the current frames in place.
    if (!p || frames.empty()) return;
    p->frames.assign(1, PadReading{});
    for (auto& f : frames) p->frames.push_back(f);
}

// Counts successful reads only, and is 0 for a pad that is not attached.
int FakeInput::reads_of_pad(const GUID& instance) const {
    std::lock_guard<std::recursive_mutex> g(lock_);
    for (auto& p : pads_)
        if (p.desc.instance == instance) return p.reads;
    return 0;
}

void FakeInput::ConnectXInput(DWORD user, bool connected) {
    std::lock_guard<std::recursive_mutex> g(lock_);
    if (user < 4) users_[user].connected = connected;
}

void FakeInput::SetXInput(DWORD user, const XINPUT_GAMEPAD& pad) {
    std::lock_guard<std::recursive_mutex> g(lock_);
    if (user < 4) users_[user].frames.assign(1, pad);
}

void FakeInput::ScriptXInput(DWORD user, std::vector<XINPUT_GAMEPAD> frames) {
    std::lock_guard<std::recursive_mutex> g(lock_);
    if (user >= 4 || frames.empty()) return;
    // The blank frame is the one the first read drops.
    users_[user].frames.assign(1, XINPUT_GAMEPAD{});
    for (auto& f : frames) users_[user].frames.push_back(f);
}

// The next count calls for this user return error, even while connected. GetState and
// GetCapabilities draw on the same counter.
void FakeInput::FailXInput(DWORD user, DWORD error, int count) {
    std::lock_guard<std::recursive_mutex> g(lock_);
    if (user >= 4) return;
    users_[user].failError = error;
    users_[user].failCount = count;
}

void FakeInput::FailNext(DeviceKind kind, DeviceOp op, HRESULT hr, int count) {
    std::lock_guard<std::recursive_mutex> g(lock_);
    // Replaces an earlier failure for the same kind and operation instead of adding to it; a count
    // of 0 or less means no failure.
    failures_[{int(kind), int(op)}] = Failure{hr, count};
}

// Includes calls that were made to fail, since Fault counts before it decides.
int FakeInput::calls(DeviceKind kind, DeviceOp op) const {
    std::lock_guard<std::recursive_mutex> g(lock_);
    auto it = calls_.find({int(kind), int(op)});
    return it == calls_.end() ? 0 : it->second;
}

void FakeInput::SetSystemInfo(const InputSystemInfo& info) {
    std::lock_guard<std::recursive_mutex> g(lock_);
    info_ = info;
}

void FakeInput::SetMouseButton(int vk, bool down) {
    std::lock_guard<std::recursive_mutex> g(lock_);
    if (vk >= 0 && vk < 8) mouseButtons_[vk] = down;
}

void FakeInput::RefuseRawInput(bool refuse) {
    std::lock_guard<std::recursive_mutex> g(lock_);
    refuseRaw_ = refuse;
}

// Queues one raw mouse event. The wheel travels as an unsigned value with the same bits, so -120
// is stored as 65416; a wheel of 0 leaves the wheel flag as the caller gave it.
HRAWINPUT FakeInput::Mouse(LONG dx, LONG dy, USHORT buttonFlags, SHORT wheel) {
    RAWMOUSE m;
    m.lLastX = dx;
    m.lLastY = dy;
    m.usButtonFlags = buttonFlags;
    if (wheel) {
        m.usButtonFlags |= RI_MOUSE_WHEEL;
        m.usButtonData = USHORT(wheel);
    }
    return backend::QueueRawMouse(m);
}

// Returns to the starting state: focus held, no keys or pads, no scripted failures, call counts at
// zero, and the raw input state reset as well.
void FakeInput::Reset() {
    std::lock_guard<std::recursive_mutex> g(lock_);
    focus_ = true;
    keyFrames_.assign(1, {});
    pads_.clear();
    for (auto& u : users_) u = User{};
    failures_.clear();
    calls_.clear();
    info_ = InputSystemInfo{};
    std::fill(std::begin(mouseButtons_), std::end(mouseButtons_), false);
    refuseRaw_ = false;
    backend::ResetRawInput();
}

bool FakeInput::HasFocus() {
    std::lock_guard<std::recursive_mutex> g(lock_);
    return focus_;
}

// Marks only the keys that are down, so the caller must pass a cleared array. Each call uses up
// one scripted frame.
void FakeInput::ReadKeyboard(BYTE keys[256]) {
    std::lock_guard<std::recursive_mutex> g(lock_);
    for (BYTE k : Take(keyFrames_)) keys[k] = 0x80;
}

int FakeInput::PadCount() {
    std::lock_guard<std::recursive_mutex> g(lock_);
    return int(pads_.size());
}

bool FakeInput::DescribePad(int index, PadDescription* out) {
    std::lock_guard<std::recursive_mutex> g(lock_);
    if (index < 0 || size_t(index) >= pads_.size()) return false;
    *out = pads_[size_t(index)].desc;
    return true;
}

bool FakeInput::ReadPad(const GUID& instance, PadReading* out) {
    std::lock_guard<std::recursive_mutex> g(lock_);
    Pad* p = FindPad(instance);
    if (!p) return false;
    ++p->reads;
    *out = Take(p->frames);
    return true;
}

HRESULT FakeInput::Fault(DeviceKind kind, DeviceOp op) {
    std::lock_guard<std::recursive_mutex> g(lock_);
    // Counted first, so calls() also covers operations without a scripted failure.
    ++calls_[{int(kind), int(op)}];
    auto it = failures_.find({int(kind), int(op)});
    if (it == failures_.end() || it->second.count <= 0) return S_OK;
    // Copied out before the entry may be erased. With a count of 2, two calls fail and the third
    // returns S_OK.
    HRESULT hr = it->second.hr;
    if (--it->second.count == 0) failures_.erase(it);
    return hr;
}

// Scripted failures come before the connection state. The error is filled in even when this
// returns false, so it means something only on true.
bool FakeInput::User::Fails(DWORD* error) {
    if (failCount > 0) {
        --failCount;
        *error = failError;
        return true;
    }
    *error = ERROR_DEVICE_NOT_CONNECTED;
    return !connected;
}

DWORD FakeInput::GetState(DWORD user, XINPUT_STATE* state) {
    std::lock_guard<std::recursive_mutex> g(lock_);
    // Used directly as an index, so user must be below 4.
    User& u = users_[user];
    if (DWORD error; u.Fails(&error)) return error;
    state->Gamepad = Take(u.frames);
    // Rises on every successful read, even when the gamepad state is unchanged.
    state->dwPacketNumber = ++u.packet;
    return ERROR_SUCCESS;
}

DWORD FakeInput::GetCapabilities(DWORD user, DWORD, XINPUT_CAPABILITIES* caps) {
    std::lock_guard<std::recursive_mutex> g(lock_);
    User& u = users_[user];
    if (DWORD error; u.Fails(&error)) return error;
    *caps = XINPUT_CAPABILITIES{};
    caps->Type = XINPUT_DEVTYPE_GAMEPAD;
    caps->SubType = XINPUT_DEVSUBTYPE_GAMEPAD;
    caps->Gamepad.wButtons = 0xF3FF;
    return ERROR_SUCCESS;
}

InputSystemInfo FakeInput::Info() {
    std::lock_guard<std::recursive_mutex> g(lock_);
    return info_;
}

// The window is ignored; all windows share the one focus flag.
bool FakeInput::WindowActive(HWND) { return HasFocus(); }

bool FakeInput::MouseButtonDown(int vk) {
    std::lock_guard<std::recursive_mutex> g(lock_);
    return vk >= 0 && vk < 8 && mouseButtons_[vk];
}

bool FakeInput::AllowRawInputRegistration() {
    std::lock_guard<std::recursive_mutex> g(lock_);
    return !refuseRaw_;
}

FakeInput& Input() {
    // Built on first use, and that construction is thread-safe in C++.
    static FakeInput f;
    return f;
}

}  // namespace platform::fake
