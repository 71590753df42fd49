// Hands the "btImage" table of the battle data to the scene framework's image
// and number drawers.
#pragma once

namespace ronsel {
// Installs the btImage lookup and its unload generation as the drawers' cell source.
void install_battle_image_cells();
}  // namespace ronsel
