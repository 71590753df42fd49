// The JSON text form of value trees, shared by the vtree tool and its tests.
//
// Plain JSON maps to what the engine's writer makes of it: integers go through
// write_int64, other numbers through write_double, strings through
// write_string. Objects with exactly one member whose name starts with a
// single "$" are tags that spell out an exact item:
//   {"$i8"|"$i16"|"$i32"|"$i64": n}   signed integer of that width
//   {"$u": n}                          unsigned integer, width chosen by the writer
//   {"$u8"|"$u16"|"$u32"|"$u64": n}   unsigned integer of that width
//   {"$f0": 0}                         the real 0.0 without payload
//   {"$f32": x}, {"$f64": x}           float or double payload (x may be "nan", "inf", "-inf")
//   {"$str": "text"}, {"$strx": "hex"} a string item that never goes through the dictionary
//   {"$bin": "hex"}                    a binary block
//   {"$ref": n}                        dictionary string number n
// A member name that starts with "$" is written with one more "$" in front.
// A document with a string dictionary is wrapped:
//   {"$vtree": {"dictionary": ["a", "b"], "root": ...}}
// The dictionary's entries keep their numbers; strings of 1 to 255 bytes then
// go through the dictionary. JSON text is UTF-8; the engine's text is CP932.
#pragma once
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "foundation/values/numeric.h"
#include "foundation/values/value_tree.h"
#include "platform/win32/text.h"
#include "tools/common/json.h"

namespace vtreejson {

using toolsjson::value;
using bytes_t = std::vector<uint8_t>;

// The name decides, and only in an object with a single member: {"$i8": 1} is a tag, {"$$i8": 1}
// is a plain object whose member name is escaped, and two members never make a tag. A lone "$"
// counts as a tag too, which tag() then refuses as unknown.
inline bool is_tag(const value& v) {
    return v.kind == value::object && v.members.size() == 1 && v.members[0].first.size() >= 1 &&
           v.members[0].first[0] == '$' && (v.members[0].first.size() < 2 || v.members[0].first[1] != '$');
}

inline std::string to_hex(const uint8_t* p, size_t n) {
    static const char digits[] = "0123456789abcdef";
    std::string s;
    for (size_t k = 0; k < n; ++k) {
        s += digits[p[k] >> 4];
        s += digits[p[k] & 15];
    }
    return s;
}

// Takes digits of either case, two to a byte: "4a" gives 4 * 16 + 10 = 74. An odd number of digits
// is refused before `out` is touched; a wrong digit later leaves the bytes decoded so far in it.
// An empty text gives no bytes and succeeds.
inline bool from_hex(const std::string& hex, bytes_t& out) {
    if (hex.size() % 2) return false;
    out.clear();
    for (size_t k = 0; k < hex.size(); k += 2) {
        int v = 0;
        for (int j = 0; j < 2; ++j) {
            char c = hex[k + size_t(j)];
            int d = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
            if (d < 0) return false;
            v = v * 16 + d;
        }
        out.push_back(uint8_t(v));
    }
    return true;
}

// ---------------- JSON -> bytes ----------------

class encoder {
public:
    // Encodes a document; false with a message on error (error_at() then
    // tells where in the text the value that was refused starts).
    bool encode(const value& doc, bytes_t& out, std::string& error) {
        const value* root = &doc;
        error_at_ = doc.at;
        // Cleared for each document, so that one encoder can encode several and still place the
        // error of the later ones.
        placed_ = false;
        std::vector<std::string> dictionary;
        std::vector<size_t> dictionary_at;
        bool with_dictionary = false;
        if (is_tag(doc) && doc.members[0].first == "$vtree") {
            const value& w = doc.members[0].second;
            // error_at_ is moved to each value before that value is checked, so a failure here
            // already points at the right place.
            error_at_ = w.at;
            if (w.kind != value::object) return fail(error, "$vtree needs an object");
            // Cleared so that a wrapper without "root" is noticed below; otherwise the wrapper
            // itself would be taken for the root.
            root = nullptr;
            for (const auto& [k, v] : w.members) {
                if (k == "root") {
                    root = &v;
                } else if (k == "dictionary") {
                    error_at_ = v.at;
                    if (v.kind != value::array) return fail(error, "dictionary must be an array of strings");
                    // The presence of the member counts, not its length: an empty list still makes
                    // a document with a dictionary. The entries are only collected here, since the
                    // writer is created after the whole wrapper has been read and "root" may come
                    // first.
                    with_dictionary = true;
                    for (const value& e : v.items) {
                        std::string text;
                        error_at_ = e.at;
                        // The length is measured after the conversion, so it counts CP932 bytes
                        // and not characters.
                        if (e.kind != value::string || !text_of(e.text, text) || text.empty() || text.size() > 255)
                            return fail(error, "dictionary entries are texts of 1 to 255 bytes");
                        dictionary.push_back(text);
                        dictionary_at.push_back(e.at);
                    }
                } else {
                    return fail(error, "unknown member of $vtree: " + k);
                }
            }
            if (!root) return fail(error, "$vtree without root");
        }
        error_at_ = root->at;
        // A tag is an object in JSON but stands for a scalar item, so {"$i32": 5} cannot be the
        // root.
        if ((root->kind != value::array && root->kind != value::object) || is_tag(*root))
            return fail(error, "the root must be an array or an object");
        ronsel::packed_writer_t writer(with_dictionary);
        for (const std::string& e : dictionary) {
            ronsel::basic_string_t<char> s{std::string_view(e)};
            // "$ref" names entries by number, so the writer has to number them as the list does.
            // An answer other than the entry's own position is taken to mean that the text is
            // already in the dictionary.
            if (writer.dictionary_entry(s) != int64_t(&e - dictionary.data())) {
                error_at_ = dictionary_at[size_t(&e - dictionary.data())];
                return fail(error, "dictionary entry listed twice: " + e);
            }
        }
        if (root->kind == value::array) writer.begin_array();
        else writer.begin_object();
        // Refusals below the root leave their message in error_ and their place in error_at_, so
        // the message is copied out here. The checks above write straight to `error` and do not
        // set error_.
        if (!children(writer, *root)) {
            error = error_;
            return false;
        }
        // `out` is not touched before this point, so a refused document leaves it as it was.
        writer.finish(out, true);
        return true;
    }

