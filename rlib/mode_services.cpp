#include "rlib/mode_services.h"

#include "shell/process.h"
#include "shell/seam_log.h"

namespace ronsel::core {

namespace {

int no_capture(const char*, const char*, int, float) {
    shell::seam_called("CaptureLayer");
    return -1;
}
bool system_menu_process() { return find_process("SystemMenu") != nullptr; }
void no_cursor(int32_t) { shell::seam_called("mode cursor shape"); }

mode_services_t with_defaults(mode_services_t s) {
    if (!s.capture_layer) s.capture_layer = no_capture;
    if (!s.system_menu_active) s.system_menu_active = system_menu_process;
    if (!s.set_cursor_shape) s.set_cursor_shape = no_cursor;
    return s;
}

mode_services_t& installed() {
    static mode_services_t s = with_defaults({});
    return s;
}

}  // namespace

void install_mode_services(const mode_services_t& services) { installed() = with_defaults(services); }
const mode_services_t& mode_services() { return installed(); }

}  // namespace ronsel::core
