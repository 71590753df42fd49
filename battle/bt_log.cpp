/*
 * Makes text printable for the log by escaping its control bytes one by one.
 */
#include "battle/bt_log.h"

#include <cstdio>

namespace ronsel::btlog {

std::string printable(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char ch : text) {
        // As a signed char, bytes from 0x80 up would be negative and pass for control bytes.
        auto c = static_cast<unsigned char>(ch);
        if (c < 0x20 || c == 0x7F) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\x%02X", c);
            out += buf;
        } else {
            out += ch;
        }
    }
    return out;
}

}  // namespace ronsel::btlog
