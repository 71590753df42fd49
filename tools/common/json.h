// JSON for the command-line tools (UTF-8 text), read and written with the
// nlohmann JSON library.
//
// The tools keep a small document of their own (`value`) that the library's
// event parser fills in: numbers keep their literal text, so that 64-bit
// integers and doubles are read exactly by whoever needs them (and an integer
// too large for 64 bits is still an integer to refuse), members keep their
// order, a repeated member name is refused, and every value remembers where
// it starts in the text, so that a tool can name the line and column of a
// value it cannot use, not only of a syntax error. Errors read
// "line L, column C: what" (lines and columns counted from 1, columns in
// bytes).
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <iterator>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

namespace toolsjson {

struct member;

struct value {
    enum kind_t { null, boolean, number, string, array, object } kind = null;
    bool b = false;
    std::string text;  // number: its literal; string: the UTF-8 text
    std::vector<value> items;
    std::vector<member> members;
    size_t at = 0;  // where the value starts in the parsed text (a byte offset)

    bool is_integer_literal() const {
        return kind == number && text.find_first_of(".eE") == std::string::npos;
    }
};

// An object's member: its name and value. A class of its own rather than a
// std::pair, whose checks clang's library runs while `value` is not yet complete.
struct member {
    member() = default;
    member(std::string name, value v) : first(std::move(name)), second(std::move(v)) {}
    std::string first;
    value second;
};

// "line L, column C" of a byte offset of the text.
inline std::string position(std::string_view text, size_t offset) {
    size_t line = 1, column = 1;
    for (size_t k = 0; k < offset && k < text.size(); ++k) {
        if (text[k] == '\n') {
            ++line;
            column = 1;
        } else {
            ++column;
        }
    }
    return "line " + std::to_string(line) + ", column " + std::to_string(column);
}

namespace detail {

// An iterator over the text that notes the last character the library read:
// the events of the library's parser come right after the token they report
// (and after one character more for numbers), so that position tells where
// each token ends.
class noting_iterator {
public:
    using iterator_category = std::input_iterator_tag;
    using value_type = char;
    using difference_type = std::ptrdiff_t;
    using pointer = const char*;
    using reference = const char&;

    noting_iterator(const char* p, size_t* read) : p_(p), read_(read) {}
    const char& operator*() const { return *p_; }
    noting_iterator& operator++() {
        ++p_;
        ++*read_;
        return *this;
    }
    noting_iterator operator++(int) {
        noting_iterator before = *this;
        ++*this;
        return before;
    }
    bool operator==(const noting_iterator& other) const { return p_ == other.p_; }
    bool operator!=(const noting_iterator& other) const { return p_ != other.p_; }

private:
    const char* p_;
    size_t* read_;
};

constexpr int kDepthLimit = 512;

// Builds the document from the library's events.
class builder : public nlohmann::json_sax<nlohmann::json> {
public:
    builder(std::string_view text, const size_t* read, value& root) : text_(text), read_(read), root_(root) {
        // A byte-order mark before the document is the library's to skip.
        if (text.substr(0, 3) == "\xEF\xBB\xBF") after_last_ = 3;
    }

    bool null() override { return scalar(value::null); }
    bool boolean(bool b) override {
        value* v = place(value::boolean);
        if (v) v->b = b;
        return v != nullptr;
    }
    bool number_integer(number_integer_t n) override { return number(std::to_string(n)); }
    bool number_unsigned(number_unsigned_t n) override { return number(std::to_string(n)); }
    bool number_float(number_float_t, const string_t& literal) override { return number(literal); }
    bool string(string_t& s) override {
        value* v = place(value::string);
        if (v) v->text = std::move(s);
        return v != nullptr;
    }
    bool binary(binary_t&) override { return fail(start(), "binary values are not JSON"); }
    bool start_object(std::size_t) override { return open(value::object); }
    bool start_array(std::size_t) override { return open(value::array); }
    bool end_object() override { return close(); }
    bool end_array() override { return close(); }
    bool key(string_t& name) override {
        const size_t at = start();
        value& object = *stack_.back();
        // A repeated name would silently lose one of the two values.
        for (const auto& member : object.members)
            if (member.first == name) return fail(at, "duplicate member name " + nlohmann::json(name).dump());
        object.members.emplace_back(std::move(name), value());
        object.members.back().second.at = at;
        return true;
    }
    bool parse_error(std::size_t byte, const std::string&, const nlohmann::detail::exception& e) override {
        // The library's message without its own prefix: "[json.exception...]
        // parse error at line L, column C: syntax error while ..." -> "line L,
        // column C: syntax error while ...".
        const std::string what = e.what();
        const size_t at = what.find(" at line ");
        if (error_.empty())
            error_ = at != std::string::npos ? what.substr(at + 4) : position(text_, byte ? byte - 1 : 0) + ": " + what;
        return false;
    }

