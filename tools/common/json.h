// A small JSON reader and writer for the command-line tools (UTF-8 text).
// Numbers keep their literal text so that 64-bit integers and doubles are
// read exactly by whoever needs them.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <utility>
#include <unordered_set>
#include <vector>

namespace toolsjson {

inline std::string quote(std::string_view text);

struct member;

struct value {
    enum kind_t { null, boolean, number, string, array, object } kind = null;
    bool b = false;
    std::string text;  // number: its literal; string: the UTF-8 text
    std::vector<value> items;
    std::vector<member> members;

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

class parser {
public:
    explicit parser(std::string_view text) : s_(text) {}

    // Parses one document; false with a message "line L, column C: ..." on error.
    bool parse(value& out, std::string& error) {
        skip_ws();
        if (!parse_value(out, 0)) {
            error = where() + error_;
            return false;
        }
        skip_ws();
        if (i_ != s_.size()) {
            error = where() + "text after the end of the document";
            return false;
        }
        return true;
    }

private:
    std::string where() const {
        size_t line = 1, col = 1;
        for (size_t k = 0; k < i_ && k < s_.size(); ++k) {
            if (s_[k] == '\n') {
                ++line;
                col = 1;
            } else {
                ++col;
            }
        }
        return "line " + std::to_string(line) + ", column " + std::to_string(col) + ": ";
    }
    bool fail(const std::string& message) {
        error_ = message;
        return false;
    }
    void skip_ws() {
        while (i_ < s_.size() && (s_[i_] == ' ' || s_[i_] == '\t' || s_[i_] == '\n' || s_[i_] == '\r')) ++i_;
    }
    bool literal(const char* word) {
        std::string_view w(word);
        if (s_.substr(i_, w.size()) != w) return false;
        i_ += w.size();
        return true;
    }
    bool parse_value(value& v, int depth) {
        if (depth > 512) return fail("nested too deeply");
        if (i_ >= s_.size()) return fail("unexpected end of text");
        char c = s_[i_];
        if (c == '{') return parse_object(v, depth);
        if (c == '[') return parse_array(v, depth);
        if (c == '"') {
            v.kind = value::string;
            return parse_string(v.text);
        }
        if (literal("null")) {
            v.kind = value::null;
            return true;
        }
        if (literal("true")) {
            v.kind = value::boolean;
            v.b = true;
            return true;
        }
        if (literal("false")) {
            v.kind = value::boolean;
            v.b = false;
            return true;
        }
        if (c == '-' || (c >= '0' && c <= '9')) return parse_number(v);
        return fail("unexpected character");
    }
    bool parse_number(value& v) {
        size_t start = i_;
        auto digits = [&] {
            size_t k = i_;
            while (i_ < s_.size() && s_[i_] >= '0' && s_[i_] <= '9') ++i_;
            return i_ > k;
        };
        if (s_[i_] == '-') ++i_;
        if (!digits()) return fail("bad number");
        if (i_ < s_.size() && s_[i_] == '.') {
            ++i_;
            if (!digits()) return fail("bad number");
        }
        if (i_ < s_.size() && (s_[i_] == 'e' || s_[i_] == 'E')) {
            ++i_;
            if (i_ < s_.size() && (s_[i_] == '+' || s_[i_] == '-')) ++i_;
            if (!digits()) return fail("bad number");
        }
        v.kind = value::number;
        v.text = std::string(s_.substr(start, i_ - start));
        return true;
    }
    static void put_utf8(std::string& out, uint32_t cp) {
        if (cp < 0x80) {
            out += char(cp);
        } else if (cp < 0x800) {
            out += char(0xC0 | (cp >> 6));
            out += char(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            out += char(0xE0 | (cp >> 12));
            out += char(0x80 | ((cp >> 6) & 0x3F));
            out += char(0x80 | (cp & 0x3F));
        } else {
            out += char(0xF0 | (cp >> 18));
            out += char(0x80 | ((cp >> 12) & 0x3F));
            out += char(0x80 | ((cp >> 6) & 0x3F));
            out += char(0x80 | (cp & 0x3F));
        }
    }
    bool hex4(uint32_t& cp) {
        if (i_ + 4 > s_.size()) return fail("bad \\u escape");
        cp = 0;
        for (int k = 0; k < 4; ++k) {
            char c = s_[i_++];
            cp <<= 4;
            if (c >= '0' && c <= '9') cp |= uint32_t(c - '0');
            else if (c >= 'a' && c <= 'f') cp |= uint32_t(c - 'a' + 10);
            else if (c >= 'A' && c <= 'F') cp |= uint32_t(c - 'A' + 10);
            else return fail("bad \\u escape");
        }
        return true;
    }
    bool parse_string(std::string& out) {
        ++i_;  // opening quote
        out.clear();
        while (true) {
            if (i_ >= s_.size()) return fail("unterminated string");
            char c = s_[i_++];
            if (c == '"') return true;
            if (static_cast<unsigned char>(c) < 0x20) return fail("control character in string");
            if (c != '\\') {
                out += c;
                continue;
            }
            if (i_ >= s_.size()) return fail("unterminated string");
            char e = s_[i_++];
            switch (e) {
                case '"': out += '"'; break;
                case '\\': out += '\\'; break;
                case '/': out += '/'; break;
                case 'b': out += '\b'; break;
                case 'f': out += '\f'; break;
                case 'n': out += '\n'; break;
                case 'r': out += '\r'; break;
                case 't': out += '\t'; break;
                case 'u': {
                    uint32_t cp = 0;
                    if (!hex4(cp)) return false;
                    if (cp >= 0xD800 && cp < 0xDC00) {
                        uint32_t lo = 0;
                        if (!literal("\\u") || !hex4(lo) || lo < 0xDC00 || lo >= 0xE000)
                            return fail("bad surrogate pair");
                        cp = 0x10000 + ((cp - 0xD800) << 10) + (lo - 0xDC00);
                    } else if (cp >= 0xDC00 && cp < 0xE000) {
                        return fail("bad surrogate pair");
                    }
                    put_utf8(out, cp);
                    break;
                }
                default: return fail("bad escape");
            }
        }
    }
    bool parse_array(value& v, int depth) {
        ++i_;
        v.kind = value::array;
        skip_ws();
        if (i_ < s_.size() && s_[i_] == ']') {
            ++i_;
            return true;
        }
        while (true) {
            skip_ws();
            v.items.emplace_back();
            if (!parse_value(v.items.back(), depth + 1)) return false;
            skip_ws();
            if (i_ >= s_.size()) return fail("unterminated array");
            if (s_[i_] == ',') {
                ++i_;
                continue;
            }
            if (s_[i_] == ']') {
                ++i_;
                return true;
            }
            return fail("expected ',' or ']'");
        }
    }
    bool parse_object(value& v, int depth) {
        ++i_;
        v.kind = value::object;
        skip_ws();
        if (i_ < s_.size() && s_[i_] == '}') {
            ++i_;
            return true;
        }
        std::unordered_set<std::string> seen;
        while (true) {
            skip_ws();
            if (i_ >= s_.size() || s_[i_] != '"') return fail("expected a member name");
            std::string key;
            if (!parse_string(key)) return false;
            // A repeated name would silently lose one of the two values.
            if (!seen.insert(key).second) return fail("duplicate member name " + quote(key));
            skip_ws();
            if (i_ >= s_.size() || s_[i_] != ':') return fail("expected ':'");
            ++i_;
            skip_ws();
            v.members.emplace_back(std::move(key), value());
            if (!parse_value(v.members.back().second, depth + 1)) return false;
            skip_ws();
            if (i_ >= s_.size()) return fail("unterminated object");
            if (s_[i_] == ',') {
                ++i_;
                continue;
            }
            if (s_[i_] == '}') {
                ++i_;
                return true;
            }
            return fail("expected ',' or '}'");
        }
    }

    std::string_view s_;
    size_t i_ = 0;
    std::string error_;
};

// A JSON string literal of UTF-8 text.
inline std::string quote(std::string_view text) {
    std::string out = "\"";
    for (char c : text) {
        unsigned char u = static_cast<unsigned char>(c);
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default:
                if (u < 0x20 || u == 0x7F) {
                    char buf[8];
                    std::snprintf(buf, sizeof buf, "\\u%04x", u);
                    out += buf;
                } else {
                    out += c;
                }
        }
    }
    return out + "\"";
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
