// Hands the "btImage" table of the battle data to the scene framework's image
// and number drawers.
#pragma once
#include <cstdint>

namespace ronsel::shape {
struct image_record_t;
}

namespace ronsel {
// The btImage record of an id as the drawers' cell; null when the table holds none.
const shape::image_record_t* find_bt_image_cell(int32_t id);

// Installs the btImage lookup and its unload generation as the drawers' cell source.
void install_battle_image_cells();
}  // namespace ronsel
