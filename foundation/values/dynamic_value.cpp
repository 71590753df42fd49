/*
 * Implements a tagged value whose tag decides which union member is live and whether it owns heap
 * memory. Strings, arrays, objects and holders are owned through a pointer: copying duplicates
 * them in depth, moving passes the pointer on and leaves nil behind, and clear() frees them. The
 * conversions switch on the tag and, for a holder, test the exact type inside before reading it.
 * Whatever they cannot convert is returned as a copy, so a caller has to look at the tag of the
 * result before reading its payload.
 */
#include "foundation/values/dynamic_value.h"

#include <cxxabi.h>

#include <cmath>
#include <cstdlib>
#include <regex>

#include "foundation/values/numeric.h"

namespace any::detail {

// The demangler allocates its result with malloc, so it is copied into a string and then released
// with free. When demangling fails the raw name is used, and free accepts the null pointer.
std::string readable_type_name(const std::type_info& type) {
    int status = 0;
    char* name = abi::__cxa_demangle(type.name(), nullptr, nullptr, &status);
    std::string r = (status == 0 && name) ? name : type.name();
    std::free(name);
    return r;
}

}  // namespace any::detail

namespace {

using any::detail::any_body_t;

// Gives the holder as its concrete type, or null when it holds something else. The null test must
// come first, since typeid on a dereferenced null pointer throws; the exact type match is what
// makes the static_cast valid.
template <class T>
const any_body_t<T>* held(const any_body_t<void>* h) {
    return h && typeid(*h) == typeid(any_body_t<T>) ? static_cast<const any_body_t<T>*>(h) : nullptr;
}

// atoi without undefined overflow: the decimal prefix, clamped to 32 bits.
int32_t parse_int(const std::string& s) {
    // Text without leading digits gives 0 and "12abc" gives 12. strtoll itself stops at the 64-bit
    // limits, so longer numbers still end up clamped: "3000000000" gives 2147483647.
    long long v = std::strtoll(s.c_str(), nullptr, 10);
    if (v > INT32_MAX) return INT32_MAX;
    if (v < INT32_MIN) return INT32_MIN;
    return int32_t(v);
}

double parse_real(const std::string& s) { return std::strtod(s.c_str(), nullptr); }

bool half_or_more(double d) { return d >= 0.5; }  // NaN gives false

// The holder's cleaned type name: "any::detail::any_body_t<foo>" -> "foo".
std::string cleaned_holder_name(const any_body_t<void>& h) {
    // The patterns are compiled once, on the first call. This one also captures the character
    // before the keyword and puts it back, so "foo<class bar>" becomes "foo<bar>" while a word
    // that merely ends in "class" stays whole.
    static const std::regex kKeyword(R"((^|[^\w])(class|struct)\s+)", std::regex::ECMAScript);
    static const std::regex kHolder(R"(^\s*any\s*\:\:\s*detail\s*\:\:\s*any_body_t\s*\<\s*(.+)\s*\>\s*$)",
                                    std::regex::ECMAScript);
    static const std::regex kSpaceAngle(R"(\s+\>)", std::regex::ECMAScript);
    static const std::regex kTrailing(R"(\s+$)", std::regex::ECMAScript);
    std::string name = any::detail::readable_type_name(typeid(h));
    name = std::regex_replace(name, kKeyword, "$1");
    std::smatch m;
    // The greedy group can take a blank before the closing bracket:
    // "any::detail::any_body_t<foo<bar> >" yields "foo<bar> ", and the kTrailing step then removes
    // that blank.
    if (std::regex_search(name, m, kHolder)) name = m[1].str();
    name = std::regex_replace(name, kSpaceAngle, ">");
    name = std::regex_replace(name, kTrailing, "");
    return name;
}

}  // namespace

dynamic_value dynamic_value::from_raw(int32_t tag, uint32_t word) noexcept {
    dynamic_value r;
    if (tag >= kString && tag <= kHolder) return r;  // owning tags need a real payload
    r.tag_ = tag;
    // The whole 64-bit word is cleared first because u covers only its 32-bit part.
    r.p_.word = 0;
    r.p_.u = word;
    return r;
}

// The copy is complete before the old payload is dropped, so a copy that throws leaves this value
// unchanged. It also allows assigning a value from an element of its own array.
dynamic_value& dynamic_value::operator=(const dynamic_value& other) {
    if (this != &other) {
        dynamic_value copy(other);
        *this = std::move(copy);
    }
    return *this;
}

