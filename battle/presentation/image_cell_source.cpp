#include "battle/presentation/image_cell_source.h"

#include <cstddef>

#include "battle/data/master_tables.h"
#include "rlib/image_cells.h"

namespace ronsel {

// The drawers read the same 100-byte records: id, offsets, rectangle, advance,
// marker and file name.
static_assert(sizeof(bt_image_t) == sizeof(shape::image_cell_t));
static_assert(offsetof(bt_image_t, texture) == offsetof(shape::image_cell_t, file));
static_assert(offsetof(bt_image_t, rect) == offsetof(shape::image_cell_t, left));

const shape::image_cell_t* find_bt_image_cell(int32_t id) {
    return reinterpret_cast<const shape::image_cell_t*>(find_bt_image(id));
}

}  // namespace ronsel