    // One scalar (not a container) into a writer; used by the decoder to
    // find out whether the plain form gives the same bytes.
    bool scalar(ronsel::packed_writer_t& w, const value& v) {
        switch (v.kind) {
            case value::null: w.write_type(ronsel::kPackedNull, 0); return true;
            case value::boolean: w.write_bool(v.b); return true;
            case value::number: {
                // The spelling of the literal chooses the item: an integer literal becomes an
                // integer, any other number a real. An integer above the signed 64-bit range, such
                // as 9223372036854775808, is refused here and needs "$u" or "$u64".
                if (v.is_integer_literal()) {
                    int64_t i = 0;
                    if (!parse_i64(v.text, i)) return err("integer out of range (use a tag): " + v.text);
                    w.write_int64(i);
                } else {
                    w.write_double(std::strtod(v.text.c_str(), nullptr));
                }
                return true;
            }
            case value::string: {
                std::string text;
                if (!text_of(v.text, text)) return err("text cannot be written in CP932: " + v.text);
                w.write_string(text.c_str(), ptrdiff_t(text.size()));
                return true;
            }
            // item_body sends only tags here; the message serves direct callers such as the
            // decoder, which may pass no containers.
            case value::object:
                if (is_tag(v)) return tag(w, v.members[0].first, v.members[0].second);
                return err("a container where a scalar was expected");
            default: return err("a container where a scalar was expected");
        }
    }

    const std::string& error() const { return error_; }
    // Where the refused value starts in the parsed text (its `at`).
    size_t error_at() const { return error_at_; }

private:
    static bool fail(std::string& error, const std::string& message) {
        error = message;
        return false;
    }
    // Keeps the message in the object, because the recursive methods hand back nothing but a bool;
    // fail() above fills the caller's string instead.
    bool err(const std::string& message) {
        error_ = message;
        return false;
    }
    // Gives false unless the conversion reports itself exact, so a text that CP932 cannot hold is
    // refused rather than written in altered form.
    static bool text_of(const std::string& utf8, std::string& cp932) {
        bool exact = false;
        cp932 = win::text::Utf8ToCp932(utf8, &exact);
        return exact;
    }
    // errno has to be cleared first, as strtoll sets it on overflow but never resets it. The end
    // pointer must reach the terminator, so trailing characters are refused as well.
    static bool parse_i64(const std::string& s, int64_t& out) {
        errno = 0;
        char* end = nullptr;
        long long v = std::strtoll(s.c_str(), &end, 10);
        if (errno == ERANGE || !end || *end) return false;
        out = v;
        return true;
    }
    static bool parse_u64(const std::string& s, uint64_t& out) {
        // strtoull accepts a minus sign and wraps the value, so "-1" would come back as the
        // largest 64-bit number; the sign is therefore refused by hand.
        if (s.empty() || s[0] == '-') return false;
        errno = 0;
        char* end = nullptr;
        unsigned long long v = std::strtoull(s.c_str(), &end, 10);
        if (errno == ERANGE || !end || *end) return false;
        out = v;
        return true;
    }
    // Accepts a number or one of the three words that real_literal in the decoder writes, as JSON
    // has no literals for them. Other strings and kinds are refused and leave `out` alone.
    static bool parse_real(const value& v, double& out) {
        if (v.kind == value::number) {
            out = std::strtod(v.text.c_str(), nullptr);
            return true;
        }
        if (v.kind == value::string) {
            if (v.text == "nan") out = std::nan("");
            else if (v.text == "inf") out = INFINITY;
            else if (v.text == "-inf") out = -INFINITY;
            else return false;
            return true;
        }
        return false;
    }

