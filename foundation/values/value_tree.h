// The value tree: binary form, reader (`ronsel::packed_value_t`) and writer
// (`ronsel::packed_writer_t`).
//
// Binary form (little-endian): an optional string dictionary (0x00, entries
// of a length byte 1-255 and the text, 0x00), then items. A type byte holds
// the type in bits 0-3, the size code s in bits 4-6 (a size field of 0 or
// 2^(s-1) bytes follows) and in bit 7 the close flag, which closes the
// innermost open container before this byte's item (0x80 alone is a bare
// close). Types: 1 null, 2 false, 3 true, 4 signed, 5 unsigned, 6 real,
// 7 string, 8 array, 9 object, 10 binary, 11 dictionary string.
//
// Decoded scalars are views into the bytes: a tree needs its bytes for as
// long as it lives. A decoded tree keeps its containers in one arena owned
// by its decoding context, freed when the last node referring to that
// context goes: a container or dictionary string copied out of the tree
// keeps the whole arena until it goes.
#pragma once
#include <cstdint>
#include <iosfwd>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "foundation/values/shared_string.h"

namespace ronsel {

enum packed_type_t : uint8_t {
    kPackedNone = 0,
    kPackedNull = 1,
    kPackedFalse = 2,
    kPackedTrue = 3,
    kPackedInt = 4,
    kPackedUint = 5,
    kPackedReal = 6,
    kPackedString = 7,
    kPackedArray = 8,
    kPackedObject = 9,
    kPackedBinary = 10,
    kPackedDictString = 11,
};
inline constexpr uint8_t kPackedCloseFlag = 0x80;

using packed_dictionary_t = std::vector<basic_string_t<char>>;

// Deeper nesting than this is refused (hostile data would exhaust the stack
// of the recursive copy, dump and destruction).
inline constexpr size_t kMaxPackedDepth = 512;

// How decoding ended.
enum class deserialize_status_t {
    ok,             // the root was closed
    truncated,      // the bytes ended inside open containers (the tree so far is the result)
    no_root,        // nothing decodable: no bytes, or a scalar where the root should be
    stopped,        // a structural stop (stray close, second root, items into a scalar)
    too_deep,       // containers nested deeper than kMaxPackedDepth: empty result
    overrun,        // a size field, payload or dictionary entry ran past the end: empty result
};

class packed_value_t;
class tree_builder_t;

// The items of a container: one block holding the header and, right after
// it, exactly as many items as were decoded. Appending past that moves the
// items to a separate, growing buffer, whose address then takes the place of
// the block's first own item.
template <class T>
class packed_list_t {
public:
    using value_type = T;
    using iterator = T*;
    using const_iterator = const T*;

    packed_list_t(const packed_list_t&) = delete;
    packed_list_t& operator=(const packed_list_t&) = delete;

    size_t size() const noexcept { return size_; }
    bool empty() const noexcept { return size_ == 0; }
    T* begin() noexcept { return data(); }
    T* end() noexcept { return data() + size_; }
    const T* begin() const noexcept { return data(); }
    const T* end() const noexcept { return data() + size_; }
    T& operator[](size_t i) noexcept { return data()[i]; }
    const T& operator[](size_t i) const noexcept { return data()[i]; }
    T& front() noexcept { return data()[0]; }
    const T& front() const noexcept { return data()[0]; }
    T& back() noexcept { return data()[size_ - 1]; }
    const T& back() const noexcept { return data()[size_ - 1]; }
    void push_back(T value);

protected:
    friend class packed_value_t;
    friend class tree_builder_t;
    packed_list_t() = default;
    ~packed_list_t() = default;

    // Bytes of a block before its own items: this header and the context,
    // and for objects their member index.
    static constexpr size_t kItemsOffset = std::is_same_v<T, packed_value_t> ? 16 : 24;

    // The block's own storage (room for at least one item, so that a
    // separate buffer's address fits there).
    T* own() const noexcept {
        return reinterpret_cast<T*>(reinterpret_cast<uintptr_t>(this) + kItemsOffset);
    }
    T* data() const noexcept { return spilled_ ? *reinterpret_cast<T* const*>(own()) : own(); }

    uint32_t size_ = 0;
    uint32_t capacity_ : 30 = 0;
    uint32_t spilled_ : 1 = 0;  // the items are in a separate buffer, not in the block's own storage
    uint32_t pooled_ : 1 = 0;   // the block lies in its tree's arena, not in a heap block of its own
};

class packed_value_t {
public:
    enum kind_t : uint8_t { kEmpty = 0, kArray = 1, kObject = 2, kScalar = 3 };
    struct object_t;
    struct context_t;
    using member_t = std::pair<basic_string_t<char>, packed_value_t>;
    using array_t = packed_list_t<packed_value_t>;
    using member_list_t = packed_list_t<member_t>;

