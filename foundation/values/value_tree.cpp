#include "foundation/values/value_tree.h"

#include <atomic>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <ostream>
#include <sstream>

#include "foundation/values/numeric.h"

namespace ronsel {

struct packed_value_t::context_t {
    std::atomic<size_t> count{1};
    const uint8_t* end = nullptr;
    std::shared_ptr<const packed_dictionary_t> dictionary;
};

// Objects above this many members keep a hash index; smaller ones are searched in order.
constexpr uint32_t kIndexedMembers = 8;

struct packed_value_t::object_t : packed_list_t<member_t> {
    // Open addressing: index[0] is the slot mask, then mask + 1 slots of
    // member number + 1 (0 = free), at most half of them used.
    uint32_t* index = nullptr;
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

namespace {

// The items of a block start right after its header, aligned for T.
template <class T, class Block>
constexpr size_t items_offset() {
    return (sizeof(Block) + alignof(T) - 1) / alignof(T) * alignof(T);
}

void release_context(packed_value_t::context_t* ctx) noexcept;

}  // namespace

template <class T>
void packed_list_t<T>::push_back(T value) {
    if (size_ == capacity_) {
        size_t grown = capacity_ < 4 ? 4 : size_t(capacity_) * 2;
        if (grown > INT32_MAX) throw std::bad_alloc();
        T* data = static_cast<T*>(::operator new(grown * sizeof(T)));
        for (uint32_t i = 0; i < size_; ++i) {
            new (data + i) T(std::move(data_[i]));
            data_[i].~T();
        }
        if (spilled_) ::operator delete(data_);
        data_ = data;
        capacity_ = uint32_t(grown);
        spilled_ = 1;
    }
    new (data_ + size_) T(std::move(value));
    ++size_;
}

template class packed_list_t<packed_value_t>;
template class packed_list_t<packed_value_t::member_t>;

// Builds nodes for the decoder and the node operations: a friend of the node.
class tree_builder_t {
public:
    using context_t = packed_value_t::context_t;
    using object_t = packed_value_t::object_t;
    using member_t = packed_value_t::member_t;

    static context_t* new_context(const uint8_t* end, std::shared_ptr<const packed_dictionary_t> dictionary) {
        auto* ctx = new context_t();
        ctx->end = end;
        ctx->dictionary = std::move(dictionary);
        return ctx;
    }

    // A node on ctx that takes over one reference the caller already holds.
    static packed_value_t adopt(context_t* ctx, packed_value_t::kind_t kind, void* payload) noexcept {
        packed_value_t v;
        v.ctx_ = reinterpret_cast<uintptr_t>(ctx) | kind;
        v.raw_ = payload;
        return v;
    }
    // Drops the node's bits without releasing anything (for adopt's temporaries).
    static void forget(packed_value_t& v) noexcept {
        v.ctx_ = 0;
        v.raw_ = nullptr;
    }

    // A block with room for capacity items and none yet.
    template <class Block, class T>
    static Block* new_block(size_t capacity) {
        if (capacity > INT32_MAX) throw std::bad_alloc();
        void* p = ::operator new(items_offset<T, Block>() + capacity * sizeof(T));
        Block* block = new (p) Block();
        block->data_ = reinterpret_cast<T*>(static_cast<char*>(p) + items_offset<T, Block>());
        block->capacity_ = uint32_t(capacity);
        return block;
    }

    template <class Block, class T>
    static void delete_block(Block* block) noexcept {
        for (uint32_t i = 0; i < block->size_; ++i) block->data_[i].~T();
        if (block->spilled_) ::operator delete(block->data_);
        block->~Block();
        ::operator delete(static_cast<void*>(block));
    }

    static packed_value_t::array_t* new_array(size_t capacity) {
        return new_block<packed_value_t::array_t, packed_value_t>(capacity);
    }
    static object_t* new_object(size_t capacity) { return new_block<object_t, member_t>(capacity); }

    static void delete_array(packed_value_t::array_t* a) noexcept {
        delete_block<packed_value_t::array_t, packed_value_t>(a);
    }
    static void delete_object(object_t* o) noexcept {
        delete[] o->index;
        delete_block<object_t, member_t>(o);
    }