    // Writes the exact item that a tag spells out. Each branch checks its value before it writes,
    // so a refused tag adds nothing to the writer.
    bool tag(ronsel::packed_writer_t& w, const std::string& name, const value& v) {
        static const char* signed_tags[] = {"$i8", "$i16", "$i32", "$i64"};
        static const char* unsigned_tags[] = {"$u8", "$u16", "$u32", "$u64"};
        for (int k = 0; k < 4; ++k) {
            // k runs over 8, 16, 32 and 64 bits, and the matching size codes are 1 to 4.
            unsigned bits = 8u << k;
            uint8_t s = uint8_t(k + 1);
            if (name == signed_tags[k]) {
                int64_t i = 0;
                if (!v.is_integer_literal() || !parse_i64(v.text, i)) return err(name + " needs an integer");
                // For "$i8" this allows -128 to 127. The 64-bit width is left out because the
                // shifted bound would not fit int64_t, and parse_i64 has already kept the value in
                // range.
                if (bits < 64 && (i < -(int64_t(1) << (bits - 1)) || i >= (int64_t(1) << (bits - 1))))
                    return err(name + " out of range: " + v.text);
                w.write_type(ronsel::kPackedInt, s, uint64_t(i));
                return true;
            }
            if (name == unsigned_tags[k]) {
                uint64_t u = 0;
                if (!v.is_integer_literal() || !parse_u64(v.text, u)) return err(name + " needs an unsigned integer");
                // "$u8" takes 255 and refuses 256. With 64 bits the shift would be undefined, and
                // parse_u64 has already tested the range.
                if (bits < 64 && u >= (uint64_t(1) << bits)) return err(name + " out of range: " + v.text);
                w.write_type(ronsel::kPackedUint, s, u);
                return true;
            }
        }
        if (name == "$u") {
            uint64_t u = 0;
            if (!v.is_integer_literal() || !parse_u64(v.text, u)) return err("$u needs an unsigned integer");
            // Up to 32 bits the writer picks the width; a larger value can only take the
            // eight-byte form, which is what "$u64" writes.
            if (u <= 0xFFFFFFFFu) w.write_uint32(uint32_t(u));
            else w.write_type(ronsel::kPackedUint, 4, u);
            return true;
        }
        if (name == "$f0") {
            double d = 1;
            // The value carries no information beyond being zero; -0.0 compares equal to 0 and
            // gives the same item, while "nan" is refused.
            if (!parse_real(v, d) || d != 0) return err("$f0 takes 0");
            w.write_type(ronsel::kPackedReal, 0);
            return true;
        }
        if (name == "$f32" || name == "$f64") {
            double d = 0;
            if (!parse_real(v, d)) return err(name + " needs a number or \"nan\", \"inf\", \"-inf\"");
            if (name == "$f32") {
                // The bit pattern itself is the payload: size code 3 holds the four bytes of a
                // float, size code 4 below the eight bytes of a double.
                float f = narrow_to_float(d);
                uint32_t bits;
                std::memcpy(&bits, &f, 4);
                w.write_type(ronsel::kPackedReal, 3, bits);
            } else {
                uint64_t bits;
                std::memcpy(&bits, &d, 8);
                w.write_type(ronsel::kPackedReal, 4, bits);
            }
            return true;
        }
        if (name == "$str" || name == "$strx" || name == "$bin") {
            if (v.kind != value::string) return err(name + " needs a string");
            bytes_t bytes;
            if (name == "$str") {
                std::string text;
                if (!text_of(v.text, text)) return err("text cannot be written in CP932: " + v.text);
                bytes.assign(text.begin(), text.end());
            } else if (!from_hex(v.text, bytes)) {
                return err(name + " needs hexadecimal digits");
            }
            uint8_t type = name == "$bin" ? ronsel::kPackedBinary : ronsel::kPackedString;
            // The length goes in as the header's value, with the size code chosen for it, and the
            // bytes follow. Writing the item by hand instead of through write_string is what keeps
            // it out of the dictionary.
            w.write_type(type, ronsel::packed_writer_t::size_code_for(bytes.size()), bytes.size());
            w.write_bytes(bytes.data(), bytes.size());
            return true;
        }
        if (name == "$ref") {
            uint64_t n = 0;
            // Only the 32-bit range is tested; the number is not compared with the size of the
            // dictionary. The decoder likewise reads an index of at most four bytes, size code 3.
            if (!v.is_integer_literal() || !parse_u64(v.text, n) || n > 0xFFFFFFFFu)
                return err("$ref needs an entry number");
            w.write_type(ronsel::kPackedDictString, ronsel::packed_writer_t::size_code_for(n), n);
            return true;
        }
        return err("unknown tag " + name);
    }

