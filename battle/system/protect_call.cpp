#include "battle/system/protect_call.h"

#include "foundation/values/logstream.h"

namespace ronsel::detail {

void log_protect_fault(bool flag_guard, const std::exception* standard) {
    static constexpr const char* kSource = "battle\\../rlib/rdlProtectCall";
    int line = flag_guard ? (standard ? 55 : 56) : (standard ? 42 : 43);
    // The exception's text is data: printable_log_text keeps it one line.
    log_error_line(kSource, line, standard ? printable_log_text(standard->what()) : std::string("unknown exception."));
}

}  // namespace ronsel::detail
