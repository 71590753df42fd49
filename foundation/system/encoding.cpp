/*
 * Converts between narrow text and UTF-16 through the Windows code-page calls, and tidies line
 * breaks and outer white space. The text functions keep no state and turn null or empty input into
 * an empty string. Each system conversion runs twice, first to learn the size and then to fill a
 * slightly larger buffer, which is cut to the count returned. The display decoder chains these
 * steps: the byte-order mark decides how the bytes become UTF-16, then line breaks are unified and
 * the text is made narrow again.
 */
#include "foundation/system/encoding.h"

#include "platform/win32/windows.h"

namespace {

// A positive length is taken as given, even across embedded terminators; -1 scans for the
// terminator; null, 0 or a length below -1 counts as empty.
size_t resolve_length(const WCHAR* text, int length) {
    if (!text || length == 0 || length < -1) return 0;
    if (length > 0) return size_t(length);
    size_t n = 0;
    while (text[n]) ++n;
    return n;
}

// White space and line terminators of the ECMAScript grammar.
bool is_white_space(char16_t c) {
    switch (c) {
        case 0x09: case 0x0A: case 0x0B: case 0x0C: case 0x0D: case 0x20: case 0xA0: case 0x1680:
        case 0x2028: case 0x2029: case 0x202F: case 0x205F: case 0x3000: case 0xFEFF:
            return true;
        default:
            return c >= 0x2000 && c <= 0x200A;
    }
}

}  // namespace

std::string to_multibyte_string(UINT code_page, const WCHAR* text, int length) {
    size_t n = resolve_length(text, length);
    if (n == 0) return {};
    // The explicit count, rather than -1, keeps the terminator out of both the conversion and the
    // returned size.
    int size = WideCharToMultiByte(code_page, 0, text, int(n), nullptr, 0, nullptr, nullptr);
    if (size <= 0) return {};
    std::string out(size_t(size) + 10, '\0');
    int done = WideCharToMultiByte(code_page, 0, text, int(n), out.data(), int(out.size()), nullptr, nullptr);
    out.resize(done > 0 ? size_t(done) : 0);
    return out;
}

std::u16string to_wide_string(UINT code_page, const char* text, int length) {
    if (!text || length == 0 || length < -1) return {};
    size_t n = length > 0 ? size_t(length) : std::char_traits<char>::length(text);
    if (n == 0) return {};
    int size = MultiByteToWideChar(code_page, 0, text, int(n), nullptr, 0);
    if (size <= 0) return {};
    std::u16string out(size_t(size) + 10, u'\0');
    int done = MultiByteToWideChar(code_page, 0, text, int(n), out.data(), int(out.size()));
    out.resize(done > 0 ? size_t(done) : 0);
    return out;
}

int detect_text_encoding(const void* bytes, size_t count) { return int(text::DetectBom(bytes, count)); }

std::u16string swap_utf16_bytes(const WCHAR* text, int length) {
    size_t n = resolve_length(text, length);
    if (n == 0) return {};
    int size = LCMapStringW(LOCALE_USER_DEFAULT, LCMAP_BYTEREV, text, int(n), nullptr, 0);
    if (size <= 0) return {};
    std::u16string out(size_t(size) + 10, u'\0');
    int done = LCMapStringW(LOCALE_USER_DEFAULT, LCMAP_BYTEREV, text, int(n), out.data(), int(out.size()));
    out.resize(done > 0 ? size_t(done) : 0);
    return out;
}

std::u16string normalize_line_breaks(const WCHAR* text, int length) {
    size_t n = resolve_length(text, length);
    std::u16string out;
    out.reserve(n + n / 8);
    for (size_t i = 0; i < n; ++i) {
        char16_t c = text[i];
        if (c == u'\r') {
            // Consumes the LF of a pair, which would otherwise add a second break: CR LF LF gives
            // two breaks, not three.
            if (i + 1 < n && text[i + 1] == u'\n') ++i;
            out += u"\r\n";
        } else if (c == u'\n') {
            out += u"\r\n";
        } else {
            out += c;
        }
    }
    return out;
}

std::u16string trim_white_space(const WCHAR* text, int length) {
    size_t n = resolve_length(text, length);
    size_t a = 0, b = n;
    while (a < b && is_white_space(text[a])) ++a;
    while (b > a && is_white_space(text[b - 1])) --b;
    // For text that is all white space the first loop brings a up to b, so the range is empty.
    return std::u16string(text + a, text + b);
}

std::string decode_text_for_display(const void* bytes, size_t count) {
    auto b = static_cast<const unsigned char*>(bytes);
    if (!b || count == 0) return {};
    std::u16string wide;
    switch (detect_text_encoding(bytes, count)) {
        case 3:
        case 4: {
            // Skips the two mark bytes and drops an odd last byte: 7 bytes give (7 - 2) / 2 = 2
            // units.
            size_t chars = (count - 2) / 2;
            std::u16string units(chars, u'\0');
            bool big = detect_text_encoding(bytes, count) == 3;
            for (size_t i = 0; i < chars; ++i) {
                unsigned lo = b[2 + i * 2], hi = b[3 + i * 2];
                // lo is the byte that comes first in the file: 0x30 then 0x42 gives 0x3042 for
                // big-endian and 0x4230 for little-endian.
                units[i] = big ? char16_t((lo << 8) | hi) : char16_t((hi << 8) | lo);
            }
            wide = units;
            break;
        }
        case 5:
            wide = to_wide_string(CP_UTF8, reinterpret_cast<const char*>(b + 3), int(count - 3));
            break;
        default:
            wide = to_wide_string(CP_THREAD_ACP, reinterpret_cast<const char*>(b), int(count));
            break;
    }
    std::u16string normal = normalize_line_breaks(wide.data(), int(wide.size()));
    return to_multibyte_string(CP_THREAD_ACP, normal.data(), int(normal.size()));
}
