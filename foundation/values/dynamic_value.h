// The untyped in-memory value: nil, boolean, signed or unsigned 32-bit integer,
// float, string, array, object keyed by string, or a holder of another type
// (the program makes holders of double only).
#pragma once
#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <typeinfo>
#include <unordered_map>
#include <vector>

namespace any::detail {

template <class T>
class any_body_t;

template <>
class any_body_t<void> {
public:
    virtual ~any_body_t() = default;
    virtual any_body_t* clone() const = 0;
    virtual std::string type_name() const = 0;
};

// The platform's readable name of a type (demangled).
std::string readable_type_name(const std::type_info& type);

template <class T>
class any_body_t : public any_body_t<void> {
public:
    explicit any_body_t(const T& v) : value(v) {}
    any_body_t* clone() const override { return new any_body_t(value); }
    std::string type_name() const override { return readable_type_name(typeid(T)); }
    T value;
};

}  // namespace any::detail

class dynamic_value {
public:
    enum tag_t : int32_t {
        kNil = 0,
        kBool = 1,
        kInt = 2,
        kUnsigned = 3,
        kFloat = 4,
        kString = 5,
        kArray = 6,
        kObject = 7,
        kHolder = 8,
    };
    using array_t = std::vector<dynamic_value>;
    using object_t = std::unordered_map<std::string, dynamic_value>;

    dynamic_value() noexcept {}
    dynamic_value(bool b) noexcept : tag_(kBool) { p_.b = b; }
    dynamic_value(int32_t i) noexcept : tag_(kInt) { p_.i = i; }
    dynamic_value(uint32_t u) noexcept : tag_(kUnsigned) { p_.u = u; }
    dynamic_value(float f) noexcept : tag_(kFloat) { p_.f = f; }
    dynamic_value(double d) : tag_(kHolder) { p_.h = new any::detail::any_body_t<double>(d); }
    dynamic_value(int64_t v) : tag_(kHolder) { p_.h = new any::detail::any_body_t<int64_t>(v); }
    dynamic_value(uint64_t v) : tag_(kHolder) { p_.h = new any::detail::any_body_t<uint64_t>(v); }
    dynamic_value(const char* text) : tag_(kString) { p_.s = new std::string(text ? text : ""); }
    dynamic_value(std::string text) : tag_(kString) { p_.s = new std::string(std::move(text)); }
    dynamic_value(array_t a) : tag_(kArray) { p_.a = new array_t(std::move(a)); }
    dynamic_value(object_t o) : tag_(kObject) {
        p_.o = new object_t(std::move(o));
        p_.o->max_load_factor(1.0f);
    }
    // A holder of any other type (carried, copied and printed, never converted).
    template <class T>
    static dynamic_value holding(const T& v) {
        dynamic_value r;
        r.p_.h = new any::detail::any_body_t<T>(v);
        r.tag_ = kHolder;
        return r;
    }
    // A value with an arbitrary tag and payload word; only for tags that own
    // nothing (0 to 4 and anything above 8).
    static dynamic_value from_raw(int32_t tag, uint32_t word) noexcept;

    dynamic_value(const dynamic_value& other) { copy_from(other); }
    dynamic_value(dynamic_value&& other) noexcept : tag_(other.tag_), p_(other.p_) {
        other.tag_ = kNil;
        other.p_.word = 0;
    }
    dynamic_value& operator=(const dynamic_value& other);
    dynamic_value& operator=(dynamic_value&& other) noexcept;
    ~dynamic_value() { clear(); }

    // Replaces this value by a deep copy of other.
    void copy_from(const dynamic_value& other);
    void clear() noexcept;

    int32_t tag() const noexcept { return tag_; }
    bool is_nil() const noexcept { return tag_ == kNil; }

    // Payload access by kind (the caller checks the tag first).
    bool as_bool() const noexcept { return p_.b; }
    int32_t as_int() const noexcept { return p_.i; }
    uint32_t as_unsigned() const noexcept { return p_.u; }
    float as_float() const noexcept { return p_.f; }
    const std::string& as_string() const { return *p_.s; }
    array_t& array() { return *p_.a; }
    const array_t& array() const { return *p_.a; }
    object_t& object() { return *p_.o; }
    const object_t& object() const { return *p_.o; }
    const any::detail::any_body_t<void>* holder() const noexcept { return tag_ == kHolder ? p_.h : nullptr; }

    // Member lookup: the member, or the shared nil when this is no object or
    // has no such member. Never inserts.
    const dynamic_value& operator[](const std::string& key) const;
    static const dynamic_value& nil();

    // Holder queries and reads. A read of a kind that is not held throws std::bad_cast;
    // the two 64-bit integer kinds read each other's bits.
    bool holds_double() const noexcept;
    bool holds_int64() const noexcept;
    bool holds_uint64() const noexcept;
    double get_double() const;
    int64_t get_int64() const;
    uint64_t get_uint64() const;

    // Printer (the diagnostic text form).
    std::ostream& print(std::ostream& out) const;

private:
    union payload_t {
        uint64_t word;
        bool b;
        int32_t i;
        uint32_t u;
        float f;
        std::string* s;
        array_t* a;
        object_t* o;
        any::detail::any_body_t<void>* h;
    };
    int32_t tag_ = kNil;
    payload_t p_{0};
};

inline std::ostream& operator<<(std::ostream& out, const dynamic_value& v) { return v.print(out); }

// Conversions: on success the result has the target kind (int: tag 2,
// float: tag 4, double: a double holder, bool: tag 1); a source that cannot
// be converted comes back as a copy.
dynamic_value to_int(const dynamic_value& v);
dynamic_value to_float(const dynamic_value& v);
dynamic_value to_double(const dynamic_value& v);
dynamic_value to_bool(const dynamic_value& v);
