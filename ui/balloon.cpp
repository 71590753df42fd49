#include "ui/balloon.h"

#include "foundation/system/seam_log.h"

// The balloon list is empty until the window toolkit lands.
void ResetBalloonFlags() { foundation::seam_called("ResetBalloonFlags"); }
void DrawBalloons() { foundation::seam_called("DrawBalloons"); }
