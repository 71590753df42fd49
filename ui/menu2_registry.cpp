#include "ui/menu2_registry.h"

#include "foundation/system/seam_log.h"

namespace menu2 {

// The registry holds no widget menu until the window toolkit lands.
void WidgetRegistry::Update(double) { foundation::seam_called("menu2 registry update"); }

void WidgetRegistry::Draw() {
    foundation::seam_called("menu2 registry draw");
    previous_frame_ = current_frame_;
    if (++current_frame_ == 0) current_frame_ = 1;
}

WidgetRegistry& GetWidgetRegistry() {
    static WidgetRegistry r;
    return r;
}

}  // namespace menu2
