// How much of a thread's CPU time goes into the graphics driver, for the
// benchmarks that split a frame's CPU into the driver's share and the
// program's own. The OpenGL device marks the time the calling thread spends
// inside driver calls (every GL call of the device and the swap); a
// sampler, started on a thread, looks about a thousand times a second of
// that thread's CPU time whether the thread is inside the driver then.
// Marking is a counter of the thread's, cheap enough to stay on always; the
// sampler runs only where a benchmark asks for it (ORVEN4_FRAME_TIMES).
#pragma once
#include <cstdint>
#include <utility>

namespace win::drivertime {

// Above zero while the thread is inside a driver call.
inline thread_local int t_in_driver = 0;

// Marks the calling thread as inside the driver while it lives.
class InDriver {
public:
    InDriver() { ++t_in_driver; }
    ~InDriver() { --t_in_driver; }
    InDriver(const InDriver&) = delete;
    InDriver& operator=(const InDriver&) = delete;
};

// Calls `f` with `args`, marked as inside the driver.
template <class F, class... Args>
inline decltype(auto) Call(F f, Args&&... args) {
    InDriver in;
    return f(std::forward<Args>(args)...);
}

// Starts sampling the calling thread's CPU time (once; later calls do
// nothing): false when the system cannot (no per-thread CPU-time sampling
// for this process), and then no samples come.
bool StartSampling();

// The samples taken since the last call: those that found the thread inside
// the driver and the others.
struct Samples {
    uint64_t driver = 0, other = 0;
};
Samples TakeSamples();

}  // namespace win::drivertime
