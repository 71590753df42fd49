// The text encoders of the web services: percent-escaping of URL parts and
// Base64. Scripts reach them through _UrlEncode and _EncodeBase64.
//
// Results are strings of any length (no fixed buffers): a long text is never
// cut or written past an end.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>

namespace shell {

// Percent-escapes a CP932 text: ;/?:@&=+,$#%<> and '"', blanks, control
// characters, bytes from 0x80 and both bytes of every double-byte character
// become "%XX" (upper-case hex); other characters stay. A lead byte at the
// very end (no trail byte after it) is one byte: it is escaped alone and the
// text's end is never taken as its trail.
std::string url_escape(std::string_view text);

// The same escaping taken byte by byte, for UTF-8 texts: every byte from 0x80
// is escaped on its own and no byte pairs with the next, so letters and
// digits always stay.
std::string url_escape_bytes(std::string_view text);

// Base64 (standard alphabet, '=' padding to whole groups of four); with
// `escape`, '+' and '/' are written "%2b" and "%2f". "\r\n" follows each
// written byte that makes the count of written bytes (breaks and escapes
// included) a multiple of 76.
std::string base64_encode(const void* bytes, std::size_t count, bool escape);

// The script functions' bodies: the result stays valid until the next call
// on the same thread.
const char* encode_base64_text(const char* text, bool escape);
const char* url_encode_text(const char* text);

}  // namespace shell