    packed_value_t() noexcept = default;
    packed_value_t(const packed_value_t& other);
    packed_value_t(packed_value_t&& other) noexcept : bits_(other.bits_) { other.bits_ = 0; }
    packed_value_t& operator=(const packed_value_t& other);
    packed_value_t& operator=(packed_value_t&& other) noexcept;
    ~packed_value_t() {
        if (holds_context()) destroy();
    }

    // A scalar view of the item at pos (the bytes end at end).
    static packed_value_t scalar(const uint8_t* pos, const uint8_t* end,
                                 std::shared_ptr<const packed_dictionary_t> dictionary);
    static packed_value_t make_array(std::shared_ptr<const packed_dictionary_t> dictionary);
    static packed_value_t make_object(std::shared_ptr<const packed_dictionary_t> dictionary);

    kind_t kind() const noexcept {
        uintptr_t tag = bits_ & kTagMask;
        return tag >= kTagScalar ? kScalar : kind_t(tag);
    }
    bool is_empty() const noexcept { return kind() == kEmpty; }
    bool is_array() const noexcept { return kind() == kArray; }
    bool is_object() const noexcept { return kind() == kObject; }
    bool is_scalar() const noexcept { return kind() == kScalar; }

    // The scalar's type (0 for containers, empty nodes and positions at or past the end).
    uint8_t type() const noexcept;
    uint8_t size_code() const noexcept;
    bool is_null() const noexcept { return type() == kPackedNull; }
    bool is_bool() const noexcept { return type() == kPackedFalse || type() == kPackedTrue; }
    bool is_int() const noexcept { return type() == kPackedInt; }
    bool is_uint() const noexcept { return type() == kPackedUint; }
    bool is_real() const noexcept { return type() == kPackedReal; }
    bool is_string() const noexcept { return type() == kPackedString || type() == kPackedDictString; }
    bool is_binary() const noexcept { return type() == kPackedBinary; }

    std::pair<bool, bool> as_bool() const;
    std::pair<int16_t, bool> as_int16() const;
    std::pair<int32_t, bool> as_int32() const;
    std::pair<uint32_t, bool> as_uint32() const;
    std::pair<int64_t, bool> as_int64_ok() const;
    std::pair<uint64_t, bool> as_uint64_ok() const;
    std::pair<float, bool> as_float() const;
    std::pair<double, bool> as_double_ok() const;
    std::pair<basic_string_t<char>, bool> as_string_ok() const;
    std::pair<std::pair<const uint8_t*, const uint8_t*>, bool> as_binary() const;
    // Short forms: the value part only.
    double as_double() const { return as_double_ok().first; }
    int64_t as_int64() const { return as_int64_ok().first; }
    uint64_t as_uint64() const { return as_uint64_ok().first; }
    basic_string_t<char> as_string() const { return as_string_ok().first; }

    // The payload length of a string or binary item, as the reader steps over it
    // (s = 0 gives 0); {0, false} for other types or a size field past the end.
    std::pair<uint32_t, bool> raw_length() const;

    // Arrays.
    size_t size() const noexcept;  // elements of an array, members of an object, else 0
    const packed_value_t& at(size_t i) const;  // the empty node when out of range
    const array_t* elements() const noexcept { return is_array() ? array() : nullptr; }
    array_t* elements() noexcept { return is_array() ? array() : nullptr; }

    // Objects: members in the order they were decoded. Small objects are
    // searched in order; larger ones keep a hash index beside the members.
    const packed_value_t* find(const basic_string_t<char>& name) const;
    const packed_value_t& operator[](const basic_string_t<char>& name) const;  // empty node when missing
    const member_list_t* members() const noexcept;
    // Inserts unless the name is there; returns the member under the name and whether it is new.
    std::pair<packed_value_t*, bool> insert(const basic_string_t<char>& name, packed_value_t value);

    // The decoding context's dictionary. Decoded scalars other than
    // dictionary strings carry no context: none for them.
    const std::shared_ptr<const packed_dictionary_t>& dictionary() const noexcept;
    // A scalar's type byte.
    const uint8_t* position() const noexcept {
        uintptr_t tag = bits_ & kTagMask;
        if (tag == kTagScalar) return reinterpret_cast<const uint8_t*>(bits_ >> 3);
        return tag == kTagView ? view_position() : nullptr;
    }
    // The end of the bytes a scalar may read: the end given to scalar() or
    // to the decoder, or the end of a decoded scalar's own item.
    const uint8_t* bytes_end() const noexcept;

