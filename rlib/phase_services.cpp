#include "rlib/phase_services.h"

#include "contracts/contract.h"
#include "media/sound/sound_names.h"
#include "media/text/d3d_font.h"
#include "rlib/phase_menu_toolkit.h"
#include "rlib/phase_menu_widget.h"
#include "ui/menu2_font.h"

namespace ronsel::common::phase {

namespace {

phase_services_t& layers() {
    static phase_services_t s;
    return s;
}
contracts::ContractSwitch<phase_services_t, layers> g_services;

}  // namespace

void phase_services_t::play_se(const char* name) { ronsel::sound::play_se(name, 1.0, 0.0); }

std::pair<int32_t, int32_t> phase_services_t::measure_shared_text(D3DFont* font, const basic_string_t<char>& text) {
    if (!font || text.empty()) return {0, 0};
    int w = 0, h = 0;
    font->Measure(text.c_str(), text.c_str() + text.size(), font->draw_flags, font->IconSource(), &w, &h);
    return {w, h};
}

std::shared_ptr<menu_widget_t> phase_services_t::new_menu() { return new_toolkit_menu(); }

// The menu font draws its lines where the item drawer puts them, with no
// vertical shift: the drawer already centres the measured line in its row,
// and a shift of a third of the height would push every row's text (and its
// icons) that far down, past the row and, on the last row, out of the menu.
std::shared_ptr<D3DFont> phase_services_t::make_menu_font(int32_t size) {
    return menu2::MakeFont(size, 2, false, true, 0, 0.0f, 0);
}

phase_services_t& phase_services() { return g_services.get(); }
void install_phase_services(phase_services_t* services) { g_services.set(services); }

}  // namespace ronsel::common::phase
