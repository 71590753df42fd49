// Value-tree data files: found through the data path key (10, ".dat"), read
// whole, decoded, and handed back together with the bytes the tree points into.
#pragma once
#include <cstddef>
#include <cstdint>
#include <exception>
#include <stdexcept>
#include <string>

#include "foundation/values/value_tree.h"

namespace ronsel {

struct load_request_t {
    const char* name = "";         // the bare name of the data file
    bool lower_case_keys = false;  // passed to the decoder
    bool required = false;         // a missing or undecodable file throws
    // For a file a game may go without: what the game is without it. A
    // missing file is then told once in a run, as information ("data:
    // information: the game has no table \"<name>\" (it is optional);
    // <without_it>"), where the loader would log "... is not found.".
    const char* without_it = nullptr;
};

// A decoded tree and its bytes, released together. Moves, never copies.
class loaded_tree_t {
public:
    using free_fn_t = void (*)(void*);

    loaded_tree_t() = default;
    loaded_tree_t(packed_value_t root, void* buffer, size_t size, free_fn_t free_fn)
        : root(std::move(root)), buffer(buffer), size(size), free_fn_(free_fn) {}
    loaded_tree_t(loaded_tree_t&& other) noexcept;
    loaded_tree_t& operator=(loaded_tree_t&& other) noexcept;
    loaded_tree_t(const loaded_tree_t&) = delete;
    loaded_tree_t& operator=(const loaded_tree_t&) = delete;
    ~loaded_tree_t() { release(); }

    // Destroys the tree, then frees the buffer (when there is one).
    void release() noexcept;

    packed_value_t root;
    void* buffer = nullptr;
    size_t size = 0;

private:
    free_fn_t free_fn_ = nullptr;
};

// Whether the data file make_path(10, name) is there (a loose file or an
// archive entry): a caller to whom the file is optional asks first.
bool data_file_exists(const char* name);

// Loads the data file make_path(10, name) through load_file and decodes it.
// Throws std::runtime_error("can't load. <name>") or ("can't deserialize. <name>")
// only for required files. A missing optional file (`without_it` given) gives
// an empty tree.
loaded_tree_t load_value_tree(const load_request_t& request);

// The decoding half of load_value_tree over bytes already loaded: the tree
// takes the buffer (buffer may be null; size 0 gives an empty root).
loaded_tree_t decode_value_tree(const load_request_t& request, void* buffer, size_t size,
                                loaded_tree_t::free_fn_t free_fn);

// Writes: rlib\rdlDeserialize(81): error: deserialize. <error text> "<name>"\r\n
void report_deserialize_error(const char* name, const std::exception& error);
void report_deserialize_error(const char* name, const char* error_text);

// Throws std::runtime_error with the text "%u:%s" (index, error text).
[[noreturn]] void rethrow_with_index(unsigned index, const std::exception& error);

}  // namespace ronsel
