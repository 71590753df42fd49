// What the window menu uses of the save slots: whether a slot holds a save,
// and the slot items of the Load and Save sub-menus.
#pragma once
#include "platform/win32/types.h"

namespace foundation {

bool save_slot_in_use(int slot);
// Rewrites the slot items (commands 40200-40309 and 40400-40499) of the menu.
void fill_slot_menu_items(win::HMENU menu);

}  // namespace foundation
