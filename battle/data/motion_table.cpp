/*
 * Turns the decoded value tree into lookup maps and answers queries from them. A lookup that finds
 * both maps empty triggers the load, which routes each member by its numeric key either to the map
 * of whole ids or to the nested map of group and model. The entries keep raw pointers to command
 * arrays inside the decoded tree, so the tree and the maps share one holder and are cleared
 * together. Callers must not keep a returned entry past an unload, which the registered state
 * reset also performs.
 */
#include "battle/data/motion_table.h"

#include <algorithm>
#include <cstdlib>
#include <exception>
#include <limits>
#include <optional>

#include "foundation/system/state_reset.h"
#include "foundation/values/data_file.h"

namespace ronsel::battle {

namespace {

// Keys in this inclusive range are whole skill ids; a nonzero key outside it is split into a group
// and a model number.
constexpr int32_t kSingleFirst = 0x1000000;
constexpr int32_t kSingleLast = 0x1FFFFFF;

struct holder_t {
    std::optional<loaded_tree_t> file;  // the command arrays point into it
    std::map<int32_t, motion_set_t> single;
    // Outer key: the 12-bit group; inner key: the low 12 bits of the model number.
    std::map<int32_t, std::map<int32_t, motion_set_t>> double_map;
};

holder_t& holder() {
    static holder_t h;
    return h;
}

// The decimal number at the start of the text; 0 when it starts with none.
// Values beyond 32 bits saturate.
int32_t key_number(std::string_view text) {
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
    int64_t value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        value = value * 10 + (text[i] - '0');
        // Capping after each digit keeps the next multiplication by ten within 64 bits, however
        // long the text is. "-5000000000" stops at 2^32, is negated and then clamps to the lowest
        // 32-bit value.
        if (value > int64_t(1) << 32) value = int64_t(1) << 32;
    }
    if (negative) value = -value;
    return int32_t(std::clamp<int64_t>(value, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

// An integer element: its value, or none for other types.
std::optional<int64_t> integer_of(const packed_value_t& v) {
    if (v.is_int()) {
        auto [i, ok] = v.as_int64_ok();
        if (ok) return i;
    } else if (v.is_uint()) {
        auto [u, ok] = v.as_uint64_ok();
        if (ok) return u > uint64_t(std::numeric_limits<int64_t>::max()) ? std::numeric_limits<int64_t>::max() : int64_t(u);
    }
    return std::nullopt;
}

// The type test comes first so that only numeric elements count; other types give none instead of
// a converted value.
std::optional<double> number_of(const packed_value_t& v) {
    if (!v.is_int() && !v.is_uint() && !v.is_real()) return std::nullopt;
    auto [d, ok] = v.as_double_ok();
    if (!ok) return std::nullopt;
    return d;
}

// Saturates instead of wrapping, so a nonzero key cannot turn into 0.
int32_t section_key(int64_t key) {
    return int32_t(std::clamp<int64_t>(key, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

// Needs a non-empty array, which the loader checks. Element 0 is the timing, element 1 the motion
// name, and the rest is a stream of commands and section markers.
motion_set_t make_entry(const packed_value_t::array_t& items) {
    motion_set_t entry;
    const packed_value_t& timing = items[0];
    if (const packed_value_t::array_t* t = timing.elements()) {
        entry.has_timing = true;
        // Element 0 of the timing is the duration and the rest are time points: [30, 20, 10] gives
        // times 10, 20 and duration 30. Elements that are not numbers are skipped.
        for (size_t k = 1; k < t->size(); ++k)
            if (std::optional<double> time = number_of((*t)[k])) entry.times.push_back(*time);
        std::sort(entry.times.begin(), entry.times.end());
        // Guarantees one time point, which the back() call below relies on when no duration is
        // given.
        if (entry.times.empty()) entry.times.push_back(0.0);
        std::optional<double> duration = t->empty() ? std::nullopt : number_of((*t)[0]);
        entry.duration = duration ? *duration : entry.times.back();
    }
    if (items.size() > 1) {
        basic_string_t<char> name = items[1].as_string();
        name.to_lower();
        entry.motion.assign(name.c_str(), name.size());
    }
    // Commands that come before the first marker belong to section 1 at time 0.
    int32_t key = 1;
    double time = 0.0;
    for (size_t k = 2; k < items.size(); ++k) {
        const packed_value_t::array_t* item = items[k].elements();
        if (!item || item->empty()) continue;
        std::optional<int64_t> head = integer_of((*item)[0]);
        if (head && *head != 0) {
            // A nonzero integer head makes a command, filed under the section and time currently
            // in force. After the first two elements, [5], [0, 2, 1.5], [7] files the first under
            // section 1 at 0 and the last under section 2 at 1.5.
            entry.sections[key][time].push_back(&items[k]);
            continue;
        }
        std::optional<int64_t> next = item->size() > 1 ? integer_of((*item)[1]) : std::nullopt;
        // A marker without a nonzero integer section key is ignored, and the previous section and
        // time stay in force.
        if (!next || *next == 0) continue;
        key = section_key(*next);
        std::optional<double> at = item->size() > 2 ? number_of((*item)[2]) : std::nullopt;
        // A marker without a time starts at 0; it does not inherit the time of the marker before
        // it.
        time = at ? *at : 0.0;
    }
    // Sections and keys left without commands go.
    for (auto s = entry.sections.begin(); s != entry.sections.end();) {
        for (auto t = s->second.begin(); t != s->second.end();)
            t = t->second.empty() ? s->second.erase(t) : std::next(t);
        s = s->second.empty() ? entry.sections.erase(s) : std::next(s);
    }
    return entry;
}

void reset_motion_table() { unload_motion_table(); }
const foundation::StateReset kMotionReset("battle.motion_table", foundation::kSubsystemLayer, reset_motion_table);

}  // namespace

void load_motion_table() {
    holder_t& h = holder();
    // Only a tree that holds a buffer counts as loaded; otherwise the next call tries to read the
    // file again.
    if (h.file && h.file->buffer) return;
    // The old entries go before the tree is replaced, since their commands point into it.
    h.single.clear();
    h.double_map.clear();
    h.file.emplace(load_value_tree({"btMotion", false, false, "the units play their sprites' own animations"}));
    const packed_value_t::member_list_t* members = h.file->root.members();
    if (!h.file->root.is_object() || !members) return;
    for (const packed_value_t::member_t& member : *members) {
        const packed_value_t::array_t* items = member.second.elements();
        if (!items || items->empty()) continue;
        int32_t key = key_number(member.first.view());
        if (key == 0) continue;
        try {
            if (key >= kSingleFirst && key <= kSingleLast) {
                // The first member wins when two names parse to the same number, such as "12" and
                // " 12".
                if (!h.single.count(key)) h.single.emplace(key, make_entry(*items));
            } else {
                std::map<int32_t, motion_set_t>& group = h.double_map[(key >> 12) & 0xFFF];
                if (!group.count(key & 0xFFF)) group.emplace(key & 0xFFF, make_entry(*items));
            }
        } catch (const std::exception&) {
            // The entry is dropped; the others still load.
        }
    }
}

const motion_set_t* find_motion_set(int32_t model, int32_t id) {
    holder_t& h = holder();
    if (h.single.empty() && h.double_map.empty()) load_motion_table();
    const uint32_t bits = uint32_t(id);
    if (!h.double_map.empty()) {
        // Joins bits 4 to 11 of the id with bits 16 to 19: id 0x1012340 gives group 0x134. With
        // model 5 this finds the entry whose file key is 0x134005.
        const int32_t group = int32_t(((bits >> 4) & 0xFF) | ((bits >> 8) & 0xF00));
        auto g = h.double_map.find(group);
        if (g != h.double_map.end()) {
            auto s = g->second.find(model & 0xFFF);
            if (s != g->second.end()) return &s->second;
        }
    }
    // Reached when the group or the model has no entry of its own. The whole id is the key here,
    // so only ids within the single range can match.
    auto it = h.single.find(id);
    return it == h.single.end() ? nullptr : &it->second;
}

void unload_motion_table() {
    holder_t& h = holder();
    h.single.clear();
    h.double_map.clear();
    h.file.reset();
}

}  // namespace ronsel::battle