    // One item; on failure the innermost refused value gives the place.
    bool item(ronsel::packed_writer_t& scope, const value& v, const std::string* key) {
        if (item_body(scope, v, key)) return true;
        if (!placed_) error_at_ = v.at;
        placed_ = true;
        return false;
    }

    bool item_body(ronsel::packed_writer_t& scope, const value& v, const std::string* key) {
        // Tags are JSON objects but count as scalars from here on.
        bool container = (v.kind == value::array || v.kind == value::object) && !is_tag(v);
        std::string k;
        if (key) {
            // Undoes the escape: "$$a" becomes "$a". A name with a single "$" in an object of
            // several members is no tag and stays as it is.
            std::string name = key->size() >= 2 && (*key)[0] == '$' && (*key)[1] == '$' ? key->substr(1) : *key;
            // The place reported for a refused name is that of the member's value, since item()
            // knows only the value.
            if (!text_of(name, k)) return err("member name cannot be written in CP932: " + name);
        }
        ronsel::basic_string_t<char> kk(std::string_view{k});
        if (container) {
            bool arr = v.kind == value::array;
            // A container member gets its name with the begin call, an array element has none; the
            // contents then go into the child writer and not into `scope`.
            ronsel::packed_writer_t child = key ? (arr ? scope.begin_member_array(kk) : scope.begin_member_object(kk))
                                                : (arr ? scope.begin_element_array() : scope.begin_element_object());
            return children(child, v);
        }
        // A scalar member is two items in a row: the name as a string, then the value.
        if (key) scope.write_string(kk);
        return scalar(scope, v);
    }

    // Recurses through item() in the order of the text and stops at the first refusal, so nesting
    // in the document becomes call depth.
    bool children(ronsel::packed_writer_t& scope, const value& v) {
        if (v.kind == value::array) {
            for (const value& e : v.items)
                if (!item(scope, e, nullptr)) return false;
        } else {
            for (const auto& [k, e] : v.members)
                if (!item(scope, e, &k)) return false;
        }
        return true;
    }

    std::string error_;
    size_t error_at_ = 0;
    // True once error_at_ holds the innermost refused value, which the enclosing calls must not
    // overwrite.
    bool placed_ = false;
};

// ---------------- tree -> JSON ----------------

class decoder {
public:
    // The JSON form of a decoded tree. Items that no JSON form can hold
    // (unused types, unusual size codes) become null and are counted.
    value document(const ronsel::packed_value_t& root) {
        // Has to be set before node() runs, because scalar() uses it to decide whether a string
        // needs "$str".
        dict_mode_ = root.dictionary() != nullptr;
        value body = node(root);
        if (!dict_mode_) return body;
        value wrap;
        wrap.kind = value::object;
        value list;
        list.kind = value::array;
        // The entries keep their order, so the position in this list is the number that "$ref"
        // uses.
        for (const auto& e : *root.dictionary()) list.items.push_back(toolsjson::make_string(utf8(e.view())));
        wrap.members.emplace_back("dictionary", std::move(list));
        wrap.members.emplace_back("root", std::move(body));
        return toolsjson::make_tag("$vtree", std::move(wrap));
    }