    const std::string& error() const { return error_; }

private:
    // Where the token just read starts: after the end of the one before, past
    // white space and the separators that make no event.
    size_t start() {
        size_t k = after_last_;
        while (k < text_.size() && (text_[k] == ' ' || text_[k] == '\t' || text_[k] == '\n' || text_[k] == '\r' ||
                                    text_[k] == ',' || text_[k] == ':'))
            ++k;
        after_last_ = *read_;
        return k;
    }
    bool fail(size_t at, const std::string& message) {
        if (error_.empty()) error_ = position(text_, at) + ": " + message;
        return false;
    }
    // The value the next event fills in: the root, the next item of an array,
    // or the member whose name came last.
    value* place(value::kind_t kind) {
        const size_t at = start();
        value* v = nullptr;
        if (stack_.empty()) {
            v = &root_;
        } else if (stack_.back()->kind == value::array) {
            stack_.back()->items.emplace_back();
            v = &stack_.back()->items.back();
        } else {
            v = &stack_.back()->members.back().second;
        }
        v->kind = kind;
        v->at = at;
        return v;
    }
    bool scalar(value::kind_t kind) { return place(kind) != nullptr; }
    bool number(std::string literal) {
        value* v = place(value::number);
        if (v) v->text = std::move(literal);
        return v != nullptr;
    }
    bool open(value::kind_t kind) {
        if (int(stack_.size()) >= kDepthLimit) return fail(start(), "nested too deeply");
        stack_.push_back(place(kind));
        return true;
    }
    bool close() {
        after_last_ = *read_;
        stack_.pop_back();
        return true;
    }

    std::string_view text_;
    const size_t* read_;
    value& root_;
    std::vector<value*> stack_;  // the open arrays and objects; a parent's vector never grows while a child is open
    size_t after_last_ = 0;
    std::string error_;
};

}  // namespace detail

class parser {
public:
    explicit parser(std::string_view text) : s_(text) {}

    // Parses one document; false with a message "line L, column C: ..." on error.
    bool parse(value& out, std::string& error) {
        out = value();
        size_t read = 0;
        detail::builder events(s_, &read, out);
        const detail::noting_iterator first(s_.data(), &read), last(s_.data() + s_.size(), &read);
        bool ok = false;
        try {
            ok = nlohmann::json::sax_parse(first, last, &events);
        } catch (const std::exception& e) {
            error = e.what();
            return false;
        }
        if (!ok) error = events.error().empty() ? "the text does not read as JSON" : events.error();
        return ok;
    }

private:
    std::string_view s_;
};

// Parses the text of the file `path`; on failure says where on standard
// error ("TOOL: PATH: line L, column C: what") and gives false.
inline bool parse_or_say(const char* tool, const std::string& path, std::string_view text, value& out) {
    std::string error;
    if (parser(text).parse(out, error)) return true;
    std::fprintf(stderr, "%s: %s: %s\n", tool, path.c_str(), error.c_str());
    return false;
}

// A JSON string literal of UTF-8 text; bytes that are not UTF-8 become U+FFFD.
inline std::string quote(std::string_view text) {
    return nlohmann::json(std::string(text)).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// Writes v with two-space indentation; short scalar-only arrays and objects stay on one line.
inline void write(std::string& out, const value& v, int indent = 0) {
    // Flat: a scalar, or an object of one scalar member (the tool's tags).
    auto flat = [](const value& x) {
        if (x.kind == value::array) return false;
        if (x.kind == value::object)
            return x.members.size() == 1 && x.members[0].second.kind != value::array &&
                   x.members[0].second.kind != value::object;
        return true;
    };
    auto simple = [&](const value& x) {
        if (x.kind == value::array) {
            for (const value& i : x.items)
                if (!flat(i)) return false;
            return x.items.size() <= 16;
        }
        if (x.kind == value::object) return flat(x);
        return true;
    };
    std::string pad(size_t(indent + 2), ' ');
    std::string close_pad(size_t(indent), ' ');
    switch (v.kind) {
        case value::null: out += "null"; break;
        case value::boolean: out += v.b ? "true" : "false"; break;
        case value::number: out += v.text; break;
        case value::string: out += quote(v.text); break;
        case value::array: {
            bool one_line = simple(v);
            out += '[';
            for (size_t k = 0; k < v.items.size(); ++k) {
                if (k) out += one_line ? ", " : ",";
                if (!one_line) out += "\n" + pad;
                write(out, v.items[k], indent + 2);
            }
            if (!one_line && !v.items.empty()) out += "\n" + close_pad;
            out += ']';
            break;
        }
        case value::object: {
            bool one_line = simple(v);
            out += '{';
            for (size_t k = 0; k < v.members.size(); ++k) {
                if (k) out += one_line ? ", " : ",";
                if (!one_line) out += "\n" + pad;
                out += quote(v.members[k].first) + ": ";
                write(out, v.members[k].second, indent + 2);
            }
            if (!one_line && !v.members.empty()) out += "\n" + close_pad;
            out += '}';
            break;
        }
    }
}

inline value make_number(std::string literal) {
    value v;
    v.kind = value::number;
    v.text = std::move(literal);
    return v;
}
inline value make_string(std::string text) {
    value v;
    v.kind = value::string;
    v.text = std::move(text);
    return v;
}
// A number with up to nine significant digits (enough for any float).
inline value make_real(double d) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.9g", d);
    return make_number(buf);
}
inline value make_bool(bool b) {
    value v;
    v.kind = value::boolean;
    v.b = b;
    return v;
}
inline value make_array() {
    value v;
    v.kind = value::array;
    return v;
}
inline value make_object() {
    value v;
    v.kind = value::object;
    return v;
}
inline value make_tag(const char* tag, value inner) {
    value v;
    v.kind = value::object;
    v.members.emplace_back(tag, std::move(inner));
    return v;
}

}  // namespace toolsjson
