/*
 * Turns text into forms that can travel in a URL: percent-escapes and Base64. The two escaping
 * functions share one loop and differ only in whether a CP932 lead byte takes the next byte with
 * it. The two script functions wrap the encoders and keep their result in per-thread storage, so
 * the pointer they return outlives the call.
 */
#include "shell/net/text_encoders.h"

#include <cstring>

namespace shell {

namespace {

constexpr char kUpperHex[] = "0123456789ABCDEF";

// The bytes 0xA0 to 0xDF between the two ranges are not leads; the half-width katakana there are
// single bytes.
bool is_cp932_lead(unsigned char c) { return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC); }

void append_percent(std::string& out, unsigned char c) {
    out += '%';
    out += kUpperHex[c >> 4];
    out += kUpperHex[c & 15];
}

// strchr also finds the terminating zero of its list, so a zero byte is ruled out first. It is
// still escaped, as a byte below 0x21.
bool is_reserved_url_char(unsigned char c) { return c != 0 && std::strchr(";/?:@&=+,$#%<>\"", c) != nullptr; }

// 0x7F (DEL) counts as a control character.
bool is_unsafe_url_byte(unsigned char c) { return is_reserved_url_char(c) || c < 0x21 || c >= 0x7F; }

std::string escape_url_text(std::string_view text, bool pair_double_byte) {
    std::string out;
    out.reserve(text.size() * 3);
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        // A trail byte can look like a plain letter: 0x83 0x41 becomes "%83%41" here, but "%83A"
        // when taken byte by byte.
        if (pair_double_byte && is_cp932_lead(c) && i + 1 < text.size()) {
            append_percent(out, c);
            append_percent(out, static_cast<unsigned char>(text[++i]));
        } else if (is_unsafe_url_byte(c)) {
            append_percent(out, c);
        } else {
            out += char(c);
        }
    }
    return out;
}

}  // namespace

std::string url_escape(std::string_view text) { return escape_url_text(text, true); }

std::string url_escape_bytes(std::string_view text) { return escape_url_text(text, false); }

std::string base64_encode(const void* bytes, std::size_t count, bool escape) {
    static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    const auto* p = static_cast<const unsigned char*>(bytes);
    std::string out;
    std::size_t written = 0;  // bytes written, breaks and escapes included
    std::size_t symbols = 0;  // Base64 characters, for the padding
    auto put = [&](char c) {
        out += c;
        // The break counts as two written bytes, so the first line holds 76 bytes and each later
        // one 74: the count goes from 76 to 78, then breaks again at 152.
        if (++written % 76 == 0) {
            out += "\r\n";
            written += 2;
        }
    };
    auto put_symbol = [&](unsigned v) {
        const char c = kAlphabet[v & 63];
        // An escaped character writes three bytes but counts as one symbol, or the padding would
        // come out wrong.
        ++symbols;
        if (escape && (c == '+' || c == '/')) {
            put('%');
            put('2');
            put(c == '+' ? 'b' : 'f');
        } else {
            put(c);
        }
    };
    std::size_t i = 0;
    for (; i + 3 <= count; i += 3) {
        const unsigned v = (unsigned(p[i]) << 16) | (unsigned(p[i + 1]) << 8) | p[i + 2];
        put_symbol(v >> 18);
        put_symbol(v >> 12);
        put_symbol(v >> 6);
        put_symbol(v);
    }
    // One byte left over gives two symbols and two left over give three; the loop below pads to
    // four. "A" becomes "QQ==" and "AB" becomes "QUI=".
    if (count - i == 1) {
        const unsigned v = unsigned(p[i]) << 16;
        put_symbol(v >> 18);
        put_symbol(v >> 12);
    } else if (count - i == 2) {
        const unsigned v = (unsigned(p[i]) << 16) | (unsigned(p[i + 1]) << 8);
        put_symbol(v >> 18);
        put_symbol(v >> 12);
        put_symbol(v >> 6);
    }
    while (symbols % 4 != 0) {
        put('=');
        ++symbols;
    }
    return out;
}

const char* encode_base64_text(const char* text, bool escape) {
    // Each of the two script functions has its own string, so a call to one leaves the other's
    // last result valid.
    thread_local std::string result;
    result = text ? base64_encode(text, std::strlen(text), escape) : std::string();
    return result.c_str();
}

const char* url_encode_text(const char* text) {
    thread_local std::string result;
    result = text ? url_escape(text) : std::string();
    return result.c_str();
}

}  // namespace shell
