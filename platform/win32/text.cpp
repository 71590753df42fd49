/*
 * Converts text between CP932, UTF-8 and UTF-16, changes letter case in CP932 bytes, and offers
 * both through functions shaped like the Win32 ones. UTF-8 is the hub: CP932 goes to and from it
 * through iconv, while the step between UTF-8 and UTF-16 is coded here, so CP932 to UTF-16 takes
 * both steps. Bad input does not stop a conversion; a substitute is written and an optional flag
 * reports the loss. The two Win32-shaped conversions check their arguments, build the whole result
 * in a string and copy it out only if it fits.
 */
#include "platform/win32/text.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <iconv.h>

#include "platform/win32/results.h"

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

// One pair per thread, opened at that thread's first call and closed when the thread ends. A
// descriptor carries conversion state between calls, so two threads using the same one would
// disturb each other.
Converters& converters() {
    thread_local Converters c;
    return c;
}

// Length promised by the first byte alone. Bytes that cannot start a sequence count as 1, so the
// caller still moves forward.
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
    // Without a converter the input is passed on unchanged and reported as inexact.
    if (cd == iconv_t(-1)) {
        out.assign(in);
        if (exact) *exact = false;
        return out;
    }
    // The descriptor is reused from call to call; this puts it back in its initial state.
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
            // The buffer is full but nothing is wrong: its contents are already in out, and src
            // and left mark where to go on. Resetting the descriptor here would lose state in the
            // middle of the text.
            if (errno == E2BIG) continue;
            // EILSEQ or EINVAL (truncated character at the end)
            size_t n = skip(p, left, out);
            // Keeps left, which is unsigned, from wrapping below zero if skip asks for more than
            // remains.
            if (n > left) n = left;
            p += n;
            left -= n;
            if (exact) *exact = false;
            iconv(cd, nullptr, nullptr, nullptr, nullptr);
        }
    }
    return out;
}


std::string Cp932ToUtf8Exact(std::string_view cp932, bool* exact) {
    return Run(converters().to_utf8, cp932, exact, [](const char* p, size_t left, std::string& out) -> size_t {
        out += "\xE3\x83\xBB";  // U+30FB
        auto c = static_cast<unsigned char>(p[0]);
        // A well-formed pair without a mapping is dropped whole. After a lead byte with an unfit
        // trail only the lead goes, so in 0x81 0x0A the line feed survives and is converted on its
        // own.
        if (IsLeadByte(c) && left >= 2 && IsTrailByte(static_cast<unsigned char>(p[1]))) return 2;
        return 1;
    });
}

// Writes one replacement per character, not per byte: a four-byte emoji becomes a single "?". The
// replacement is copied as it stands, so it must already be CP932.
std::string Utf8ToCp932With(std::string_view utf8, std::string_view replacement, bool* exact) {
    return Run(converters().to_cp932, utf8, exact, [replacement](const char* p, size_t left, std::string& out) -> size_t {
        out += replacement;
        size_t n = Utf8SequenceLength(static_cast<unsigned char>(p[0]));
        for (size_t i = 1; i < n; ++i) {
            // Stops before a byte that does not continue the sequence, since that byte may start
            // the next character. It also ends a sequence cut off by the end of the input.
            if (i >= left || (static_cast<unsigned char>(p[i]) & 0xC0) != 0x80) return i;
        }
        return n;
    });
}

