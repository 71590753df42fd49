/*
 * Keeps a registry in memory behind one recursive lock. The backend calls pass through to store_,
 * turn its answers into Win32 error codes and count reads and writes. A successful change takes a
 * fresh revision_, from which readers can tell that what they cached may be stale. Put and Get
 * reach the same store_ past the scripted failure and the counters, so a test can set up or
 * inspect values without disturbing what it measures.
 */
#include "platform/win32/fake/memory_registry.h"

#include "platform/win32/results.h"

namespace platform::fake {

using namespace win;

bool MemoryRegistry::KeyExists(std::string_view path) {
    std::lock_guard<std::recursive_mutex> g(lock_);
    ++reads_;
    return store_.KeyExists(path);
}

// Only a key that was not there before renews the revision; success is returned either way, and
// writes_ does not count it. When writes are set to fail, *created is left as it was.
LONG MemoryRegistry::CreateKey(std::string_view path, bool* created) {
    std::lock_guard<std::recursive_mutex> g(lock_);
    if (fail_writes_) return LONG(fail_writes_);
    bool c = store_.CreateKey(path);
    if (c) revision_ = backend::NewRegistryRevision();
    if (created) *created = c;
    return LONG(ERROR_SUCCESS);
}

LONG MemoryRegistry::GetValue(std::string_view path, std::string_view name, DWORD* type, std::string* data) {
    std::lock_guard<std::recursive_mutex> g(lock_);
    ++reads_;
    const registry::Value* v = store_.Find(path, name);
    if (!v) return LONG(ERROR_FILE_NOT_FOUND);
    if (type) *type = v->type;
    if (data) *data = v->data;
    return LONG(ERROR_SUCCESS);
}

LONG MemoryRegistry::SetValue(std::string_view path, std::string_view name, DWORD type, std::string_view data) {
    std::lock_guard<std::recursive_mutex> g(lock_);
    if (fail_writes_) return LONG(fail_writes_);
    DWORD r = store_.Set(path, name, type, data);
    if (r == ERROR_SUCCESS) ++writes_, revision_ = backend::NewRegistryRevision();
    return LONG(r);
}

LONG MemoryRegistry::DeleteValue(std::string_view path, std::string_view name) {
    std::lock_guard<std::recursive_mutex> g(lock_);
    if (fail_writes_) return LONG(fail_writes_);
    DWORD r = store_.DeleteValue(path, name);
    if (r == ERROR_SUCCESS) ++writes_, revision_ = backend::NewRegistryRevision();
    return LONG(r);
}

LONG MemoryRegistry::CountValues(std::string_view path, DWORD* count) {
    std::lock_guard<std::recursive_mutex> g(lock_);
    ++reads_;
    // Tells a missing key, an error that leaves *count alone, from a key with no values, which
    // succeeds.
    if (!store_.KeyExists(path)) return LONG(ERROR_FILE_NOT_FOUND);
    *count = DWORD(store_.ValueCount(path));
    return LONG(ERROR_SUCCESS);
}

LONG MemoryRegistry::DeleteKey(std::string_view path) {
    std::lock_guard<std::recursive_mutex> g(lock_);
    if (fail_writes_) return LONG(fail_writes_);
    DWORD r = store_.DeleteKey(path);
    if (r == ERROR_SUCCESS) ++writes_, revision_ = backend::NewRegistryRevision();
    return LONG(r);
}

void MemoryRegistry::Put(std::string_view path, std::string_view name, DWORD type, std::string_view data) {
    std::lock_guard<std::recursive_mutex> g(lock_);
    store_.Set(path, name, type, data);
    revision_ = backend::NewRegistryRevision();
}

void MemoryRegistry::PutDword(std::string_view path, std::string_view name, DWORD value) {
    // Lowest byte first, as REG_DWORD data is stored: 0x01020304 becomes 04 03 02 01.
    char b[4] = {char(value & 0xFF), char((value >> 8) & 0xFF), char((value >> 16) & 0xFF), char(value >> 24)};
    Put(path, name, REG_DWORD, std::string_view(b, 4));
}

std::optional<registry::Value> MemoryRegistry::Get(std::string_view path, std::string_view name) {
    std::lock_guard<std::recursive_mutex> g(lock_);
    const registry::Value* v = store_.Find(path, name);
    if (!v) return std::nullopt;
    return *v;
}

void MemoryRegistry::Clear() {
    std::lock_guard<std::recursive_mutex> g(lock_);
    store_.Clear();
    fail_writes_ = 0;
    writes_ = 0;
    reads_ = 0;
    revision_ = backend::NewRegistryRevision();
}

uint64_t MemoryRegistry::Revision() {
    std::lock_guard<std::recursive_mutex> g(lock_);
    return revision_;
}

registry::Store& MemoryRegistry::store() {
    std::lock_guard<std::recursive_mutex> g(lock_);
    // Renewed when the reference is handed out, not when the caller changes something through it,
    // so call store() again for each later round of changes.
    revision_ = backend::NewRegistryRevision();
    return store_;
}

MemoryRegistry& Registry() {
    static MemoryRegistry r;
    return r;
}

}  // namespace platform::fake
