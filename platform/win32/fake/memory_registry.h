// In-memory settings store for tests: values of any type and size, and writes
// that fail on demand.
#pragma once
#include <mutex>
#include <optional>
#include <string>

#include "platform/win32/registry.h"
#include "platform/win32/registry_store.h"
#include "platform/win32/results.h"

namespace platform::fake {

class MemoryRegistry final : public win::backend::Registry {
public:
    bool KeyExists(std::string_view path) override;
    win::LONG CreateKey(std::string_view path, bool* created) override;
    win::LONG GetValue(std::string_view path, std::string_view name, win::DWORD* type, std::string* data) override;
    win::LONG SetValue(std::string_view path, std::string_view name, win::DWORD type, std::string_view data) override;
    win::LONG DeleteValue(std::string_view path, std::string_view name) override;
    win::LONG CountValues(std::string_view path, win::DWORD* count) override;
    win::LONG DeleteKey(std::string_view path) override;
    uint64_t Revision() override;

    // Test helpers. Paths as "Software\Quellmoor\orven4\main".
    void Put(std::string_view path, std::string_view name, win::DWORD type, std::string_view data);
    void PutDword(std::string_view path, std::string_view name, win::DWORD value);
    std::optional<win::registry::Value> Get(std::string_view path, std::string_view name);
    // Every create, set and delete fails with `error` (0 = writes work again).
    void FailWrites(win::DWORD error = win::ERROR_ACCESS_DENIED) { fail_writes_ = error; }
    int writes() const { return writes_; }  // successful sets and deletes
    int reads() const { return reads_; }    // key look-ups and value reads asked of the store
    void Clear();
    // The caller may change the store: readers take it as changed.
    win::registry::Store& store();

private:
    std::recursive_mutex lock_;
    win::registry::Store store_;
    win::DWORD fail_writes_ = 0;
    int writes_ = 0;
    int reads_ = 0;
    uint64_t revision_ = win::backend::NewRegistryRevision();
};

MemoryRegistry& Registry();

}  // namespace platform::fake
