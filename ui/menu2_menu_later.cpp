// What the grid menu does that is not built yet: its drawing, its input
// handling, activation and focus, the pointer warp, and the default item
// drawer and balloon. Each answers through a seam until it is built.
#include "foundation/system/seam_log.h"
#include "ui/menu2_menu.h"

namespace menu2 {

void CMenu2::Draw() { foundation::seam_called("menu2 menu drawing"); }

uint32_t CMenu2::Input(const SInputEvent&, uint32_t flags) {
    foundation::seam_called("menu2 menu input");
    return flags;
}

void CMenu2::SetActive(bool) { foundation::seam_called("menu2 menu activation"); }

void CMenu2::SetFocus(bool) { foundation::seam_called("menu2 menu focus"); }

bool CMenu2::MovePointerToCursor(bool jump, bool force) {
    MovePointerToCursorImpl(jump, force);
    return true;
}

void CMenu2::MovePointerToCursorImpl(bool, bool) { foundation::seam_called("menu2 menu pointer warp"); }

void CMenu2Item::CDefaultDraw(const CMenu2&, const SDrawParam&) {
    foundation::seam_called("menu2 default item drawer");
}

unsigned CMenu2Item::CDefaultBalloon(const CMenu2&, const SBalloonParam&) {
    foundation::seam_called("menu2 default item balloon");
    return 0;
}

}  // namespace menu2
