#include "battle/data/bt_text.h"

#include <atomic>
#include <cstdlib>
#include <map>
#include <unordered_set>
#include <vector>

#include "battle/data/bt_log.h"
#include "foundation/files/file_io.h"
#include "foundation/files/path_keys.h"
#include "foundation/values/logstream.h"
#include "foundation/values/value_tree.h"

namespace ronsel {

namespace {

using text_t = basic_string_t<char>;

struct group_t {
    std::map<int32_t, text_t> single;
    std::map<int32_t, std::vector<text_t>> lists;
};

struct table_t {
    std::map<int32_t, group_t> groups;
    // Set once a load has finished (successfully or not) and cleared by the
    // unload. Lookups test it without the lock; the loader publishes the
    // groups before it sets the flag, so no lookup reads a table being filled.
    std::atomic<bool> ready{false};
};

table_t& table() {
    static table_t t;
    return t;
}

const text_t& empty_text() {
    static const text_t empty;
    return empty;
}

// Leading decimal digits as the C library reads them (0 when there are none).
int32_t text_key_number(const text_t& key) { return int32_t(std::strtol(key.c_str(), nullptr, 10)); }

void warn(const std::string& text) { log_warning_line(btlog::kText, __LINE__, text); }

struct pool_t {
    std::unordered_set<text_t, text_t::hasher, text_t::equal_to> texts;
    text_t get(const text_t& t) { return *texts.insert(t).first; }
    // An array element: null is the empty text, other values as the string
    // accessor reads them (the empty text where it reads nothing).
    text_t element(const packed_value_t& v) {
        if (v.is_null()) return {};
        auto [text, ok] = v.as_string_ok();
        return ok ? get(text) : text_t();
    }
};

void fill(table_t& t, const packed_value_t& root) {
    const auto* members = root.members();
    if (!members) {
        warn("btText unknown root type.");
        return;
    }
    pool_t pool;
    for (const auto& [group_key, group_value] : *members) {
        const auto* entries = group_value.members();
        if (!entries) {
            warn("btText unknown group type.");
            continue;
        }
        group_t& g = t.groups[text_key_number(group_key)];
        for (const auto& [key, value] : *entries) {
            int32_t number = text_key_number(key);
            if (const packed_value_t::array_t* items = value.elements()) {
                if (items->empty()) continue;
                const packed_value_t& first = items->front();
                g.single[number] = pool.element(first);
                if (items->size() >= 2) {
                    std::vector<text_t>& list = g.lists[number];
                    for (const packed_value_t& item : *items) list.push_back(pool.element(item));
                }
            } else if (value.is_string()) {
                g.single[number] = pool.get(value.as_string());
            } else {
                warn("btText unknown value type. " + printable_log_text(key.view()));
            }
        }
    }
}

}  // namespace

std::recursive_mutex& text_table_lock() { return ::text_table_lock(); }

void load_bt_text() {
    table_t& t = table();
    std::lock_guard<std::recursive_mutex> g(text_table_lock());
    if (t.ready.load(std::memory_order_acquire)) return;  // another caller loaded meanwhile
    owned_file_buffer_t file = load_file_owned(resource_path_t::from_key(10, "btText"));
    if (!file.data()) {
        warn("btText load error.");
    } else {
        const uint8_t* cursor = static_cast<const uint8_t*>(file.data());
        packed_value_t root = deserialize(cursor, cursor + file.size(), false);
        fill(t, root);
    }
    // A failed load is not retried until the next unload.
    t.ready.store(true, std::memory_order_release);
}

void unload_bt_text() {
    table_t& t = table();
    std::lock_guard<std::recursive_mutex> g(text_table_lock());
    t.groups.clear();
    t.ready.store(false, std::memory_order_release);
}

const basic_string_t<char>& find_bt_text(int32_t group, int32_t number) {
    table_t& t = table();
    if (!t.ready.load(std::memory_order_acquire)) load_bt_text();
    auto g = t.groups.find(group);
    if (g == t.groups.end()) return empty_text();
    auto s = g->second.single.find(number);
    return s == g->second.single.end() ? empty_text() : s->second;
}

const basic_string_t<char>& find_bt_text_item(int32_t group, int32_t number, unsigned index) {
    table_t& t = table();
    if (!t.ready.load(std::memory_order_acquire)) load_bt_text();
    auto g = t.groups.find(group);
    if (g == t.groups.end()) return empty_text();
    auto l = g->second.lists.find(number);
    if (l == g->second.lists.end() || index >= l->second.size()) return empty_text();
    return l->second[index];
}

}  // namespace ronsel