// One code point from UTF-8; 0xFFFFFFFF for an invalid sequence (n = bytes to skip).
uint32_t DecodeUtf8(const unsigned char* p, size_t left, size_t* n) {
    // Reads the first byte unchecked, so left must be at least 1.
    unsigned char c = p[0];
    *n = 1;
    if (c < 0x80) return c;
    size_t len;
    uint32_t cp, min;
    // 0xC0 and 0xC1 are left out because they could only begin overlong forms of ASCII.
    if (c >= 0xC2 && c <= 0xDF) { len = 2; cp = c & 0x1F; min = 0x80; }
    else if (c >= 0xE0 && c <= 0xEF) { len = 3; cp = c & 0x0F; min = 0x800; }
    else if (c >= 0xF0 && c <= 0xF4) { len = 4; cp = c & 0x07; min = 0x10000; }
    else return 0xFFFFFFFFu;
    for (size_t i = 1; i < len; ++i) {
        // Only the bytes before the misfit are skipped: for E3 41, n is 1 and the 'A' is decoded
        // next.
        if (i >= left || (p[i] & 0xC0) != 0x80) { *n = i; return 0xFFFFFFFFu; }
        cp = (cp << 6) | (p[i] & 0x3F);
    }
    *n = len;
    // Refuses overlong forms, surrogates and values past the Unicode range, although their bytes
    // are well shaped. E0 80 80 gives 0, below the minimum of 0x800, and n stays 3, so all three
    // bytes become one error.
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0xFFFFFFFFu;
    return cp;
}

// Expects a valid code point, which Utf16ToUtf8 ensures by replacing lone surrogates first. U+3042
// takes the three-byte branch and gives E3 81 82.
void AppendUtf8(std::string& out, uint32_t cp) {
    if (cp < 0x80) out += char(cp);
    else if (cp < 0x800) { out += char(0xC0 | (cp >> 6)); out += char(0x80 | (cp & 0x3F)); }
    else if (cp < 0x10000) {
        out += char(0xE0 | (cp >> 12)); out += char(0x80 | ((cp >> 6) & 0x3F)); out += char(0x80 | (cp & 0x3F));
    } else {
        out += char(0xF0 | (cp >> 18)); out += char(0x80 | ((cp >> 12) & 0x3F));
        out += char(0x80 | ((cp >> 6) & 0x3F)); out += char(0x80 | (cp & 0x3F));
    }
}

enum class CodePage { Cp932, Utf8, Unknown };
// A code page not listed gives Unknown, which both conversions refuse with
// ERROR_INVALID_PARAMETER.
CodePage Resolve(UINT cp) {
    switch (cp) {
        case CP_ACP: case CP_OEMCP: case CP_THREAD_ACP: case CP_SHIFT_JIS: return CodePage::Cp932;
        case CP_UTF8: return CodePage::Utf8;
        default: return CodePage::Unknown;
    }
}

// Lower or upper case of one CP932 character (1 or 2 bytes) in place.
void MapCase(unsigned char* c, size_t n, bool lower) {
    if (n == 1) {
        if (lower && c[0] >= 'A' && c[0] <= 'Z') c[0] = c[0] + 32;
        if (!lower && c[0] >= 'a' && c[0] <= 'z') c[0] = c[0] - 32;
        return;
    }
    unsigned lead = c[0], trail = c[1];
    // Only the trail byte changes in the double-byte cases, so the character keeps its length and
    // callers can map in place.
    if (lead == 0x82) {  // full-width Latin: A-Z 0x8260-0x8279, a-z 0x8281-0x829A
        if (lower && trail >= 0x60 && trail <= 0x79) c[1] = BYTE(trail + 0x21);
        if (!lower && trail >= 0x81 && trail <= 0x9A) c[1] = BYTE(trail - 0x21);
    } else if (lead == 0x83) {  // Greek: capitals 0x839F-0x83B6, small 0x83BF-0x83D6
        if (lower && trail >= 0x9F && trail <= 0xB6) c[1] = BYTE(trail + 0x20);
        if (!lower && trail >= 0xBF && trail <= 0xD6) c[1] = BYTE(trail - 0x20);
    } else if (lead == 0x84) {  // Cyrillic: capitals 0x8440-0x8460, small 0x8470-0x8491 without 0x847F
        if (lower && trail >= 0x40 && trail <= 0x60) {
            // The small letters skip 0x7F, which is not a valid trail byte. The first 15 go to
            // 0x70-0x7E and the rest start at 0x80: 0x844F has i = 15 and becomes 0x8480.
            unsigned i = trail - 0x40;
            c[1] = BYTE(i < 15 ? 0x70 + i : 0x80 + (i - 15));
        } else if (!lower && trail >= 0x70 && trail <= 0x91 && trail != 0x7F) {
            // The inverse of the lower-case step: trail 0x80 gives i = 15 and so 0x4F again.
            unsigned i = trail < 0x7F ? trail - 0x70 : trail - 0x80 + 15;
            c[1] = BYTE(0x40 + i);
        }
    }
}