    int unexpressed() const { return unexpressed_; }

private:
    static std::string utf8(std::string_view cp932) { return win::text::Cp932ToUtf8(cp932); }
    // Tests the full round trip and not only the exact flag: CP932 has more than one code for some
    // characters, so a text can convert without loss and still come back as other bytes.
    static bool converts_back(std::string_view cp932) {
        bool exact = false;
        std::string back = win::text::Utf8ToCp932(win::text::Cp932ToUtf8(cp932), &exact);
        return exact && back == cp932;
    }

    // Tries rising precision until the text reads back as the same double; 17 digits are enough
    // for any finite one. 0.1 ends at once with "0.1".
    static std::string shortest(double d) {
        char buf[40];
        for (int p = 1; p <= 17; ++p) {
            std::snprintf(buf, sizeof buf, "%.*g", p, d);
            if (std::strtod(buf, nullptr) == d) break;
        }
        std::string s = buf;
        // Without a point or exponent the text would be read back as an integer item: 3.0 prints
        // as "3" and becomes "3.0", while 100.0 prints as "1e+02" and needs nothing.
        if (s.find_first_of(".e") == std::string::npos) s += ".0";
        return s;
    }
    // Like shortest(), but nine digits tell any two floats apart, and the comparison is made after
    // narrowing, so the digits that only the widened double needs are not printed.
    static std::string shortest_float(float f) {
        char buf[40];
        for (int p = 1; p <= 9; ++p) {
            std::snprintf(buf, sizeof buf, "%.*g", p, double(f));
            if (narrow_to_float(std::strtod(buf, nullptr)) == f) break;
        }
        std::string s = buf;
        if (s.find_first_of(".e") == std::string::npos) s += ".0";
        return s;
    }
    static value real_literal(double d, bool as_float) {
        if (std::isnan(d)) return toolsjson::make_string("nan");
        if (std::isinf(d)) return toolsjson::make_string(d > 0 ? "inf" : "-inf");
        return toolsjson::make_number(as_float ? shortest_float(float(d)) : shortest(d));
    }

    // The item's own bytes (close flag cleared).
    static bytes_t item_bytes(const ronsel::packed_value_t& v) {
        const uint8_t* p = v.position();
        unsigned s = v.size_code();
        // One header byte, then a payload of 1, 2, 4 or 8 bytes for size codes 1 to 4 and none for
        // 0. For strings and binary blocks that payload is the length, and the content is added
        // below: five characters with a one-byte length make 1 + 1 + 5 = 7.
        size_t n = 1 + (s ? size_t(1) << (s - 1) : 0);
        if (v.type() == ronsel::kPackedString || v.type() == ronsel::kPackedBinary) n += v.raw_length().first;
        bytes_t b(p, p + n);
        // Bit 7 is not part of the value; left set, it would make plain_matches fail on an item
        // that is otherwise the same.
        b[0] &= 0x7F;
        return b;
    }

    // Whether the plain form writes exactly these bytes (no dictionary involved).
    static bool plain_matches(const value& candidate, const bytes_t& want) {
        ronsel::packed_writer_t w;
        w.begin_array();
        encoder e;
        if (!e.scalar(w, candidate)) return false;
        bytes_t out;
        w.finish(out, true);
        // The candidate is the only element of an array, so the output is one byte that opens the
        // array, the item, and one byte at the end: hence the size plus 2 and the comparison from
        // offset 1.
        return out.size() == want.size() + 2 && std::equal(want.begin(), want.end(), out.begin() + 1);
    }

    // The null it returns looks like a real null in the JSON; only the count tells the caller that
    // something was lost.
    value unexpressible() {
        ++unexpressed_;
        return value();
    }

