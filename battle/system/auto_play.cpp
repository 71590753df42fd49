/*
 * Polls mouse, keyboard and pad for a fresh press while automatic play runs, and ends it on one.
 * The input handler tests for the press, plays the sound, claims the frame's input and then stops
 * the controller.
 */
#include "battle/system/auto_play.h"

#include "battle/system/battle_system.h"
#include "media/input/di_application.h"
#include "media/input/input_presses.h"
#include "rlib/input_tree.h"
#include "rlib/phase_services.h"
#include "shell/window_services.h"

namespace ronsel::battle {

namespace {
constexpr const char* kStopSound = "se904";
constexpr unsigned kMouseButtons[] = {0, 1};
// Enter, numeric-pad Enter, Escape, Backspace, Space.
constexpr unsigned kStopKeys[] = {0x1C, 0x9C, 0x01, 0x0E, 0x39};
constexpr unsigned kStopPadButtons[] = {0, 3, 1};

// Bit 0x80 means down: 0x80 now and 0x00 before is a new press, while 0x80 in both is a held
// button and does not count.
bool went_down(BYTE now, BYTE before) { return (now & 0x80) && !(before & 0x80); }

bool pointer_press(const DIApplication& in, inputter::state_t& state) {
    bool pressed = false;
    for (unsigned b : kMouseButtons)
        pressed = pressed || went_down(in.mouseState.rgbButtons[b], in.prevMouseState.rgbButtons[b]);
    // The cursor record is read again when it is stale.
    return pressed && state.root && state.root->cursor().inside;
}
}  // namespace

bool auto_stop_pressed(inputter::state_t& state) {
    const DIApplication* in = g_DIApplication;
    if (!in) return false;
    if (pointer_press(*in, state)) return true;
    for (unsigned key : kStopKeys)
        if (is_key_newly_pressed(*in, key)) return true;
    if (!shell::is_pad_available()) return false;
    for (unsigned button : kStopPadButtons)
        if (is_pad_button_newly_pressed(*in, button)) return true;
    return false;
}

auto_t::auto_t(core::core_t& battle, int32_t mode) : inputter::node_t(kInputPriority), mode(mode) {
    if (mode == kIndicatorMode) indicator = battle_screen().make_auto_indicator(battle);
}

bool auto_t::input(inputter::state_t& state) {
    if (!state.input_available || !auto_stop_pressed(state)) return true;
    common::phase::phase_services().play_se(kStopSound);
    // Cleared so that a node checking this flag later in the pass does not act on the same press.
    state.input_available = false;
    stop();
    return true;
}

void auto_t::stop() {
    // The indicator goes first, because suicide() may release the last reference to this node and
    // no member may be touched after it.
    indicator.reset();
    suicide();
}

}  // namespace ronsel::battle
