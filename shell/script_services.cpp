#include "shell/script_services.h"

#include <cmath>
#include <cstring>

#include "foundation/files/save_slots.h"
#include "foundation/system/log.h"
#include "foundation/system/seam_log.h"
#include "foundation/system/settings.h"
#include "foundation/system/version.h"
#include "platform/win32/windows.h"
#include "script/bindings/registration.h"
#include "shell/shell_state.h"

// The generated bindings of bindings/*.pkg.
int tolua_registry_version_open(lua_State* L);
int tolua_web_site_open(lua_State* L);

namespace shell {

void install_script_bindings() {
    script_binding::ProvideBindingUnit(script_binding::kRegistryVersionUnit, tolua_registry_version_open);
    script_binding::ProvideBindingUnit(script_binding::kWebSiteUnit, tolua_web_site_open);
}

int32_t script_get_registry(const char* name) {
    if (!name) return 0;
    return int32_t(read_setting_dword(kScriptSection, name));
}

int32_t script_number_to_int(double value) {
    if (std::isnan(value)) return 0;
    if (value >= 2147483647.0) return INT32_MAX;
    if (value <= -2147483648.0) return INT32_MIN;
    return int32_t(value);
}

int script_set_registry(const char* name, double value) {
    if (!name) return 0;
    return write_setting_dword(kScriptSection, name, DWORD(script_number_to_int(value)));
}

uint16_t script_get_version() { return get_script_version(); }

}  // namespace shell
