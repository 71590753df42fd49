/*
 * Implements a string whose copies share one counted heap buffer, freed when the last of them lets
 * go. The empty text has no buffer: a null pointer stands for it, and make and allocate return
 * that for a count of 0. Because buffers are shared, changing case builds a new one and moves it
 * in.
 */
#include "foundation/values/shared_string.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "platform/win32/text.h"

namespace ronsel {

namespace {

using buffer_t = basic_string_t<char>::buffer_t;

// The allocation failure of the framework's strings.
struct bad_allocation : std::bad_alloc {
    const char* what() const noexcept override { return "bad allocation"; }
};

buffer_t* new_buffer(size_t n) {
    // Header (count, length, hash) then n bytes and the terminating zero.
    if (n > 0xFFFFFFF0u) throw bad_allocation();
    // text is declared with one byte, so the size is counted from its offset: 5 characters take
    // the header plus 6 bytes.
    void* p = std::malloc(offsetof(buffer_t, text) + n + 1);
    if (!p) throw bad_allocation();
    buffer_t* b = static_cast<buffer_t*>(p);
    new (&b->count) std::atomic<uint32_t>(1);
    b->length = uint32_t(n);
    new (&b->hash) std::atomic<uint32_t>(0);
    b->text[n] = '\0';
    return b;
}

// CP932 aware: single-byte letters change, double-byte characters stay intact.
template <class F>
void map_single_bytes(char* p, size_t n, F f) {
    for (size_t i = 0; i < n; ++i) {
        unsigned char c = static_cast<unsigned char>(p[i]);
        // A trail byte can equal an ASCII letter, such as 0x61, so it is skipped together with its
        // lead byte.
        if (win::text::IsLeadByte(c) && i + 1 < n) {
            ++i;
            continue;
        }
        p[i] = f(p[i]);
    }
}

}  // namespace

uint32_t shared_string_hash(const char* text, size_t n) noexcept {
    uint32_t h = 0x811c9dc5u;
    if (n == 0) return h;
    // At most 10 bytes are sampled: 9 characters are all read, while 25 give step 3 and 9 samples.
    size_t step = n / 10 + 1;
    for (size_t i = 0; i < n; i += step) {
        uint32_t b = uint32_t(int32_t(static_cast<signed char>(text[i])));
        h = (h * 16777619u) ^ b;
    }
    // 0 is kept for a hash not yet computed.
    return h == 0 ? 1 : h;
}

basic_string_t<char>::basic_string_t(const char* text) {
    if (text && *text) *this = make(text, -1);
}

basic_string_t<char> basic_string_t<char>::make(const char* text, ptrdiff_t length) {
    basic_string_t s;
    if (!text) return s;
    size_t n = length < 0 ? std::strlen(text) : size_t(length);
    if (n == 0) return s;
    s.buf_ = new_buffer(n);
    std::memcpy(s.buf_->text, text, n);
    return s;
}

basic_string_t<char> basic_string_t<char>::allocate(size_t n) {
    basic_string_t s;
    if (n == 0) return s;
    s.buf_ = new_buffer(n);
    std::memset(s.buf_->text, 0, n);
    return s;
}

basic_string_t<char>& basic_string_t<char>::copy_assign(const basic_string_t& other) noexcept {
    if (this == &other || buf_ == other.buf_) return *this;
    buffer_t* b = other.buf_;
    if (b) b->count.fetch_add(1, std::memory_order_relaxed);
    release();
    buf_ = b;
    return *this;
}

basic_string_t<char>& basic_string_t<char>::move_assign(basic_string_t& other) noexcept {
    if (this == &other) return *this;
    // Also right when both share a buffer: the count drops from 2 to 1 and other's reference is
    // taken over.
    release();
    buf_ = other.buf_;
    other.buf_ = nullptr;
    return *this;
}

void basic_string_t<char>::release() noexcept {
    buffer_t* b = buf_;
    buf_ = nullptr;
    // fetch_sub returns the old count, so 1 means this was the last owner. acq_rel makes the other
    // owners' accesses happen before the free.
    if (b && b->count.fetch_sub(1, std::memory_order_acq_rel) == 1) std::free(b);
}

uint32_t basic_string_t<char>::hash() const noexcept {
    if (!buf_) return 0x811c9dc5u;
    uint32_t h = buf_->hash.load(std::memory_order_relaxed);
    if (h != 0) return h;
    h = shared_string_hash(buf_->text, buf_->length);
    // Threads may race here, but they store the same value. Text must be filled in before the
    // first call, as the cached hash is not renewed.
    buf_->hash.store(h, std::memory_order_relaxed);
    return h;
}

bool basic_string_t<char>::differs(const basic_string_t& a, const basic_string_t& b) noexcept {
    if (a.buf_ == b.buf_) return false;
    size_t n = a.size();
    if (n != b.size()) return true;
    return std::memcmp(a.c_str(), b.c_str(), n) != 0;
}

void basic_string_t<char>::to_upper() {
    if (!buf_) return;
    // The copy leaves other owners' text alone and starts with no cached hash.
    basic_string_t s = make(buf_->text, ptrdiff_t(buf_->length));
    map_single_bytes(s.buf_->text, s.size(), [](char c) { return (c >= 'a' && c <= 'z') ? char(c - 32) : c; });
    *this = std::move(s);
}

void basic_string_t<char>::to_lower() {
    if (!buf_) return;
    basic_string_t s = make(buf_->text, ptrdiff_t(buf_->length));
    map_single_bytes(s.buf_->text, s.size(), [](char c) { return (c >= 'A' && c <= 'Z') ? char(c + 32) : c; });
    *this = std::move(s);
}

}  // namespace ronsel
