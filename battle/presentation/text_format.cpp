#include "battle/presentation/text_format.h"

#include <algorithm>
#include <cstdio>
#include <utility>

namespace ronsel {

basic_string_t<char>& string_format_v(basic_string_t<char>& text, const char* format, va_list args) {
    // The count is taken on a copy of the arguments: the same list is walked
    // again for the characters themselves.
    va_list counting;
    va_copy(counting, args);
    const int n = std::vsnprintf(nullptr, 0, format, counting);
    va_end(counting);
    basic_string_t<char> made;
    if (n > 0) {
        // Raises the allocation error before the old text is touched.
        made = basic_string_t<char>::allocate(size_t(n));
        int written = std::vsnprintf(made.mutable_data(), size_t(n) + 1, format, args);
        if (written < 0) written = 0;
        const size_t length = std::min(size_t(n), size_t(written));
        if (length == 0)
            made = basic_string_t<char>();
        else if (length < size_t(n))
            made = basic_string_t<char>::make(made.c_str(), ptrdiff_t(length));
    }
    text = std::move(made);
    return text;
}

basic_string_t<char>& string_format(basic_string_t<char>& text, const char* format, ...) {
    va_list args;
    va_start(args, format);
    string_format_v(text, format, args);
    va_end(args);
    return text;
}

std::string text_value_to_string(const basic_string_t<char>& text) {
    return std::string(text.c_str(), text.size());
}

}  // namespace ronsel
