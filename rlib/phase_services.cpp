#include "rlib/phase_services.h"

#include "foundation/system/seam_log.h"
#include "media/sound/sound_names.h"
#include "media/text/d3d_font.h"
#include "rlib/phase_menu_widget.h"
#include "ui/menu2_font.h"

namespace ronsel::common::phase {

namespace {

void sound_effect(const char* name) { ronsel::sound::play_se(name, 1.0, 0.0); }

std::shared_ptr<void> no_message_line(core::core_t*, const basic_string_t<char>&, int32_t) {
    foundation::seam_called("battle message line");
    return {};
}

std::pair<int32_t, int32_t> font_measure(D3DFont* font, const basic_string_t<char>& text) {
    if (!font || text.empty()) return {0, 0};
    int w = 0, h = 0;
    font->Measure(text.c_str(), text.c_str() + text.size(), font->draw_flags, font->IconSource(), &w, &h);
    return {w, h};
}

std::shared_ptr<menu_widget_t> no_menu() {
    foundation::seam_called("menu2 widget menu");
    return {};
}

std::shared_ptr<D3DFont> toolkit_font(int32_t size) { return menu2::MakeFont(size, 2, false, true, 0, 0.35f, 0); }

phase_services_t with_defaults(phase_services_t s) {
    if (!s.play_se) s.play_se = sound_effect;
    if (!s.show_message_line) s.show_message_line = no_message_line;
    if (!s.measure_text) s.measure_text = font_measure;
    if (!s.new_menu) s.new_menu = no_menu;
    if (!s.make_menu_font) s.make_menu_font = toolkit_font;
    return s;
}

phase_services_t& installed() {
    static phase_services_t s = with_defaults({});
    return s;
}

}  // namespace

void install_phase_services(const phase_services_t& services) { installed() = with_defaults(services); }
const phase_services_t& phase_services() { return installed(); }

}  // namespace ronsel::common::phase
