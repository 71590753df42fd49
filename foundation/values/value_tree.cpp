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
bool bytes_fit(const uint8_t* p, const uint8_t* end, size_t n) { return p <= end && size_t(end - p) >= n; }

// The size field of the item at pos: {value, present}.
std::pair<uint64_t, bool> size_field(const uint8_t* pos, const uint8_t* end) {
    size_t n = field_length((pos[0] >> 4) & 7);
    if (!bytes_fit(pos + 1, end, n)) return {0, false};
    return {read_le(pos + 1, n), true};
}

// A scalar's type byte and the end of the bytes it may read (see
// packed_value_t::bytes_end); no type byte for other nodes and for a view at
// or past the end.
struct item_bytes_t {
    const uint8_t* pos = nullptr;
    const uint8_t* end = nullptr;
};
item_bytes_t item_bytes(const packed_value_t& v) noexcept;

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
    auto [pos, end] = item_bytes(v);
    if (!pos) return n;
    uint8_t t = pos[0] & 0x0F;
    unsigned s = (pos[0] >> 4) & 7;
    if (t == kPackedInt || t == kPackedUint) {
        n.kind = t == kPackedInt ? number_t::sint : number_t::uint;
        if (s == 0) {
            n.ok = true;
            return n;
        }
        if (s > 4) return n;
        size_t len = field_length(s);
        if (!bytes_fit(pos + 1, end, len)) return n;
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
        } else if (s == 3 && bytes_fit(pos + 1, end, 4)) {
            float f;
            std::memcpy(&f, pos + 1, 4);
            n.d = f;
            n.ok = true;
        } else if (s == 4 && bytes_fit(pos + 1, end, 8)) {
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

// Named, not anonymous: packed_value_t::context_t holds one, and a class
// with external linkage must not hold a member of an anonymous type.
namespace value_tree_detail {

// Carves blocks from large chunks that are all freed together: the
// containers of one decoded tree, which then cost no allocation of their own.
class arena_t {
public:
    arena_t() = default;
    arena_t(const arena_t&) = delete;
    arena_t& operator=(const arena_t&) = delete;
    ~arena_t() {
        while (chunks_) {
            chunk_t* next = chunks_->next;
            ::operator delete(chunks_);
            chunks_ = next;
        }
    }

    // n bytes aligned for pointers.
    void* allocate(size_t n) {
        n = (n + kAlign - 1) & ~(kAlign - 1);
        if (size_t(limit_ - next_) < n) {
            if (n > kMaxChunk / 4) return new_chunk(n);  // a large block gets a chunk of its own
            size_t size = n > chunk_size_ ? n : chunk_size_;
            next_ = static_cast<char*>(new_chunk(size));
            limit_ = next_ + size;
            if (chunk_size_ < kMaxChunk) chunk_size_ *= 2;
        }
        void* p = next_;
        next_ += n;
        return p;
    }

private:
    static constexpr size_t kAlign = alignof(void*);
    static constexpr size_t kMaxChunk = size_t(256) << 10;
    struct chunk_t {
        chunk_t* next;
    };
    static_assert(sizeof(chunk_t) % kAlign == 0);

    void* new_chunk(size_t size) {
        auto* c = static_cast<chunk_t*>(::operator new(sizeof(chunk_t) + size));
        c->next = chunks_;
        chunks_ = c;
        return c + 1;
    }

    chunk_t* chunks_ = nullptr;
    char* next_ = nullptr;
    char* limit_ = nullptr;
    size_t chunk_size_ = 256;  // small trees stay small; large ones soon get large chunks
};

}  // namespace value_tree_detail

using value_tree_detail::arena_t;

struct packed_value_t::context_t {
    std::atomic<size_t> count{1};
    const uint8_t* end = nullptr;
    std::shared_ptr<const packed_dictionary_t> dictionary;
    arena_t arena;  // used only while decoding, before anyone else sees the context
};

// Objects above this many members keep a hash index; smaller ones are searched in order.
constexpr uint32_t kIndexedMembers = 8;

struct packed_value_t::object_t : packed_list_t<member_t> {
    context_t* ctx = nullptr;
    uint32_t* index = nullptr;  // the member index of a large object (see keep_member_index)
};

namespace {

using context_t = packed_value_t::context_t;

struct array_block_t : packed_value_t::array_t {
    context_t* ctx = nullptr;
};

// A scalar view: the item's type byte and the context giving the end of the
// bytes and the dictionary.
struct scalar_view_t {
    context_t* ctx;
    const uint8_t* pos;
};

// Blocks and views are tagged in the low bits of a node's word.
static_assert(alignof(array_block_t) >= 8 && alignof(packed_value_t::object_t) >= 8 && alignof(scalar_view_t) >= 8);

constexpr size_t kMaxItems = (size_t(1) << 30) - 1;  // what a block's capacity field holds


void release_context(context_t* ctx) noexcept {
    if (ctx && ctx->count.fetch_sub(1, std::memory_order_acq_rel) == 1) delete ctx;
}

}  // namespace

template <class T>
void packed_list_t<T>::push_back(T value) {
    T* items = data();
    if (size_ == capacity_) {
        size_t grown = capacity_ < 4 ? 4 : size_t(capacity_) * 2;
        if (grown > kMaxItems) throw std::bad_alloc();
        T* buffer = static_cast<T*>(::operator new(grown * sizeof(T)));
        for (uint32_t i = 0; i < size_; ++i) {
            new (buffer + i) T(std::move(items[i]));
            items[i].~T();
        }
        if (spilled_) ::operator delete(items);
        new (own()) T*(buffer);  // the own items are gone: their room holds the buffer's address
        items = buffer;
        capacity_ = uint32_t(grown);
        spilled_ = 1;
    }
    new (items + size_) T(std::move(value));
    ++size_;
}

template class packed_list_t<packed_value_t>;
template class packed_list_t<packed_value_t::member_t>;

namespace {

using member_t = packed_value_t::member_t;

// The member index of a large object, over its members in order: index[0] is
// the slot mask, then mask + 1 slots of member number + 1 (0 = free), at most
// half of them used. Objects of up to kIndexedMembers members have none.

// The member number of name among members [0, count), or -1.
ptrdiff_t find_member_in(const member_t* members, size_t count, const uint32_t* index,
                         const basic_string_t<char>& name) {
    if (index) {
        uint32_t mask = index[0];
        for (uint32_t slot = name.hash() & mask;; slot = (slot + 1) & mask) {
            uint32_t entry = index[1 + slot];
            if (entry == 0) return -1;
            if (!basic_string_t<char>::differs(members[entry - 1].first, name)) return ptrdiff_t(entry - 1);
        }
    }
    for (size_t i = 0; i < count; ++i)
        if (!basic_string_t<char>::differs(members[i].first, name)) return ptrdiff_t(i);
    return -1;
}

void place_member(const member_t* members, uint32_t* index, uint32_t i) {
    uint32_t mask = index[0];
    uint32_t slot = members[i].first.hash() & mask;
    while (index[1 + slot] != 0) slot = (slot + 1) & mask;
    index[1 + slot] = i + 1;
}

// The index of members [0, count) once the last of them was added to those
// that index covers (null: none): index itself with the member entered, or a
// new, larger one (index is then freed).
uint32_t* keep_member_index(const member_t* members, size_t count, uint32_t* index) {
    if (count <= kIndexedMembers) return index;
    if (index && count * 2 <= size_t(index[0]) + 1) {
        place_member(members, index, uint32_t(count - 1));
        return index;
    }
    delete[] index;
    size_t slots = 16;
    while (slots < count * 2) slots *= 2;
    index = new uint32_t[slots + 1]();
    index[0] = uint32_t(slots - 1);
    for (size_t i = 0; i < count; ++i) place_member(members, index, uint32_t(i));
    return index;
}

}  // namespace

// Builds nodes for the decoder and the node operations: a friend of the node.
class tree_builder_t {
public:
    using object_t = packed_value_t::object_t;
    using array_t = packed_value_t::array_t;
    using member_t = packed_value_t::member_t;

    static context_t* new_context(const uint8_t* end, std::shared_ptr<const packed_dictionary_t> dictionary) {
        auto* ctx = new context_t();
        ctx->end = end;
        ctx->dictionary = std::move(dictionary);
        return ctx;
    }

    static constexpr uintptr_t kTagView = packed_value_t::kTagView;
    static uintptr_t tag(const packed_value_t& v) noexcept { return v.bits_ & packed_value_t::kTagMask; }
    template <class P>
    static P* payload(const packed_value_t& v) noexcept {
        return reinterpret_cast<P*>(v.bits_ & ~packed_value_t::kTagMask);
    }
    static array_block_t* array_of(const packed_value_t& v) noexcept {
        return static_cast<array_block_t*>(payload<array_t>(v));
    }
    static object_t* object_of(const packed_value_t& v) noexcept { return payload<object_t>(v); }
    static const scalar_view_t* view_of(const packed_value_t& v) noexcept { return payload<scalar_view_t>(v); }

    static context_t* context_of(const packed_value_t& v) noexcept {
        switch (tag(v)) {
            case packed_value_t::kTagArray: return array_of(v)->ctx;
            case packed_value_t::kTagObject: return object_of(v)->ctx;
            case packed_value_t::kTagView: return view_of(v)->ctx;
            default: return nullptr;
        }
    }

    // A decoded scalar whose whole item lies before the end of the bytes.
    // Dictionary strings need the context for the dictionary, and an
    // address that does not fit beside the tag needs a view.
    static bool can_stand_alone(const uint8_t* pos) noexcept {
        return (pos[0] & 0x0F) != kPackedDictString && (uintptr_t(pos) >> (sizeof(uintptr_t) * 8 - 3)) == 0;
    }
    static packed_value_t alone(const uint8_t* pos) noexcept {
        packed_value_t v;
        v.bits_ = (uintptr_t(pos) << 3) | packed_value_t::kTagScalar;
        return v;
    }

    // Nodes that take over one reference to their context the caller already holds.
    static packed_value_t adopt_view(const scalar_view_t* view) noexcept { return tagged(view, packed_value_t::kTagView); }
    static packed_value_t adopt_array(array_block_t* a) noexcept {
        return tagged(static_cast<array_t*>(a), packed_value_t::kTagArray);
    }
    static packed_value_t adopt_object(object_t* o) noexcept { return tagged(o, packed_value_t::kTagObject); }
    // Drops the node's word without releasing anything (for adopted temporaries).
    static void forget(packed_value_t& v) noexcept { v.bits_ = 0; }

    static scalar_view_t* new_view(context_t* ctx, const uint8_t* pos) {
        return new (ctx->arena.allocate(sizeof(scalar_view_t))) scalar_view_t{ctx, pos};
    }

    // Whether a block's own items follow its header directly, with room in
    // the first of them for a separate buffer's address.
    template <class T, class Block>
    static constexpr bool items_follow() {
        return sizeof(Block) == packed_list_t<T>::kItemsOffset && alignof(Block) % alignof(T) == 0 &&
               sizeof(T) >= sizeof(T*);
    }

    // A block on ctx with room for capacity items and none yet; in the
    // context's arena when pooled, else a heap block of its own.
    template <class Block, class T>
    static Block* new_block(size_t capacity, context_t* ctx, bool pooled) {
        static_assert(items_follow<T, Block>());
        if (capacity > kMaxItems) throw std::bad_alloc();
        size_t bytes = sizeof(Block) + (capacity ? capacity : 1) * sizeof(T);
        void* p = pooled ? ctx->arena.allocate(bytes) : ::operator new(bytes);
        Block* block = new (p) Block();
        block->capacity_ = uint32_t(capacity);
        block->pooled_ = pooled;
        block->ctx = ctx;
        return block;
    }

    template <class Block, class T>
    static void delete_block(Block* block) noexcept {
        T* items = block->data();
        for (uint32_t i = 0; i < block->size_; ++i) items[i].~T();
        if (block->spilled_) ::operator delete(items);
        bool pooled = block->pooled_;
        block->~Block();
        if (!pooled) ::operator delete(static_cast<void*>(block));
    }

    static array_block_t* new_array(size_t capacity, context_t* ctx, bool pooled) {
        return new_block<array_block_t, packed_value_t>(capacity, ctx, pooled);
    }
    static object_t* new_object(size_t capacity, context_t* ctx, bool pooled) {
        return new_block<object_t, member_t>(capacity, ctx, pooled);
    }

    // The member number of name in o, or -1.
    static ptrdiff_t find(const object_t* o, const basic_string_t<char>& name) {
        return find_member_in(o->data(), o->size_, o->index, name);
    }

    // Builds the index of a filled object when it has enough members.
    static void reindex(object_t* o) {
        delete[] o->index;
        o->index = nullptr;
        o->index = keep_member_index(o->data(), o->size_, nullptr);
    }

    // Appends a member known to be new and keeps the index.
    static packed_value_t* append(object_t* o, const basic_string_t<char>& name, packed_value_t value) {
        o->push_back(member_t(name, std::move(value)));
        o->index = keep_member_index(o->data(), o->size_, o->index);
        return &o->back().second;
    }

    // Copies the items of original into the empty block copy, counting them as they come.
    template <class Block>
    static void copy_items(Block* copy, const Block* original) {
        for (uint32_t i = 0; i < original->size_; ++i) {
            new (copy->data() + i) typename Block::value_type((*original)[i]);
            ++copy->size_;
        }
    }

    // Copies share scalars and views; containers are copied deep into heap
    // blocks on the same context. to is empty.
    static void copy(packed_value_t& to, const packed_value_t& from) {
        context_t* ctx = context_of(from);
        if (tag(from) != packed_value_t::kTagArray && tag(from) != packed_value_t::kTagObject) {
            if (ctx) ctx->count.fetch_add(1, std::memory_order_relaxed);
            to.bits_ = from.bits_;
            return;
        }
        try {
            if (tag(from) == packed_value_t::kTagArray) {
                const array_block_t* a = array_of(from);
                array_block_t* c = new_array(a->size_, ctx, false);
                ctx->count.fetch_add(1, std::memory_order_relaxed);
                to = adopt_array(c);
                copy_items(c, a);
            } else {
                const object_t* o = object_of(from);
                object_t* c = new_object(o->size_, ctx, false);
                ctx->count.fetch_add(1, std::memory_order_relaxed);
                to = adopt_object(c);
                copy_items(c, o);
                reindex(c);
            }
        } catch (...) {
            to.destroy();  // the items copied so far (a constructor that throws never runs its destructor)
            throw;
        }
    }

    static void destroy(packed_value_t& v) noexcept {
        context_t* ctx = context_of(v);
        if (tag(v) == packed_value_t::kTagArray) {
            delete_block<array_block_t, packed_value_t>(array_of(v));
        } else if (tag(v) == packed_value_t::kTagObject) {
            object_t* o = object_of(v);
            delete[] o->index;
            delete_block<object_t, member_t>(o);
        }
        v.bits_ = 0;
        release_context(ctx);
    }

private:
    static packed_value_t tagged(const void* p, uintptr_t tag) noexcept {
        packed_value_t v;
        v.bits_ = reinterpret_cast<uintptr_t>(p) | tag;
        return v;
    }
};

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
        if (holds_context()) destroy();
        bits_ = other.bits_;
        other.bits_ = 0;
    }
    return *this;
}

