// What the phases ask of the layers around the scene framework: the
// interface sounds (media), text measuring, and the menu widget of the window
// and menu toolkit. The message lines of the battle presentation are asked of
// the battle's contract (contracts/battle.h).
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

// The services answer from those layers; a test installs a derived class in
// their place that overrides what it records, and nullptr puts the layers'
// answers back.
class phase_services_t {
public:
    virtual ~phase_services_t() = default;
    // Plays an interface sound by name at volume factor 1.0 without pan
    // (the sound-effect player).
    virtual void play_se(const char* name);
    // The size of a text drawn with a font (the font's own measurement);
    // 0 x 0 for an empty text or no font.
    virtual std::pair<int32_t, int32_t> measure_shared_text(D3DFont* font, const basic_string_t<char>& text);
    // A new menu widget with the toolkit's default appearances and no balloon
    // factory (the toolkit's grid menu); null when none can be made.
    virtual std::shared_ptr<menu_widget_t> new_menu();
    // The toolkit's menu font of a pixel size with the choice menu's further
    // arguments (face 2, not bold, antialiased, automatic cache, shift 0.35,
    // no flags); empty when it cannot be made.
    virtual std::shared_ptr<D3DFont> make_menu_font(int32_t size);
};

// The installed services (the layers' answers while none is installed).
phase_services_t& phase_services();
// nullptr puts the layers' answers back.
void install_phase_services(phase_services_t* services);

}  // namespace ronsel::common::phase
