// The settings file parser: any text either parses or is rejected with a
// reason; a parsed store writes a text that parses to the same store.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/win32/registry_store.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    win::registry::Store store;
    std::string error;
    if (!win::registry::Store::Parse(text, &store, &error)) {
        if (error.empty()) std::abort();
        return 0;
    }
    std::string once = store.Serialize();
    win::registry::Store again;
    if (!win::registry::Store::Parse(once, &again, &error)) std::abort();
    if (again.Serialize() != once) std::abort();
    return 0;
}
