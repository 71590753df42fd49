// The "btImage" table of the battle data as the scene framework's image
// cells (the battle's contract hands them to the drawers).
#pragma once
#include <cstdint>

namespace ronsel::shape {
struct image_record_t;
}

namespace ronsel {
// The btImage record of an id as the drawers' cell; null when the table holds none.
const shape::image_record_t* find_bt_image_cell(int32_t id);
}  // namespace ronsel
