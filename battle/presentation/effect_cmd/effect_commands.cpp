/*
 * Turns the entries of the effect table into spawned battle effects. Loading parses the btEffect
 * tree into lists of command records; play wraps the acting unit and two unit lists in marks, and
 * run_commands passes one shared context to the handler of each record that has one. Handlers come
 * back here to read parameters, to resolve "from" and "to" into points, and to work out scale and
 * direction per mark. Records point into the loaded tree and marks hold raw unit pointers, so the
 * tree and the units must outlive their use. Unit geometry comes through a replaceable port and is
 * fetched when first needed.
 */
#include "battle/presentation/effect_cmd/effect_commands.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <map>
#include <optional>

#include "battle/presentation/effect_cmd/command_table_1_100.h"
#include "battle/presentation/effect_cmd/command_table_101_170.h"
#include "battle/presentation/effect_cmd/command_table_171_244.h"
#include "battle/system/unit_body.h"
#include "contracts/contract.h"
#include "foundation/system/random.h"
#include "foundation/system/state_reset.h"
#include "foundation/values/data_file.h"

namespace ronsel::battle {

namespace {

// NaN stands for "not given" in heights, fixed scales and fixed directions. It compares unequal to
// itself, so it has to be tested with std::isnan.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kPi = 3.14159265358979f;
constexpr float kHalfPi = kPi / 2;
constexpr float kTwoPi = 2 * kPi;

// The battle unit as the command layer sees it: its body's points, size and
// facing, and the height it stands at above its cell (its btUnit lift).
class default_unit_port final : public effect_unit_port {
public:
    win::D3DXVECTOR3 bottom(const unit_t& u) override { return u.grid_point(0.0f); }
    win::D3DXVECTOR3 top(const unit_t& u) override { return u.grid_point(1.0f); }
    float size_factor(const unit_t& u) override { return u.size_factor(); }
    int32_t side(const unit_t& u) override { return u.side; }
    float standing_height(const unit_t& u) override { return u.hover_height(); }
    win::D3DXVECTOR3 anchor(const unit_t& u) override { return u.anchor_position(); }
    // Turned the other way: the body's reverse flag on side 1, its negation elsewhere.
    bool reversed(const unit_t& u) override { return u.faces_forward(); }
    win::D3DXVECTOR3 front_point(const unit_t& u) override { return u.front_point(0.0f); }
};

effect_unit_port& default_units() {
    static default_unit_port s;
    return s;
}
contracts::ContractSwitch<effect_unit_port, default_units> g_units;

// The comparison is exact, and a box with NaN corners does not count as equal to itself.
bool same(const win::D3DXVECTOR3& a, const win::D3DXVECTOR3& b) { return a.x == b.x && a.y == b.y && a.z == b.z; }

}  // namespace

effect_unit_port& effect_units() { return g_units.get(); }
void install_effect_unit_port(effect_unit_port* port) { g_units.set(port); }

// ---- marks

mark_t mark_t::at(const win::D3DXVECTOR3& p) {
    // A point mark has both corners in the same place, so its box has no extent and its half
    // height is 0.
    mark_t m;
    m.position = p;
    m.box_low = p;
    m.box_high = p;
    return m;
}

// Reads the unit's box and size through the port once, at first use, and then keeps them even if
// the unit moves. A mark without a unit keeps the box it was given. To read again, stale has to be
// set.
void mark_t::refresh() {
    if (!stale) return;
    stale = false;
    if (!unit) return;
    box_low = effect_units().bottom(*unit);
    box_high = effect_units().top(*unit);
    size = effect_units().size_factor(*unit);
}

const win::D3DXVECTOR3& mark_t::low() {
    refresh();
    return box_low;
}
const win::D3DXVECTOR3& mark_t::high() {
    refresh();
    return box_high;
}
float mark_t::ratio() {
    refresh();
    return size;
}

win::D3DXVECTOR3 mark_t::box_point(float f) {
    refresh();
    // A NaN height means the ground under the low corner, with y set to 0 whatever the unit's own
    // height is.
    if (std::isnan(f)) return {box_low.x, 0.0f, box_low.z};
    if (same(box_low, box_high)) return box_low;
    // Heights are fractions of the box: with corner heights 0 and 4, a fraction of 0.5 gives 2.
    // Values outside 0 to 1 are not clamped and lead beyond the box.
    return box_low + (box_high - box_low) * f;
}

// ---- units markers

void units_marker_t::refresh() {
    // The list is built at the first query and then reused, so positions that one command writes
    // into the marks are still there for the next command.
    if (!stale_) return;
    stale_ = false;
    rebuild(marks_);
}

// The fallback counts as present when it has a unit or its x is not NaN.
bool units_marker_t::empty() {
    refresh();
    return marks_.empty() && !fallback_.unit && std::isnan(fallback_.position.x);
}

size_t units_marker_t::size() {
    refresh();
    if (!marks_.empty()) return marks_.size();
    // A usable fallback counts as one mark here, whether or not use_fallback_ is set; for_each is
    // the one that looks at that flag. With no living units, size can therefore be 1 while
    // for_each visits nothing.
    return (fallback_.unit || !std::isnan(fallback_.position.x)) ? 1 : 0;
}

mark_t* units_marker_t::begin() {
    refresh();
    // Without marks, begin and end span the fallback as a range of one, so begin can be
    // dereferenced even then.
    return marks_.empty() ? &fallback_ : marks_.data();
}

mark_t* units_marker_t::end() {
    refresh();
    return marks_.empty() ? &fallback_ + 1 : marks_.data() + marks_.size();
}

void units_marker_t::for_each(const std::function<void(mark_t&)>& fn) {
    refresh();
    if (marks_.empty()) {
        if (use_fallback_) fn(fallback_);
        return;
    }
    for (mark_t& m : marks_) fn(m);
}

void weak_units_marker_t::rebuild(std::vector<mark_t>& marks) {
    marks.clear();
    if (!units_) return;
    marks.reserve(units_->size());
    for (const std::weak_ptr<unit_t>& w : *units_) {
        std::shared_ptr<unit_t> u = w.lock();
        // Units that are gone are left out. The lock ends with the loop step and the mark keeps a
        // raw pointer, so something else must own the unit while the marks are in use.
        if (!u) continue;
        mark_t m;
        m.unit = u.get();
        m.size = 1.0f;
        m.stale = true;
        marks.push_back(m);
    }
}

namespace effect {

// ---- the tables

namespace {

struct table_t {
    // The parameter pointers in the records lead into this tree, so it has to stay in place as
    // long as they are used.
    std::optional<loaded_tree_t> file;
    std::vector<std::unique_ptr<effect_command_t>> commands;  // owns every record
    // These lists hold raw pointers to the records owned above, keyed by the identifier of the
    // entry.
    std::map<int32_t, command_entry> entries;
};

table_t& table() {
    static table_t t;
    return t;
}

// Accepts integer types only: a real number gives nothing even when it is whole, and so does a
// value that as_int32 cannot convert.
std::optional<int32_t> integer_of(const packed_value_t& v) {
    if (!v.is_int() && !v.is_uint()) return std::nullopt;
    auto [i, ok] = v.as_int32();
    if (!ok) return std::nullopt;
    return i;
}

// Expects items of the form identifier, then command numbers, each with an optional map after it.
// The item [7, 143, {map}, 144] gives entry 7 with two records: 143 takes the map and the loop
// skips past it, and 144 has none. Items that are not arrays, are empty or have no usable non-zero
// identifier are left out.
void index_entries(table_t& t) {
    const packed_value_t::array_t* root = t.file->root.elements();
    if (!root) return;
    for (const packed_value_t& item : *root) {
        const packed_value_t::array_t* e = item.elements();
        if (!e || e->empty()) continue;
        std::optional<int32_t> id = integer_of((*e)[0]);
        if (!id || *id == 0) continue;
        command_entry list;
        for (size_t k = 1; k < e->size(); ++k) {
            auto record = std::make_unique<effect_command_t>();
            // An unreadable number becomes 0, which has no handler, so run_commands passes over
            // the record and the rest of the entry still runs.
            record->number = integer_of((*e)[k]).value_or(0);
            if (k + 1 < e->size() && (*e)[k + 1].is_object()) record->params = &(*e)[++k];
            list.push_back(record.get());
            t.commands.push_back(std::move(record));
        }
        t.entries.emplace(*id, std::move(list));  // the first entry of an identifier holds
    }
}

void reset_state() {
    table_t& t = table();
    unload_bt_table(bt_table::singly);
    // The order follows the pointers: first the lists, then the records they point to, then the
    // tree the records point into. Entries obtained from find_entry are invalid afterwards.
    t.entries.clear();
    t.commands.clear();
    t.file.reset();
}

const foundation::StateReset kEffectTableReset("battle.effect_table", foundation::kSubsystemLayer, reset_state);

}  // namespace

void load_effect_table() {
    table_t& t = table();
    // An empty map means "not loaded". A file that yields no entries is therefore read again at
    // the next call.
    if (t.entries.empty()) {
        t.entries.clear();
        t.commands.clear();
        t.file.reset();
        // The tree is put in its final place before indexing, because index_entries stores
        // addresses inside it.
        t.file.emplace(load_value_tree({"btEffect", false, false, "the actions show no effects"}));
        index_entries(t);
    }
    (void)bt_table_bytes(bt_table::singly);  // loads it when marked for reload
}

// Loads the table on demand and returns null for an unknown identifier. The pointer stays good
// until the table is reset, since map elements do not move when others are added.
const command_entry* find_entry(int32_t id) {
    if (table().entries.empty()) load_effect_table();
    auto it = table().entries.find(id);
    return it == table().entries.end() ? nullptr : &it->second;
}

void reset_effect_table() { reset_state(); }

const bt_singly_t* find_singly(int32_t id) { return find_bt_singly(id); }

// ---- random draws

float random_fraction() { return float(global_xorshift128().next() >> 8) * (1.0f / 16777216.0f); }

// Takes two numbers from the generator. The lowest bit of the first picks a centre of 30 degrees
// when set and 60 when clear, and the second spreads the result by up to 5 degrees either way, so
// angles lie around 25 to 35 or 55 to 65 degrees, in radians.
float random_angle() {
    const uint32_t first = global_xorshift128().next();
    const float u = random_fraction();
    return u * 0.17453292f - 0.08726646f + ((first & 1) ? 0.5235988f : 1.0471976f);
}

// ---- parameter readers

namespace {

const packed_value_t* param(const command_context_t& c, const char* key) {
    if (!c.params || !c.params->is_object()) return nullptr;
    return c.params->find(key);
}

// A missing key and a value that fails to convert both end in the fallback, so a handler cannot
// tell the two apart.
template <class T, class F>
T read_as(const command_context_t& c, const char* key, T fallback, F convert) {
    const packed_value_t* v = param(c, key);
    if (!v) return fallback;
    auto [value, ok] = convert(*v);
    return ok ? T(value) : fallback;
}

std::optional<float> float_of(const packed_value_t& v) {
    auto [f, ok] = v.as_float();
    if (!ok) return std::nullopt;
    return f;
}

const packed_value_t* element(const packed_value_t::array_t& a, size_t i) { return i < a.size() ? &a[i] : nullptr; }

// Without a source or a source unit the side is taken as 1.
int32_t acting_side(command_context_t& c) {
    return c.source && c.source->unit ? effect_units().side(*c.source->unit) : 1;
}

}  // namespace

float command_context_t::read_angle(float fallback) const {
    float a = read_as<float>(*this, "angle", fallback, [](const packed_value_t& v) { return v.as_float(); });
    // A NaN, from the key or from the fallback, asks for a random angle between about 55 and 65
    // degrees. Like random_angle this takes two numbers from the generator, but the first is
    // thrown away.
    if (std::isnan(a)) {
        (void)global_xorshift128().next();
        a = 1.0471976f - 0.08726646f + random_fraction() * 0.17453292f;
    }
    // A source without a unit counts as side 1: the angle stays as it is.
    if (source && source->unit && effect_units().side(*source->unit) != 1) {
        // Negates the angle and wraps it to the range above -pi up to pi: 30 degrees becomes -30,
        // and 270 becomes 90. The correction is needed because fmod keeps the sign of its input.
        float w = std::fmod(a + kPi, kTwoPi);
        if (w < 0) w += kTwoPi;
        a = kPi - w;
    }
    return a;
}

int32_t command_context_t::read_area(int32_t fallback) const {
    return read_as<int32_t>(*this, "area", fallback, [](const packed_value_t& v) { return v.as_int32(); });
}
bool command_context_t::read_blue() const {
    return read_as<bool>(*this, "blue", false, [](const packed_value_t& v) { return v.as_bool(); });
}
bool command_context_t::read_box() const {
    // The answer is the opposite of the stored value, so a missing "box" gives true.
    return !read_as<bool>(*this, "box", false, [](const packed_value_t& v) { return v.as_bool(); });
}
int32_t command_context_t::read_color(int32_t fallback) const {
    return read_as<int32_t>(*this, "color", fallback, [](const packed_value_t& v) { return v.as_int32(); });
}
uint32_t command_context_t::read_colorex(uint32_t fallback) const {
    return read_as<uint32_t>(*this, "colorex", fallback, [](const packed_value_t& v) { return v.as_uint32(); });
}
bool command_context_t::read_sound() const {
    return read_as<bool>(*this, "sound", true, [](const packed_value_t& v) { return v.as_bool(); });
}
double command_context_t::read_time(double fallback) const {
    return read_as<double>(*this, "time", fallback, [](const packed_value_t& v) { return v.as_double_ok(); });
}
int32_t command_context_t::read_to_no(int32_t fallback) const {
    return read_as<int32_t>(*this, "to_no", fallback, [](const packed_value_t& v) { return v.as_int32(); });
}
int32_t command_context_t::read_value(int32_t fallback) const {
    return read_as<int32_t>(*this, "value", fallback, [](const packed_value_t& v) { return v.as_int32(); });
}
float command_context_t::read_value_float(float fallback) const {
    return read_as<float>(*this, "value", fallback, [](const packed_value_t& v) { return v.as_float(); });
}

// ---- "from", "to" and locating

from_t from_point(command_context_t& c) {
    // A plain number in "from" sets the height f, while an array gives the extra value first and
    // the height second. Without either, the point is the middle of the source's box with no
    // extra.
    float e = 0.0f, f = 0.5f;
    if (const packed_value_t* v = param(c, "from")) {
        if (const packed_value_t::array_t* a = v->elements()) {
            if (const packed_value_t* x = element(*a, 0)) e = float_of(*x).value_or(0.0f);
            if (const packed_value_t* x = element(*a, 1)) f = float_of(*x).value_or(0.5f);
        } else {
            f = float_of(*v).value_or(0.5f);
        }
    }
    return {c.source->box_point(f), e};
}

win::D3DXVECTOR3 source_point(command_context_t& c) {
    from_t from = from_point(c);
    win::D3DXVECTOR3 p = from.point;
    const float f = from.extra;
    if (f != 0.0f && c.source->unit) {  // NaN counts as not 0
        const win::D3DXVECTOR3 front = effect_units().front_point(*c.source->unit);
        // Moves the point by the fraction f towards the unit's front point, on the ground plane
        // only: x 2 with a front x of 6 and f 0.5 gives 4. The height stays as "from" set it.
        p.x += (front.x - p.x) * f;
        p.z += (front.z - p.z) * f;
    }
    return p;
}

namespace {

win::D3DXVECTOR3 cell_point(const grid_position_t& cell) {
    const grid_rect_t r = grid_rect(cell);
    return {r.x, 0.0f, r.z};
}

win::D3DXVECTOR3 raised_cell_point(const grid_position_t& cell, float r) {
    win::D3DXVECTOR3 p = cell_point(cell);
    // One unit of r lifts a cell's point by 5, so 0.5 gives y 2.5. Both 0 and NaN leave it on the
    // ground.
    if (r != 0.0f && !std::isnan(r)) p.y = 5.0f * r;
    return p;
}

// Gives nothing for an empty list or when the Direct3D call returns a negative result, so the
// caller can choose its own replacement point.
std::optional<win::D3DXVECTOR3> sphere_centre(const std::vector<win::D3DXVECTOR3>& points) {
    if (points.empty()) return std::nullopt;
    win::D3DXVECTOR3 centre;
    float radius = 0.0f;
    if (win::D3DXComputeBoundingSphere(points.data(), win::DWORD(points.size()), sizeof(win::D3DXVECTOR3), &centre,
                                       &radius) < 0)
        return std::nullopt;
    return centre;
}

// The point of a mark by height r: ground under the low corner (NaN), low
// corner (0), high corner (1), else the box point.
win::D3DXVECTOR3 placed_point(mark_t& m, float r) {
    if (std::isnan(r)) return m.box_point(kNaN);
    // The exact tests for 0 and 1 return the stored corners as they are, without the rounding that
    // interpolation could add.
    if (r == 0.0f) return m.low();
    if (r == 1.0f) return m.high();
    return m.box_point(r);
}

// NaN means no height was worked out, and the point is then lifted by just 0.01.
void raise(win::D3DXVECTOR3& p, float h) { p.y += std::isnan(h) ? 0.01f : h; }

void default_shuffle(std::vector<mark_t*>& marks) {
    // A Fisher-Yates shuffle from the back, which takes one number from the global generator per
    // step: three marks use two numbers.
    for (size_t i = marks.size(); i > 1; --i) std::swap(marks[i - 1], marks[global_xorshift128().next() % i]);
}

marker_t& own(command_context_t& c, std::unique_ptr<marker_t> m) {
    // The context owns the marker, so building one for a later command destroys the previous one
    // and ends references to it.
    c.target = std::move(m);
    return *c.target;
}

}  // namespace

marker_t& make_target_marker(command_context_t& c) {
    // The context is shared by the commands of an entry, so these values are set back first;
    // otherwise one command's offsets would leak into the next.
    c.keep_share = 1.0f;
    c.offset_side = 0.0f;
    c.offset_forward = 0.0f;
    int32_t kind = 0;
    float r = kNaN;
    bool on_unit = false;
    // "to" may be an array of kind, height or flag, side offset, forward offset and keep share, or
    // a single flag or height, which leaves the kind at 0. Elements that are missing or unreadable
    // keep the value they had.
    if (const packed_value_t* to = param(c, "to")) {
        if (const packed_value_t::array_t* a = to->elements()) {
            if (const packed_value_t* x = element(*a, 0)) {
                auto [k, ok] = x->as_int32();
                kind = ok ? k : 0;
                // A non-zero kind moves the default height from the ground to the middle of the
                // box, so [1] aims at mid-height and [0] at the ground.
                if (kind != 0) r = 0.5f;
            }
            if (const packed_value_t* x = element(*a, 1)) {
                if (x->is_bool())
                    on_unit = x->as_bool().first;
                else
                    r = float_of(*x).value_or(r);
            }
            if (const packed_value_t* x = element(*a, 2)) c.offset_side = float_of(*x).value_or(c.offset_side);
            if (const packed_value_t* x = element(*a, 3)) c.offset_forward = float_of(*x).value_or(c.offset_forward);
            if (const packed_value_t* x = element(*a, 4)) c.keep_share = float_of(*x).value_or(c.keep_share);
        } else if (to->is_bool()) {
            on_unit = to->as_bool().first;
        } else {
            r = float_of(*to).value_or(r);
        }
    }
    float h = kNaN;
    if (on_unit) {
        const float standing = c.source->unit ? effect_units().standing_height(*c.source->unit) : 0.0f;
        // Gives the target the height of the "from" point above the source's base, plus the
        // standing height: 1 standing, a base at 2 and a point at 5 make 4. r is then cleared so
        // that h is added to a ground point.
        h = standing + (from_point(c).point.y - c.source->low().y);
        r = kNaN;
    }

    if (kind >= 7) {
        // Kind 7 takes the second unit list, and 8 and above take the first. The result is the
        // caller's own marker and not a copy, so the positions written below stay in it.
        units_marker_t& m = kind == 7 ? *c.units_2 : *c.units_1;
        m.disable_fallback();
        if (kind == 9) {
            m.for_each([](mark_t& mk) {
                // Kind 9 scatters the marks on a circle of radius 2 around the unit, at a random
                // height between a quarter and three quarters of its box. Neither r nor h is used.
                const float theta = kTwoPi * random_fraction();
                const float f = 0.25f + 0.5f * random_fraction();
                mk.position = mk.box_point(f) + win::D3DXVECTOR3(2.0f * std::cos(theta), 0.0f, 2.0f * std::sin(theta));
            });
            if (c.keep_share < 0.999f && m.size() >= 2) {
                std::vector<mark_t*> marks;
                m.for_each([&](mark_t& mk) { marks.push_back(&mk); });
                (c.shuffle ? c.shuffle : default_shuffle)(marks);
                const double n = double(marks.size());
                // The share to drop is rounded and then held between 1 and n: 10 marks with a
                // share of 0.8 drop 2, and a share just under 0.999 still drops 1. Dropped marks
                // stay in the list; only their height changes.
                const double k = std::nearbyint(n * (1.0 - double(c.keep_share)));
                const size_t hidden = size_t(std::max(1.0, std::min(n, k)));
                for (size_t i = 0; i < hidden; ++i) marks[i]->position.y = std::numeric_limits<float>::lowest();
            }
        } else {
            m.for_each([&](mark_t& mk) {
                mk.position = placed_point(mk, r);
                raise(mk.position, h);
            });
        }
        return m;
    }

    if (kind == 6) {
        std::vector<mark_t> marks;
        // Kind 6 makes one point mark per cell, and no cells give a marker without cell marks. The
        // marks have no unit, which mark_scale and mark_dir treat separately.
        for (const grid_position_t& cell : c.cells) {
            win::D3DXVECTOR3 p = raised_cell_point(cell, r);
            raise(p, h);
            marks.push_back(mark_t::at(p));
        }
        return own(c, std::make_unique<multiple_marker_t>(std::move(marks)));
    }

    const win::D3DXVECTOR3 aim_point = raised_cell_point(c.aim, r);
    win::D3DXVECTOR3 p = aim_point;
    switch (kind) {
    case 0:
        break;
    case 1:
        if (std::isnan(r))
            p = cell_point(c.aim);
        else if (c.units_2->size() > 0)
            p = c.units_2->begin()->box_point(r);
        break;
    case 2:
        if (c.cells.size() == 1) {
            p = raised_cell_point(c.cells[0], r);
        } else if (c.cells.size() > 1) {
            std::vector<win::D3DXVECTOR3> points;
            for (const grid_position_t& cell : c.cells) points.push_back(raised_cell_point(cell, r));
            // Several cells are reduced to the centre of their bounding sphere, which is not the
            // average of the points. The aim cell steps in if that cannot be computed.
            p = sphere_centre(points).value_or(aim_point);
        }
        break;
    case 3:
        p = c.source->box_point(r);
        break;
    case 5:
        if (!c.cells.empty()) {
            const int32_t last = int32_t(c.cells.size()) - 1;
            // The index is clamped: with three cells, 9 picks the last and -1 the first. The test
            // for empty cells has to come first, since clamp needs a lower bound that does not
            // exceed the upper one.
            p = raised_cell_point(c.cells[size_t(std::clamp(c.read_to_no(0), 0, last))], r);
        }
        break;
    default:  // 4 and negative kinds
        if (c.units_2->size() == 1) {
            p = placed_point(*c.units_2->begin(), r);
        } else {
            std::vector<win::D3DXVECTOR3> points;
            c.units_2->for_each([&](mark_t& mk) {
                points.push_back(std::isnan(r) || r == 0.0f ? mk.low() : r == 1.0f ? mk.high() : mk.box_point(r));
            });
            if (std::optional<win::D3DXVECTOR3> centre = sphere_centre(points)) {
                p = *centre;
                // The sphere's centre may lie above the ground because units stand at different
                // heights, so a ground target has its y set back to 0.
                if (std::isnan(r)) p.y = 0.0f;
            } else {
                p = aim_point;
            }
        }
        break;
    }
    raise(p, h);
    return own(c, std::make_unique<single_marker_t>(mark_t::at(p)));
}

win::D3DXVECTOR3 locate(command_context_t& c, mark_t& m) {
    const mark_t& self = *c.source;
    const win::D3DXVECTOR3 s = self.unit ? effect_units().anchor(*self.unit) : self.position;
    win::D3DXVECTOR3 p = m.position;
    // A mark without a height takes the height of the source.
    if (std::isnan(p.y)) p.y = s.y;
    // With no offsets the point skips the trigonometry below and keeps its exact coordinates.
    if (!(c.offset_side == 0.0f && c.offset_forward == 0.0f)) {
        const float sign = self.unit && effect_units().reversed(*self.unit) ? -1.0f : 1.0f;
        const float dx = p.x - s.x, dz = p.z - s.z;
        const float a1 = std::atan2(dz, dx);
        const float d = std::sqrt(dx * dx + dz * dz);
        // Offsets are in steps of 5, measured along the line from source to mark, and a reversed
        // source flips the forward one. With the source at the origin and the mark at z 10, a side
        // offset of 1 gives x 5, z 10, and a forward offset of 1 gives z 15.
        const float fwd = 5.0f * c.offset_forward * sign + d;
        const float side = 5.0f * c.offset_side;
        const float a2 = std::atan2(fwd, side);
        const float rho = std::sqrt(side * side + fwd * fwd);
        const float t = a1 + a2 - kHalfPi;
        p.x = s.x + rho * std::cos(t);
        p.z = s.z + rho * std::sin(t);
    }
    // A mark below the ground is put on it; the dropped marks of kind 9 (the
    // lowest float) land there too.
    if (p.y < -0.01f) p.y = 0.01f;
    return p;
}

// ---- scale and direction

float body_half_height(mark_t& m) {
    const win::D3DXVECTOR3 d = m.high() - m.low();
    float half = 0.5f * std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    // Large bodies are damped: from 3 on, growth follows a square root, so 6 becomes 4 and 11
    // becomes 5. At 3 both formulas give 3, so there is no jump.
    if (half >= 3.0f) half = std::sqrt(half - 2.0f) + 2.0f;
    return half;
}

scale_param param_float(command_context_t& c, float fallback, const char* key) {
    scale_param p{0, fallback, kNaN, &c};
    if (const packed_value_t* v = param(c, key)) {
        if (const packed_value_t::array_t* a = v->elements()) {
            if (const packed_value_t* x = element(*a, 0)) {
                auto [mode, ok] = x->as_int32();
                p.mode = ok ? mode : 0;
            }
            // In mode 0 the base is the scale itself, while in other modes it multiplies a body
            // size, so the handler's fallback does not apply there and 1 is used.
            p.base = p.mode != 0 ? 1.0f : fallback;
            if (const packed_value_t* x = element(*a, 1)) p.base = float_of(*x).value_or(p.base);
        } else {
            p.base = float_of(*v).value_or(p.base);
        }
    }
    // Modes 0 to 3 need the source at most and are settled here; the rest stay NaN for mark_scale.
    // With ratio 2, half height 2 and base 1, mode 1 gives 4, mode 2 gives 2 and mode 3 their
    // mean, 3.
    mark_t& self = *c.source;
    switch (p.mode) {
    case 0: p.fixed = p.base; break;
    case 1: p.fixed = self.ratio() * body_half_height(self) * p.base; break;
    case 2: p.fixed = body_half_height(self) * p.base; break;
    case 3: {
        const float d = body_half_height(self);
        p.fixed = (self.ratio() * d + d) * 0.5f * p.base;
        break;
    }
    default: p.fixed = kNaN; break;
    }
    return p;
}

float mark_scale(const scale_param& p, mark_t& m) {
    if (!std::isnan(p.fixed)) return p.fixed;
    if (m.unit) {
        const float r = m.ratio(), d = body_half_height(m);
        if (p.mode == 4) return r * d * p.base;
        if (p.mode == 5) return d * p.base;
        return (r * d + d) * 0.5f * p.base;
    }
    // A mark without a unit has no body to measure, so the sphere around the boxes of the second
    // unit list supplies the size, and the base alone is used if there is none.
    std::vector<win::D3DXVECTOR3> points;
    p.context->units_2->for_each([&](mark_t& mk) {
        points.push_back(mk.low());
        points.push_back(mk.high());
    });
    if (points.empty()) return p.base;
    win::D3DXVECTOR3 centre;
    float radius = 0.0f;
    if (win::D3DXComputeBoundingSphere(points.data(), win::DWORD(points.size()), sizeof(win::D3DXVECTOR3), &centre,
                                       &radius) < 0)
        return p.base;
    return p.base * radius;
}

dir_param param_dir(command_context_t& c, float fallback) {
    dir_param p{0, fallback, kNaN, &c};
    if (const packed_value_t* v = param(c, "dir")) {
        if (const packed_value_t::array_t* a = v->elements()) {
            if (const packed_value_t* x = element(*a, 0)) {
                auto [mode, ok] = x->as_int32();
                p.mode = ok ? mode : 0;
            }
            if (const packed_value_t* x = element(*a, 1)) p.value = float_of(*x).value_or(p.value);
        } else {
            p.value = float_of(*v).value_or(p.value);
        }
    }
    // Mode 1 depends on the acting side alone, so it is settled once: side 1 turns a quarter
    // towards negative x, other sides towards positive x, with the given value added.
    if (p.mode == 1) p.fixed = acting_side(c) == 1 ? p.value - kHalfPi : p.value + kHalfPi;
    return p;
}

float mark_dir(const dir_param& p, mark_t& m) {
    if (!std::isnan(p.fixed)) return p.fixed;
    command_context_t& c = *p.context;
    const float side_rule = acting_side(c) == 1 ? p.value - kHalfPi : p.value + kHalfPi;
    const win::D3DXVECTOR3 self_base = c.source->low();
    // Mode 0 points from the source's base to the mark's unit, or to the centre of the second unit
    // list when the mark has no unit. A mark 3 along x and 3 along z gives 45 degrees plus the
    // value.
    if (p.mode == 0) {
        if (m.unit) {
            const win::D3DXVECTOR3 b = m.low();
            return std::atan2(b.x - self_base.x, b.z - self_base.z) + p.value;
        }
        std::vector<win::D3DXVECTOR3> points;
        c.units_2->for_each([&](mark_t& mk) { points.push_back(mk.low()); });
        if (std::optional<win::D3DXVECTOR3> centre = sphere_centre(points))
            return std::atan2(centre->x - self_base.x, centre->z - self_base.z) + p.value;
        return side_rule;
    }
    // Mode 2 goes by the side of the unit that is hit and not of the one acting. Without a unit it
    // falls through to the acting side.
    if (p.mode == 2 && m.unit) return effect_units().side(*m.unit) == 1 ? p.value - kHalfPi : p.value + kHalfPi;
    return side_rule;
}

// ---- dispatch

namespace {

// Built at first use and then kept, so replacements stay in force. There are 245 slots so that ids
// index directly; slot 0 stays null.
std::array<command_handler, 245>& handlers() {
    static std::array<command_handler, 245> table = [] {
        std::array<command_handler, 245> t{};
        for (size_t i = 1; i < t.size(); ++i) {
            command_handler built = command_1_to_100(int32_t(i));
            if (!built) built = command_101_to_170(int32_t(i));
            if (!built) built = command_171_to_244(int32_t(i));
            t[i] = built;
        }
        return t;
    }();
    return table;
}

}  // namespace

command_handler handler_for(int32_t id) { return id >= 1 && id <= 244 ? handlers()[size_t(id)] : nullptr; }

void set_handler(int32_t id, command_handler h) {
    if (id >= 1 && id <= 244) handlers()[size_t(id)] = h;
}

void run_commands(const command_entry& entry, mark_t& self, const grid_position_t& origin,
                  const std::vector<grid_position_t>& cells, units_marker_t& a, units_marker_t& b) {
    command_context_t c;
    c.source = &self;
    c.aim = origin;
    c.cells = cells;
    c.units_1 = &a;
    c.units_2 = &b;
    for (const effect_command_t* command : entry) {
        // A number without a handler is skipped and the remaining commands still run, in the order
        // of the entry. Only the parameters are changed here between commands.
        command_handler h = handler_for(command->number);
        if (!h) continue;
        c.params = command->params;
        h(c);
    }
}

void play(const command_entry& entry, const std::shared_ptr<unit_t>& acting, const grid_position_t& origin,
          const std::vector<grid_position_t>& cells, const std::vector<std::weak_ptr<unit_t>>& list_a,
          const std::vector<std::weak_ptr<unit_t>>& list_b) {
    const win::D3DXVECTOR3 q = cell_point(origin);
    weak_units_marker_t b(&list_b, mark_t::at(q));
    // Without an acting unit this stays a point mark on the origin cell. With one, the stale flag
    // makes the first query replace the box with the unit's own.
    mark_t self = mark_t::at(q);
    self.unit = acting.get();
    self.stale = true;
    // The test is for the same list object, not for equal contents. One marker then serves both
    // roles, so a position written through one is seen through the other.
    if (&list_a == &list_b) {
        run_commands(entry, self, origin, cells, b, b);
        return;
    }
    mark_t fallback_a = mark_t::at(q);
    // The first list's fallback keeps a position on the origin cell but has NaN corners, so it
    // still counts in size while its box gives no usable point.
    fallback_a.box_low = fallback_a.box_high = {kNaN, kNaN, kNaN};
    weak_units_marker_t a(&list_a, fallback_a);
    run_commands(entry, self, origin, cells, a, b);
}

}  // namespace effect
}  // namespace ronsel::battle