dynamic_value& dynamic_value::operator=(dynamic_value&& other) noexcept {
    if (this != &other) {
        clear();
        tag_ = other.tag_;
        p_ = other.p_;
        // The source becomes nil so that its destructor does not delete the payload that now
        // belongs here.
        other.tag_ = kNil;
        other.p_.word = 0;
    }
    return *this;
}

// clear() runs before anything is read from other, so other must not be an element or member of
// this value; copy assignment avoids that by copying into a separate value.
void dynamic_value::copy_from(const dynamic_value& other) {
    if (this == &other) return;
    clear();
    // Build the payload first: a failure part-way leaves this value nil and
    // the partial copy released by its owner.
    payload_t p{0};
    switch (other.tag_) {
        case kString: p.s = new std::string(*other.p_.s); break;
        case kArray: {
            auto a = std::make_unique<array_t>();
            a->reserve(other.p_.a->size());
            // Each push_back uses the copy constructor, which comes back to copy_from for nested
            // values.
            for (const dynamic_value& e : *other.p_.a) a->push_back(e);
            p.a = a.release();
            break;
        }
        case kObject: {
            auto o = std::make_unique<object_t>();
            o->max_load_factor(1.0f);
            for (const auto& [k, v] : *other.p_.o) o->emplace(k, v);
            p.o = o.release();
            break;
        }
        // clone() is virtual, so the copy keeps the held type without this code knowing it.
        case kHolder: p.h = other.p_.h->clone(); break;
        // The remaining tags own nothing, so the payload is copied as it stands, including the
        // word of a raw tag.
        default: p = other.p_; break;
    }
    p_ = p;
    tag_ = other.tag_;
}

// Deleting an array or object runs the destructors of its elements, which clear themselves in
// turn. The tag goes back to nil so that a later clear() or the destructor finds nothing to free.
void dynamic_value::clear() noexcept {
    switch (tag_) {
        case kString: delete p_.s; break;
        case kArray: delete p_.a; break;
        case kObject: delete p_.o; break;
        case kHolder: delete p_.h; break;
        default: break;
    }
    tag_ = kNil;
    p_.word = 0;
}

const dynamic_value& dynamic_value::nil() {
    static const dynamic_value kNilValue;
    return kNilValue;
}

// Since nil is answered for a non-object as well, lookups can be chained: v["a"]["b"] is nil when
// "a" is missing. A found reference points into this value and lasts only as long as that member.
const dynamic_value& dynamic_value::operator[](const std::string& key) const {
    if (tag_ != kObject) return nil();
    auto it = p_.o->find(key);
    return it == p_.o->end() ? nil() : it->second;
}

bool dynamic_value::holds_double() const noexcept { return held<double>(holder()) != nullptr; }
bool dynamic_value::holds_int64() const noexcept { return held<int64_t>(holder()) != nullptr; }
bool dynamic_value::holds_uint64() const noexcept { return held<uint64_t>(holder()) != nullptr; }

double dynamic_value::get_double() const {
    if (auto d = held<double>(holder())) return d->value;
    throw std::bad_cast();
}

int64_t dynamic_value::get_int64() const {
    if (auto i = held<int64_t>(holder())) return i->value;
    // The bits are kept, so the largest unsigned 64-bit number reads as -1.
    if (auto u = held<uint64_t>(holder())) return int64_t(u->value);
    throw std::bad_cast();
}

uint64_t dynamic_value::get_uint64() const {
    if (auto u = held<uint64_t>(holder())) return u->value;
    if (auto i = held<int64_t>(holder())) return uint64_t(i->value);
    throw std::bad_cast();
}

// Nested values print themselves recursively: an array of 1, true and nil gives
// "[1,true,unknown]". Strings are written without quotes, and object members come in the hash
// map's own order.
std::ostream& dynamic_value::print(std::ostream& out) const {
    switch (tag_) {
        case kNil: return out << "unknown";
        case kBool: return out << (p_.b ? "true" : "false");
        case kInt: return out << p_.i;
        case kUnsigned: return out << p_.u;
        case kFloat: return out << p_.f;
        case kString: return out << *p_.s;
        case kArray: {
            out << '[';
            bool first = true;
            for (const dynamic_value& e : *p_.a) {
                if (!first) out << ',';
                first = false;
                e.print(out);
            }
            return out << ']';
        }
        case kObject: {
            out << '{';
            bool first = true;
            for (const auto& [k, v] : *p_.o) {
                if (!first) out << ',';
                first = false;
                out << k << ':';
                v.print(out);
            }
            return out << '}';
        }
        case kHolder: {
            if (auto d = held<double>(p_.h)) return out << d->value;
            if (auto i = held<int64_t>(p_.h)) return out << i->value;
            if (auto u = held<uint64_t>(p_.h)) return out << u->value;
            return out << '(' << cleaned_holder_name(*p_.h) << ')';
        }
        // Reached by raw tags outside the known kinds.
        default: return out << "(UNKNOWN)";
    }
}

