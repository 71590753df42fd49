// The framework's string: a reference-counted, immutable CP932 text that
// copies by sharing, knows its length and caches its hash.
#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace ronsel {

template <class CharT>
class basic_string_t;

template <>
class basic_string_t<char> {
public:
    // The shared buffer: count, length, cached hash (0 = not yet), text, zero.
    struct buffer_t {
        std::atomic<uint32_t> count;
        uint32_t length;
        std::atomic<uint32_t> hash;
        char text[1];
    };

    basic_string_t() = default;
    basic_string_t(const char* text);  // null and "" give the empty text
    basic_string_t(std::string_view text) : basic_string_t(make(text.data(), ptrdiff_t(text.size()))) {}
    basic_string_t(const basic_string_t& other) noexcept : buf_(other.buf_) { add_ref(); }
    basic_string_t(basic_string_t&& other) noexcept : buf_(other.buf_) { other.buf_ = nullptr; }
    ~basic_string_t() { release(); }
    basic_string_t& operator=(const basic_string_t& other) noexcept { return copy_assign(other); }
    basic_string_t& operator=(basic_string_t&& other) noexcept { return move_assign(other); }

    // length -1: up to the terminating zero. A count of 0 gives the empty text.
    static basic_string_t make(const char* text, ptrdiff_t length);
    // A fresh buffer of n bytes (count 1, hash 0), to be filled through data().
    static basic_string_t allocate(size_t n);

    basic_string_t& copy_assign(const basic_string_t& other) noexcept;
    basic_string_t& move_assign(basic_string_t& other) noexcept;
    void release() noexcept;

    uint32_t hash() const noexcept;
    static bool differs(const basic_string_t& a, const basic_string_t& b) noexcept;

    void to_upper();
    void to_lower();

    size_t size() const noexcept { return buf_ ? buf_->length : 0; }
    bool empty() const noexcept { return buf_ == nullptr; }
    const char* c_str() const noexcept { return buf_ ? buf_->text : ""; }
    const char* data() const noexcept { return c_str(); }
    char* mutable_data() noexcept { return buf_ ? buf_->text : nullptr; }  // only while filling a new buffer
    std::string_view view() const noexcept { return {c_str(), size()}; }
    uint32_t use_count() const noexcept { return buf_ ? buf_->count.load() : 0; }
    const buffer_t* buffer() const noexcept { return buf_; }

    friend bool operator==(const basic_string_t& a, const basic_string_t& b) noexcept { return !differs(a, b); }

    // Hash map adaptors: the framework's hash and equality.
    struct hasher {
        size_t operator()(const basic_string_t& s) const noexcept { return s.hash(); }
    };
    struct equal_to {
        bool operator()(const basic_string_t& a, const basic_string_t& b) const noexcept { return !differs(a, b); }
    };

private:
    void add_ref() noexcept {
        if (buf_) buf_->count.fetch_add(1, std::memory_order_relaxed);
    }
    buffer_t* buf_ = nullptr;
};

using shared_string = basic_string_t<char>;

// The hash of a byte string (a variant of 32-bit FNV-1 that samples long texts).
uint32_t shared_string_hash(const char* text, size_t n) noexcept;

}  // namespace ronsel