// Character length at p (1, or 2 for a lead byte followed by any byte).
size_t CharLen(const char* p, size_t left) {
    // A NUL is not taken as a trail byte, so a lead byte just before the terminator counts as one
    // byte and the terminator is kept apart.
    return (left >= 2 && IsLeadByte(static_cast<unsigned char>(p[0])) && p[1] != '\0') ? 2 : 1;
}

// Counts the units before the terminator, for wide text that strlen cannot measure. The text must
// have a terminator.
template <class Ch>
size_t TerminatedLength(const Ch* s) {
    size_t n = 0;
    while (s[n]) ++n;
    return n;
}

}  // namespace

std::string Cp932ToUtf8(std::string_view cp932) { return Cp932ToUtf8Exact(cp932, nullptr); }

size_t Cp932PrefixLength(std::string_view cp932, size_t limit) {
    size_t i = 0;
    while (i < cp932.size()) {
        const size_t step = IsLeadByte(static_cast<unsigned char>(cp932[i])) && i + 1 < cp932.size() ? 2 : 1;
        // Stops before a character that would cross the limit: with two double-byte characters and
        // a limit of 3 the result is 2. A lead byte at the very end of the text counts as one
        // byte.
        if (i + step > limit) break;
        i += step;
    }
    return i;
}

std::string Utf8ToCp932(std::string_view utf8, bool* exact) { return Utf8ToCp932With(utf8, "?", exact); }

std::u16string Utf8ToUtf16(std::string_view utf8, bool* exact) {
    std::u16string out;
    // Enough for any input: each UTF-16 unit uses up at least one byte, and a surrogate pair uses
    // four.
    out.reserve(utf8.size());
    if (exact) *exact = true;
    auto p = reinterpret_cast<const unsigned char*>(utf8.data());
    size_t left = utf8.size();
    while (left > 0) {
        size_t n = 1;
        uint32_t cp = DecodeUtf8(p, left, &n);
        if (cp == 0xFFFFFFFFu) {
            cp = 0xFFFD;
            if (exact) *exact = false;
        }
        if (cp >= 0x10000) {
            // Splits the 20 bits above 0x10000 into two halves of 10. U+1F600 leaves 0xF600, which
            // gives D83D and DE00.
            cp -= 0x10000;
            out += char16_t(0xD800 + (cp >> 10));
            out += char16_t(0xDC00 + (cp & 0x3FF));
        } else {
            out += char16_t(cp);
        }
        p += n;
        left -= n;
    }
    return out;
}

std::string Utf16ToUtf8(std::u16string_view utf16, bool* exact) {
    std::string out;
    // A starting size only; kana and kanji take three bytes per unit, so the string may still
    // grow.
    out.reserve(utf16.size() * 2);
    if (exact) *exact = true;
    for (size_t i = 0; i < utf16.size(); ++i) {
        uint32_t c = utf16[i];
        // A high surrogate counts only with a low one right after it, and then both units are
        // consumed. A surrogate without its partner, including a high one at the end, falls to the
        // next branch.
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < utf16.size() && utf16[i + 1] >= 0xDC00 && utf16[i + 1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (uint32_t(utf16[i + 1]) - 0xDC00);
            ++i;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            c = 0xFFFD;
            if (exact) *exact = false;
        }
        AppendUtf8(out, c);
    }
    return out;
}

