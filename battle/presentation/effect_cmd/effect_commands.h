// Battle effect commands: the "btEffect" table (effect identifier -> list of
// numbered commands with optional parameter objects), the "btSingly" lookup,
// the marks and markers the commands place effects on, the command context
// with its parameter readers, the "to"/"from" resolution, mark location and
// the dispatcher that runs an entry's commands in order.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "battle/system/grid.h"
#include "battle/data/master_tables.h"
#include "foundation/values/value_tree.h"
#include "platform/d3dx/d3dx9math.h"

namespace ronsel::battle {

namespace unit {
class unit_t;
}
using unit::unit_t;

// What the command layer reads of a battle unit. Installed by the battle
// screen; tests install a fake.
class effect_unit_port {
public:
    virtual ~effect_unit_port() = default;
    virtual win::D3DXVECTOR3 bottom(const unit_t& u) = 0;   // low corner of its box
    virtual win::D3DXVECTOR3 top(const unit_t& u) = 0;      // high corner of its box
    virtual float size_factor(const unit_t& u) = 0;
    virtual int32_t side(const unit_t& u) = 0;
    virtual float standing_height(const unit_t& u) = 0;
    virtual win::D3DXVECTOR3 anchor(const unit_t& u) = 0;
    virtual bool reversed(const unit_t& u) = 0;
    virtual win::D3DXVECTOR3 front_point(const unit_t& u) = 0;
};
effect_unit_port& effect_units();
void install_effect_unit_port(effect_unit_port* port);  // null restores the default

// ---- marks and markers

struct mark_t {
    win::D3DXVECTOR3 position{0, 0, 0};
    const unit_t* unit = nullptr;
    win::D3DXVECTOR3 box_low{0, 0, 0};
    win::D3DXVECTOR3 box_high{0, 0, 0};
    float size = 1.0f;
    bool stale = false;

    // A positional mark: no unit, both corners at p.
    static mark_t at(const win::D3DXVECTOR3& p);
    // The box corners and size, refreshed from the unit first when stale.
    const win::D3DXVECTOR3& low();
    const win::D3DXVECTOR3& high();
    float ratio();
    // The box point at fraction f (NaN: the ground under the low corner).
    win::D3DXVECTOR3 box_point(float f);

private:
    void refresh();
};

class marker_t {
public:
    virtual ~marker_t() = default;
    virtual bool empty() = 0;
    virtual size_t size() = 0;
    virtual mark_t* begin() = 0;
    virtual mark_t* end() = 0;
    virtual void disable_fallback() {}
    virtual void for_each(const std::function<void(mark_t&)>& fn) = 0;
};

class single_marker_t final : public marker_t {
public:
    explicit single_marker_t(const mark_t& m) : mark_(m) {}
    bool empty() override { return false; }
    size_t size() override { return 1; }
    mark_t* begin() override { return &mark_; }
    mark_t* end() override { return &mark_ + 1; }
    void for_each(const std::function<void(mark_t&)>& fn) override { fn(mark_); }

private:
    mark_t mark_;
};

class multiple_marker_t final : public marker_t {
public:
    explicit multiple_marker_t(std::vector<mark_t> marks) : marks_(std::move(marks)) {}
    bool empty() override { return marks_.empty(); }
    size_t size() override { return marks_.size(); }
    mark_t* begin() override { return marks_.data(); }
    mark_t* end() override { return marks_.data() + marks_.size(); }
    void for_each(const std::function<void(mark_t&)>& fn) override {
        for (mark_t& m : marks_) fn(m);
    }

private:
    std::vector<mark_t> marks_;
};

class units_marker_t : public marker_t {
public:
    explicit units_marker_t(const mark_t& fallback) : fallback_(fallback) {}
    bool empty() override;
    size_t size() override;
    mark_t* begin() override;
    mark_t* end() override;
    void disable_fallback() override { use_fallback_ = false; }
    void for_each(const std::function<void(mark_t&)>& fn) override;
    virtual void rebuild(std::vector<mark_t>& marks) = 0;

private:
    void refresh();
    std::vector<mark_t> marks_;
    bool stale_ = true;
    bool use_fallback_ = true;
    mark_t fallback_;
};

class weak_units_marker_t final : public units_marker_t {
public:
    weak_units_marker_t(const std::vector<std::weak_ptr<unit_t>>* units, const mark_t& fallback)
        : units_marker_t(fallback), units_(units) {}
    void rebuild(std::vector<mark_t>& marks) override;

private:
    const std::vector<std::weak_ptr<unit_t>>* units_;
};

namespace effect {

// ---- the tables

struct effect_command_t {
    int32_t number = 0;
    const packed_value_t* params = nullptr;  // the parameter object, or none
};
using command_entry = std::vector<const effect_command_t*>;

void load_effect_table();
const command_entry* find_entry(int32_t id);
void reset_effect_table();
const bt_singly_t* find_singly(int32_t id);

// ---- the command context

struct command_context_t {
    mark_t* source = nullptr;
    grid_position_t aim;
    std::vector<grid_position_t> cells;
    const packed_value_t* params = nullptr;
    units_marker_t* units_1 = nullptr;
    units_marker_t* units_2 = nullptr;
    float keep_share = 1.0f;
    float offset_side = 0.0f;
    float offset_forward = 0.0f;
    std::unique_ptr<marker_t> target;
    // Shuffles the marks that kind 9 may hide; the default draws from the
    // shared generator.
    std::function<void(std::vector<mark_t*>&)> shuffle;

