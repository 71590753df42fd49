/*
 * Passes on machine facts from a replaceable source and fills in graphics strings stored here
 * earlier; the mutex guards those strings, while the source collects outside it.
 */
#include "platform/win32/sysinfo.h"

#include <atomic>
#include <mutex>

#include "platform/win32/backend_switch.h"

namespace win {
namespace backend {
namespace {
BackendSwitch<SystemInfoSource, real_system_info> g_source;
}
SystemInfoSource& system_info() { return g_source.get(); }
void set_system_info(SystemInfoSource* s) { g_source.set(s); }
}  // namespace backend

namespace sysinfo {
namespace {
std::mutex g_lock;
std::string g_vendor, g_renderer, g_version;
}  // namespace

Facts Collect() {
    Facts f = backend::system_info().Collect();
    std::lock_guard<std::mutex> g(g_lock);
    // The renderer alone decides: when it is empty all three strings are replaced together, so a
    // set never mixes two origins. Before SetGraphicsStrings has run they come out empty.
    if (f.gl_renderer.empty()) {
        f.gl_vendor = g_vendor;
        f.gl_renderer = g_renderer;
        f.gl_version = g_version;
    }
    return f;
}

uint64_t TotalPhysicalMemory() { return backend::system_info().Collect().total_physical; }

void SetGraphicsStrings(const std::string& vendor, const std::string& renderer, const std::string& version) {
    std::lock_guard<std::mutex> g(g_lock);
    g_vendor = vendor;
    g_renderer = renderer;
    g_version = version;
}

}  // namespace sysinfo
}  // namespace win
