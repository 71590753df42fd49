#include "foundation/values/value_tree.h"

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ostream>
#include <sstream>

#include "foundation/values/numeric.h"

namespace ronsel {

struct packed_value_t::object_t {
    using index_t = std::unordered_map<basic_string_t<char>, size_t, basic_string_t<char>::hasher,
                                       basic_string_t<char>::equal_to>;
    std::vector<std::pair<basic_string_t<char>, packed_value_t>> items;
    index_t index;
    object_t() : index(8) { index.max_load_factor(1.0f); }
};

namespace {

// Bytes of the size field for size code s (0 to 7).
constexpr size_t field_length(unsigned s) { return s == 0 ? 0 : size_t(1) << (s - 1); }

// The low bytes (at most 8) of a little-endian field.
uint64_t read_le(const uint8_t* p, size_t n) {
    uint64_t v = 0;
    if (n > 8) n = 8;
    for (size_t i = 0; i < n; ++i) v |= uint64_t(p[i]) << (8 * i);
    return v;
}

// Whether n bytes from p lie before end.
bool fits(const uint8_t* p, const uint8_t* end, size_t n) { return p <= end && size_t(end - p) >= n; }

// The size field of the item at pos: {value, present}.
std::pair<uint64_t, bool> size_field(const uint8_t* pos, const uint8_t* end) {
    size_t n = field_length((pos[0] >> 4) & 7);
    if (!fits(pos + 1, end, n)) return {0, false};
    return {read_le(pos + 1, n), true};
}

// A number read from an item, before conversion to the caller's type.
struct number_t {
    enum kind_t { none, sint, uint, real, text } kind = none;
    int64_t i = 0;
    uint64_t u = 0;
    double d = 0;
    std::string s;
    bool ok = false;
};

number_t read_number(const packed_value_t& v) {
    number_t n;
    uint8_t t = v.type();
    if (t == 0) return n;
    const uint8_t* pos = v.position();
    const uint8_t* end = v.bytes_end();
    unsigned s = v.size_code();
    if (t == kPackedInt || t == kPackedUint) {
        n.kind = t == kPackedInt ? number_t::sint : number_t::uint;
        if (s == 0) {
            n.ok = true;
            return n;
        }
        if (s > 4) return n;
        size_t len = field_length(s);
        if (!fits(pos + 1, end, len)) return n;
        uint64_t raw = read_le(pos + 1, len);
        if (t == kPackedInt && len < 8) {
            uint64_t sign = uint64_t(1) << (len * 8 - 1);
            raw = (raw ^ sign) - sign;  // sign extension
        }
        n.i = int64_t(raw);
        n.u = raw;
        n.ok = true;
        return n;
    }
    if (t == kPackedReal) {
        n.kind = number_t::real;
        if (s == 0) {
            n.ok = true;
        } else if (s == 3 && fits(pos + 1, end, 4)) {
            float f;
            std::memcpy(&f, pos + 1, 4);
            n.d = f;
            n.ok = true;
        } else if (s == 4 && fits(pos + 1, end, 8)) {
            std::memcpy(&n.d, pos + 1, 8);
            n.ok = true;
        }
        return n;
    }
    if (t == kPackedString || t == kPackedDictString) {
        auto [text, have] = v.as_string_ok();
        if (!have && t == kPackedString) return n;  // the text cannot be had
        if (!have && text.empty()) return n;
        n.kind = number_t::text;
        n.s = text.c_str();
        return n;
    }
    return n;
}

int64_t parse_int64(const std::string& s) {
    long long v = std::strtoll(s.c_str(), nullptr, 10);
    return int64_t(v);  // strtoll clamps on overflow
}

int32_t parse_int32(const std::string& s) {
    long long v = std::strtoll(s.c_str(), nullptr, 10);
    if (v > INT32_MAX) return INT32_MAX;
    if (v < INT32_MIN) return INT32_MIN;
    return int32_t(v);
}

// Integer targets: integers keep their low bits, reals are truncated after a
// range check (NaN and out-of-range values give a clamped value and not ok),
// texts are parsed but never ok.
template <class T, T (*Trunc)(double, bool*), bool Wide>
std::pair<T, bool> to_integer(const packed_value_t& v) {
    number_t n = read_number(v);
    switch (n.kind) {
        case number_t::sint:
        case number_t::uint:
            if (!n.ok) return {T(0), false};
            return {T(n.u), true};
        case number_t::real: {
            if (!n.ok) return {T(0), false};
            bool in_range = false;
            T r = Trunc(n.d, &in_range);
            return {r, in_range};
        }
        case number_t::text:
            if (Wide) return {T(uint64_t(parse_int64(n.s))), false};
            return {T(uint32_t(parse_int32(n.s))), false};
        default: return {T(0), false};
    }
}

template <class T>
std::pair<T, bool> to_real(const packed_value_t& v) {
    number_t n = read_number(v);
    double d = 0;
    switch (n.kind) {
        case number_t::sint: d = double(n.i); break;
        case number_t::uint: d = double(n.u); break;
        case number_t::real: d = n.d; break;
        case number_t::text: d = std::strtod(n.s.c_str(), nullptr); n.ok = false; break;
        default: return {T(0), false};
    }
    if (n.kind != number_t::text && !n.ok) return {T(0), false};
    if constexpr (sizeof(T) == sizeof(float)) return {narrow_to_float(d), n.ok};
    else return {d, n.ok};
}

std::string format_real(double d) {
    std::ostringstream os;
    os << d;
    return os.str();
}

std::string format_float(float f) {
    std::ostringstream os;
    os << f;
    return os.str();
}

}  // namespace

// ---- nodes ----

packed_value_t::packed_value_t(const packed_value_t& other)
    : kind_(other.kind_), pos_(other.pos_), end_(other.end_), dictionary_(other.dictionary_) {
    if (other.array_) array_ = new array_t(*other.array_);
    if (other.object_) object_ = new object_t(*other.object_);
}

packed_value_t& packed_value_t::operator=(const packed_value_t& other) {
    if (this != &other) {
        packed_value_t copy(other);
        *this = std::move(copy);
    }
    return *this;
}

packed_value_t::packed_value_t(packed_value_t&& other) noexcept
    : kind_(other.kind_), pos_(other.pos_), end_(other.end_), array_(other.array_), object_(other.object_),
      dictionary_(std::move(other.dictionary_)) {
    other.kind_ = kEmpty;
    other.pos_ = other.end_ = nullptr;
    other.array_ = nullptr;
    other.object_ = nullptr;
}

packed_value_t& packed_value_t::operator=(packed_value_t&& other) noexcept {
    if (this != &other) {
        destroy();
        kind_ = other.kind_;
        pos_ = other.pos_;
        end_ = other.end_;
        array_ = other.array_;
        object_ = other.object_;
        dictionary_ = std::move(other.dictionary_);
        other.kind_ = kEmpty;
        other.pos_ = other.end_ = nullptr;
        other.array_ = nullptr;
        other.object_ = nullptr;
    }
    return *this;
}

packed_value_t::~packed_value_t() { destroy(); }

void packed_value_t::destroy() noexcept {
    delete array_;
    delete object_;
    array_ = nullptr;
    object_ = nullptr;
}

packed_value_t packed_value_t::scalar(const uint8_t* pos, const uint8_t* end,
                                      std::shared_ptr<const packed_dictionary_t> dictionary) {
    packed_value_t v;
    v.kind_ = kScalar;
    v.pos_ = pos;
    v.end_ = end;
    v.dictionary_ = std::move(dictionary);
    return v;
}

packed_value_t packed_value_t::make_array(std::shared_ptr<const packed_dictionary_t> dictionary) {
    packed_value_t v;
    v.kind_ = kArray;
    v.array_ = new array_t();
    v.dictionary_ = std::move(dictionary);
    return v;
}

packed_value_t packed_value_t::make_object(std::shared_ptr<const packed_dictionary_t> dictionary) {
    packed_value_t v;
    v.kind_ = kObject;
    v.object_ = new object_t();
    v.dictionary_ = std::move(dictionary);
    return v;
}

const packed_value_t& packed_value_t::empty_node() {
    static const packed_value_t kEmptyNode;
    return kEmptyNode;
}

uint8_t packed_value_t::type() const noexcept {
    if (kind_ != kScalar || !pos_ || pos_ >= end_) return 0;
    return pos_[0] & 0x0F;
}

uint8_t packed_value_t::size_code() const noexcept {
    if (kind_ != kScalar || !pos_ || pos_ >= end_) return 0;
    return (pos_[0] >> 4) & 7;
}

size_t packed_value_t::size() const noexcept {
    if (kind_ == kArray && array_) return array_->size();
    if (kind_ == kObject && object_) return object_->items.size();
    return 0;
}

const packed_value_t& packed_value_t::at(size_t i) const {
    if (kind_ == kArray && array_ && i < array_->size()) return (*array_)[i];
    return empty_node();
}

const packed_value_t* packed_value_t::find(const basic_string_t<char>& name) const {
    if (kind_ != kObject || !object_) return nullptr;
    auto it = object_->index.find(name);
    return it == object_->index.end() ? nullptr : &object_->items[it->second].second;
}

const packed_value_t& packed_value_t::operator[](const basic_string_t<char>& name) const {
    const packed_value_t* v = find(name);
    return v ? *v : empty_node();
}

const std::vector<std::pair<basic_string_t<char>, packed_value_t>>* packed_value_t::members() const noexcept {
    return kind_ == kObject && object_ ? &object_->items : nullptr;
}

std::pair<packed_value_t*, bool> packed_value_t::insert(const basic_string_t<char>& name, packed_value_t value) {
    if (kind_ != kObject || !object_) return {nullptr, false};
    auto it = object_->index.find(name);
    if (it != object_->index.end()) return {&object_->items[it->second].second, false};
    object_->items.emplace_back(name, std::move(value));
    object_->index.emplace(name, object_->items.size() - 1);
    return {&object_->items.back().second, true};
}

// ---- conversions ----

std::pair<bool, bool> packed_value_t::as_bool() const {
    uint8_t t = type();
    switch (t) {
        case kPackedTrue: return {true, true};
        case kPackedFalse: return {false, true};
        case kPackedInt:
        case kPackedUint:
        case kPackedReal: {
            number_t n = read_number(*this);
            if (!n.ok) return {false, false};
            if (t == kPackedReal) return {n.d != 0, true};  // NaN counts as true
            return {n.u != 0, true};
        }
        case kPackedString:
        case kPackedBinary: return {size_code() != 0, false};
        case kPackedDictString: return {true, false};
        default: return {false, false};
    }
}

std::pair<int16_t, bool> packed_value_t::as_int16() const {
    return to_integer<int16_t, trunc_to_int16, false>(*this);
}
std::pair<int32_t, bool> packed_value_t::as_int32() const {
    return to_integer<int32_t, trunc_to_int32, false>(*this);
}
std::pair<uint32_t, bool> packed_value_t::as_uint32() const {
    return to_integer<uint32_t, trunc_to_uint32, false>(*this);
}
std::pair<int64_t, bool> packed_value_t::as_int64_ok() const {
    return to_integer<int64_t, trunc_to_int64, true>(*this);
}
std::pair<uint64_t, bool> packed_value_t::as_uint64_ok() const {
    return to_integer<uint64_t, trunc_to_uint64, true>(*this);
}
std::pair<float, bool> packed_value_t::as_float() const { return to_real<float>(*this); }
std::pair<double, bool> packed_value_t::as_double_ok() const { return to_real<double>(*this); }

std::pair<uint32_t, bool> packed_value_t::raw_length() const {
    uint8_t t = type();
    if (t != kPackedString && t != kPackedBinary) return {0, false};
    auto [field, present] = size_field(pos_, end_);
    if (!present) return {0, false};
    return {uint32_t(field), true};
}

std::pair<basic_string_t<char>, bool> packed_value_t::as_string_ok() const {
    using str = basic_string_t<char>;
    if (kind_ != kScalar) return {str(), false};
    uint8_t t = type();
    unsigned s = size_code();
    char buf[64];
    switch (t) {
        case kPackedNull: return {str("null"), true};
        case kPackedFalse: return {str("false"), true};
        case kPackedTrue: return {str("true"), true};
        case kPackedInt:
        case kPackedUint: {
            if (s == 0) return {str("0"), true};
            if (s > 4) return {str(), false};
            number_t n = read_number(*this);
            if (!n.ok) return {str(), false};
            if (s == 4 && t == kPackedInt) std::snprintf(buf, sizeof buf, "%" PRId64, n.i);
            else if (s == 4) std::snprintf(buf, sizeof buf, "%" PRIu64, n.u);
            else if (t == kPackedInt) std::snprintf(buf, sizeof buf, "%d", int32_t(n.i));
            else std::snprintf(buf, sizeof buf, "%u", uint32_t(n.u));
            return {str(buf), true};
        }
        case kPackedReal: {
            if (s == 0) return {str("0"), true};
            number_t n = read_number(*this);
            if (!n.ok || (s != 3 && s != 4)) return {str(), false};
            return {str(s == 3 ? format_float(float(n.d)) : format_real(n.d)), true};
        }
        case kPackedString: {
            if (s == 0) return {str(), true};
            auto [len, present] = raw_length();
            const uint8_t* p = pos_ + 1 + field_length(s);
            if (!present || !fits(p, end_, len)) return {str(), false};
            return {str::make(reinterpret_cast<const char*>(p), ptrdiff_t(len)), true};
        }
        case kPackedBinary: {
            auto [len, present] = raw_length();
            std::snprintf(buf, sizeof buf, "binary(size:%u)", present ? len : 0u);
            return {str(buf), false};
        }
        case kPackedDictString: {
            uint64_t index = 0;
            bool ok = true;
            if (s >= 4) {
                ok = false;
            } else if (s > 0) {
                auto [field, present] = size_field(pos_, end_);
                index = present ? field : 0;
            }
            if (!dictionary_ || index >= dictionary_->size()) return {str(), false};
            return {(*dictionary_)[size_t(index)], ok};
        }
        case kPackedArray:
        case kPackedObject: return {str(dump_text()), false};
        default: return {str("unknown"), false};
    }
}

std::pair<std::pair<const uint8_t*, const uint8_t*>, bool> packed_value_t::as_binary() const {
    if (type() != kPackedBinary) return {{nullptr, nullptr}, false};
    unsigned s = size_code();
    const uint8_t* p = pos_ + 1 + field_length(s);
    if (s == 0) return {{p, p}, true};
    auto [len, present] = raw_length();
    if (!present || !fits(p, end_, len)) return {{nullptr, nullptr}, false};
    return {{p, p + len}, true};
}

// ---- dump ----

std::ostream& packed_value_t::dump(std::ostream& out) const {
    switch (kind_) {
        case kEmpty: return out << "(empty)";
        case kArray: {
            if (!array_) return out << "[array?]";
            out << '[';
            for (size_t i = 0; i < array_->size(); ++i) {
                if (i) out << ',';
                (*array_)[i].dump(out);
            }
            return out << ']';
        }
        case kObject: {
            if (!object_) return out << "{object?}";
            out << '{';
            bool first = true;
            for (const auto& [name, value] : object_->items) {
                if (!first) out << ',';
                first = false;
                out << '"' << name.view() << "\":";
                value.dump(out);
            }
            return out << '}';
        }
        default: break;
    }
    uint8_t t = type();
    switch (t) {
        case kPackedNone: return out << "(unknown)";
        case kPackedNull: return out << "null";
        case kPackedFalse: return out << "false";
        case kPackedTrue: return out << "true";
        case kPackedInt: return out << as_int64();
        case kPackedUint: return out << as_uint64();
        case kPackedReal: return out << as_double();
        case kPackedString:
        case kPackedDictString: return out << '"' << as_string().view() << '"';
        case kPackedArray: return out << "(array?)";
        case kPackedObject: return out << "(object?)";
        case kPackedBinary: return out << "(binary:" << raw_length().first << ')';
        default: return out << "(error)";
    }
}

std::string packed_value_t::dump_text() const {
    std::ostringstream os;
    dump(os);
    return os.str();
}

std::ostream& operator<<(std::ostream& out, const packed_value_t& v) { return v.dump(out); }

// ---- decoding ----

namespace {

// Steps p over the item at p (type byte, size field, and for strings and
// binary blocks the payload). False when any of it lies past end.
bool skip_item(const uint8_t*& p, const uint8_t* end) {
    if (p >= end) return false;
    unsigned t = p[0] & 0x0F;
    size_t n = field_length((p[0] >> 4) & 7);
    const uint8_t* q = p + 1;
    if (!fits(q, end, n)) return false;
    uint64_t payload = 0;
    if (t == kPackedString || t == kPackedBinary) payload = uint32_t(read_le(q, n));
    q += n;
    if (!fits(q, end, size_t(payload))) return false;
    p = q + payload;
    return true;
}

}  // namespace

packed_value_t deserialize(const uint8_t*& cursor, const uint8_t* end, bool lower_case_keys,
                           deserialize_status_t* status) {
    auto report = [&](deserialize_status_t s) {
        if (status) *status = s;
    };
    const uint8_t* p = cursor;
    std::shared_ptr<const packed_dictionary_t> dictionary;

    if (p < end && *p == 0x00) {
        auto dict = std::make_shared<packed_dictionary_t>();
        ++p;
        while (p < end) {
            size_t len = *p;
            if (len == 0) {
                ++p;
                break;
            }
            if (!fits(p + 1, end, len)) {
                cursor = p;
                report(deserialize_status_t::overrun);
                return packed_value_t();
            }
            dict->push_back(basic_string_t<char>::make(reinterpret_cast<const char*>(p + 1), ptrdiff_t(len)));
            p += 1 + len;
        }
        dictionary = std::move(dict);
    }
    if (p >= end) {
        cursor = p;
        report(deserialize_status_t::no_root);
        return packed_value_t();
    }

    packed_value_t root;
    std::vector<packed_value_t*> stack;  // innermost last; a scalar entry takes no items
    basic_string_t<char> name;
    deserialize_status_t result = deserialize_status_t::truncated;
    auto fail = [&](deserialize_status_t s) {
        cursor = p;
        report(s);
        return packed_value_t();
    };

    while (p < end) {
        uint8_t b = *p;
        if (b & kPackedCloseFlag) {
            if (stack.empty()) {
                result = deserialize_status_t::stopped;
                break;
            }
            stack.pop_back();
            if (stack.empty()) {
                if (!skip_item(p, end)) return fail(deserialize_status_t::overrun);
                result = deserialize_status_t::ok;
                break;
            }
            if ((b & 0x0F) == kPackedNone) {
                if (!skip_item(p, end)) return fail(deserialize_status_t::overrun);
                continue;
            }
        }
        packed_value_t* top = stack.empty() ? nullptr : stack.back();
        if (top && !top->is_array() && !top->is_object()) {
            result = deserialize_status_t::stopped;
            break;
        }
        if (top && top->is_object()) {
            packed_value_t key = packed_value_t::scalar(p, end, dictionary);
            name = key.as_string();
            if (lower_case_keys) name.to_lower();
            if (!skip_item(p, end)) return fail(deserialize_status_t::overrun);
            if (p >= end) break;
        }
        uint8_t t = *p & 0x0F;
        if (t == kPackedArray || t == kPackedObject) {
            if (stack.size() >= kMaxPackedDepth) return fail(deserialize_status_t::too_deep);
            packed_value_t node = t == kPackedArray ? packed_value_t::make_array(dictionary)
                                                    : packed_value_t::make_object(dictionary);
            if (!top) {
                if (!root.is_empty()) {
                    result = deserialize_status_t::stopped;
                    break;
                }
                root = std::move(node);
                stack.push_back(&root);
            } else if (top->is_array()) {
                top->elements()->push_back(std::move(node));
                stack.push_back(&top->elements()->back());
            } else {
                stack.push_back(top->insert(name, std::move(node)).first);
                name = basic_string_t<char>();
            }
        } else {
            if (!top) {
                result = deserialize_status_t::no_root;
                break;
            }
            packed_value_t node = packed_value_t::scalar(p, end, dictionary);
            if (top->is_array()) {
                top->elements()->push_back(std::move(node));
            } else {
                top->insert(name, std::move(node));
                name = basic_string_t<char>();
            }
        }
        if (!skip_item(p, end)) return fail(deserialize_status_t::overrun);
    }
    cursor = p;
    report(result);
    return root;
}

}  // namespace ronsel
