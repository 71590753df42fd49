// The global sprite list: per-frame update and draw of a group.
#pragma once

// Advances every sprite of the group by seconds; 0 only clears their drawn marks.
void UpdateSprites(double seconds, int group);
// Draws every visible sprite of the group with data that is not yet marked drawn.
void DrawSprites(int group, int pass);
