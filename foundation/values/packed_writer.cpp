/*
 * Serialises nested values into a compact stream of tagged bytes. A value starts with a code byte
 * giving its type and the width of the size or number that follows. Writers for nested containers
 * share the state of the writer that created it, so all bytes land in one body in call order; a
 * child must end before its parent writes on, and the owner must outlive its children. finish puts
 * the string dictionary in front of the body and stops further writing.
 */
#include <cmath>
#include <cstring>
#include <unordered_map>

#include "foundation/values/numeric.h"
#include "foundation/values/value_tree.h"

namespace ronsel {

struct packed_writer_t::state_t {
    bool with_dictionary = false;
    std::unordered_map<basic_string_t<char>, uint32_t, basic_string_t<char>::hasher, basic_string_t<char>::equal_to>
        dictionary{8};
    std::vector<uint8_t> dictionary_bytes;
    std::vector<uint8_t> body;
    // True while the last body byte is a bare close flag that the next value's code can still be
    // merged into.
    bool pending_close = false;
    bool finished = false;
};

packed_writer_t::packed_writer_t(bool with_dictionary) : state_(new state_t), owns_(true) {
    state_->with_dictionary = with_dictionary;
    state_->dictionary.max_load_factor(1.0f);
}

packed_writer_t::packed_writer_t(state_t* state, bool owns) : state_(state), owns_(owns) {}

packed_writer_t::packed_writer_t(packed_writer_t&& other) noexcept
    : state_(other.state_), owns_(other.owns_), open_(other.open_) {
    other.state_ = nullptr;
    other.owns_ = false;
    // Without this the moved-from writer's destructor would close the container a second time.
    other.open_ = false;
}

packed_writer_t::~packed_writer_t() {
    end();
    if (owns_) delete state_;
}

bool packed_writer_t::writable() const noexcept { return state_ && !state_->finished; }

uint8_t packed_writer_t::size_code_for(uint64_t n) noexcept {
    if (n == 0) return 0;
    if (n <= 0xFF) return 1;
    if (n <= 0xFFFF) return 2;
    return 3;
}

void packed_writer_t::write_type(uint8_t type, uint8_t size_code, uint64_t size_field) {
    if (!writable()) return;
    std::vector<uint8_t>& body = state_->body;
    uint8_t code = uint8_t(((size_code & 7) << 4) | (type & 0x0F));
    if (state_->pending_close) {
        // One byte then says both that a container closed and which value follows it.
        body.back() = uint8_t(kPackedCloseFlag | code);
        state_->pending_close = false;
    } else {
        body.push_back(code);
    }
    // Size codes 1, 2, 3 and 4 give 1, 2, 4 and 8 bytes, lowest byte first: 300 with code 2 is
    // written as 0x2C 0x01.
    size_t n = size_code == 0 ? 0 : size_t(1) << ((size_code & 7) - 1);
    for (size_t i = 0; i < n; ++i) body.push_back(i < 8 ? uint8_t(size_field >> (8 * i)) : 0);
}

void packed_writer_t::write_bytes(const void* data, size_t n) {
    if (!writable() || n == 0) return;
    const uint8_t* p = static_cast<const uint8_t*>(data);
    state_->body.insert(state_->body.end(), p, p + n);
}

void packed_writer_t::begin_array() {
    // A writer holds at most one open container, so starting another closes the previous one.
    end();
    if (!writable()) return;
    write_type(kPackedArray, 0);
    open_ = true;
}

void packed_writer_t::begin_object() {
    end();
    if (!writable()) return;
    write_type(kPackedObject, 0);
    open_ = true;
}

void packed_writer_t::end() {
    if (!open_) return;
    open_ = false;
    if (!writable()) return;
    // Closings do not merge with each other: two containers ending in a row leave two flag bytes,
    // and only the second takes the next value's code.
    state_->body.push_back(kPackedCloseFlag);
    state_->pending_close = true;
}

packed_writer_t packed_writer_t::child() { return packed_writer_t(state_, false); }

// The key goes out as an ordinary string just before its container. The returned writer closes the
// array when it ends or is destroyed.
packed_writer_t packed_writer_t::begin_member_array(const basic_string_t<char>& key) {
    write_string(key);
    packed_writer_t c = child();
    c.begin_array();
    return c;
}

packed_writer_t packed_writer_t::begin_member_object(const basic_string_t<char>& key) {
    write_string(key);
    packed_writer_t c = child();
    c.begin_object();
    return c;
}

packed_writer_t packed_writer_t::begin_element_array() {
    packed_writer_t c = child();
    c.begin_array();
    return c;
}

packed_writer_t packed_writer_t::begin_element_object() {
    packed_writer_t c = child();
    c.begin_object();
    return c;
}

void packed_writer_t::write_bool(bool v) { write_type(v ? kPackedTrue : kPackedFalse, 0); }

void packed_writer_t::write_int32(int32_t v) {
    // Picks the narrowest width that keeps the sign: -200 gets code 2 and the bytes 0x38 0xFF,
    // while 0 is the code byte alone.
    uint8_t s = v == 0 ? 0 : (v >= -128 && v <= 127) ? 1 : (v >= -32768 && v <= 32767) ? 2 : 3;
    write_type(kPackedInt, s, uint64_t(int64_t(v)));
}

void packed_writer_t::write_uint32(uint32_t v) {
    uint8_t s = v == 0 ? 0 : v < 256 ? 1 : v < 65536 ? 2 : 3;
    write_type(kPackedUint, s, v);
}

void packed_writer_t::write_int64(int64_t v) {
    if (v >= INT32_MIN && v <= INT32_MAX) {
        write_int32(int32_t(v));
        return;
    }
    write_type(kPackedInt, 4, uint64_t(v));
}

void packed_writer_t::write_float(float v) {
    // A whole number in the 32-bit range is written as an integer; the range
    // is checked before any conversion.
    if (is_whole_int32(v)) {
        write_int32(trunc_to_int32(v));
        return;
    }
    uint32_t bits;
    std::memcpy(&bits, &v, 4);
    write_type(kPackedReal, 3, bits);
}

void packed_writer_t::write_double(double v) {
    if (is_whole_int64(v)) {
        write_int64(trunc_to_int64(v));
        return;
    }
    float f = narrow_to_float(v);
    // Four bytes are enough when the float gives back the same double: 0.5 passes, 0.1 needs
    // eight. NaN is tested apart because it never equals itself.
    if (std::isnan(v) || std::isinf(v) || double(f) == v) {
        uint32_t bits;
        std::memcpy(&bits, &f, 4);
        write_type(kPackedReal, 3, bits);
        return;
    }
    uint64_t bits;
    std::memcpy(&bits, &v, 8);
    write_type(kPackedReal, 4, bits);
}

// Returns the text's index, adding it on first use, or -1 when it must be written inline. The
// limit of 255 comes from the one-byte length.
int64_t packed_writer_t::dictionary_entry(const basic_string_t<char>& text) {
    if (!state_ || !state_->with_dictionary || text.empty() || text.size() > 255) return -1;
    auto it = state_->dictionary.find(text);
    if (it != state_->dictionary.end()) return it->second;
    uint32_t index = uint32_t(state_->dictionary.size());
    std::vector<uint8_t>& bytes = state_->dictionary_bytes;
    if (index == 0) {
        bytes.reserve(4096);
        // Opens the dictionary block. Empty texts are refused above, so no entry has length 0 and
        // the 0x00 that finish appends can mark the end.
        bytes.push_back(0x00);
    }
    bytes.push_back(uint8_t(text.size()));
    bytes.insert(bytes.end(), text.c_str(), text.c_str() + text.size());
    state_->dictionary.emplace(text, index);
    return index;
}

void packed_writer_t::write_string(const basic_string_t<char>& text) {
    if (!writable()) return;
    int64_t entry = dictionary_entry(text);
    if (entry >= 0) {
        write_type(kPackedDictString, size_code_for(uint64_t(entry)), uint64_t(entry));
        return;
    }
    uint64_t n = text.size();
    write_type(kPackedString, size_code_for(n), n);
    write_bytes(text.c_str(), size_t(n));
}

void packed_writer_t::write_string(const char* text, ptrdiff_t length) {
    if (!writable()) return;
    write_string(basic_string_t<char>::make(text ? text : "", text ? length : 0));
}

void packed_writer_t::finish(std::vector<uint8_t>& out, bool clear) {
    if (!state_) return;
    if (state_->finished) {
        if (clear) out.clear();
        return;
    }
    // Must come before finished is set, since end writes no close flag after that.
    end();
    if (clear) out.clear();
    if (!state_->dictionary.empty()) {
        out.insert(out.end(), state_->dictionary_bytes.begin(), state_->dictionary_bytes.end());
        out.push_back(0x00);
        state_->dictionary.clear();
        state_->dictionary_bytes.clear();
    }
    out.insert(out.end(), state_->body.begin(), state_->body.end());
    state_->finished = true;
}

}  // namespace ronsel
