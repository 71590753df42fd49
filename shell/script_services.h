// The C++ bodies of the script functions that reach into the settings and
// the version. Their bindings (bindings/*.pkg) are handed
// to the script host by install_script_bindings.
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/win32/types.h"

namespace shell {

// The section of the values that scripts read and write by name (the same key as "main").
inline constexpr const char* kScriptSection = "Main";

// Hands the bindings of these functions to the script host; start-up calls it
// before the first script state is opened.
void install_script_bindings();

// _getregistry: the 32-bit value under "Main" as a signed number (as scripts
// see it), 0 when it is missing.
int32_t script_get_registry(const char* name);
// _setregistry: the number converted to an integer (NaN gives 0, values
// beyond the 32-bit range are clamped, fractions cut toward zero), stored as a
// REG_DWORD under "Main" when script_may_write_setting allows it and a new
// name stays within kMaxScriptSectionValues (else logged). Returns the store's result (1 written, 0 failed or refused).
int script_set_registry(const char* name, double value);

// Setting names a script may use: 1 to kMaxScriptSettingName bytes of ASCII
// letters, digits, "_" and double-byte characters (no path signs, dots,
// spaces or control bytes).
inline constexpr std::size_t kMaxScriptSettingName = 64;
bool script_setting_name_ok(const char* name);
// The largest screen side a script may store (the largest texture devices give).
inline constexpr int32_t kMaxScreenSide = 16384;
// Whether a script may write `value` under `name`: never the script budgets
// ("ScriptMemoryLimit", "ScriptInstructionLimit"), and the engine's own
// settings only within the range the game reads them with (text speed 0 to
// 12, volumes 0 to 100, screen sides from kMinScreenWidth and
// kMinScreenHeight to kMaxScreenSide). A refusal is logged.
bool script_may_write_setting(const char* name, int32_t value);
// The most values the scripts' section may hold (the engine's own "main"
// settings included, which share it): a name a script writes that the
// section does not hold yet is refused beyond it (logged); names it holds
// are written as before. Each write rewrites the whole settings file, so an
// unbounded count would make every write slower.
inline constexpr win::DWORD kMaxScriptSectionValues = 512;
// _GetVersion.
uint16_t script_get_version();
// A script number as an integer with a defined result for NaN and out-of-range values.
int32_t script_number_to_int(double value);

}  // namespace shell
