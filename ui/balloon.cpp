#include "ui/balloon.h"

#include "shell/seam_log.h"

// The balloon list is empty until the window toolkit lands.
void ResetBalloonFlags() { shell::seam_called("ResetBalloonFlags"); }
void DrawBalloons() { shell::seam_called("DrawBalloons"); }
