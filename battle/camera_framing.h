// What the look steps ask of the battle camera: the four framing requests.
// Each hands the camera a view to travel to at its own pace; a rate of NaN
// asks for the camera's default (7.5). The camera's owner binds the requests
// by installing its hooks; until it does, each request is a logged stand-in
// that frames nothing.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "battle/unit_body.h"
#include "platform/d3dx/d3dx9math.h"

namespace ronsel::core {
class core_t;
}

namespace ronsel::battle {

struct camera_framing_t {
    // The whole field: kind 2 selects one framing, 1 and kinds above 2 the other.
    void (*frame_full)(core::core_t& core, int32_t kind, bool flag, double rate) = nullptr;
    // The unit's position and top point with the framing mode.
    void (*frame_unit)(core::core_t& core, const std::shared_ptr<unit::unit_t>& unit, int32_t mode,
                       double rate) = nullptr;
    // The centre (left out when NaN) and each existing unit's position and top point.
    void (*frame_units)(core::core_t& core, int32_t mode, const win::D3DXVECTOR3& centre,
                        const unit::unit_list_t& units, double rate) = nullptr;
    // The centre of each cell (sorted, without duplicates; raised on a side).
    void (*frame_cells)(core::core_t& core, std::vector<grid_cell_t> cells, double rate) = nullptr;
};

// Installs the camera's hooks; null members keep the stand-ins.
void install_camera_framing(const camera_framing_t& hooks);
const camera_framing_t& camera_framing();

}  // namespace ronsel::battle
