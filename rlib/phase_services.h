// What the phases ask of the subsystems around the scene framework: the
// interface sounds (media), the message lines and text measuring of the
// battle presentation, and the menu widget of the window and menu toolkit.
// Each service is a hook its subsystem installs at start-up; until then a
// default answers (the media's own service, or a logged stand-in).
#pragma once
#include <cstdint>
#include <memory>
#include <utility>

#include "foundation/values/shared_string.h"

class D3DFont;

namespace ronsel::core {
class core_t;
}

namespace ronsel::common::phase {

class menu_widget_t;

struct phase_services_t {
    // Plays an interface sound by name at volume factor 1.0 without pan.
    // Default: the sound-effect player.
    void (*play_se)(const char* name) = nullptr;
    // Shows a line through the battle presentation's message lines (kind -1,
    // 0 or 1); the line stays on screen while the handle lives. Default:
    // logged once, no line (an empty handle).
    std::shared_ptr<void> (*show_message_line)(core::core_t* mode, const basic_string_t<char>& line,
                                               int32_t kind) = nullptr;
    // The size of a text drawn with a font; 0 x 0 for an empty text or no
    // font. Default: the font's own measurement.
    std::pair<int32_t, int32_t> (*measure_text)(D3DFont* font, const basic_string_t<char>& text) = nullptr;
    // A new menu widget with the toolkit's default appearances and no balloon
    // factory; null when none can be made. Default: logged once, none.
    std::shared_ptr<menu_widget_t> (*new_menu)() = nullptr;
    // The toolkit's menu font of a pixel size with the choice menu's further
    // arguments (face 2, not bold, antialiased, automatic cache, shift 0.35,
    // no flags); empty when it cannot be made. Default: the toolkit's fonts.
    std::shared_ptr<D3DFont> (*make_menu_font)(int32_t size) = nullptr;
};

// The installed services; a null member keeps its default.
void install_phase_services(const phase_services_t& services);
const phase_services_t& phase_services();

}  // namespace ronsel::common::phase
