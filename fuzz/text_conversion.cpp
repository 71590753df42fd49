// CP932, UTF-8 and UTF-16 conversions and text-file decoding on any bytes.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "foundation/system/encoding.h"
#include "platform/win32/text.h"

// Runs the input through the conversions as a byte string and, when its length is even and not
// zero, again as UTF-16 units built from byte pairs. One result is checked, that decoding CP932
// yields valid UTF-8; the other calls only have to return.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    std::string utf8 = win::text::Cp932ToUtf8(bytes);
    if (!win::text::IsValidUtf8(utf8)) std::abort();
    bool exact = false;
    std::string back = win::text::Utf8ToCp932(utf8, &exact);
    std::u16string wide = win::text::Utf8ToUtf16(bytes);
    win::text::Utf16ToCp932(wide);
    win::text::LowerCase(bytes);
    win::text::FoldAscii(bytes);
    decode_text_for_display(data, size);
    if (size % 2 == 0 && size > 0) {
        std::u16string units(size / 2, u'\0');
        // Low byte first: the bytes 0x41 0x30 become the unit 0x3041.
        for (size_t i = 0; i < units.size(); ++i) units[i] = char16_t(data[2 * i] | (data[2 * i + 1] << 8));
        std::string cp = to_multibyte_string(932, units.data(), int(units.size()));
        trim_white_space(units.data(), int(units.size()));
        normalize_line_breaks(units.data(), int(units.size()));
    }
    return 0;
}
