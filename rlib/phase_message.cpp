/*
 * Construction settles the dismiss callables, joins the input root and activates the phase to show
 * its lines; input() then polls the devices until a callable ends the phase.
 */
#include "rlib/phase_message.h"

#include "contracts/battle.h"
#include "rlib/core.h"
#include "rlib/phase_services.h"

namespace ronsel::common::phase {

namespace {
inputter::container_t* input_root_of(const phase_t& p) { return p.mode() ? p.mode()->input_root : nullptr; }
}  // namespace

show_modal_message_t::show_modal_message_t(const std::shared_ptr<show_modal_message_t>& self,
                                           const std::shared_ptr<top_level_t>& owner, device by, const char* name,
                                           settings_t settings, bool return_point)
    : phase_t(self, owner, by, name, return_point),
      has_cancel_t<input_callable_t>(settings.on_dismiss),
      has_choice_t<input_callable_t>(settings.on_dismiss, input_root_of(*this)),
      lines_(std::move(settings.lines)) {
    if (!on_cancel) on_cancel = make_default_cancel();
    // Runs after the default is filled in, so without an on_dismiss both ways out share the same
    // default close.
    if (!on_choice) on_choice = on_cancel;
    // The pointer shares the phase's control block, so the root's weak reference expires with the
    // phase.
    if (inputter::container_t* root = input_root_of(*this))
        root->add_weak(std::shared_ptr<inputter::node_t>(self, this));
    // Last, because showing the lines needs lines_ to be filled.
    activate(by);
}

show_modal_message_t::~show_modal_message_t() { close(device::mouse); }

void show_modal_message_t::on_activate(device) {
    for (const auto& line : lines_) keep_while_active.push_back(contracts::battle().ShowMessageLine(mode(), line, 0));
}

bool show_modal_message_t::input(inputter::state_t& state) {
    if (!is_active() || !state.input_available) return true;
    // A callable may close the phase and drop its last owner; this reference keeps the object
    // until input() returns.
    std::shared_ptr<phase_t> keep = shared_from_this();
    device by = has_cancel_input_t::test();
    if (by != device::none && on_cancel) {
        on_cancel(*this, by, state);
        if (!is_active()) return true;
    }
    if (!state.input_available) return true;
    by = has_choice_input_t::test();
    if (by != device::none && on_choice) on_choice(*this, by, state);
    return true;
}

}  // namespace ronsel::common::phase
