// The one virtual clock that every fake reads. Sleep advances it; listeners
// (timers, sound cursors) are told after each advance.
#pragma once
#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

#include "platform/win32/time.h"

namespace platform::fake {

class VirtualClock final : public win::backend::Clock {
public:
    using Listener = std::function<void(int64_t now_ns)>;

    int64_t MonotonicNs() override;
    void SleepMs(win::DWORD ms) override;  // advances the clock by ms
    int64_t UtcNs() override;
    bool UtcOffsetMinutes(int64_t utc_ns, int* standard_offset, int* current_offset) override;

    void Advance(int64_t ns);
    void AdvanceSeconds(double s) { Advance(int64_t(s * 1e9 + 0.5)); }
    void Set(int64_t monotonic_ns, int64_t utc_ns);
    void SetUtcOffset(int standard_minutes, int current_minutes, bool available = true);

    // Returns an id for RemoveListener.
    int AddListener(Listener l);
    void RemoveListener(int id);

    // Back to the fixed start: monotonic 1 s, 2026-01-01T00:00:00Z, UTC+9, no listeners.
    void Reset();
    int64_t sleeps_ms() const { return total_sleep_ms_; }

private:
    std::recursive_mutex lock_;
    int64_t now_ns_ = 1000000000LL;
    int64_t utc_ns_ = 1767225600LL * 1000000000LL;
    int standard_offset_ = 540, current_offset_ = 540;
    bool offset_available_ = true;
    int64_t total_sleep_ms_ = 0;
    int next_id_ = 1;
    std::vector<std::pair<int, Listener>> listeners_;
};

VirtualClock& Clock();

}  // namespace platform::fake
