/*
 * Loads step sequences and action timings from a value tree into one table shared by the process,
 * and hands out records from it. The first lookup runs the load, which reads entries motion by
 * motion and step by step, then fills gaps in the named records from their kind's defaults. A
 * lookup that finds no record makes one from the defaults and stores it. The rest supports this:
 * hashing and comparing motion names, and working out when a motion ends once its total time is
 * known.
 */
#include "rlib/puppet_timing.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <unordered_set>

#include "foundation/values/data_file.h"
#include "foundation/values/logstream.h"
#include "foundation/values/value_tree.h"
#include "platform/win32/text.h"
#include "rlib/puppet_numbers.h"

namespace ronsel::puppet {

namespace {


// Named records are keyed by kind letter, backslash and upper-cased name, defaults by the letter
// alone. An unordered_map keeps its elements in place when it rehashes, so pointers to records
// outlive later insertions.
struct timing_table_t {
    std::unordered_map<std::string, timing_record_t> named;
    std::map<signed char, timing_record_t> defaults;
    bool load_pending = true;
};

timing_table_t& table() {
    static timing_table_t t;
    return t;
}

bool is_number(const packed_value_t& v) { return v.is_int() || v.is_uint() || v.is_real(); }
bool is_integer(const packed_value_t& v) { return v.is_int() || v.is_uint(); }

// The value as a double; NaN for what is no number.
double number_or_nan(const packed_value_t& v) {
    if (!is_number(v)) return kNaN;
    auto [d, ok] = v.as_double_ok();
    return ok ? d : kNaN;
}

// Seconds of a step item: non-numbers and NaN give 0.
double seconds_of(const packed_value_t& v) {
    // An unreadable time becomes 0 and not NaN, because a NaN time in a step means one run of the
    // animation.
    double d = number_or_nan(v);
    return std::isnan(d) ? 0.0 : d;
}

string_t upper(const string_t& s) {
    string_t u = s;
    u.to_upper();
    return u;
}

// Where a step item came from, for the error line.
struct item_place_t {
    // The members are references, so a place is good only while the strings of the loaded tree
    // live; it is built for a single append_steps call.
    const string_t& section;
    const string_t& entry;
    const string_t& motion;  // as written in the file
};

void report_bad_item(const item_place_t& at, const packed_value_t& item) {
    std::string text = "puppet source error. \"";
    text += printable_log_text(at.section.view());
    text += '/';
    text += printable_log_text(at.entry.view());
    text += '/';
    text += printable_log_text(at.motion.view());
    text += "\" ";
    if (item.is_string()) text += printable_log_text(item.as_string().view());
    log_error_line("rlib\\rdlPuppet", 475, text);
}

void report_repeat_out_of_range(const item_place_t& at, const packed_value_t& count) {
    std::string text = "puppet repeat count out of range; the motion plays once. \"";
    text += printable_log_text(at.section.view());
    text += '/';
    text += printable_log_text(at.entry.view());
    text += '/';
    text += printable_log_text(at.motion.view());
    text += "\" ";
    text += count.is_int() ? std::to_string(count.as_int64()) : std::to_string(count.as_uint64_ok().first);
    log_error_line("rlib\\rdlPuppet", 475, text);
}

// One step from one step item (see the file's forms); a bad item gives an
// unnamed step of NaN time that play skips.
step_t read_step(const packed_value_t& item, const item_place_t& at) {
    // A new step has time NaN, so a plain string item and form 3 with a count of 1 both end up as
    // a single run.
    step_t s;
    if (item.is_string()) {
        s.name = upper(item.as_string());
        return s;
    }
    // Starts from a new step so that a name or flag already read into s is dropped.
    auto bad = [&] {
        report_bad_item(at, item);
        step_t e;
        e.interruptible = true;
        return e;
    };
    if (!item.is_array() || item.size() < 2) return bad();
    const packed_value_t& head = item.at(0);
    if (!is_integer(head)) return bad();
    auto [form, ok] = head.as_int64_ok();
    if (!ok || form < 0 || form > 3) return bad();
    const packed_value_t& flag = item.at(1);
    // A flag that is not a boolean counts as false and does not make the item bad.
    s.interruptible = flag.is_bool() && flag.as_bool().first;
    const size_t n = item.size();
    // Forms 1 to 3 name a motion; a name that is no string is a bad item too.
    auto take_name = [&]() -> bool {
        const packed_value_t& name = item.at(2);
        if (!name.is_string()) return false;
        s.name = upper(name.as_string());
        return true;
    };
    // The layouts are [0, flag, seconds] for a wait, [1, flag, name] for an endless motion, [2,
    // flag, name, seconds] for a timed one and [3, flag, name, count] for a repeated one. The
    // item's size must match its form exactly.
    switch (form) {
        case 0:
            if (n != 3) return bad();
            s.time = seconds_of(item.at(2));
            return s;
        case 1:
            if (n != 3 || !take_name()) return bad();
            s.time = kInfinity;
            return s;
        case 2:
            if (n != 4 || !take_name()) return bad();
            s.time = seconds_of(item.at(3));
            return s;
        default: {
            if (n != 4 || !take_name()) return bad();
            const packed_value_t& count = item.at(3);
            if (is_integer(count)) {
                auto [c, fits] = count.as_uint64_ok();
                // A negative count is ruled out by its sign here, whatever the unsigned conversion
                // made of it.
                if (fits && count.is_int() && count.as_int64() < 0) fits = false;
                // The bound keeps the cast to 32 bits exact. [3, true, "walk", 3] gives WALK with
                // time 0 and repeat 3; a count of 4294967296 is reported and leaves time NaN and
                // repeat 0.
                if (fits && c != 1 && c <= UINT32_MAX) {
                    s.time = 0.0;
                    s.repeat = uint32_t(c);
                } else if (!fits || c > UINT32_MAX) {
                    // Below 0 or past 32 bits: played once, as a count that is
                    // no number is, and said so.
                    report_repeat_out_of_range(at, count);
                }
            }
            return s;
        }
    }
}

// Adds to the list without clearing it, so two spellings of one motion in an entry, such as walk
// and Walk, join their steps in member order.
void append_steps(step_list_t& list, const packed_value_t& items, const item_place_t& at) {
    list.reserve(list.size() + items.size());
    if (const packed_value_t::array_t* a = items.elements())
        for (const packed_value_t& item : *a) list.push_back(read_step(item, at));
}

// The array holds number, first, text and second in that order. A value of the wrong type, or a
// number that does not fit 32 bits, leaves the field at its default.
hm_entry_t read_hm(const packed_value_t& v) {
    hm_entry_t hm;
    const packed_value_t& number = v.at(0);
    if (is_integer(number)) {
        auto [i, ok] = number.as_int32();
        if (ok) hm.number = i;
    }
    auto real = [&](size_t i, float& out) {
        const packed_value_t& x = v.at(i);
        if (is_number(x)) out = float(x.as_double());
    };
    real(1, hm.first);
    if (v.at(2).is_string()) hm.text = v.at(2).as_string();
    real(3, hm.second);
    return hm;
}

void read_motion_object(timing_record_t& r, const string_t& key, const packed_value_t& motion,
                        const packed_value_t** steps) {
    if (const packed_value_t* s = motion.find(".short"); s && is_number(*s)) r.short_values[key] = float(s->as_double());
    motion_timing_t timing;
    if (const packed_value_t* l = motion.find(".launch")) {
        double d = number_or_nan(*l);
        if (!std::isnan(d)) timing.launch = d;
    }
    if (const packed_value_t* e = motion.find(".end")) timing.end = number_or_nan(*e);
    if (const packed_value_t* h = motion.find(".hit")) {
        if (is_number(*h)) {
            double d = number_or_nan(*h);
            if (!std::isnan(d)) timing.hits.push_back(d);
        } else if (const packed_value_t::array_t* a = h->elements()) {
            for (const packed_value_t& x : *a) {
                double d = number_or_nan(x);
                if (!std::isnan(d)) timing.hits.push_back(d);
            }
        }
        // end_from_total takes the last hit as the latest one, so the hits must be in ascending
        // order.
        std::stable_sort(timing.hits.begin(), timing.hits.end());
    }
    // A timing that says nothing is not stored, because a stored one, even if blank, would keep
    // merge_missing from bringing in the kind's default for this motion.
    if (!timing.hits.empty() || !std::isnan(timing.end) || timing.launch != 0.0) r.timings[key] = timing;
    if (const packed_value_t* h = motion.find(".hm"); h && h->is_array() && h->size() <= 4) {
        hm_entry_t hm = read_hm(*h);
        if (hm.number != 0 || !hm.text.empty()) r.hm_entries[key] = hm;
    }
    if (const packed_value_t* a = motion.find(".anime"); a && a->is_array()) *steps = a;
}

timing_record_t read_entry(const string_t& section, const string_t& name, const packed_value_t& entry,
                           std::unordered_set<string_t, string_t::hasher, string_t::equal_to>& names) {
    timing_record_t r;
    const packed_value_t::member_list_t* members = entry.members();
    if (!members) return r;
    static const string_t kShort(".SHORT");
    for (const auto& [written, value] : *members) {
        string_t key = *names.insert(upper(written)).first;
        // The key is already upper-cased, so the entry's own short value is recognised in any case
        // and is not taken for a motion.
        if (key == kShort) {
            double d = number_or_nan(value);
            if (!std::isnan(d)) r.default_short = float(d);
            continue;
        }
        const packed_value_t* steps = nullptr;
        if (value.is_object())
            read_motion_object(r, key, value, &steps);
        else if (value.is_array())
            steps = &value;
        // An empty array still creates a list under the key, and that empty list then hides the
        // default steps of the same motion.
        if (steps) append_steps(r.steps[key], *steps, {section, name, written});
    }
    return r;
}

// emplace leaves an existing key alone, so the entry's own value wins as a whole. A motion that
// sets only its launch does not inherit the hits of the default timing.
template <class M>
void merge_missing(M& into, const M& from) {
    for (const auto& [name, value] : from) into.emplace(name, value);
}

void load() {
    timing_table_t& t = table();
    // Cleared before reading, so a load that finds no sections is not tried again; lookups then
    // work from empty defaults.
    t.load_pending = false;
    loaded_tree_t tree = load_value_tree({"btPuppet", false, false, "the units' motions keep their own timing"});
    const packed_value_t::member_list_t* sections = tree.root.members();
    if (!sections) return;
    std::unordered_set<string_t, string_t::hasher, string_t::equal_to> names;
    for (const auto& [section_key, section] : *sections) {
        if (section_key.size() != 1 || !section.is_object()) continue;
        const char letter = section_key.c_str()[0];
        for (const auto& [name, entry] : *section.members()) {
            timing_record_t r = read_entry(section_key, name, entry, names);
            // An entry with an empty name holds the defaults of its kind.
            if (name.empty()) {
                t.defaults.emplace(static_cast<signed char>(letter), std::move(r));
                continue;
            }
            std::string key(1, letter);
            key += '\\';
            key += name.view();
            // In section S the name slime is filed as S\SLIME. If two names fold to the same key,
            // the first one read stays.
            t.named.emplace(upper(string_t(std::string_view(key))).view(), std::move(r));
        }
    }
    // Runs after all sections are read, since a kind's defaults may come later in the tree than
    // the names that need them.
    for (auto& [key, r] : t.named) {
        auto d = t.defaults.find(static_cast<signed char>(key[0]));
        if (d == t.defaults.end()) continue;
        merge_missing(r.steps, d->second.steps);
        merge_missing(r.short_values, d->second.short_values);
        merge_missing(r.timings, d->second.timings);
        merge_missing(r.hm_entries, d->second.hm_entries);
        if (std::isnan(r.default_short)) r.default_short = d->second.default_short;
    }
}


}  // namespace

namespace {

unsigned char fold_letter(unsigned char c) { return (c >= 'a' && c <= 'z') ? static_cast<unsigned char>(c - 32) : c; }

}  // namespace

// 32-bit FNV-1a over the folded bytes. Names that motion_name_equal accepts must hash alike, so
// both treat bytes the same way: a trail byte goes in unfolded, as its value can fall in the range
// of the letters a to z.
size_t motion_name_hash::operator()(const string_t& name) const noexcept {
    uint32_t h = 0x811c9dc5u;
    const std::string_view text = name.view();
    for (size_t i = 0; i < text.size(); ++i) {
        auto c = static_cast<unsigned char>(text[i]);
        if (win::text::IsLeadByte(c) && i + 1 < text.size()) {
            h = (h ^ c) * 0x01000193u;
            c = static_cast<unsigned char>(text[++i]);
        } else {
            c = fold_letter(c);
        }
        h = (h ^ c) * 0x01000193u;
    }
    return h;
}

bool motion_name_equal::operator()(const string_t& a, const string_t& b) const noexcept {
    const std::string_view x = a.view(), y = b.view();
    // Folding never changes the length, so names of different length cannot match.
    if (x.size() != y.size()) return false;
    for (size_t i = 0; i < x.size(); ++i) {
        const auto c = static_cast<unsigned char>(x[i]), d = static_cast<unsigned char>(y[i]);
        if (win::text::IsLeadByte(c) && i + 1 < x.size()) {
            // A lead byte is no letter, so both names are at a double-byte
            // character here; its trail byte must match exactly.
            if (c != d || x[i + 1] != y[i + 1]) return false;
            ++i;
        } else if (fold_letter(c) != fold_letter(d)) {
            return false;
        }
    }
    return true;
}

// The name is used as it stands, so it must come upper-cased: slime would miss S\SLIME and get a
// separate record made from the defaults. That new record is stored, and later calls with the same
// name return the same pointer.
timing_record_t* timing_record_for(int32_t kind, const string_t& name) {
    timing_table_t& t = table();
    if (t.load_pending) load();
    std::string key(1, char(kind));
    key += '\\';
    key += name.view();
    if (auto it = t.named.find(key); it != t.named.end()) return &it->second;
    timing_record_t copy;
    if (auto d = t.defaults.find(static_cast<signed char>(kind)); d != t.defaults.end()) copy = d->second;
    copy.fresh = true;
    return &t.named.emplace(std::move(key), std::move(copy)).first->second;
}

double end_from_total(double total, const std::vector<double>& hits) {
    if (total == 0.0 && hits.empty()) return 0.0;
    if (total == kInfinity) return kInfinity;
    double end = std::isnan(total) ? DBL_MIN : just_below(total);
    if (!hits.empty()) end = std::max(end, std::nextafter(hits.back(), kInfinity));
    return std::max(end, DBL_MIN);
}

// Replaces whatever end the timing held, including one read from the tree; launch and hits stay,
// and the hits must already be sorted.
void complete_timing(motion_timing_t& timing, const motion_summary_t& summary) {
    timing.interruptible_at_end = summary.interruptible_at_end;
    timing.interruptible_at_start = summary.interruptible_at_start;
    timing.end = end_from_total(summary.total, timing.hits);
}

// Does not start the load, so the map is empty until timing_record_for has been called.
const std::map<signed char, timing_record_t>& timing_kind_defaults() { return table().defaults; }

// Destroys the records, so pointers obtained earlier must not be used afterwards; the next lookup
// loads again.
void reset_timing_table_for_tests() {
    timing_table_t& t = table();
    t.named.clear();
    t.defaults.clear();
    t.load_pending = true;
}

}  // namespace ronsel::puppet