    value scalar(const ronsel::packed_value_t& v) {
        unsigned s = v.size_code();
        switch (v.type()) {
            case ronsel::kPackedNull: {
                if (s) return unexpressible();
                return value();
            }
            case ronsel::kPackedFalse:
            case ronsel::kPackedTrue: {
                if (s) return unexpressible();
                value b;
                b.kind = value::boolean;
                b.b = v.type() == ronsel::kPackedTrue;
                return b;
            }
            case ronsel::kPackedInt:
            case ronsel::kPackedUint: {
                if (s > 4 || !v.as_int64_ok().second) return unexpressible();
                bool sign = v.type() == ronsel::kPackedInt;
                std::string lit = sign ? std::to_string(v.as_int64()) : std::to_string(v.as_uint64());
                // A plain integer would go through write_int64 and come back signed, so the
                // simplest form of an unsigned item is "$u".
                value plain = sign ? toolsjson::make_number(lit) : toolsjson::make_tag("$u", toolsjson::make_number(lit));
                // The plain form is kept only if it encodes to the very same bytes. An item stored
                // wider than the writer would choose fails this test and gets the tag of its
                // width, such as {"$i32": 5}.
                if (plain_matches(plain, item_bytes(v))) return plain;
                static const char* st[] = {"$i8", "$i16", "$i32", "$i64"};
                static const char* ut[] = {"$u8", "$u16", "$u32", "$u64"};
                // An item without payload has no width tag, and st[s - 1] would index before the
                // array.
                if (s == 0) return unexpressible();
                return toolsjson::make_tag(sign ? st[s - 1] : ut[s - 1], toolsjson::make_number(lit));
            }
            case ronsel::kPackedReal: {
                if (s == 0) return toolsjson::make_tag("$f0", toolsjson::make_number("0"));
                if ((s != 3 && s != 4) || !v.as_double_ok().second) return unexpressible();
                double d = v.as_double();
                value lit = real_literal(d, s == 3);
                // "nan" and the infinities are strings here and must be tagged, as a bare "nan"
                // would be read back as text.
                if (lit.kind == value::number && plain_matches(lit, item_bytes(v))) return lit;
                return toolsjson::make_tag(s == 3 ? "$f32" : "$f64", lit);
            }
            case ronsel::kPackedString: {
                auto [text, ok] = v.as_string_ok();
                if (!ok) return unexpressible();
                // Text that would not return as the same bytes is given in hexadecimal.
                if (!converts_back(text.view())) {
                    auto* p = reinterpret_cast<const uint8_t*>(text.c_str());
                    return toolsjson::make_tag("$strx", toolsjson::make_string(to_hex(p, text.size())));
                }
                value str = toolsjson::make_string(utf8(text.view()));
                // With a dictionary, a plain string of this length would be written through it, so
                // an inline one needs "$str". Empty and longer strings stay inline anyway and can
                // be plain.
                if (dict_mode_ && !text.empty() && text.size() <= 255) return toolsjson::make_tag("$str", str);
                return str;
            }
            case ronsel::kPackedBinary: {
                auto [range, ok] = v.as_binary();
                if (!ok) return unexpressible();
                std::string hex = to_hex(range.first, size_t(range.second - range.first));
                return toolsjson::make_tag("$bin", toolsjson::make_string(hex));
            }
            case ronsel::kPackedDictString: {
                auto [text, ok] = v.as_string_ok();
                uint64_t index = 0;
                if (s >= 1 && s <= 3) {
                    const uint8_t* p = v.position() + 1;
                    // The index is little-endian: size code 2 with the bytes 34 12 gives 0x1234.
                    // Size code 0 has no payload and leaves the index 0.
                    for (unsigned k = 0; k < (1u << (s - 1)); ++k) index |= uint64_t(p[k]) << (8 * k);
                } else if (s > 3) {
                    return unexpressible();
                }
                // The plain text stands for the entry only if it was found, its index has the size
                // code the writer would choose, and the text converts back; otherwise the entry is
                // named by number.
                if (ok && s == ronsel::packed_writer_t::size_code_for(index) && converts_back(text.view()))
                    return toolsjson::make_string(utf8(text.view()));
                return toolsjson::make_tag("$ref", toolsjson::make_number(std::to_string(index)));
            }
            default: return unexpressible();
        }
    }

    value node(const ronsel::packed_value_t& v) {
        if (v.is_array()) {
            value a;
            a.kind = value::array;
            for (const auto& e : *v.elements()) a.items.push_back(node(e));
            return a;
        }
        if (v.is_object()) {
            value o;
            o.kind = value::object;
            for (const auto& [name, member] : *v.members()) {
                std::string key = utf8(name.view());
                // Escapes the name so that a member called "$i8" cannot be mistaken for a tag;
                // item_body removes the extra "$" again.
                if (!key.empty() && key[0] == '$') key = "$" + key;
                o.members.emplace_back(std::move(key), node(member));
            }
            return o;
        }
        if (v.is_scalar()) return scalar(v);
        return value();
    }

    bool dict_mode_ = false;
    // Adds up over all document() calls on the same decoder, as nothing resets it.
    int unexpressed_ = 0;
};

}  // namespace vtreejson
