// A sub-phase that shows lines of text through the battle presentation's
// message lines and waits until the player confirms or cancels. Both ways out
// run the creator's on_dismiss, else the default close ("se002").
#pragma once
#include <memory>
#include <vector>

#include "foundation/values/shared_string.h"
#include "rlib/phase.h"
#include "rlib/phase_input.h"

namespace ronsel::common::phase {

class show_modal_message_t : public phase_t,
                             public inputter::node_t,
                             public has_cancel_t<input_callable_t>,
                             public has_choice_t<input_callable_t> {
public:
    struct settings_t {
        std::vector<basic_string_t<char>> lines;  // in display order
        input_callable_t on_dismiss;              // may be empty
    };

    // Pushed on top of the owner's stack, joins the mode's input root and is
    // active when made.
    show_modal_message_t(const std::shared_ptr<show_modal_message_t>& self, const std::shared_ptr<top_level_t>& owner,
                         device by, const char* name, settings_t settings, bool return_point);
    ~show_modal_message_t() override;

    // Cancel keys first, then the decide keys (a click only inside the game viewport).
    bool input(inputter::state_t& state) override;

    const std::vector<basic_string_t<char>>& shown_lines() const noexcept { return lines_; }

protected:
    // Shows every line (kind 0); the handles live while the phase is active.
    void on_activate(device by) override;

private:
    std::vector<basic_string_t<char>> lines_;
};

}  // namespace ronsel::common::phase
