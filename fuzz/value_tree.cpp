// Fuzz target: the value-tree decoder and every reading of its nodes.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <vector>

#include "foundation/system/log.h"
#include "foundation/values/value_tree.h"

namespace {

// Decodes the input twice, with the lower flag off and on, and puts each node of the tree through
// the same row of readings, whatever type it holds. The cursor must end inside the buffer, each
// member must be found under its own name, and a copied tree must dump the same text as its
// source.
void walk(const ronsel::packed_value_t& v, int depth) {
    (void)v.as_bool();
    (void)v.as_int16();
    (void)v.as_int32();
    (void)v.as_uint32();
    (void)v.as_int64_ok();
    (void)v.as_uint64_ok();
    (void)v.as_float();
    (void)v.as_double_ok();
    (void)v.as_string_ok();
    (void)v.as_binary();
    (void)v.raw_length();
    // Recursion follows the decoded nesting and stops at nodes that have neither elements nor
    // members.
    if (const auto* e = v.elements())
        for (const auto& c : *e) walk(c, depth + 1);
    if (const auto* m = v.members()) {
        for (const auto& [name, c] : *m) {
            if (v.find(name) == nullptr) __builtin_trap();
            walk(c, depth + 1);
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    set_logging_enabled(0);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // An exact-size copy, so reading one byte past the end is caught.
    std::vector<uint8_t> bytes(data, data + size);
    for (bool lower : {false, true}) {
        const uint8_t* begin = bytes.data();
        const uint8_t* cursor = begin;
        ronsel::deserialize_status_t status;
        ronsel::packed_value_t root = ronsel::deserialize(cursor, begin + size, lower, &status);
        // Equality with the end is allowed, as that is where a fully read input leaves the cursor.
        if (cursor < begin || cursor > begin + size) __builtin_trap();
        // The status is not consulted first, so whatever tree a failed decode returns is walked
        // too.
        walk(root, 0);
        std::ostringstream os;
        root.dump(os);
        ronsel::packed_value_t copy = root;
        if (copy.dump_text() != os.str()) __builtin_trap();
    }
    return 0;
}