std::u16string Cp932ToUtf16(std::string_view cp932) { return Utf8ToUtf16(Cp932ToUtf8(cp932)); }

std::string Utf16ToCp932(std::u16string_view utf16, bool* exact) {
    bool e1 = true, e2 = true;
    std::string out = Utf8ToCp932(Utf16ToUtf8(utf16, &e1), &e2);
    // Loss in either step counts, since the second step cannot tell a U+FFFD put in by the first
    // from one that was in the text.
    if (exact) *exact = e1 && e2;
    return out;
}

// Stops at the first bad sequence. Empty input is valid, and so are NUL bytes.
bool IsValidUtf8(std::string_view bytes) {
    auto p = reinterpret_cast<const unsigned char*>(bytes.data());
    size_t left = bytes.size();
    while (left > 0) {
        size_t n = 1;
        if (DecodeUtf8(p, left, &n) == 0xFFFFFFFFu) return false;
        p += n;
        left -= n;
    }
    return true;
}

std::string FoldAscii(std::string_view cp932) {
    std::string out(cp932);
    // The length is passed along, so a NUL inside the text does not end the folding.
    CharLowerBuffA(out.data(), DWORD(out.size()));
    return out;
}

std::string LowerCase(std::string_view cp932) {
    std::string out(cp932);
    for (size_t i = 0; i < out.size();) {
        size_t n = CharLen(out.data() + i, out.size() - i);
        MapCase(reinterpret_cast<unsigned char*>(out.data() + i), n, true);
        i += n;
    }
    return out;
}

Bom DetectBom(const void* bytes, size_t size) {
    // A null pointer gives None whatever the size; the size tests below keep each comparison
    // inside the buffer.
    if (!bytes) return Bom::None;
    auto b = static_cast<const unsigned char*>(bytes);
    if (size >= 4) {
        if (b[0] == 0xFF && b[1] == 0xFE && b[2] == 0 && b[3] == 0) return Bom::Utf32Le;
        if (b[0] == 0 && b[1] == 0 && b[2] == 0xFE && b[3] == 0xFF) return Bom::Utf32Be;
    }
    if (size >= 3 && b[0] == 0xEF && b[1] == 0xBB && b[2] == 0xBF) return Bom::Utf8;
    if (size >= 2) {
        if (b[0] == 0xFF && b[1] == 0xFE) return Bom::Utf16Le;
        if (b[0] == 0xFE && b[1] == 0xFF) return Bom::Utf16Be;
    }
    return Bom::None;
}

size_t BomLength(Bom bom) {
    switch (bom) {
        case Bom::Utf32Be: case Bom::Utf32Le: return 4;
        case Bom::Utf8: return 3;
        case Bom::Utf16Be: case Bom::Utf16Le: return 2;
        default: return 0;
    }
}

std::string PercentEncode(std::string_view bytes, std::string_view keep) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(bytes.size());
    // The unsigned type matters: with a signed char, bytes from 0x80 up would be negative and c >>
    // 4 would index outside kHex.
    for (unsigned char c : bytes) {
        const bool unreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                                c == '-' || c == '.' || c == '_' || c == '~';
        // NUL is escaped even when keep contains it. A '%' is escaped too unless keep lists it.
        if (unreserved || (c != 0 && keep.find(char(c)) != std::string_view::npos)) {
            out += char(c);
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return out;
}

}  // namespace win::text

