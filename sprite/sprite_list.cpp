#include "sprite/sprite_list.h"

#include "shell/seam_log.h"

// The sprite list is empty until sprite animation lands.
void UpdateSprites(double, int) { shell::seam_called("UpdateSprites"); }
void DrawSprites(int, int) { shell::seam_called("DrawSprites"); }