    // The member number of name in o, or -1.
    static ptrdiff_t find(const object_t* o, const basic_string_t<char>& name) {
        if (o->index) {
            uint32_t mask = o->index[0];
            const uint32_t* slots = o->index + 1;
            for (uint32_t slot = name.hash() & mask;; slot = (slot + 1) & mask) {
                uint32_t entry = slots[slot];
                if (entry == 0) return -1;
                if (!basic_string_t<char>::differs(o->data_[entry - 1].first, name)) return ptrdiff_t(entry - 1);
            }
        }
        for (uint32_t i = 0; i < o->size_; ++i)
            if (!basic_string_t<char>::differs(o->data_[i].first, name)) return ptrdiff_t(i);
        return -1;
    }

    // Rebuilds the index of o for its members when it has enough of them.
    static void reindex(object_t* o) {
        if (o->size_ <= kIndexedMembers) return;
        uint32_t slots = 16;
        while (slots < o->size_ * 2u) slots *= 2;
        delete[] o->index;
        o->index = nullptr;
        o->index = new uint32_t[slots + 1]();
        o->index[0] = slots - 1;
        for (uint32_t i = 0; i < o->size_; ++i) place(o, i);
    }

    // Enters member i into the index of o.
    static void place(object_t* o, uint32_t i) {
        uint32_t mask = o->index[0];
        uint32_t* slots = o->index + 1;
        uint32_t slot = o->data_[i].first.hash() & mask;
        while (slots[slot] != 0) slot = (slot + 1) & mask;
        slots[slot] = i + 1;
    }

    // Appends a member known to be new and keeps the index.
    static packed_value_t* append(object_t* o, const basic_string_t<char>& name, packed_value_t value) {
        o->push_back(member_t(name, std::move(value)));
        if (o->size_ > kIndexedMembers) {
            if (!o->index || o->size_ * 2u > o->index[0] + 1) reindex(o);
            else place(o, o->size_ - 1);
        }
        return &o->back().second;
    }

    static void copy(packed_value_t& to, const packed_value_t& from) {
        context_t* ctx = from.context();
        if (!ctx) return;
        ctx->count.fetch_add(1, std::memory_order_relaxed);
        to.ctx_ = from.ctx_;
        to.raw_ = from.raw_;
        try {
            if (from.is_array()) {
                const packed_value_t::array_t* a = from.array_;
                to.array_ = nullptr;
                auto* c = new_array(a->size_);
                to.array_ = c;
                for (uint32_t i = 0; i < a->size_; ++i) {
                    new (c->data_ + i) packed_value_t(a->data_[i]);
                    ++c->size_;
                }
            } else if (from.is_object()) {
                const object_t* o = from.object_;
                to.object_ = nullptr;
                object_t* c = new_object(o->size_);
                to.object_ = c;
                for (uint32_t i = 0; i < o->size_; ++i) {
                    new (c->data_ + i) member_t(o->data_[i]);
                    ++c->size_;
                }
                reindex(c);
            }
        } catch (...) {
            to.destroy();
            throw;
        }
    }