// An integer, nil, array or object comes back as a copy. Integers wrap where strings clamp:
// unsigned 4294967295 becomes -1.
dynamic_value to_int(const dynamic_value& v) {
    switch (v.tag()) {
        case dynamic_value::kBool: return dynamic_value(int32_t(v.as_bool() ? 1 : 0));
        case dynamic_value::kUnsigned: return dynamic_value(int32_t(v.as_unsigned()));
        case dynamic_value::kFloat: return dynamic_value(trunc_to_int32(v.as_float()));
        case dynamic_value::kString: return dynamic_value(parse_int(v.as_string()));
        case dynamic_value::kHolder:
            // get_uint64() reads either 64-bit kind, and only the low 32 bits are kept: 4294967301
            // becomes 5.
            if (v.holds_int64() || v.holds_uint64()) return dynamic_value(int32_t(uint32_t(v.get_uint64())));
            if (v.holds_double()) return dynamic_value(trunc_to_int32(v.get_double()));
            return v;
        default: return v;
    }
}

dynamic_value to_float(const dynamic_value& v) {
    switch (v.tag()) {
        case dynamic_value::kBool: return dynamic_value(v.as_bool() ? 1.0f : 0.0f);
        case dynamic_value::kInt: return dynamic_value(float(v.as_int()));
        case dynamic_value::kUnsigned: return dynamic_value(float(v.as_unsigned()));
        // The text is parsed as a double and narrowed afterwards.
        case dynamic_value::kString: return dynamic_value(narrow_to_float(parse_real(v.as_string())));
        case dynamic_value::kHolder:
            if (v.holds_int64()) return dynamic_value(float(v.get_int64()));
            if (v.holds_uint64()) return dynamic_value(float(v.get_uint64()));
            if (v.holds_double()) return dynamic_value(narrow_to_float(v.get_double()));
            return v;
        default: return v;
    }
}

// The result is a holder and so allocates. 32-bit integers and floats convert exactly, while
// 64-bit integers beyond 2^53 may be rounded.
dynamic_value to_double(const dynamic_value& v) {
    switch (v.tag()) {
        case dynamic_value::kBool: return dynamic_value(v.as_bool() ? 1.0 : 0.0);
        case dynamic_value::kInt: return dynamic_value(double(v.as_int()));
        case dynamic_value::kUnsigned: return dynamic_value(double(v.as_unsigned()));
        case dynamic_value::kFloat: return dynamic_value(double(v.as_float()));
        case dynamic_value::kString: return dynamic_value(parse_real(v.as_string()));
        case dynamic_value::kHolder:
            if (v.holds_int64()) return dynamic_value(double(v.get_int64()));
            if (v.holds_uint64()) return dynamic_value(double(v.get_uint64()));
            return v;  // a double already, or a holder no conversion reads
        default: return v;
    }
}

// Integers are true when not zero, but real numbers only from 0.5 upwards: integer -3 is true,
// float -3.0 and 0.4 are false. Strings follow the real rule, so "1" is true and the word "true",
// which parses as 0, is false. Nil stays nil and does not become false.
dynamic_value to_bool(const dynamic_value& v) {
    switch (v.tag()) {
        case dynamic_value::kInt: return dynamic_value(v.as_int() != 0);
        case dynamic_value::kUnsigned: return dynamic_value(v.as_unsigned() != 0);
        case dynamic_value::kFloat: return dynamic_value(half_or_more(v.as_float()));
        case dynamic_value::kString: return dynamic_value(half_or_more(parse_real(v.as_string())));
        case dynamic_value::kHolder:
            if (v.holds_int64()) return dynamic_value(v.get_int64() != 0);
            if (v.holds_uint64()) return dynamic_value(v.get_uint64() != 0);
            if (v.holds_double()) return dynamic_value(half_or_more(v.get_double()));
            return v;
        default: return v;
    }
}
