#include "shell/script_services.h"

#include <cmath>
#include <cstring>

#include "foundation/system/log.h"
#include "foundation/system/seam_log.h"
#include "foundation/system/settings.h"
#include "foundation/system/version.h"
#include "platform/win32/windows.h"
#include "script/bindings/registration.h"

// The generated bindings of bindings/*.pkg.
int tolua_registry_version_open(lua_State* L);
int tolua_web_site_open(lua_State* L);
int tolua_window_commands_open(lua_State* L);

namespace shell {
namespace {

// The maker's pages (home, product, add-on, shop); none is configured in this build.
constexpr const char* kMakerPages[6] = {nullptr, "", "", "", nullptr, ""};

bool is_web_address(const char* a) {
    if (!a) return false;
    auto starts = [a](const char* prefix) {
        size_t n = std::strlen(prefix);
        for (size_t i = 0; i < n; ++i) {
            char c = a[i];
            if (c >= 'A' && c <= 'Z') c = char(c + 32);
            if (c != prefix[i]) return false;
        }
        return true;
    };
    return starts("http://") || starts("https://");
}

}  // namespace

void install_script_bindings() {
    script_binding::ProvideBindingUnit(script_binding::kRegistryVersionUnit, tolua_registry_version_open);
    script_binding::ProvideBindingUnit(script_binding::kWebSiteUnit, tolua_web_site_open);
    script_binding::ProvideBindingUnit(script_binding::kWindowCommandsUnit, tolua_window_commands_open);
}

void script_open_config() { foundation::seam_called("_OpenConfig"); }
void script_load_game_file(int slot, int mode) { foundation::seam_called("_LoadGameFile"); }
void script_save_game_file(int slot, int mode) { foundation::seam_called("_SaveGameFile"); }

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

bool open_web_site(int number, const char* address) {
    const char* target = nullptr;
    if (number == 0) {
        if (!is_web_address(address)) {
            log_printf("open_web_site: not a web address");
            return false;
        }
        target = address;
    } else if (number >= 1 && number <= 5 && kMakerPages[number] && *kMakerPages[number]) {
        target = kMakerPages[number];
    } else {
        return false;
    }
    HINSTANCE r = ShellExecuteA(nullptr, nullptr, target, nullptr, nullptr, 1);
    return reinterpret_cast<intptr_t>(r) > 32;
}

}  // namespace shell
