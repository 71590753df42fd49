/*
 * Answers what the battle system asks of the presentation: system_answers() fills a table of
 * callables, and the functions above it do the work behind most of its entries. Reinforcement
 * calls, value popups and fade-outs become steps pushed on a unit's own driver, while the result
 * balloon is built at once and handed back as an owning handle. Measuring and showing result lines
 * share one font through the caller's `kept` slot, so whichever runs first makes it and a line is
 * measured in the font it is drawn with.
 */
#include "battle/presentation/system_answers.h"

#include <limits>

#include "battle/presentation/condition_indicators.h"
#include "battle/presentation/caption_steps.h"
#include "battle/presentation/effect_cmd/effect_commands.h"
#include "battle/presentation/effect_cmd/singly_effects.h"
#include "battle/presentation/mark_steps.h"
#include "battle/presentation/faced_status_binding.h"
#include "battle/presentation/input_top_level.h"
#include "battle/presentation/presentation_services.h"
#include "battle/presentation/state_steps.h"
#include "battle/system/battle_system.h"
#include "battle/system/turn_chain.h"
#include "battle/system/unit_body.h"
#include "foundation/system/seam_log.h"
#include "rlib/balloon_drawer.h"
#include "rlib/phase_services.h"

namespace ronsel::battle::presentation {

namespace {

constexpr int32_t kResultBalloonPriority = 0x1800D;
// Red, green, blue and alpha as fractions of 255: 28 / 255 is about 0.11 and 14 / 255 about 0.05,
// an opaque dark brown.
constexpr float kResultLineColor[4] = {28.0f / 255.0f, 14.0f / 255.0f, 0.0f, 1.0f};
constexpr uint32_t kResultFontSize = 20;

// The result lines' font, made at the first page.
std::shared_ptr<shapes::font_t> result_font(std::shared_ptr<void>& kept) {
    // The slot has no type of its own and the cast below checks nothing, so nothing but this
    // function may fill it.
    if (!kept) kept = std::make_shared<shapes::font_t>(kResultFontSize);
    return std::static_pointer_cast<shapes::font_t>(kept);
}

// The call's presentation on the caller: a wait, the newcomers' bodies let go,
// a look over them and the caller's "CALL" motion.
void present_reinforcement_call(system_t& battle, const std::shared_ptr<unit::unit_t>& caller,
                                const std::vector<std::shared_ptr<unit::unit_t>>& added) {
    unit_steps_port& steps = unit_steps();
    // The caller must have a body here; a newcomer may lack one and then only skips the release
    // step.
    std::shared_ptr<driver::drivable_t> head = caller->body->driver();
    std::shared_ptr<driver::drivable_t> wait = steps.wait_time(battle, 0.6);
    // The later steps are pushed on the wait, not on the driver, so they hang together under this
    // one entry.
    head->push(wait);
    unit::unit_list_t newcomers;
    for (const std::shared_ptr<unit::unit_t>& u : added) {
        newcomers.push_back(u);
        // The step carries the hold token with it, so building the step does not yet let the body
        // go.
        if (u->body) wait->push(steps.relinquish(u->body->body().hold_token()));
        wait->push(make_play_singly(*u, 9));
    }
    // The list is moved into the look step, so it has to be complete before this line.
    wait->push(caller->make_look_units(steps.next_look_serial(), std::move(newcomers),
                                       std::numeric_limits<double>::quiet_NaN()));
    wait->push(caller->make_play_active_anime("CALL", std::numeric_limits<double>::max()));
}

// Measures at scale 1.0 and returns the first value of the measured pair. `face` keeps the font
// object alive while its raw pointer is in use.
int32_t measure_result_line(std::shared_ptr<void>& kept, const std::string& line) {
    std::shared_ptr<shapes::font_t> font = result_font(kept);
    bool created = false;
    std::shared_ptr<D3DFont> face = font->get(1.0, created);
    return common::phase::phase_services().measure_shared_text(face.get(), basic_string_t<char>(line.c_str())).first;
}

std::shared_ptr<void> show_result_balloon(system_t& battle, std::shared_ptr<void>& kept,
                                          const phase::balloon_layout_t& layout, const std::vector<std::string>& lines) {
    std::shared_ptr<shapes::font_t> font = result_font(kept);
    auto shown = std::make_shared<phase::result_balloon_t>();
    shown->balloon = std::make_shared<shape::balloon_drawer_t>(kResultBalloonPriority);
    shown->balloon->set_size(layout.width, layout.height);
    // Moves the balloon by half its size so that its middle lies on the origin: 200 by 80 gives an
    // offset of (-100, -40).
    shown->balloon->set_offset(-layout.width / 2, -layout.height / 2);
    shown->balloon->set_round(2);
    float y = layout.first_y;
    for (const std::string& line : lines) {
        auto text = std::make_shared<shapes::text_drawer_t>(font, layout.first_x, y);
        text->set_value(basic_string_t<char>(line.c_str()));
        text->set_color(kResultLineColor[0], kResultLineColor[1], kResultLineColor[2], kResultLineColor[3]);
        text->set_fit(-2, 3);
        // The balloon refers to the text only weakly; the handle's `lines` owns it, so the handle
        // must be kept as long as the text should show.
        shown->balloon->children().add_weak(text);
        shown->lines.push_back(std::move(text));
        // With first_y 10 and line_step 24 the lines stand at 10, 34 and 58.
        y += layout.line_step;
    }
    // Without a drawer root the balloon joins no drawing tree, but the caller still gets a
    // complete handle.
    if (battle.drawer_root) battle.drawer_root->add(std::static_pointer_cast<drawer::base_node_t>(shown->balloon));
    return shown;
}

// An id without an entry plays nothing. The unit must not be null; its own cell is the only cell
// and it is the sole member of both unit lists.
void play_unit_effect(int32_t entry_id, const std::shared_ptr<unit::unit_t>& unit) {
    const effect::command_entry* entry = effect::find_entry(entry_id);
    if (!entry) return;
    const grid_position_t cell{unit->grid_x, unit->grid_y, unit->side};
    const std::vector<std::weak_ptr<unit::unit_t>> alone{unit};
    effect::play(*entry, unit, cell, {cell}, alone, alone);
}

// The vital step's steps run on the unit's own driver.
void popup_unit_value(const std::shared_ptr<unit::unit_t>& unit, int32_t kind, bool decrease, int32_t value) {
    if (unit && unit->body) unit->body->driver()->push(make_popup_value(*unit, kind, decrease, false, value));
}

void fade_out_unit(const std::shared_ptr<unit::unit_t>& unit) {
    // Like the value popup, this does nothing for a null unit or one without a body.
    if (unit && unit->body) unit->body->driver()->push(make_fadeout_end(*unit, true));
}

}  // namespace

presentation_hooks_t system_answers() {
    presentation_hooks_t hooks;
    hooks.make_input_top_level = &phase::make_input_top_level;
    hooks.present_call = &present_reinforcement_call;
    hooks.measure_result_line = &measure_result_line;
    hooks.show_result_balloon = &show_result_balloon;
    hooks.play_unit_effect = &play_unit_effect;
    hooks.popup_unit_value = &popup_unit_value;
    hooks.fade_out_unit = &fade_out_unit;
    hooks.make_faced_status = &unit::make_battle_faced_status;
    hooks.make_head_condition = [](core::core_t* battle, std::weak_ptr<unit::head_unit_getter_t> getter)
        -> std::shared_ptr<unit::head_display_t> { return make_head_condition(battle, std::move(getter)); };
    // The attendant goes back as an untyped shared pointer, so the battle system can hold it
    // without knowing its type.
    hooks.make_attendant = [](core::core_t* battle, int32_t id, unit::detail::outer_t* body,
                              float value) -> std::shared_ptr<void> {
        return attendant::attach_singly(battle, id, body, value);
    };
    return hooks;
}

}  // namespace ronsel::battle::presentation
