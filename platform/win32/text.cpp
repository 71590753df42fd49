#include "platform/win32/text.h"

#include <cerrno>
#include <iconv.h>

namespace win::text {
namespace {

// iconv descriptors are not shared between threads.
struct Converters {
    iconv_t to_utf8 = iconv_open("UTF-8", "CP932");
    iconv_t to_cp932 = iconv_open("CP932", "UTF-8");
    ~Converters() {
        if (to_utf8 != iconv_t(-1)) iconv_close(to_utf8);
        if (to_cp932 != iconv_t(-1)) iconv_close(to_cp932);
    }
};

Converters& converters() {
    thread_local Converters c;
    return c;
}

size_t Utf8SequenceLength(unsigned char c) {
    if (c < 0x80) return 1;
    if (c >= 0xC2 && c <= 0xDF) return 2;
    if (c >= 0xE0 && c <= 0xEF) return 3;
    if (c >= 0xF0 && c <= 0xF4) return 4;
    return 1;
}

// Runs iconv over the whole input; at each byte it cannot convert, `skip`
// appends the substitute and says how many bytes to consume.
template <class Skip>
std::string Run(iconv_t cd, std::string_view in, bool* exact, Skip skip) {
    std::string out;
    if (exact) *exact = true;
    if (cd == iconv_t(-1)) {
        out.assign(in);
        if (exact) *exact = false;
        return out;
    }
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    const char* p = in.data();
    size_t left = in.size();
    char buf[1024];
    while (left > 0) {
        char* src = const_cast<char*>(p);
        char* dst = buf;
        size_t room = sizeof buf;
        size_t r = iconv(cd, &src, &left, &dst, &room);
        out.append(buf, size_t(dst - buf));
        p = src;
        if (r == size_t(-1)) {
            if (errno == E2BIG) continue;
            // EILSEQ or EINVAL (truncated character at the end)
            size_t n = skip(p, left, out);
            if (n > left) n = left;
            p += n;
            left -= n;
            if (exact) *exact = false;
            iconv(cd, nullptr, nullptr, nullptr, nullptr);
        }
    }
    return out;
}

}  // namespace

std::string Cp932ToUtf8(std::string_view cp932) {
    return Run(converters().to_utf8, cp932, nullptr, [](const char* p, size_t left, std::string& out) -> size_t {
        out += "\xE3\x83\xBB";  // U+30FB
        auto c = static_cast<unsigned char>(p[0]);
        if (IsLeadByte(c) && left >= 2 && IsTrailByte(static_cast<unsigned char>(p[1]))) return 2;
        return 1;
    });
}

std::string Utf8ToCp932(std::string_view utf8, bool* exact) {
    return Run(converters().to_cp932, utf8, exact, [](const char* p, size_t left, std::string& out) -> size_t {
        out += '?';
        size_t n = Utf8SequenceLength(static_cast<unsigned char>(p[0]));
        for (size_t i = 1; i < n; ++i) {
            if (i >= left || (static_cast<unsigned char>(p[i]) & 0xC0) != 0x80) return i;
        }
        return n;
    });
}

}  // namespace win::text