namespace win {

int MultiByteToWideChar(UINT code_page, DWORD flags, const char* src, int cb, WCHAR* dst, int cch) {
    text::CodePage cp = text::Resolve(code_page);
    if (cp == text::CodePage::Unknown || !src || cb == 0 || cb < -1 || cch < 0 || (cch > 0 && !dst)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    // With -1 the terminator is converted and counted as well. With an explicit length no
    // terminator is added, so the caller must supply one if needed.
    size_t len = cb == -1 ? std::strlen(src) + 1 : size_t(cb);
    std::string_view in(src, len);
    bool exact = true;
    std::u16string out;
    if (cp == text::CodePage::Utf8) {
        out = text::Utf8ToUtf16(in, &exact);
    } else {
        // Only the CP932 step can lose anything here, because its substitute is itself valid
        // UTF-8.
        out = text::Utf8ToUtf16(text::Cp932ToUtf8Exact(in, &exact));
    }
    // Without the flag the text with its substitutes is accepted. The test comes before the size
    // query, so strict callers learn of bad input on their first call.
    if (!exact && (flags & MB_ERR_INVALID_CHARS)) {
        SetLastError(ERROR_NO_UNICODE_TRANSLATION);
        return 0;
    }
    if (cch == 0) return int(out.size());
    // Nothing is written to dst when it is too small.
    if (size_t(cch) < out.size()) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    std::copy(out.begin(), out.end(), dst);
    return int(out.size());
}

int WideCharToMultiByte(UINT code_page, DWORD flags, const WCHAR* src, int cch, char* dst, int cb,
                        const char* default_char, BOOL* used_default) {
    text::CodePage cp = text::Resolve(code_page);
    // For UTF-8, a default character or a used_default pointer is an error in itself, even if no
    // character would need replacing.
    if (cp == text::CodePage::Unknown || !src || cch == 0 || cch < -1 || cb < 0 || (cb > 0 && !dst) ||
        (cp == text::CodePage::Utf8 && (default_char || used_default))) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    size_t len = cch == -1 ? text::TerminatedLength(src) + 1 : size_t(cch);
    std::u16string_view in(src, len);
    std::string out;
    bool exact = true;
    if (cp == text::CodePage::Utf8) {
        out = text::Utf16ToUtf8(in, &exact);
    } else {
        bool e1 = true;
        std::string utf8 = text::Utf16ToUtf8(in, &e1);
        // Only the first byte of default_char is used; an empty string counts as none and gives
        // "?".
        std::string replacement = default_char && *default_char ? std::string(1, *default_char) : std::string("?");
        out = text::Utf8ToCp932With(utf8, replacement, &exact);
        exact = exact && e1;
        // Set before the size checks, so it is also filled in for a size query or a buffer that is
        // too small.
        if (used_default) *used_default = exact ? FALSE : TRUE;
    }
    if (cb == 0) return int(out.size());
    if (size_t(cb) < out.size()) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    std::memcpy(dst, out.data(), out.size());
    return int(out.size());
}

BOOL IsDBCSLeadByte(BYTE c) { return text::IsLeadByte(c) ? TRUE : FALSE; }

// At the terminator it returns p itself, which is how CharPrevA notices the end of the text.
LPSTR CharNextA(LPCSTR p) {
    if (!p || !*p) return const_cast<LPSTR>(p);
    if (text::IsLeadByte(static_cast<unsigned char>(p[0])) && p[1] != '\0') return const_cast<LPSTR>(p + 2);
    return const_cast<LPSTR>(p + 1);
}

// Walks from start because a byte before p may be a lead or a trail byte, and its value alone does
// not tell which. For 82 A0 82 A2, p = start + 4 gives start + 2, and so does p = start + 3 inside
// the second character.
LPSTR CharPrevA(LPCSTR start, LPCSTR p) {
    if (!start || !p || p <= start) return const_cast<LPSTR>(start);
    LPCSTR q = start, prev = start;
    while (q < p) {
        prev = q;
        LPCSTR next = CharNextA(q);
        // The text ended before p; without this the loop would never finish.
        if (next == q) break;
        q = next;
    }
    return const_cast<LPSTR>(prev);
}

DWORD CharLowerBuffA(LPSTR s, DWORD length) {
    if (!s) return 0;
    for (DWORD i = 0; i < length;) {
        auto c = static_cast<unsigned char>(s[i]);
        // Steps over the trail byte, which may look like a letter: in 0x83 0x41 the 0x41 would
        // otherwise become 0x61 and make another character.
        if (text::IsLeadByte(c) && i + 1 < length) { i += 2; continue; }
        if (c >= 'A' && c <= 'Z') s[i] = char(c + 32);
        ++i;
    }
    return length;
}

DWORD CharUpperBuffA(LPSTR s, DWORD length) {
    if (!s) return 0;
    for (DWORD i = 0; i < length;) {
        auto c = static_cast<unsigned char>(s[i]);
        // The same step as in CharLowerBuffA: the 0x61 of 0x83 0x61 is not the letter 'a'.
        if (text::IsLeadByte(c) && i + 1 < length) { i += 2; continue; }
        if (c >= 'a' && c <= 'z') s[i] = char(c - 32);
        ++i;
    }
    return length;
}

LPSTR CharLowerA(LPSTR s) {
    if (s) CharLowerBuffA(s, DWORD(std::strlen(s)));
    return s;
}

int lstrcmpiA(LPCSTR a, LPCSTR b) {
    std::string fa = text::FoldAscii(a ? a : ""), fb = text::FoldAscii(b ? b : "");
    // The order is by byte value, not by language, and a null argument compares as empty text.
    // strcmp promises only the sign, so the result is reduced to -1, 0 or 1.
    int r = std::strcmp(fa.c_str(), fb.c_str());
    return r < 0 ? -1 : r > 0 ? 1 : 0;
}

int lstrcmpA(LPCSTR a, LPCSTR b) {
    int r = std::strcmp(a ? a : "", b ? b : "");
    return r < 0 ? -1 : r > 0 ? 1 : 0;
}

int lstrlenA(LPCSTR s) { return s ? int(std::strlen(s)) : 0; }

int LCMapStringA(LCID, DWORD flags, LPCSTR src, int cch_src, LPSTR dst, int cch_dst) {
    bool lower = (flags & LCMAP_LOWERCASE) != 0, upper = (flags & LCMAP_UPPERCASE) != 0;
    if (!src || cch_src == 0 || cch_src < -1 || cch_dst < 0 || (cch_dst > 0 && !dst) || (lower && upper) ||
        (flags & ~(LCMAP_LOWERCASE | LCMAP_UPPERCASE)) != 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    size_t len = cch_src == -1 ? std::strlen(src) + 1 : size_t(cch_src);
    // Working on a copy lets dst be the same buffer as src. With neither case flag set the text is
    // copied unchanged.
    std::string out(src, len);
    if (lower || upper) {
        for (size_t i = 0; i < out.size();) {
            size_t n = text::CharLen(out.data() + i, out.size() - i);
            text::MapCase(reinterpret_cast<unsigned char*>(out.data() + i), n, lower);
            i += n;
        }
    }
    if (cch_dst == 0) return int(out.size());
    if (size_t(cch_dst) < out.size()) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    std::memcpy(dst, out.data(), out.size());
    return int(out.size());
}

int LCMapStringW(LCID, DWORD flags, const WCHAR* src, int cch_src, WCHAR* dst, int cch_dst) {
    // LCMAP_BYTEREV must be the only flag; the case flags are refused for wide text.
    if (!src || cch_src == 0 || cch_src < -1 || cch_dst < 0 || (cch_dst > 0 && !dst) || flags != LCMAP_BYTEREV) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    size_t len = cch_src == -1 ? text::TerminatedLength(src) + 1 : size_t(cch_src);
    if (cch_dst == 0) return int(len);
    if (size_t(cch_dst) < len) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    // U+3042 becomes 0x4230, and a terminator stays 0. Each unit is read before it is written, so
    // dst may equal src.
    for (size_t i = 0; i < len; ++i) dst[i] = WCHAR(((src[i] & 0xFF) << 8) | ((src[i] >> 8) & 0xFF));
    return int(len);
}

}  // namespace win
