/*
 * Keeps a decoded value tree together with the bytes it points into, and turns load failures into
 * exceptions or log lines. A buffer enters through decode_value_tree, which hands it to a
 * loaded_tree_t before decoding; from then on buffer and tree move as one until release() drops
 * both. The error helpers write to the shared log stream or throw with an index put before the
 * text.
 */
#include "foundation/values/data_file.h"

#include <string>

#include "foundation/values/logstream.h"
#include "foundation/values/numeric.h"

namespace ronsel {

loaded_tree_t::loaded_tree_t(loaded_tree_t&& other) noexcept
    : root(std::move(other.root)), buffer(other.buffer), size(other.size), free_fn_(other.free_fn_) {
    other.root = packed_value_t();
    other.buffer = nullptr;
    other.size = 0;
    other.free_fn_ = nullptr;
}

loaded_tree_t& loaded_tree_t::operator=(loaded_tree_t&& other) noexcept {
    if (this != &other) {
        release();
        root = std::move(other.root);
        buffer = other.buffer;
        size = other.size;
        free_fn_ = other.free_fn_;
        other.root = packed_value_t();
        other.buffer = nullptr;
        other.size = 0;
        other.free_fn_ = nullptr;
    }
    return *this;
}

// The root is emptied before the buffer is freed because it points into those bytes. Clearing the
// fields makes a second call do nothing.
void loaded_tree_t::release() noexcept {
    root = packed_value_t();
    if (buffer && free_fn_) free_fn_(buffer);
    buffer = nullptr;
    size = 0;
    free_fn_ = nullptr;
}

namespace {
std::string formatted(const char* format, const char* text) {
    char buf[kFormatBufferSize];
    format_to_buffer(buf, format, text ? text : "");
    return buf;
}
}  // namespace

loaded_tree_t decode_value_tree(const load_request_t& request, void* buffer, size_t size,
                                loaded_tree_t::free_fn_t free_fn) {
    // The tree owns the buffer before decoding starts, so a throw further down still frees it.
    loaded_tree_t tree(packed_value_t(), buffer, size, free_fn);
    if (buffer && size != 0) {
        const uint8_t* cursor = static_cast<const uint8_t*>(buffer);
        tree.root = deserialize(cursor, cursor + size, request.lower_case_keys);
        // An optional file that decodes to nothing comes back with an empty root instead of
        // throwing.
        if (request.required && tree.root.is_empty())
            throw std::runtime_error(formatted("can't deserialize. %s", request.name));
    } else if (request.required) {
        throw std::runtime_error(formatted("can't load. %s", request.name));
    }
    return tree;
}

void report_deserialize_error(const char* name, const char* error_text) {
    logstream& out = logstream::instance();
    out << "rlib\\rdlDeserialize" << '(' << 81 << "): error: " << "deserialize. " << (error_text ? error_text : "")
        << ' ' << '"' << (name ? name : "") << '"' << "\r\n";
    out.flush();
}

void report_deserialize_error(const char* name, const std::exception& error) {
    report_deserialize_error(name, error.what());
}

void rethrow_with_index(unsigned index, const std::exception& error) {
    char buf[kFormatBufferSize];
    // Index 3 with the text "bad id" gives "3:bad id".
    format_to_buffer(buf, "%u:%s", index, error.what());
    throw std::runtime_error(buf);
}

}  // namespace ronsel
