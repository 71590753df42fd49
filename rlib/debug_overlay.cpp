/*
 * Shows registered text lines over a dark panel at the bottom of the game viewport. The input half
 * watches for words typed while the Applications key is held and switches the overlay or single
 * commands on and off; the draw half runs the visible commands each frame. The built-in command
 * 't' collects fresh text from the producers and draws it. Both halves share one object, so a
 * switch made in input takes effect at the next draw.
 */
#include "rlib/debug_overlay.h"

#include <algorithm>

#include "foundation/system/settings.h"
#include "media/d3d/d3d_application.h"
#include "media/input/di_application.h"
#include "media/sound/sound_names.h"
#include "media/text/d3d_font.h"
#include "media/text/font_presets.h"
#include "rlib/drawing_tree.h"
#include "rlib/mode_services.h"
#include "rlib/screen.h"
#include "shell/game_settings.h"

namespace ronsel {

namespace {

constexpr int kApplicationsKey = 0xDD;
constexpr float kLineHeight = 14.0f;

void play_toggle_sound(bool now_on) { sound::play_se(now_on ? "se001" : "se002"); }

}  // namespace

std::string debug_t::unlock_word() {
    return read_setting_text_or(shell::kMainSection, "DebugOverlayWord", "plonkfist");
}

debug_t::inner_t::inner_t(int32_t draw_priority, int32_t input_priority)
    : inputter::node_t(input_priority), drawer::node_t(draw_priority), word(unlock_word()) {
    // The action keeps a bare this pointer, which stays valid because debug_t holds this object on
    // the heap and does not move it.
    commands['t'] = command_t{[this] { draw_text_panel(); }, 1, true};
    for (panel_vertex_t& v : panel) v = {0.0f, 0.0f, 0.0f, 1.0f, 0x80000000u};
}

bool debug_t::inner_t::input(inputter::state_t& state) {
    if (!state.window_active || !g_DIApplication || !(g_DIApplication->keys[kApplicationsKey] & 0x80)) return true;
    core::mode_services_t& services = core::mode_services();
    if (!word.empty() && services.typed_word(word.c_str(), true)) {
        enabled = !enabled;
        // draw returns early while the overlay is off and would leave the old height standing.
        if (!enabled) panel_height = 0;
        play_toggle_sound(enabled);
    }
    // A command is switched by its key followed by the word, so "tvisible" toggles 't'. The longer
    // names are tried first; the plain word is asked for with true only when none of them fits.
    if (enabled && services.typed_word("visible", false)) {
        for (auto& [key, command] : commands) {
            const std::string name = std::string(1, key) + "visible";
            if (services.typed_word(name.c_str(), true)) {
                command.visible = !command.visible;
                play_toggle_sound(command.visible);
                return true;
            }
        }
        services.typed_word("visible", true);
    }
    return true;
}

void debug_t::inner_t::draw(drawer::draw_context_t&) {
    if (!enabled) return;
    panel_height = 0;
    for (auto& [key, command] : commands)
        if (command.visible && command.phase == 1 && command.action) command.action();
}

void debug_t::inner_t::collect_lines() {
    lines.clear();
    // Entries go before any pointer into texts is taken, and a producer is not called once its
    // token is gone. A producer must not call add_text, because growing the vector would break the
    // loop below.
    std::erase_if(texts, [](const text_entry_t& e) { return e.token.expired(); });
    for (text_entry_t& e : texts) {
        // The text starts empty each time, so a producer that writes nothing gets no line.
        e.text = basic_string_t<char>();
        if (e.producer) e.producer(e.text);
        if (!e.text.empty()) lines.push_back(e.text.c_str());
    }
}

void debug_t::inner_t::draw_text_panel() {
    collect_lines();
    if (lines.empty()) return;
    // If no font can be made, the panel appears without text and the next draw tries again.
    if (!font) {
        D3DFontDesc desc = default_font;
        desc.logfont.lfHeight = 13;
        if (D3DFont* made = D3D_CreateFontOrNull(desc)) {
            made->color = 0xFF00FF00u;
            font = std::shared_ptr<D3DFont>(made, [](D3DFont* f) { f->Release(); });
        }
    }
    const win::RECT v = current_screen_layout().viewport;
    // Three lines above a bottom edge of 600 put the top at 600 - 42 - 1.5 = 556.5.
    const float top = float(v.bottom) - kLineHeight * float(lines.size()) - 1.5f;
    const float corners[4][2] = {{float(v.left), top}, {float(v.right), top}, {float(v.right), float(v.bottom)},
                                 {float(v.left), float(v.bottom)}};
    for (int i = 0; i < 4; ++i) panel[i].x = corners[i][0], panel[i].y = corners[i][1];

    IDirect3DDevice9* d = D3D_CurrentDevice();
    {
        drawer::render_state_scope_t specular(D3DRS_SPECULARENABLE, 0), lighting(D3DRS_LIGHTING, 0),
            fog(D3DRS_FOGENABLE, 0), depth(D3DRS_ZENABLE, 0), depth_write(D3DRS_ZWRITEENABLE, 0),
            alpha_test(D3DRS_ALPHATESTENABLE, 1), alpha_func(D3DRS_ALPHAFUNC, D3DCMP_GREATER),
            alpha_ref(D3DRS_ALPHAREF, 0);
        drawer::blend_scope_t blend(1);
        drawer::texture_scope_t texture(0);
        drawer::fvf_scope_t format(D3DFVF_XYZRHW | D3DFVF_DIFFUSE, true);
        if (d) {
            d->SetTexture(0, nullptr);
            d->DrawPrimitiveUP(D3DPT_TRIANGLEFAN, 2, panel, sizeof(panel_vertex_t));
        }
    }
    // The first line is the lowest and the others stack upwards: with a bottom of 600 and three
    // lines, y runs 586, 572, 558, and panel_height becomes 42.
    int y = int(v.bottom - kLineHeight);
    for (const char* line : lines) {
        if (font) font->DrawString(v.left + 1, y, line, nullptr);
        y -= int(kLineHeight);
    }
    const int last_y = y + int(kLineHeight);
    panel_height = std::max(0, int(v.bottom) - last_y);
}

debug_t::debug_t(int32_t draw_priority, int32_t input_priority)
    : inner_(std::make_unique<inner_t>(draw_priority, input_priority)) {}

// The entry holds the token weakly, so ignoring the return value loses the line. Expired entries
// are removed only when the text panel is drawn.
std::shared_ptr<int> debug_t::add_text(producer_t producer) {
    auto token = std::make_shared<int>(0);
    inner_->texts.push_back({token, std::move(producer), {}});
    return token;
}

}  // namespace ronsel
