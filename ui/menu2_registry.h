// The one registry of widget menus.
#pragma once
#include <cstdint>

namespace menu2 {

class WidgetRegistry {
public:
    void Update(double seconds);
    // Draws the widget menus of this frame, then advances the frame numbers:
    // previous = current, current + 1, never 0.
    void Draw();
    uint32_t current_frame() const { return current_frame_; }
    uint32_t previous_frame() const { return previous_frame_; }

private:
    uint32_t current_frame_ = 1;
    uint32_t previous_frame_ = 0;
};

WidgetRegistry& GetWidgetRegistry();

}  // namespace menu2
