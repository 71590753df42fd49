/*
 * Saves chosen back buffers as PNG files and logs the cost of each presented frame, two
 * independent jobs that each keep their state in a function-local static. Each job reads its
 * environment variable on first use and remembers the answer, so the frame loop can ask at every
 * frame for little cost. Captures run before the present, while the back buffer still holds the
 * finished picture; timing runs after it, so a line covers the present itself. One reset hook
 * returns both states to unread.
 */
#include "app/frame_capture.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <type_traits>

#include <dlfcn.h>

#include "foundation/system/log.h"
#include "foundation/system/state_reset.h"
#include "media/d3d/d3d_application.h"
#include "platform/d3d9/driver_time.h"
#include "platform/d3dx/d3dx9tex.h"
#include "platform/d3dx/image_codec.h"
#include "platform/win32/termination.h"
#include "shell/shell_state.h"

namespace app {

namespace {

struct CaptureState {
    bool read = false;
    std::vector<FrameCaptureRequest> requests;
    // Index of the first request not yet handled; it moves only forward, which relies on the
    // requests being sorted by frame.
    size_t next = 0;
    int presented = 0;
    bool ended = false;
};
CaptureState& state() {
    static CaptureState s;
    return s;
}

// The flag is set before parsing, so an unset or wholly rejected value is not parsed, or its bad
// entries logged, again at every frame.
void ReadRequests() {
    CaptureState& s = state();
    if (s.read) return;
    s.read = true;
    s.requests = parse_frame_captures(std::getenv("ORVEN4_CAPTURE"));
}

// The view rectangle of the back buffer as a PNG file at `file` (a path of
// the machine the test runs on, not a game resource).
bool WriteCapture(const std::string& file) {
    IDirect3DDevice9* device = D3D_CurrentDevice();
    if (!device) return false;
    IDirect3DSurface9* back = nullptr;
    if (FAILED(device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back)) || !back) return false;
    const RECT view = shell::shell_state().view_rect;
    // An empty or inverted rectangle counts as no view, and the whole back buffer is saved
    // instead.
    const bool has_view = view.right > view.left && view.bottom > view.top;
    ID3DXBuffer* png = nullptr;
    // A run captures hundreds of frames: written fast, not small.
    win::dximage::SetFastPngEncoding(true);
    HRESULT hr = D3DXSaveSurfaceToFileInMemory(&png, D3DXIFF_PNG, back, nullptr, has_view ? &view : nullptr);
    // Switched back before any return, so a failed save does not leave fast encoding on for other
    // PNG writers.
    win::dximage::SetFastPngEncoding(false);
    // GetBackBuffer added a reference; it is dropped here on success and failure alike.
    back->Release();
    if (FAILED(hr) || !png) return false;
    bool ok = false;
    if (std::FILE* f = std::fopen(file.c_str(), "wb")) {
        ok = std::fwrite(png->GetBufferPointer(), 1, png->GetBufferSize(), f) == png->GetBufferSize();
        // fclose stands first so that the file is closed even after a short write; its result
        // counts because buffered bytes may fail to reach the disk only then.
        ok = std::fclose(f) == 0 && ok;
    }
    png->Release();
    return ok;
}

}  // namespace

std::vector<FrameCaptureRequest> parse_frame_captures(const char* value) {
    std::vector<FrameCaptureRequest> out;
    if (!value) return out;
    const std::string text(value);
    size_t at = 0;
    // With <=, a trailing comma yields one last empty entry, which is skipped silently; at then
    // passes the size and the loop ends.
    while (at <= text.size()) {
        size_t end = text.find(',', at);
        if (end == std::string::npos) end = text.size();
        const std::string entry = text.substr(at, end - at);
        at = end + 1;
        if (entry.empty()) continue;
        // The first colon splits the entry, so a file name may hold further colons but no comma.
        // "12:a:b.png" gives frame 12 and "a:b.png".
        const size_t colon = entry.find(':');
        const std::string number = entry.substr(0, colon == std::string::npos ? 0 : colon);
        char* stop = nullptr;
        errno = 0;
        const long n = number.empty() ? 0 : std::strtol(number.c_str(), &stop, 10);
        // strtol alone would accept leading blanks and a sign, so " 5" or "+5" is turned away
        // here.
        const bool digits = !number.empty() && number.find_first_not_of("0123456789") == std::string::npos;
        const bool number_ok = digits && stop && *stop == 0 && errno == 0 && n >= 1 && n <= 1000000;
        if (colon == std::string::npos || !number_ok || colon + 1 >= entry.size()) {
            log_printf("ORVEN4_CAPTURE: \"%s\" is no N:FILE entry; left out", entry.c_str());
            continue;
        }
        out.push_back(FrameCaptureRequest{int(n), entry.substr(colon + 1)});
    }
    // Stable, so requests for the same frame keep the order in which they were given.
    std::stable_sort(out.begin(), out.end(),
                     [](const FrameCaptureRequest& a, const FrameCaptureRequest& b) { return a.frame < b.frame; });
    return out;
}

bool frame_captures_requested() {
    ReadRequests();
    return !state().requests.empty();
}

void capture_presented_frame() {
    ReadRequests();
    CaptureState& s = state();
    if (s.requests.empty() || s.ended) return;
    ++s.presented;
    // Several requests may share a frame: with frames 2, 2 and 5, the second present writes both
    // files and leaves next at 2, and the fifth writes the last one. A failed write is logged and
    // still counts as handled, so the run ends regardless.
    while (s.next < s.requests.size() && s.requests[s.next].frame <= s.presented) {
        const FrameCaptureRequest& r = s.requests[s.next++];
        if (r.frame != s.presented) continue;
        if (!WriteCapture(r.file)) log_printf("ORVEN4_CAPTURE: frame %d could not be written to %s", r.frame, r.file.c_str());
    }
    if (s.next >= s.requests.size()) {
        // Frames may still be presented before the shut-down takes effect; this keeps them from
        // raising the request again.
        s.ended = true;
        RaiseTerminationRequest();  // the way SIGTERM ends it
    }
}

