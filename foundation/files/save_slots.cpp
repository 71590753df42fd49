#include "foundation/files/save_slots.h"

#include "foundation/system/seam_log.h"

namespace foundation {

bool save_slot_in_use(int) {
    seam_called("save_slot_in_use");
    return false;
}

void fill_slot_menu_items(win::HMENU) { seam_called("fill_slot_menu_items"); }

}  // namespace foundation
