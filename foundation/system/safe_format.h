// The restricted formatter for texts that come from data files and scripts.
// Such a text is never handed to printf as a format: it may hold only "%%"
// and conversions of the form %[-+0 #][width][.precision]<d i u x X c s f e g>
// (widths and precisions as digits; h, l and ll are read and ignored), each
// matched by an argument of its kind. Anything else ("%n", "%p", "*",
// positional forms, a kind that does not fit, more or fewer conversions than
// arguments) gives the text back with every '%' as it stands, and one log line.
#pragma once
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

namespace foundation {

// One typed argument: an integer, a double or a CP932 string.
class format_arg_t {
public:
    enum class kind_t { integer, real, text };
    format_arg_t(int v) : kind_(kind_t::integer), integer_(v) {}
    format_arg_t(long v) : kind_(kind_t::integer), integer_(v) {}
    format_arg_t(long long v) : kind_(kind_t::integer), integer_(v) {}
    format_arg_t(unsigned v) : kind_(kind_t::integer), integer_(int64_t(v)) {}
    format_arg_t(double v) : kind_(kind_t::real), real_(v) {}
    format_arg_t(const char* v) : kind_(kind_t::text), text_(v ? v : "") {}
    format_arg_t(std::string_view v) : kind_(kind_t::text), text_(v) {}
    format_arg_t(const std::string& v) : kind_(kind_t::text), text_(v) {}

    kind_t kind() const { return kind_; }
    int64_t integer() const { return integer_; }
    double real() const { return real_; }
    std::string_view text() const { return text_; }

private:
    kind_t kind_;
    int64_t integer_ = 0;
    double real_ = 0;
    std::string_view text_;
};

// Widths and precisions above this are refused (the text comes back literal).
inline constexpr int kSafeFormatMaxWidth = 1024;

std::string safe_format(std::string_view format, std::initializer_list<format_arg_t> args);

}  // namespace foundation
