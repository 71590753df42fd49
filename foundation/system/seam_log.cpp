/*
 * Notes calls to unbuilt services and, while recording is on, the order of steps. A name's first
 * call is logged at once if seam_log_start has run; otherwise it waits in g_held, which
 * seam_log_start prints in call order. One mutex guards all of this state.
 */
#include "foundation/system/seam_log.h"

#include <mutex>
#include <set>

#include "foundation/system/log.h"
#include "foundation/system/state_reset.h"

namespace foundation {
namespace {
std::mutex g_lock;
// Compares addresses, not text: a name counts as seen only when the same pointer comes again.
std::set<const char*> g_logged;
std::vector<std::string> g_trace;
bool g_recording = false;
bool g_log_started = false;
std::vector<const char*> g_held;
}  // namespace

void seam_called(const char* name) {
    bool first;
    {
        std::lock_guard<std::mutex> g(g_lock);
        first = g_logged.insert(name).second;
        if (g_recording) g_trace.emplace_back(name);
        if (first && !g_log_started) {
            g_held.push_back(name);
            first = false;
        }
    }
    // Printed after the lock is released, so g_lock is not held during the log call.
    if (first) log_printf("%s: not built yet", name);
}

void seam_log_start() {
    std::vector<const char*> held;
    {
        std::lock_guard<std::mutex> g(g_lock);
        g_log_started = true;
        held.swap(g_held);
    }
    for (const char* name : held) log_printf("%s: not built yet", name);
}

void trace_step(const char* name) {
    std::lock_guard<std::mutex> g(g_lock);
    if (g_recording) g_trace.emplace_back(name);
}

void set_trace_recording(bool on) {
    std::lock_guard<std::mutex> g(g_lock);
    g_recording = on;
}

std::vector<std::string> traced_steps() {
    std::lock_guard<std::mutex> g(g_lock);
    return g_trace;
}

void clear_traced_steps() {
    std::lock_guard<std::mutex> g(g_lock);
    g_trace.clear();
    // With the seen names forgotten, each seam can log again; the recording flag stays as it was.
    g_logged.clear();
    g_held.clear();
    g_log_started = false;
}

namespace {
void reset_seam_log() {
    clear_traced_steps();
    set_trace_recording(false);
}
const StateReset kSeamLogReset("foundation.seam_log", kFoundationLayer, reset_seam_log);
}  // namespace

}  // namespace foundation