    static void destroy(packed_value_t& v) noexcept {
        context_t* ctx = v.context();
        if (v.is_array() && v.array_) delete_array(v.array_);
        else if (v.is_object() && v.object_) delete_object(v.object_);
        v.ctx_ = 0;
        v.raw_ = nullptr;
        release_context(ctx);
    }
};

namespace {

void release_context(packed_value_t::context_t* ctx) noexcept {
    if (ctx && ctx->count.fetch_sub(1, std::memory_order_acq_rel) == 1) delete ctx;
}

}  // namespace

packed_value_t::packed_value_t(const packed_value_t& other) { tree_builder_t::copy(*this, other); }

packed_value_t& packed_value_t::operator=(const packed_value_t& other) {
    if (this != &other) {
        packed_value_t copy(other);
        *this = std::move(copy);
    }
    return *this;
}

packed_value_t& packed_value_t::operator=(packed_value_t&& other) noexcept {
    if (this != &other) {
        if (ctx_) destroy();
        ctx_ = other.ctx_;
        raw_ = other.raw_;
        other.ctx_ = 0;
        other.raw_ = nullptr;
    }
    return *this;
}

void packed_value_t::destroy() noexcept { tree_builder_t::destroy(*this); }

packed_value_t packed_value_t::scalar(const uint8_t* pos, const uint8_t* end,
                                      std::shared_ptr<const packed_dictionary_t> dictionary) {
    auto* ctx = tree_builder_t::new_context(end, std::move(dictionary));
    return tree_builder_t::adopt(ctx, kScalar, const_cast<uint8_t*>(pos));
}

packed_value_t packed_value_t::make_array(std::shared_ptr<const packed_dictionary_t> dictionary) {
    auto* ctx = tree_builder_t::new_context(nullptr, std::move(dictionary));
    packed_value_t v = tree_builder_t::adopt(ctx, kArray, nullptr);
    v.array_ = tree_builder_t::new_array(0);
    return v;
}

packed_value_t packed_value_t::make_object(std::shared_ptr<const packed_dictionary_t> dictionary) {
    auto* ctx = tree_builder_t::new_context(nullptr, std::move(dictionary));
    packed_value_t v = tree_builder_t::adopt(ctx, kObject, nullptr);
    v.object_ = tree_builder_t::new_object(0);
    return v;
}

const packed_value_t& packed_value_t::empty_node() {
    static const packed_value_t kEmptyNode{};
    return kEmptyNode;
}

const std::shared_ptr<const packed_dictionary_t>& packed_value_t::dictionary() const noexcept {
    static const std::shared_ptr<const packed_dictionary_t> kNone;
    context_t* ctx = context();
    return ctx ? ctx->dictionary : kNone;
}

const uint8_t* packed_value_t::bytes_end() const noexcept { return is_scalar() ? context()->end : nullptr; }

uint8_t packed_value_t::type() const noexcept {
    if (!is_scalar() || !pos_ || pos_ >= context()->end) return 0;
    return pos_[0] & 0x0F;
}

uint8_t packed_value_t::size_code() const noexcept {
    if (!is_scalar() || !pos_ || pos_ >= context()->end) return 0;
    return (pos_[0] >> 4) & 7;
}

size_t packed_value_t::size() const noexcept {
    if (is_array()) return array_->size();
    if (is_object()) return object_->size();
    return 0;
}

const packed_value_t& packed_value_t::at(size_t i) const {
    if (is_array() && i < array_->size()) return (*array_)[i];
    return empty_node();
}

const packed_value_t* packed_value_t::find(const basic_string_t<char>& name) const {
    if (!is_object()) return nullptr;
    ptrdiff_t i = tree_builder_t::find(object_, name);
    return i < 0 ? nullptr : &(*object_)[size_t(i)].second;
}

const packed_value_t& packed_value_t::operator[](const basic_string_t<char>& name) const {
    const packed_value_t* v = find(name);
    return v ? *v : empty_node();
}

const packed_value_t::member_list_t* packed_value_t::members() const noexcept {
    return is_object() ? object_ : nullptr;
}

std::pair<packed_value_t*, bool> packed_value_t::insert(const basic_string_t<char>& name, packed_value_t value) {
    if (!is_object()) return {nullptr, false};
    ptrdiff_t i = tree_builder_t::find(object_, name);
    if (i >= 0) return {&(*object_)[size_t(i)].second, false};
    return {tree_builder_t::append(object_, name, std::move(value)), true};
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
    auto [field, present] = size_field(pos_, context()->end);
    if (!present) return {0, false};
    return {uint32_t(field), true};
}

std::pair<basic_string_t<char>, bool> packed_value_t::as_string_ok() const {
    using str = basic_string_t<char>;
    if (!is_scalar()) return {str(), false};
    const uint8_t* end_ = context()->end;
    const packed_dictionary_t* dictionary_ = context()->dictionary.get();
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
    const uint8_t* end_ = context()->end;
    unsigned s = size_code();
    const uint8_t* p = pos_ + 1 + field_length(s);
    if (s == 0) return {{p, p}, true};
    auto [len, present] = raw_length();
    if (!present || !fits(p, end_, len)) return {{nullptr, nullptr}, false};
    return {{p, p + len}, true};
}

// ---- dump ----

std::ostream& packed_value_t::dump(std::ostream& out) const {
    switch (kind()) {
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
            for (const auto& [name, value] : *object_) {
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

namespace {

// Decodes the items after the dictionary. Containers collect their items on
// shared scratch stacks and become one exactly sized block when they close,
// so a tree costs one allocation per container. A container under a name its
// object already has adds its items to the first one (of whatever kind that
// is; items into a scalar stop decoding).
class tree_decoder_t {
public:
    using member_t = packed_value_t::member_t;
    using object_t = packed_value_t::object_t;

    tree_decoder_t(const uint8_t* end, std::shared_ptr<const packed_dictionary_t> dictionary, bool lower_case_keys)
        : end_(end), lower_(lower_case_keys) {
        if (dictionary) lowered_.resize(dictionary->size());
        ctx_ = tree_builder_t::new_context(end, std::move(dictionary));
    }
    ~tree_decoder_t() {
        frames_.clear();
        elements_.clear();
        members_.clear();
        release_context(ctx_);  // the decoder's own reference
    }

    packed_value_t run(const uint8_t*& cursor, const uint8_t* p, deserialize_status_t& result) {
        result = deserialize_status_t::truncated;
        auto fail = [&](deserialize_status_t s) {
            cursor = p;
            result = s;
            return packed_value_t();
        };
        while (p < end_) {
            uint8_t b = *p;
            if (b & kPackedCloseFlag) {
                if (frames_.empty()) {
                    result = deserialize_status_t::stopped;
                    break;
                }
                close();
                if (frames_.empty()) {
                    if (!skip_item(p, end_)) return fail(deserialize_status_t::overrun);
                    result = deserialize_status_t::ok;
                    break;
                }
                if ((b & 0x0F) == kPackedNone) {
                    if (!skip_item(p, end_)) return fail(deserialize_status_t::overrun);
                    continue;
                }
            }
            frame_t* top = frames_.empty() ? nullptr : &frames_.back();
            if (top && top->into_scalar) {
                result = deserialize_status_t::stopped;
                break;
            }
            if (top && top->object) {
                read_key(p);
                if (!skip_item(p, end_)) return fail(deserialize_status_t::overrun);
                if (p >= end_) break;
            }
            uint8_t t = *p & 0x0F;
            if (t == kPackedArray || t == kPackedObject) {
                if (frames_.size() >= kMaxPackedDepth) return fail(deserialize_status_t::too_deep);
                if (!top && !root_.is_empty()) {
                    result = deserialize_status_t::stopped;
                    break;
                }
                open(t == kPackedObject);
            } else {
                if (!top) {
                    result = deserialize_status_t::no_root;
                    break;
                }
                add(node(packed_value_t::kScalar, const_cast<uint8_t*>(p)));
            }
            if (!skip_item(p, end_)) return fail(deserialize_status_t::overrun);
        }
        // Containers left open end here, innermost first: the tree so far is the result.
        while (!frames_.empty()) close();
        cursor = p;
        return std::move(root_);
    }

private:
    struct frame_t {
        bool object = false;       // items are members: each comes after its name
        bool into_scalar = false;  // merged into a scalar member: any item stops decoding
        // Merged into an existing member: one still on the member scratch (by
        // number, as the scratch may move) or one in a finished block.
        ptrdiff_t scratch_target = -1;
        packed_value_t* target = nullptr;
        basic_string_t<char> name;  // a new container's name in its object
        size_t begin = 0;           // a new container's first item on its scratch
        std::vector<uint32_t> index;  // a new object's member index once it is large
    };

    bool merged(const frame_t& f) const { return f.scratch_target >= 0 || f.target; }
    packed_value_t* target_of(frame_t& f) {
        return f.scratch_target >= 0 ? &members_[size_t(f.scratch_target)].second : f.target;
    }

    // A node holding a new reference to the context. Nobody else sees the
    // context while decoding, so the count needs no locked add.
    packed_value_t node(packed_value_t::kind_t kind, void* payload) {
        ctx_->count.store(ctx_->count.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
        return tree_builder_t::adopt(ctx_, kind, payload);
    }

    void read_key(const uint8_t* p) {
        packed_value_t key = tree_builder_t::adopt(ctx_, packed_value_t::kScalar, const_cast<uint8_t*>(p));
        name_ = key.as_string();
        if (lower_) {
            const packed_dictionary_t* dict = ctx_->dictionary.get();
            size_t entry = dictionary_entry(p);
            if (dict && entry < dict->size() && name_.buffer() == (*dict)[entry].buffer()) {
                if (lowered_[entry].empty() && !name_.empty()) {
                    lowered_[entry] = name_;
                    lowered_[entry].to_lower();
                }
                name_ = lowered_[entry];
            } else {
                name_.to_lower();
            }
        }
        tree_builder_t::forget(key);
    }

    // The dictionary entry a dictionary string names (SIZE_MAX for other items).
    size_t dictionary_entry(const uint8_t* p) const {
        if ((*p & 0x0F) != kPackedDictString) return SIZE_MAX;
        unsigned s = (*p >> 4) & 7;
        if (s == 0 || s >= 4) return 0;
        auto [field, present] = size_field(p, end_);
        return present ? size_t(field) : 0;
    }

    // The member number of name among the new object's members, or -1.
    ptrdiff_t find_member(const frame_t& f, const basic_string_t<char>& name) const {
        if (!f.index.empty()) {
            uint32_t mask = uint32_t(f.index.size() - 1);
            for (uint32_t slot = name.hash() & mask;; slot = (slot + 1) & mask) {
                uint32_t entry = f.index[slot];
                if (entry == 0) return -1;
                if (!basic_string_t<char>::differs(members_[f.begin + entry - 1].first, name))
                    return ptrdiff_t(f.begin + entry - 1);
            }
        }
        for (size_t i = f.begin; i < members_.size(); ++i)
            if (!basic_string_t<char>::differs(members_[i].first, name)) return ptrdiff_t(i);
        return -1;
    }

    void index_member(frame_t& f) {
        size_t count = members_.size() - f.begin;
        if (count <= kIndexedMembers) return;
        if (f.index.empty() || count * 2 > f.index.size()) {
            size_t slots = 16;
            while (slots < count * 2) slots *= 2;
            f.index.assign(slots, 0);
            for (size_t i = 0; i < count; ++i) place(f, i);
        } else {
            place(f, count - 1);
        }
    }
    void place(frame_t& f, size_t i) {
        uint32_t mask = uint32_t(f.index.size() - 1);
        uint32_t slot = members_[f.begin + i].first.hash() & mask;
        while (f.index[slot] != 0) slot = (slot + 1) & mask;
        f.index[slot] = uint32_t(i + 1);
    }

    // An item for the innermost container (the name read before it, for objects).
    void add(packed_value_t v) {
        frame_t& f = frames_.back();
        if (merged(f)) {
            packed_value_t* t = target_of(f);
            if (t->is_array()) t->elements()->push_back(std::move(v));
            else t->insert(name_, std::move(v));
        } else if (!f.object) {
            elements_.push_back(std::move(v));
        } else if (find_member(f, name_) < 0) {
            members_.emplace_back(name_, std::move(v));
            index_member(f);
        }
        name_ = basic_string_t<char>();
    }

    void open(bool object) {
        frame_t f;
        f.object = object;
        if (!frames_.empty()) {
            frame_t& top = frames_.back();
            if (top.object || (merged(top) && target_of(top)->is_object())) {
                const packed_value_t* existing = nullptr;
                ptrdiff_t in_scratch = -1;
                if (merged(top)) existing = target_of(top)->find(name_);
                else in_scratch = find_member(top, name_);
                if (in_scratch >= 0) existing = &members_[size_t(in_scratch)].second;
                if (existing) {
                    f.scratch_target = in_scratch;
                    if (in_scratch < 0) f.target = const_cast<packed_value_t*>(existing);
                    f.object = existing->is_object();
                    f.into_scalar = !existing->is_array() && !existing->is_object();
                    name_ = basic_string_t<char>();
                    frames_.push_back(std::move(f));
                    return;
                }
            }
        }
        f.name = std::move(name_);
        name_ = basic_string_t<char>();
        f.begin = object ? members_.size() : elements_.size();
        frames_.push_back(std::move(f));
    }

    void close() {
        frame_t f = std::move(frames_.back());
        frames_.pop_back();
        if (merged(f)) return;
        packed_value_t v;
        if (f.object) {
            object_t* o = tree_builder_t::new_object(members_.size() - f.begin);
            v = node(packed_value_t::kObject, o);
            for (size_t i = f.begin; i < members_.size(); ++i) o->push_back(std::move(members_[i]));
            members_.resize(f.begin);
            tree_builder_t::reindex(o);
        } else {
            packed_value_t::array_t* a = tree_builder_t::new_array(elements_.size() - f.begin);
            v = node(packed_value_t::kArray, a);
            for (size_t i = f.begin; i < elements_.size(); ++i) a->push_back(std::move(elements_[i]));
            elements_.resize(f.begin);
        }
        if (frames_.empty()) {
            root_ = std::move(v);
            return;
        }
        name_ = std::move(f.name);
        add(std::move(v));
    }

    const uint8_t* end_;
    bool lower_;
    packed_value_t::context_t* ctx_ = nullptr;
    std::vector<basic_string_t<char>> lowered_;  // lower-cased dictionary entries, made when first used
    std::vector<frame_t> frames_;                // open containers, innermost last
    std::vector<packed_value_t> elements_;       // items of open arrays
    std::vector<member_t> members_;              // members of open objects
    basic_string_t<char> name_;                  // the name read for the next member
    packed_value_t root_;
};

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
    deserialize_status_t result;
    packed_value_t root;
    {
        tree_decoder_t decoder(end, std::move(dictionary), lower_case_keys);
        root = decoder.run(cursor, p, result);
    }
    report(result);
    return root;
}

}  // namespace ronsel