void packed_value_t::destroy() noexcept { tree_builder_t::destroy(*this); }

packed_value_t::context_t* packed_value_t::context() const noexcept { return tree_builder_t::context_of(*this); }

namespace {
// A node made on a context of its own: the context is released again when
// making the node throws.
template <class Make>
packed_value_t on_new_context(const uint8_t* end, std::shared_ptr<const packed_dictionary_t> dictionary,
                              Make make) {
    auto* ctx = tree_builder_t::new_context(end, std::move(dictionary));
    try {
        return make(ctx);
    } catch (...) {
        release_context(ctx);
        throw;
    }
}
}  // namespace

packed_value_t packed_value_t::scalar(const uint8_t* pos, const uint8_t* end,
                                      std::shared_ptr<const packed_dictionary_t> dictionary) {
    return on_new_context(end, std::move(dictionary), [pos](context_t* ctx) {
        return tree_builder_t::adopt_view(tree_builder_t::new_view(ctx, pos));
    });
}

packed_value_t packed_value_t::make_array(std::shared_ptr<const packed_dictionary_t> dictionary) {
    return on_new_context(nullptr, std::move(dictionary), [](context_t* ctx) {
        return tree_builder_t::adopt_array(tree_builder_t::new_array(0, ctx, false));
    });
}

