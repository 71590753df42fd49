/*
 * Expands a restricted printf-like text with typed arguments, never passing the caller's text to
 * printf as a format. safe_format copies plain characters and hands each '%' to parse_conversion,
 * which rebuilds the conversion from checked parts; fits then compares it with the next argument
 * before snprintf runs. Any failure goes through refuse, which discards the partial output and
 * returns the whole original text. The length modifier written into the rebuilt conversion and the
 * cast at the snprintf call must agree, so change them together.
 */
#include "foundation/system/safe_format.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "foundation/system/log.h"

namespace foundation {

namespace {

// One parsed conversion: its printf spelling (built here from checked parts)
// and the kind of argument it takes.
struct conversion_t {
    std::string spec;
    char type = 0;
    size_t end = 0;  // offset just past the conversion in the format
};

// Parses the conversion at format[at] ('%'); false when it is not allowed.
bool parse_conversion(std::string_view format, size_t at, conversion_t* out) {
    // Flags are matched with strchr, which also finds the terminator of its list, hence the
    // separate test against a zero byte in the text.
    size_t i = at + 1;
    std::string spec = "%";
    while (i < format.size() && std::strchr("-+0 #", format[i]) && format[i] != '\0') spec += format[i++];
    int width = 0;
    size_t digits = 0;
    while (i < format.size() && format[i] >= '0' && format[i] <= '9') {
        width = width * 10 + (format[i] - '0');
        spec += format[i++];
        // Checked at every digit, so the number never passes 9999 and cannot overflow an int. 1024
        // is accepted and 1025 refused; the precision follows the same rule.
        if (++digits > 4 || width > kSafeFormatMaxWidth) return false;
    }
    if (i < format.size() && format[i] == '.') {
        spec += format[i++];
        int precision = 0;
        digits = 0;
        while (i < format.size() && format[i] >= '0' && format[i] <= '9') {
            precision = precision * 10 + (format[i] - '0');
            spec += format[i++];
            if (++digits > 4 || precision > kSafeFormatMaxWidth) return false;
        }
    }
    // Length modifiers are read and dropped: the argument's own type decides.
    if (i < format.size() && format[i] == 'h') ++i;
    else if (i < format.size() && format[i] == 'l') {
        ++i;
        if (i < format.size() && format[i] == 'l') ++i;
    }
    // The text ended inside the conversion, as in "%5" or "%l".
    if (i >= format.size()) return false;
    char type = format[i];
    if (!std::strchr("diuxXcsfeg", type) || type == '\0') return false;
    out->type = type;
    out->end = i + 1;
    // Integers are always passed as 64-bit values, so the rebuilt conversion gets "ll" whatever
    // the text said: "%05d" becomes "%05lld".
    if (type == 'd' || type == 'i' || type == 'c') spec += "lld";
    else if (type == 'u' || type == 'x' || type == 'X') spec += std::string("ll") + type;
    else spec += type;
    // A character takes a plain int, so the "lld" just added is swapped out: "%5lld" turns into
    // "%5c".
    if (type == 'c') spec.replace(spec.size() - 3, 3, "c");
    out->spec = spec;
    return true;
}

// The default branch covers d, i, u, x, X and c, the only other types parse_conversion lets
// through.
bool fits(char type, format_arg_t::kind_t kind) {
    switch (type) {
        case 'f': case 'e': case 'g': return kind == format_arg_t::kind_t::real;
        case 's': return kind == format_arg_t::kind_t::text;
        default: return kind == format_arg_t::kind_t::integer;
    }
}

std::string refuse(std::string_view format, const char* why) {
    // The log shows at most 300 bytes, control characters as '?'.
    std::string shown(format.substr(0, 300));
    for (char& c : shown)
        if ((unsigned char)c < 0x20 || c == 0x7F) c = '?';
    log_printf("safe_format: %s; the text is shown as it stands: \"%s\"", why, shown.c_str());
    // The full text goes back, not the shortened copy made for the log, and any "%%" in it stays
    // doubled.
    return std::string(format);
}

}  // namespace

std::string safe_format(std::string_view format, std::initializer_list<format_arg_t> args) {
    // Pointers suffice because the argument list outlives this call.
    std::vector<const format_arg_t*> list;
    for (const format_arg_t& a : args) list.push_back(&a);
    std::string out;
    size_t used = 0;
    for (size_t i = 0; i < format.size();) {
        char c = format[i];
        if (c != '%') {
            out += c;
            ++i;
            continue;
        }
        if (i + 1 < format.size() && format[i + 1] == '%') {
            out += '%';
            i += 2;
            continue;
        }
        conversion_t conv;
        if (!parse_conversion(format, i, &conv)) return refuse(format, "a conversion that is not allowed");
        if (used >= list.size()) return refuse(format, "more conversions than arguments");
        const format_arg_t& a = *list[used++];
        if (!fits(conv.type, a.kind())) return refuse(format, "an argument of the wrong kind");
        // 2448 bytes hold any number within the limits: the largest double with 1024 decimals
        // needs a sign, 309 digits, a point and the decimals, 1335 in all. The integer branches
        // therefore need no second attempt.
        std::vector<char> buffer(2 * kSafeFormatMaxWidth + 400);
        int n = 0;
        if (conv.type == 's') {
            // The string may hold zero bytes or lack a terminator: format a copy.
            std::string s(a.text());
            n = std::snprintf(buffer.data(), buffer.size(), conv.spec.c_str(), s.c_str());
            // snprintf returns the length it needed without the terminator, so a result equal to
            // the buffer size already means the text was cut.
            if (n >= int(buffer.size())) {
                // Only a long string overflows the buffer; the padding is then moot.
                buffer.resize(size_t(n) + 1);
                n = std::snprintf(buffer.data(), buffer.size(), conv.spec.c_str(), s.c_str());
            }
        } else if (conv.type == 'f' || conv.type == 'e' || conv.type == 'g') {
            n = std::snprintf(buffer.data(), buffer.size(), conv.spec.c_str(), a.real());
            if (n >= int(buffer.size())) {
                buffer.resize(size_t(n) + 1);
                n = std::snprintf(buffer.data(), buffer.size(), conv.spec.c_str(), a.real());
            }
        } else if (conv.type == 'c') {
            n = std::snprintf(buffer.data(), buffer.size(), conv.spec.c_str(), int(a.integer()));
        } else if (conv.type == 'u' || conv.type == 'x' || conv.type == 'X') {
            // The value is widened to 64 bits before this, so an int of -1 prints under "%x" as
            // sixteen f digits.
            n = std::snprintf(buffer.data(), buffer.size(), conv.spec.c_str(),
                              static_cast<unsigned long long>(a.integer()));
        } else {
            n = std::snprintf(buffer.data(), buffer.size(), conv.spec.c_str(), static_cast<long long>(a.integer()));
        }
        if (n < 0) return refuse(format, "a conversion that failed");
        // Appending by length keeps a zero byte that "%c" may have produced.
        out.append(buffer.data(), size_t(n));
        i = conv.end;
    }
    // Leftover arguments are known only at the end, so a fully built result can still be dropped
    // here.
    if (used != list.size()) return refuse(format, "fewer conversions than arguments");
    return out;
}

}  // namespace foundation
