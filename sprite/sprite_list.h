// The global sprite list: per-frame update and draw of a layer.
#pragma once

// Advances every sprite of the layer by seconds; 0 only clears every sprite's drawn mark.
void UpdateSprites(double seconds, int layer);
// Clears the drawn mark of every sprite.
void ResetSpriteDrawnFlags();
// Draws every visible sprite of the layer with data that is not yet marked
// drawn, and marks it; with set_blend each cell sets its blend states.
void DrawSprites(int layer, int set_blend);
// 3-D drawing of every visible sprite of the layer that has data.
void DrawSprites3D(int pass, int layer);