packed_value_t packed_value_t::make_object(std::shared_ptr<const packed_dictionary_t> dictionary) {
    return on_new_context(nullptr, std::move(dictionary), [](context_t* ctx) {
        return tree_builder_t::adopt_object(tree_builder_t::new_object(0, ctx, false));
    });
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

const uint8_t* packed_value_t::view_position() const noexcept { return tree_builder_t::view_of(*this)->pos; }

namespace {

item_bytes_t item_bytes(const packed_value_t& v) noexcept {
    if (tree_builder_t::tag(v) == tree_builder_t::kTagView) {
        const scalar_view_t* view = tree_builder_t::view_of(v);
        if (!view->pos || view->pos >= view->ctx->end) return {nullptr, view->ctx->end};
        return {view->pos, view->ctx->end};
    }
    const uint8_t* p = v.position();
    if (!p) return {};
    // A decoded scalar's item was checked to lie within the bytes: its own end.
    unsigned t = p[0] & 0x0F;
    size_t n = field_length((p[0] >> 4) & 7);
    uint64_t payload = t == kPackedString || t == kPackedBinary ? uint32_t(read_le(p + 1, n)) : 0;
    return {p, p + 1 + n + payload};
}

}  // namespace

const uint8_t* packed_value_t::bytes_end() const noexcept { return item_bytes(*this).end; }

uint8_t packed_value_t::type() const noexcept {
    const uint8_t* p = item_bytes(*this).pos;
    return p ? p[0] & 0x0F : 0;
}

uint8_t packed_value_t::size_code() const noexcept {
    const uint8_t* p = item_bytes(*this).pos;
    return p ? (p[0] >> 4) & 7 : 0;
}

size_t packed_value_t::size() const noexcept {
    if (is_array()) return array()->size();
    if (is_object()) return members()->size();
    return 0;
}

const packed_value_t& packed_value_t::at(size_t i) const {
    if (is_array() && i < array()->size()) return (*array())[i];
    return empty_node();
}

const packed_value_t* packed_value_t::find(const basic_string_t<char>& name) const {
    if (!is_object()) return nullptr;
    const object_t* o = tree_builder_t::object_of(*this);
    ptrdiff_t i = tree_builder_t::find(o, name);
    return i < 0 ? nullptr : &(*o)[size_t(i)].second;
}

const packed_value_t& packed_value_t::operator[](const basic_string_t<char>& name) const {
    const packed_value_t* v = find(name);
    return v ? *v : empty_node();
}

const packed_value_t::member_list_t* packed_value_t::members() const noexcept {
    return is_object() ? tree_builder_t::object_of(*this) : nullptr;
}

std::pair<packed_value_t*, bool> packed_value_t::insert(const basic_string_t<char>& name, packed_value_t value) {
    if (!is_object()) return {nullptr, false};
    object_t* o = tree_builder_t::object_of(*this);
    ptrdiff_t i = tree_builder_t::find(o, name);
    if (i >= 0) return {&(*o)[size_t(i)].second, false};
    return {tree_builder_t::append(o, name, std::move(value)), true};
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
    auto [pos, end] = item_bytes(*this);
    uint8_t t = pos ? pos[0] & 0x0F : 0;
    if (t != kPackedString && t != kPackedBinary) return {0, false};
    auto [field, present] = size_field(pos, end);
    if (!present) return {0, false};
    return {uint32_t(field), true};
}

std::pair<basic_string_t<char>, bool> packed_value_t::as_string_ok() const {
    using str = basic_string_t<char>;
    if (!is_scalar()) return {str(), false};
    auto [pos_, end_] = item_bytes(*this);
    const packed_dictionary_t* dictionary_ = dictionary().get();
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
            if (!present || !bytes_fit(p, end_, len)) return {str(), false};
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
    const uint8_t* end_ = bytes_end();
    unsigned s = size_code();
    const uint8_t* p = position() + 1 + field_length(s);
    if (s == 0) return {{p, p}, true};
    auto [len, present] = raw_length();
    if (!present || !bytes_fit(p, end_, len)) return {{nullptr, nullptr}, false};
    return {{p, p + len}, true};
}

// ---- dump ----

std::ostream& packed_value_t::dump(std::ostream& out) const {
    switch (kind()) {
        case kEmpty: return out << "(empty)";
        case kArray: {
            out << '[';
            for (size_t i = 0; i < array()->size(); ++i) {
                if (i) out << ',';
                (*array())[i].dump(out);
            }
            return out << ']';
        }
        case kObject: {
            out << '{';
            bool first = true;
            for (const auto& [name, value] : *members()) {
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
    if (!bytes_fit(q, end, n)) return false;
    uint64_t payload = 0;
    if (t == kPackedString || t == kPackedBinary) payload = uint32_t(read_le(q, n));
    q += n;
    if (!bytes_fit(q, end, size_t(payload))) return false;
    p = q + payload;
    return true;
}

}  // namespace

namespace {

// Decodes the items after the dictionary. Containers collect their items on
// shared scratch stacks and become one exactly sized block in the context's
// arena when they close. Scalars are checked to lie within the bytes before
// they become nodes, so most need no context and no allocation. A container under a name its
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
                const uint8_t* item = p;
                if (!skip_item(p, end_)) return fail(deserialize_status_t::overrun);
                add(scalar_node(item));
                continue;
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
        std::unique_ptr<uint32_t[]> index;  // a new object's member index once it is large
    };

    bool merged(const frame_t& f) const { return f.scratch_target >= 0 || f.target; }
    packed_value_t* target_of(frame_t& f) {
        return f.scratch_target >= 0 ? &members_[size_t(f.scratch_target)].second : f.target;
    }

    // A new reference to the context for a new node. Nobody else sees the
    // context while decoding, so the count needs no locked add.
    void take_reference() {
        ctx_->count.store(ctx_->count.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
    }

    // The node of a scalar item that lies within the bytes.
    packed_value_t scalar_node(const uint8_t* p) {
        if (tree_builder_t::can_stand_alone(p)) return tree_builder_t::alone(p);
        scalar_view_t* view = tree_builder_t::new_view(ctx_, p);
        take_reference();
        return tree_builder_t::adopt_view(view);
    }

    void read_key(const uint8_t* p) {
        scalar_view_t view{ctx_, p};
        packed_value_t key = tree_builder_t::adopt_view(&view);  // holds no reference of its own
        try {
            name_ = key.as_string();
        } catch (...) {
            tree_builder_t::forget(key);
            throw;
        }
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

    // The member number (on the scratch) of name among the new object's members, or -1.
    ptrdiff_t find_member(const frame_t& f, const basic_string_t<char>& name) const {
        ptrdiff_t i = find_member_in(members_.data() + f.begin, members_.size() - f.begin, f.index.get(), name);
        return i < 0 ? -1 : ptrdiff_t(f.begin) + i;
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
            f.index.reset(keep_member_index(members_.data() + f.begin, members_.size() - f.begin, f.index.release()));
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
            object_t* o = tree_builder_t::new_object(members_.size() - f.begin, ctx_, true);
            take_reference();
            v = tree_builder_t::adopt_object(o);
            for (size_t i = f.begin; i < members_.size(); ++i) o->push_back(std::move(members_[i]));
            members_.resize(f.begin);
            tree_builder_t::reindex(o);
        } else {
            array_block_t* a = tree_builder_t::new_array(elements_.size() - f.begin, ctx_, true);
            take_reference();
            v = tree_builder_t::adopt_array(a);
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
    context_t* ctx_ = nullptr;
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
        // Counted first, so that the list is exactly as long as needed.
        size_t entries = 0;
        for (const uint8_t* q = p; q < end && *q != 0 && bytes_fit(q + 1, end, *q); q += 1 + *q) ++entries;
        dict->reserve(entries);
        while (p < end) {
            size_t len = *p;
            if (len == 0) {
                ++p;
                break;
            }
            if (!bytes_fit(p + 1, end, len)) {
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
