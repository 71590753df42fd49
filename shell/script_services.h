// The C++ bodies of the script functions that reach into the settings, the
// version, the web-site opener and the save and load commands. The script host
// registers them and raises script_argument_error(name) for wrong arguments.
#pragma once
#include <cstdint>
#include <string>

#include "platform/win32/types.h"

namespace shell {

// The section of the values that scripts read and write by name (the same key as "main").
inline constexpr const char* kScriptSection = "Main";

// "#ferror in function '<name>'.".
std::string script_argument_error(const char* function_name);

// _getregistry: the 32-bit value under "Main", 0 when it is missing.
uint32_t script_get_registry(const char* name);
// _setregistry: the number converted to an integer (NaN gives 0, values
// beyond the 32-bit range are clamped, fractions cut toward zero), stored as a
// REG_DWORD under "Main". Returns the store's result (1 written, 0 failed).
int script_set_registry(const char* name, double value);
// _GetVersion.
uint16_t script_get_version();
// _ShowWebSite / the web-site opener: 0 opens the given address, which must be
// an http:// or https:// address; 1, 2, 3 and 5 open the maker's pages when
// they are configured; other numbers do nothing. Returns true when a page was opened.
bool open_web_site(int number, const char* address);
// _LoadGameFile / _SaveGameFile: the command message's first parameter for a
// slot's load or save command: low word the command, high word 0x7F01 for a
// negative mode, 0x7F00 for a positive one, 0 for mode 0.
win::WPARAM slot_command_wparam(win::WORD command, double mode);
// The slot of _LoadGameFile: -1 means the automatic slot with the newest save time.
int script_load_slot(int slot, int latest_auto_slot);
// QuietNaN and NaN: the double with the bits 0x7FF8000000000000.
double script_quiet_nan();
// A script number as an integer with a defined result for NaN and out-of-range values.
int32_t script_number_to_int(double value);

}  // namespace shell
