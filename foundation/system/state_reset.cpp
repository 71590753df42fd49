/*
 * Collects the resets that StateReset constructors register and runs them on request, all together
 * or one by name. The list is sorted lazily, on the first read after a registration, and readers
 * work on a copy taken under the lock.
 */
#include "foundation/system/state_reset.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <tuple>

namespace foundation {
namespace {

struct Entry {
    const char* name;
    StateLayer layer;
    void (*reset)();
};

// Filled by static initialisers of other files: built on first use.
struct Registry {
    std::mutex lock;
    std::vector<Entry> entries;
    bool sorted = false;
};

Registry& registry() {
    static Registry r;
    return r;
}

std::vector<Entry> ordered_entries() {
    Registry& r = registry();
    std::lock_guard<std::mutex> g(r.lock);
    if (!r.sorted) {
        std::sort(r.entries.begin(), r.entries.end(), [](const Entry& a, const Entry& b) {
            // Higher layers go first, so kAppLayer (7) comes before kFoundationLayer (1); equal
            // layers are ordered by name.
            if (a.layer != b.layer) return a.layer > b.layer;
            return std::strcmp(a.name, b.name) < 0;
        });
        r.sorted = true;
    }
    // Returned by value, so callers loop without the lock and a registration made meanwhile cannot
    // invalidate their iterators.
    return r.entries;
}

}  // namespace

StateReset::StateReset(const char* name, StateLayer layer, void (*reset)()) {
    Registry& r = registry();
    std::lock_guard<std::mutex> g(r.lock);
    r.entries.push_back(Entry{name, layer, reset});
    // The new entry sits at the end, so the next read must sort again.
    r.sorted = false;
}

void reset_all_state() {
    // Run outside the lock: a reset may log, and the log is foundation state too.
    for (const Entry& e : ordered_entries()) e.reset();
}

bool reset_state(const char* name) {
    for (const Entry& e : ordered_entries()) {
        if (std::strcmp(e.name, name) == 0) {
            e.reset();
            return true;
        }
    }
    return false;
}

std::vector<std::string> registered_state_resets() {
    std::vector<std::string> names;
    for (const Entry& e : ordered_entries()) names.emplace_back(e.name);
    return names;
}

}  // namespace foundation
