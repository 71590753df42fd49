#include "sprite/sprite_list.h"

#include "foundation/system/seam_log.h"

// The sprite list is empty until sprite animation lands.
void UpdateSprites(double, int) { foundation::seam_called("UpdateSprites"); }
void DrawSprites(int, int) { foundation::seam_called("DrawSprites"); }