namespace {

struct FrameTimes {
    bool read = false;
    std::FILE* file = nullptr;
    int presented = 0;
    double wall = 0, cpu = 0;  // at the previous present's return
    double flushed = 0;        // wall time of the last write to the file
    // The driver's compile counter of a library preloaded for the benchmarks
    // (null when none is): the compiles on the calling thread, or on all
    // threads with `all` set.
    uint64_t (*compiles)(int all) = nullptr;
    // Last counter readings, indexed by the argument passed to compiles: 0 for the calling thread,
    // 1 for all threads.
    uint64_t compiles_seen[2] = {0, 0};
};
FrameTimes& frame_times() {
    static FrameTimes t;
    return t;
}

double ClockMs(clockid_t id) {
    timespec ts{};
    clock_gettime(id, &ts);
    return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

}  // namespace

bool frame_times_requested() {
    FrameTimes& t = frame_times();
    if (!t.read) {
        t.read = true;
        const char* name = std::getenv("ORVEN4_FRAME_TIMES");
        if (name && *name) {
            t.file = std::fopen(name, "w");
            if (!t.file) log_printf("ORVEN4_FRAME_TIMES: %s could not be opened: %s", name, std::strerror(errno));
        }
        if (t.file) {
            if (!win::drivertime::StartSampling())
                log_printf("ORVEN4_FRAME_TIMES: the drawing thread's CPU cannot be sampled here");
            // Looks through the libraries already loaded into the process; without the symbol the
            // pointer stays null and both compile columns read -1.
            t.compiles = reinterpret_cast<uint64_t (*)(int)>(dlsym(RTLD_DEFAULT, "orven4_driver_compile_count"));
            // The starting readings keep compiles made before this call out of the first line.
            if (t.compiles) t.compiles_seen[0] = t.compiles(0), t.compiles_seen[1] = t.compiles(1);
            t.wall = t.flushed = ClockMs(CLOCK_MONOTONIC);
            t.cpu = ClockMs(CLOCK_THREAD_CPUTIME_ID);
        }
    }
    return t.file != nullptr;
}

// Fields are appended at a moving pointer with one blank between them, so frame 7 with 16.6667 and
// 4.25 ms begins "7 16.667 4.250". The result is not null-terminated; callers must use the
// returned length.
size_t format_frame_times_line(char* out, int frame, double wall_ms, double cpu_ms, unsigned long long driver,
                               unsigned long long other, long long compiles, long long all_compiles) {
    char* at = out;
    char* const end = out + kFrameTimesLineMax - 1;  // the newline's place kept
    auto field = [&](auto value, bool fixed) {
        if (at != out && at < end) *at++ = ' ';
        std::to_chars_result r;
        // The precision overload of to_chars exists only for floating types, so the choice must be
        // made at compile time; for whole numbers the flag has no effect.
        if constexpr (std::is_floating_point_v<decltype(value)>)
            r = fixed ? std::to_chars(at, end, value, std::chars_format::fixed, 3) : std::to_chars(at, end, value);
        else
            r = std::to_chars(at, end, value);
        // A number that does not fit leaves the pointer where it was, so nothing runs past the
        // place kept for the newline.
        if (r.ec == std::errc()) at = r.ptr;
    };
    field(frame, false);
    field(wall_ms, true);
    field(cpu_ms, true);
    field(driver, false);
    field(other, false);
    field(compiles, false);
    field(all_compiles, false);
    *at++ = '\n';
    return size_t(at - out);
}

void time_presented_frame() {
    if (!frame_times_requested()) return;
    FrameTimes& t = frame_times();
    // The CPU clock is that of the calling thread, so successive calls must come from the same
    // thread for the difference to mean anything.
    const double wall = ClockMs(CLOCK_MONOTONIC), cpu = ClockMs(CLOCK_THREAD_CPUTIME_ID);
    const win::drivertime::Samples samples = win::drivertime::TakeSamples();
    long long compiles[2] = {-1, -1};
    if (t.compiles)
        for (int all = 0; all < 2; ++all) {
            const uint64_t now = t.compiles(all);
            compiles[all] = (long long)(now - t.compiles_seen[all]);
            t.compiles_seen[all] = now;
        }
    char line[kFrameTimesLineMax];
    const size_t length = format_frame_times_line(line, ++t.presented, wall - t.wall, cpu - t.cpu, samples.driver,
                                                  samples.other, compiles[0], compiles[1]);
    std::fwrite(line, 1, length, t.file);
    // Written out about once a second rather than at every frame: a write a
    // frame would add its own cost to every frame measured, which the
    // baselines' buffered files do not pay. The rest goes out when the
    // program ends; a termination signal ends it through its normal exit.
    if (wall - t.flushed >= 1000) {
        std::fflush(t.file);
        t.flushed = wall;
    }
    // Stores the times read on entry, not fresh ones: the spans join without gaps, and the cost of
    // formatting and writing this line falls into the next frame's figures.
    t.wall = wall;
    t.cpu = cpu;
}

namespace {
void reset_capture() {
    state() = CaptureState{};
    // Closed before the state is overwritten, since that drops the only pointer to the file;
    // closing also writes out the lines still buffered.
    if (frame_times().file) std::fclose(frame_times().file);
    frame_times() = FrameTimes{};
}
const foundation::StateReset kCaptureReset("app.frame_capture", foundation::kAppLayer, reset_capture);
}  // namespace

}  // namespace app