    // Parameter readers of the current command's parameter object.
    float read_angle(float fallback) const;
    int32_t read_area(int32_t fallback) const;
    bool read_blue() const;
    bool read_box() const;  // true unless "box" is true
    int32_t read_color(int32_t fallback) const;
    uint32_t read_colorex(uint32_t fallback) const;
    bool read_sound() const;
    double read_time(double fallback) const;
    int32_t read_to_no(int32_t fallback) const;
    int32_t read_value(int32_t fallback) const;
    float read_value_float(float fallback) const;
};

// The start point on the acting unit and the pull factor ("from").
struct from_t {
    win::D3DXVECTOR3 point;
    float extra = 0.0f;
};
from_t from_point(command_context_t& c);
// The marker the current command's "to" selects, with its marks placed.
marker_t& make_target_marker(command_context_t& c);
// Where an effect for the mark goes, after the context's offsets.
win::D3DXVECTOR3 locate(command_context_t& c, mark_t& m);
// The travelling effects' source point: "from" pulled toward the front point.
win::D3DXVECTOR3 source_point(command_context_t& c);

// Random angle of several handlers: 30 or 60 degrees, +-5.
float random_angle();
// A fraction in [0, 1) from one step of the shared generator.
float random_fraction();

// ---- scale and direction parameters

struct scale_param {
    int32_t mode = 0;
    float base = 0.0f;
    float fixed = 0.0f;  // NaN: per mark
    command_context_t* context = nullptr;
};
scale_param param_float(command_context_t& c, float fallback, const char* key);
float mark_scale(const scale_param& p, mark_t& m);

struct dir_param {
    int32_t mode = 0;
    float value = 0.0f;
    float fixed = 0.0f;  // NaN: per mark
    command_context_t* context = nullptr;
};
dir_param param_dir(command_context_t& c, float fallback);
float mark_dir(const dir_param& p, mark_t& m);

// The body half-height of a mark, compressed above 3.
float body_half_height(mark_t& m);

// ---- dispatch

using command_handler = void (*)(command_context_t&);
// The handler in slot id (1 to 244), or null.
command_handler handler_for(int32_t id);
// Replaces a slot's handler (the command table installs its handlers here).
void set_handler(int32_t id, command_handler h);

void run_commands(const command_entry& entry, mark_t& self, const grid_position_t& origin,
                  const std::vector<grid_position_t>& cells, units_marker_t& a, units_marker_t& b);
void play(const command_entry& entry, const std::shared_ptr<unit_t>& acting, const grid_position_t& origin,
          const std::vector<grid_position_t>& cells, const std::vector<std::weak_ptr<unit_t>>& list_a,
          const std::vector<std::weak_ptr<unit_t>>& list_b);

}  // namespace effect
}  // namespace ronsel::battle
