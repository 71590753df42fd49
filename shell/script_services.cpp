/*
 * Lets scripts read and write numbers by name in one settings section and ask for the script
 * version. A read goes to the settings store after a null check. A write is first turned into a
 * 32-bit integer, then checked by name and range, then held to a limit on how many values the
 * section has, and is stored last. A refused write returns 0 to the script and, except for a null
 * name, is logged.
 */
#include "shell/script_services.h"

#include <cctype>
#include <cmath>
#include <cstring>

#include "foundation/files/save_slots.h"
#include "foundation/system/log.h"
#include "foundation/system/seam_log.h"
#include "foundation/system/settings.h"
#include "foundation/system/version.h"
#include "platform/win32/text.h"
#include "shell/game_settings.h"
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
    // The cast keeps the bits, so a stored 0xFFFFFFFF reads back as -1. It mirrors the DWORD cast
    // in script_set_registry.
    if (!name) return 0;
    return int32_t(read_setting_dword(kScriptSection, name));
}

int32_t script_number_to_int(double value) {
    if (std::isnan(value)) return 0;
    // The bounds are tested before the cast because converting an out-of-range double to an
    // integer is undefined. For example, 3e9 gives INT32_MAX and -2.9 gives -2.
    if (value >= 2147483647.0) return INT32_MAX;
    if (value <= -2147483648.0) return INT32_MIN;
    return int32_t(value);
}

namespace {

// The engine's own settings in "Main" that a script may write, with the
// values the game reads them with; the script budgets are not among them.
struct ScriptSettingRange {
    const char* name;
    int32_t min, max;
};

constexpr ScriptSettingRange kScriptSettingRanges[] = {
    {"TextSpeed", 0, 12},       {"MasterVolume", 0, 100},  {"SoundVolume", 0, 100},
    {"MusicVolume", 0, 100},    {"VoiceVolume", 0, 100},   {"ScreenWidth", kMinScreenWidth, kMaxScreenSide},
    {"ScreenHeight", kMinScreenHeight, kMaxScreenSide},
};

constexpr const char* kScriptBudgetSettings[] = {"ScriptMemoryLimit", "ScriptInstructionLimit"};

bool SameSettingName(const char* a, const char* b) {
    for (; *a && *b; ++a, ++b)
        if (std::tolower(static_cast<unsigned char>(*a)) != std::tolower(static_cast<unsigned char>(*b))) return false;
    // One of the texts has ended here, and they match if both have: "Text" against "TextSpeed"
    // compares 0 with 'S' and fails.
    return *a == *b;
}

}  // namespace

bool script_setting_name_ok(const char* name) {
    const std::size_t n = name ? std::strlen(name) : 0;
    if (n == 0 || n > kMaxScriptSettingName) return false;
    for (std::size_t i = 0; i < n; ++i) {
        const unsigned char c = static_cast<unsigned char>(name[i]);
        // The trail byte is skipped untested because it can have the value of an ASCII sign. A
        // lead byte at the very end has no partner and takes the test below.
        if (win::text::IsLeadByte(c) && i + 1 < n) {
            ++i;  // a double-byte character
        } else if (!std::isalnum(c) && c != '_') {
            return false;
        }
    }
    return true;
}

bool script_may_write_setting(const char* name, int32_t value) {
    if (!script_setting_name_ok(name)) {
        log_printf("script: _setregistry: the name \"%s\" is refused (letters, digits and \"_\", at most %d bytes)",
                   name ? name : "", int(kMaxScriptSettingName));
        return false;
    }
    // The comparison ignores letter case, so "scriptmemorylimit" is caught as well.
    for (const char* budget : kScriptBudgetSettings)
        if (SameSettingName(name, budget)) {
            log_printf("script: _setregistry: \"%s\" is not written by scripts", budget);
            return false;
        }
    // Names that are not in the table pass with whatever value they carry.
    for (const ScriptSettingRange& r : kScriptSettingRanges)
        if (SameSettingName(name, r.name) && (value < r.min || value > r.max)) {
            log_printf("script: _setregistry: \"%s\" = %d is refused (%d to %d)", r.name, int(value), int(r.min),
                       int(r.max));
            return false;
        }
    return true;
}

int script_set_registry(const char* name, double value) {
    if (!name) return 0;
    const int32_t v = script_number_to_int(value);
    // The check sees the converted value, the one that would be stored: 100.9 for "MasterVolume"
    // has become 100 and passes.
    if (!script_may_write_setting(name, v)) return 0;
    // The null outputs make this a test for existence. A name already held skips the count, so it
    // can still be updated in a full section; a new one is accepted at 511 values and refused at
    // 512.
    if (!query_setting(win::HKEY_CURRENT_USER, kScriptSection, name, nullptr, nullptr) &&
        count_setting_values(kScriptSection) >= kMaxScriptSectionValues) {
        log_printf("script: _setregistry: \"%s\" is refused: \"%s\" holds %u values already (at most %u)", name,
                   kScriptSection, unsigned(count_setting_values(kScriptSection)), unsigned(kMaxScriptSectionValues));
        return 0;
    }
    return write_setting_dword(kScriptSection, name, DWORD(v));
}

uint16_t script_get_version() { return get_script_version(); }

}  // namespace shell
