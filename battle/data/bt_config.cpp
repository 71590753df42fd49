/*
 * Reads an array of packed values into one process-wide table of typed entries and answers number
 * lookups by position. The getters go through ensure_bt_config, so the first lookup triggers the
 * load and later ones use the held entries. Loading converts each element, then looks for zeros at
 * fixed positions and for settings a battle cannot run with; these checks only log and change no
 * entry. A lookup that finds no usable number returns the caller's fallback, so a missing or
 * broken file still gives working getters.
 */
#include "battle/data/bt_config.h"

#include <cmath>
#include <exception>
#include <limits>
#include <optional>
#include <sstream>
#include <stdexcept>

#include "battle/data/bt_log.h"
#include "foundation/system/log.h"
#include "foundation/values/data_file.h"
#include "foundation/values/logstream.h"
#include "foundation/values/numeric.h"

namespace ronsel {

namespace {

// The flag is kept apart from the entries because an empty vector is also a valid outcome: after a
// missing or unreadable file, loaded stays true and the getters do not try the file again at each
// lookup.
struct holder_t {
    bool loaded = false;
    std::string file_name;
    std::vector<bt_config_entry_t> entries;
};

holder_t& holder() {
    static holder_t h;
    return h;
}

// A tree value as an entry; nothing for values of other types.
std::optional<bt_config_entry_t> make_config_entry(const packed_value_t& v) {
    switch (v.type()) {
        case kPackedFalse:
        case kPackedTrue: return bt_config_entry_t(v.type() == kPackedTrue);
        // Integers take the narrowest fit: 7 becomes an int32, while a signed 3000000000 is above
        // INT32_MAX and becomes a double. The same number stored as unsigned fits a uint32 and
        // stays one.
        case kPackedInt: {
            auto [i, ok] = v.as_int64_ok();
            if (!ok) return std::nullopt;
            if (i >= INT32_MIN && i <= INT32_MAX) return bt_config_entry_t(int32_t(i));
            return bt_config_entry_t(double(i));  // keeps the value rather than wrapping it
        }
        case kPackedUint: {
            auto [u, ok] = v.as_uint64_ok();
            if (!ok) return std::nullopt;
            if (u <= UINT32_MAX) return bt_config_entry_t(uint32_t(u));
            return bt_config_entry_t(double(u));
        }
        case kPackedReal: {
            auto [d, ok] = v.as_double_ok();
            if (!ok) return std::nullopt;
            float f = narrow_to_float(d);
            // The round trip decides the width: 0.5 survives it and is held as a float, 0.95 does
            // not and stays a double. NaN never equals itself, so it needs its own test to be held
            // as a float.
            if (double(f) == d || (std::isnan(d) && std::isnan(f))) return bt_config_entry_t(f);
            return bt_config_entry_t(d);
        }
        default: return std::nullopt;
    }
}

// Declared ahead of its definition because value_or below already needs it.
std::optional<double> as_number(const bt_config_entry_t& e);

// An entry as the battle reads it: the number, or the reader's default when
// the entry is missing or holds no number.
double value_or(const std::vector<bt_config_entry_t>& entries, int32_t id, double fallback) {
    if (id < 0 || size_t(id) >= entries.size()) return fallback;
    return as_number(entries[size_t(id)]).value_or(fallback);
}

// Streams with the default six significant digits, so 1.0 appears as "1" in a message, where
// std::to_string would give "1.000000".
std::string number_text(double v) {
    std::ostringstream os;
    os << v;
    return os.str();
}

// The entries a battle cannot work without: each one that is wrong gets a
// line that names it, what it is for and what it needs, when the file is
// loaded (a battle would only show frozen or invisible units).
void check_entries(const std::vector<bt_config_entry_t>& entries) {
    auto wrong = [](int32_t id, const std::string& what, double v, const std::string& need) {
        log_error_line(btlog::kConfig, 120,
                       "entry " + std::to_string(id) + " (" + what + ") is " + number_text(v) + ": " + need);
    };
    // Only the automatic battle reads the speed: a warning until it is used.
    const double speed = value_or(entries, 5, 1.0);
    // Written as a negated comparison so that NaN is caught too: every ordered comparison with NaN
    // is false. The tests below use the same form.
    if (!(speed > 0.0))
        log_warning_line(btlog::kConfig, 120,
                         "entry 5 (the automatic battle's speed) is " + number_text(speed) +
                             ": it must be above 0 for an automatic battle");
    // Each grid takes six entries from its base: columns, rows, first x, first z, last x, last z.
    // The party has 7 to 12 and the enemies 13 to 18. With all six missing, the defaults describe
    // one cell at 0, which passes.
    for (int32_t b : {7, 13}) {
        const std::string side = b == 7 ? "the party's grid" : "the enemies' grid";
        const double columns = value_or(entries, b, 1.0), rows = value_or(entries, b + 1, 1.0);
        const double x0 = value_or(entries, b + 2, 0.0), z0 = value_or(entries, b + 3, 0.0);
        const double x1 = value_or(entries, b + 4, 0.0), z1 = value_or(entries, b + 5, 0.0);
        if (!(columns >= 1.0) || columns != std::floor(columns))
            wrong(b, side + "'s columns", columns, "a grid needs a whole number of columns, at least 1");
        else if (columns < 2.0 && x0 != x1)
            wrong(b, side + "'s columns", columns,
                  "columns from x " + number_text(x0) + " to x " + number_text(x1) + " (entries " +
                      std::to_string(b + 2) + " and " + std::to_string(b + 4) + ") need at least 2");
        if (!(rows >= 1.0) || rows != std::floor(rows))
            wrong(b + 1, side + "'s rows", rows, "a grid needs a whole number of rows, at least 1");
        else if (rows < 2.0 && z0 != z1)
            wrong(b + 1, side + "'s rows", rows,
                  "rows from z " + number_text(z0) + " to z " + number_text(z1) + " (entries " + std::to_string(b + 3) +
                      " and " + std::to_string(b + 5) + ") need at least 2");
    }
    const double party_x = value_or(entries, 9, 0.0), enemy_x = value_or(entries, 15, 0.0);
    // Both sides default to 0, so a table that lacks entries 9 and 15 is reported here as well.
    if (!(std::fabs(party_x - enemy_x) > 0.0))
        wrong(15, "the x of the enemies' first column", enemy_x,
              "it must differ from entry 9 (the party's first column): the distance between the two measures "
              "every walk on the field");
    // The hit curves: an exponent of 0 divides by zero, a highest chance of 0
    // lets no attack hit (the battle never ends).
    for (int32_t b : {26, 33}) {
        const std::string curve = b == 26 ? "the hit chance's" : "the escape chance's";
        const double exponent = value_or(entries, b + 2, 2.0), highest = value_or(entries, b + 4, 1.0);
        if (!(exponent > 0.0)) wrong(b + 2, curve + " curve", exponent, "it must be above 0 (2 is usual)");
        if (b == 26 && !(highest > 0.0))
            wrong(b + 4, curve + " highest value", highest, "at 0 no attack ever hits (1 is usual)");
    }
}

void load() {
    holder_t& h = holder();
    h.loaded = true;
    h.file_name = "btConfig";
    h.entries.clear();
    // Only a game with battles needs the configuration: one without it is
    // told so once and reads the built-in values.
    if (!data_file_exists("btConfig")) {
        log_information_once(btlog::kConfig,
                             "the game has no battle configuration \"btConfig\" (only battles need it); the "
                             "built-in values are used");
        // Leaves before the checks below, which would otherwise log errors for a game that has no
        // battles.
        return;
    }
    try {
        loaded_tree_t tree = load_value_tree({"btConfig", false, false});
        const packed_value_t::array_t* items = tree.root.elements();
        if (!items) throw std::runtime_error("not array");
        // Sized up front and filled by index, so an element of unknown type stays nil in its slot
        // and the ids after it do not shift. The vector is local until the loop is done, so a load
        // that throws midway publishes no partial table.
        std::vector<bt_config_entry_t> entries(items->size());
        for (size_t i = 0; i < items->size(); ++i) {
            try {
                std::optional<bt_config_entry_t> e = make_config_entry((*items)[i]);
                if (e) {
                    entries[i] = *e;
                } else {
                    log_error_line(btlog::kConfig, 70,
                                   "unknown config type. " + std::to_string(i) + ":" +
                                       printable_log_text((*items)[i].dump_text()));
                }
            } catch (const std::exception& error) {
                rethrow_with_index(unsigned(i), error);
            }
        }
        h.entries = std::move(entries);
    } catch (const std::exception& error) {
        report_deserialize_error(h.file_name.c_str(), error);
        h.entries.clear();
    }
    // These positions reveal a shifted array: one value inserted near the front moves every later
    // id by one, and a nonzero value then probably lands on a checker. After a failed load the
    // table is empty, so all eight report a mismatch.
    for (int k = 0; k < 8; ++k) {
        int32_t id = kBtConfigCheckers[k];
        std::string head = "mismatch config id. #" + std::to_string(id) + " checker" + std::to_string(k);
        if (size_t(id) >= h.entries.size()) {
            log_error_line(btlog::kConfig, 88, head);
            continue;
        }
        const bt_config_entry_t& e = h.entries[size_t(id)];
        // Only an integer 0 counts. A real 0.0, false or nil at a checker position is logged as a
        // mismatch.
        bool zero = (std::holds_alternative<int32_t>(e) && std::get<int32_t>(e) == 0) ||
                    (std::holds_alternative<uint32_t>(e) && std::get<uint32_t>(e) == 0);
        if (!zero) log_error_line(btlog::kConfig, 86, head + " is " + print_bt_config_entry(e));
    }
    check_entries(h.entries);
}

// The pointer leads into the held vector, so it must not be kept across unload_bt_config. Null
// covers negative ids and ids past the end; a nil entry still gives a valid pointer.
const bt_config_entry_t* entry_at(int32_t id) {
    ensure_bt_config();
    const std::vector<bt_config_entry_t>& entries = holder().entries;
    if (id < 0 || size_t(id) >= entries.size()) return nullptr;
    return &entries[size_t(id)];
}

// The entry as a double and whether it holds a number at all.
std::optional<double> as_number(const bt_config_entry_t& e) {
    // std::visit needs an overload for every alternative, so a type added to the variant must be
    // handled here and in print_bt_config_entry. The int32, uint32 and float values all fit a
    // double exactly.
    struct visitor {
        std::optional<double> operator()(std::monostate) const { return std::nullopt; }
        std::optional<double> operator()(bool) const { return std::nullopt; }  // booleans are no numbers
        std::optional<double> operator()(int32_t i) const { return double(i); }
        std::optional<double> operator()(uint32_t u) const { return double(u); }
        std::optional<double> operator()(float f) const { return double(f); }
        std::optional<double> operator()(double d) const { return d; }
    };
    return std::visit(visitor{}, e);
}

}  // namespace

void ensure_bt_config() {
    if (!holder().loaded) load();
}

int32_t bt_config_int(int32_t id, int32_t fallback) {
    const bt_config_entry_t* e = entry_at(id);
    if (!e) return fallback;
    if (auto* i = std::get_if<int32_t>(e)) return *i;
    if (auto* u = std::get_if<uint32_t>(e)) return int32_t(*u);
    std::optional<double> d = as_number(*e);
    if (!d) return fallback;
    // Only reals get this far with a number. One that trunc_to_int32 flags as out of range gives
    // the fallback, as nil and booleans do above.
    bool in_range = false;
    int32_t v = trunc_to_int32(*d, &in_range);
    return in_range ? v : fallback;
}

float bt_config_float(int32_t id, float fallback) {
    const bt_config_entry_t* e = entry_at(id);
    std::optional<double> d = e ? as_number(*e) : std::nullopt;
    // A float entry widened to double comes back unchanged, while a double such as 0.95 is rounded
    // to float width. Callers that need the full value use bt_config_real.
    return d ? narrow_to_float(*d) : fallback;
}

double bt_config_real(int32_t id, double fallback) {
    const bt_config_entry_t* e = entry_at(id);
    std::optional<double> d = e ? as_number(*e) : std::nullopt;
    return d ? *d : fallback;
}

void unload_bt_config() {
    holder_t& h = holder();
    h.loaded = false;
    h.entries.clear();
    // clear() keeps the capacity; this asks for the memory back as well.
    h.entries.shrink_to_fit();
}

// Returns the live vector, not a copy: an unload empties it under the caller, and a later load
// refills it.
const std::vector<bt_config_entry_t>& bt_config_entries() {
    ensure_bt_config();
    return holder().entries;
}

std::string print_bt_config_entry(const bt_config_entry_t& entry) {
    struct visitor {
        std::string operator()(std::monostate) const { return "nil"; }
        std::string operator()(bool b) const { return b ? "true" : "false"; }
        std::string operator()(int32_t i) const { return std::to_string(i); }
        std::string operator()(uint32_t u) const { return std::to_string(u); }
        std::string operator()(float f) const {
            std::ostringstream os;
            os << f;
            return os.str();
        }
        std::string operator()(double d) const {
            std::ostringstream os;
            // 17 significant digits identify any double uniquely, so 0.95 prints as
            // 0.94999999999999996. The float overload keeps the default six.
            os.precision(17);
            os << d;
            return os.str();
        }
    };
    return std::visit(visitor{}, entry);
}

}  // namespace ronsel
