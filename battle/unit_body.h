// The battle unit and its body as the unit steps see them: the least the
// steps read of them until the battle unit and its visual body are built in
// full. A unit holds its weak self-reference, its battle core and its body
// handle; the body holds its current and home positions, its scale, its
// puppet, its battle core, its weak self-reference and its own step driver;
// the body handle owns the body and gives the head of a chain on the body's
// driver. The step commands of a unit are its methods; each makes one step
// and returns it unstarted, for the caller to link with push.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/d3dx/d3dx9math.h"
#include "rlib/driver.h"

namespace ronsel::core {
class core_t;
}
namespace ronsel::puppet {
class puppet_t;
}

namespace ronsel::battle {

// A cell of a side's grid: two grid coordinates and the side (1 or 2).
struct grid_cell_t {
    int32_t column = 0;
    int32_t row = 0;
    int32_t side = 0;
    friend bool operator==(const grid_cell_t&, const grid_cell_t&) = default;
};

namespace unit {

class unit_t;

// Units as steps and cameras take them: weak references, in order.
using unit_list_t = std::vector<std::weak_ptr<unit_t>>;

namespace detail {

// The drawable body of a unit.
class inner_t {
public:
    // A shared body with its weak self-reference recorded.
    static std::shared_ptr<inner_t> make(const std::shared_ptr<core::core_t>& core);

    win::D3DXVECTOR3 position{0.0f, 0.0f, 0.0f};  // read and written by steps
    win::D3DXVECTOR3 home{0.0f, 0.0f, 0.0f};
    float scale = 1.0f;
    std::shared_ptr<puppet::puppet_t> puppet;  // may be empty
    std::weak_ptr<core::core_t> core;
    std::weak_ptr<inner_t> self;
    driver::drivables_t drivers;  // the body's own steps
};

// The body handle of a unit.
class outer_t {
public:
    explicit outer_t(std::shared_ptr<inner_t> inner) : inner_(std::move(inner)) {}

    // The head of a chain on the body's own driver: steps pushed onto it
    // start after every step now running there.
    std::shared_ptr<driver::drivable_t> driver();
    // Whether any step runs on the body's driver.
    bool driving() const;

    const std::shared_ptr<inner_t>& inner() const noexcept { return inner_; }

private:
    std::shared_ptr<inner_t> inner_;
};

}  // namespace detail

class unit_t {
public:
    // A shared unit with its weak self-reference recorded.
    static std::shared_ptr<unit_t> make(const std::shared_ptr<core::core_t>& core,
                                        std::shared_ptr<detail::outer_t> body);

    std::weak_ptr<unit_t> self;
    std::weak_ptr<core::core_t> core;  // the battle core
    std::shared_ptr<detail::outer_t> body;

    // ---- camera look steps; the ticket is one of the look channel's
    // (serial::take_ticket<1>); a rate of NaN asks for the camera's default
    std::shared_ptr<driver::drivable_t> make_look_full(uint64_t ticket, int32_t kind, bool flag,
                                                       double rate) const;
    std::shared_ptr<driver::drivable_t> make_look_unit(uint64_t ticket, int32_t mode, double rate) const;
    std::shared_ptr<driver::drivable_t> make_look_units(uint64_t ticket, int32_t mode, const win::D3DXVECTOR3& centre,
                                                        unit_list_t units, double rate) const;
    // Framing mode 1 and no centre.
    std::shared_ptr<driver::drivable_t> make_look_units(uint64_t ticket, unit_list_t&& units, double rate) const;
    std::shared_ptr<driver::drivable_t> make_look_units(uint64_t ticket, const unit_list_t& units,
                                                        double rate) const;
    std::shared_ptr<driver::drivable_t> make_look_points(uint64_t ticket, double rate,
                                                         std::vector<grid_cell_t>&& cells) const;
    std::shared_ptr<driver::drivable_t> make_look_points(uint64_t ticket, double rate,
                                                         const std::vector<grid_cell_t>& cells) const;
};

}  // namespace unit
}  // namespace ronsel::battle
