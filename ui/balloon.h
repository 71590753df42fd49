// Speech balloons: per-frame flags and drawing.
#pragma once

// Clears bit 0 of the per-frame flags of every balloon.
void ResetBalloonFlags();
void DrawBalloons();