    // The diagnostic text dump.
    std::ostream& dump(std::ostream& out) const;
    std::string dump_text() const;

    static const packed_value_t& empty_node();

private:
    friend class tree_builder_t;

    // What the node's word holds, in its three low bits.
    static constexpr uintptr_t kTagMask = 7;
    enum tag_t : uintptr_t {
        kTagEmpty = 0,   // the empty node (the word is 0)
        kTagArray = 1,   // an array block
        kTagObject = 2,  // an object block
        kTagScalar = 3,  // a decoded scalar that needs no context: its type byte's address above the tag
        kTagView = 4,    // a scalar view (type byte and context): dictionary strings, scalar()
    };

    bool holds_context() const noexcept { return bits_ != 0 && (bits_ & kTagMask) != kTagScalar; }
    array_t* array() const noexcept { return reinterpret_cast<array_t*>(bits_ & ~kTagMask); }
    context_t* context() const noexcept;
    const uint8_t* view_position() const noexcept;
    void destroy() noexcept;

    // One tagged word (see tag_t). Containers and views hold one reference
    // to their shared decoding context (end of the bytes, dictionary, arena).
    uintptr_t bits_ = 0;
};

std::ostream& operator<<(std::ostream& out, const packed_value_t& v);

// Decodes the bytes [*cursor, end). *cursor moves past the bytes read. With
// lower_case_keys every member name is lower-cased (CP932 aware). Never reads
// past end; an item whose size field or payload does not fit ends decoding
// with the empty node and status overrun.
packed_value_t deserialize(const uint8_t*& cursor, const uint8_t* end, bool lower_case_keys,
                           deserialize_status_t* status = nullptr);

// The writer. A root scope owns the output state; child scopes (from the
// begin_member_* / begin_element_* calls) write into their parent's state.
// Scopes close their container when they end or are destroyed; child scopes
// must end before the root scope that owns their state.
class packed_writer_t {
public:
    struct state_t;

    // A root scope; with_dictionary makes strings of 1 to 255 bytes go through
    // a dictionary of strings.
    explicit packed_writer_t(bool with_dictionary = false);
    packed_writer_t(packed_writer_t&& other) noexcept;
    packed_writer_t& operator=(packed_writer_t&&) = delete;
    packed_writer_t(const packed_writer_t&) = delete;
    packed_writer_t& operator=(const packed_writer_t&) = delete;
    ~packed_writer_t();

    void begin_array();
    void begin_object();
    void end();
    bool is_open() const noexcept { return open_; }

    packed_writer_t begin_member_array(const basic_string_t<char>& key);
    packed_writer_t begin_member_object(const basic_string_t<char>& key);
    packed_writer_t begin_element_array();
    packed_writer_t begin_element_object();

    void write_bool(bool v);
    void write_int32(int32_t v);
    void write_uint32(uint32_t v);
    void write_int64(int64_t v);
    void write_float(float v);
    void write_double(double v);
    void write_string(const char* text, ptrdiff_t length = -1);
    void write_string(const basic_string_t<char>& text);

    // The general type-byte write behind every value: the type byte for type t
    // and size code s (absorbing a pending close), then the size field's
    // 2^(s-1) low bytes of size_field, little-endian (bytes past 8 are zero).
    void write_type(uint8_t type, uint8_t size_code, uint64_t size_field = 0);
    // Raw payload bytes behind a type byte (strings and binary blocks).
    void write_bytes(const void* data, size_t n);
    // The entry number of a text in the dictionary, added when new; -1 without
    // a dictionary or for a text that cannot be an entry (empty, over 255 bytes).
    int64_t dictionary_entry(const basic_string_t<char>& text);

    // Appends the finished bytes to out (emptied first when clear). The writer
    // is finished once; later writes are ignored.
    void finish(std::vector<uint8_t>& out, bool clear);

    // The size code for a count n: 0, 1 (<= 0xFF), 2 (<= 0xFFFF) or 3.
    static uint8_t size_code_for(uint64_t n) noexcept;

private:
    packed_writer_t(state_t* state, bool owns);
    packed_writer_t child();
    bool writable() const noexcept;

    state_t* state_ = nullptr;
    bool owns_ = false;
    bool open_ = false;
};

}  // namespace ronsel
