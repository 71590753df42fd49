/*
 * Keeps two times, monotonic and UTC, that move only when a caller moves them. Advance adds the
 * same span to both under the lock, then calls the listeners with the new monotonic time; SleepMs
 * goes through it and waits no real time. Set and Reset place the times directly and call no
 * listener.
 */
#include "platform/win32/fake/virtual_clock.h"

namespace platform::fake {

int64_t VirtualClock::MonotonicNs() {
    std::lock_guard<std::recursive_mutex> g(lock_);
    return now_ns_;
}

void VirtualClock::SleepMs(win::DWORD ms) {
    {
        std::lock_guard<std::recursive_mutex> g(lock_);
        total_sleep_ms_ += ms;
    }
    // Called once the block has released the lock, so listeners run without it.
    Advance(int64_t(ms) * 1000000LL);
}

int64_t VirtualClock::UtcNs() {
    std::lock_guard<std::recursive_mutex> g(lock_);
    return utc_ns_;
}

bool VirtualClock::UtcOffsetMinutes(int64_t, int* standard_offset, int* current_offset) {
    std::lock_guard<std::recursive_mutex> g(lock_);
    if (!offset_available_) return false;
    if (standard_offset) *standard_offset = standard_offset_;
    if (current_offset) *current_offset = current_offset_;
    return true;
}

void VirtualClock::Advance(int64_t ns) {
    std::vector<std::pair<int, Listener>> copy;
    int64_t now;
    {
        std::lock_guard<std::recursive_mutex> g(lock_);
        if (ns > 0) {
            now_ns_ += ns;
            utc_ns_ += ns;
        }
        now = now_ns_;
        copy = listeners_;
    }
    // Runs on a copy with the lock free, so a listener may add or remove listeners; one removed
    // before its turn is still called in this round. A span of zero or less moves nothing but
    // still calls them.
    for (auto& [id, l] : copy) l(now);
}

void VirtualClock::Set(int64_t monotonic_ns, int64_t utc_ns) {
    std::lock_guard<std::recursive_mutex> g(lock_);
    now_ns_ = monotonic_ns;
    utc_ns_ = utc_ns;
}

void VirtualClock::SetUtcOffset(int standard_minutes, int current_minutes, bool available) {
    std::lock_guard<std::recursive_mutex> g(lock_);
    standard_offset_ = standard_minutes;
    current_offset_ = current_minutes;
    offset_available_ = available;
}

int VirtualClock::AddListener(Listener l) {
    std::lock_guard<std::recursive_mutex> g(lock_);
    int id = next_id_++;
    listeners_.emplace_back(id, std::move(l));
    return id;
}

void VirtualClock::RemoveListener(int id) {
    std::lock_guard<std::recursive_mutex> g(lock_);
    std::erase_if(listeners_, [id](auto& p) { return p.first == id; });
}

void VirtualClock::Reset() {
    std::lock_guard<std::recursive_mutex> g(lock_);
    now_ns_ = 1000000000LL;
    utc_ns_ = 1767225600LL * 1000000000LL;
    standard_offset_ = current_offset_ = 540;
    offset_available_ = true;
    total_sleep_ms_ = 0;
    // next_id_ keeps counting, so an id from before the reset cannot remove a listener added after
    // it.
    listeners_.clear();
}

VirtualClock& Clock() {
    static VirtualClock c;
    return c;
}

}  // namespace platform::fake
