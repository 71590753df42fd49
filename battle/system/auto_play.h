// The automatic-play controller: an input node that sits in the battle's
// input tree while the battle plays itself, and ends automatic play on the
// first new confirm, cancel or click press (a pointer press counts only
// inside the game viewport). It plays "se904", swallows that frame's input,
// drops its screen indicator and leaves its owner list. Main thread only,
// inside the battle's input pass.
#pragma once
#include <cstdint>
#include <memory>

#include "rlib/core.h"
#include "rlib/suicidable.h"

namespace ronsel::battle {

class auto_t : public inputter::node_t, public suicidable_t {
public:
    static constexpr int32_t kInputPriority = 11;
    // Mode 1 shows the automatic-play indicator on the battle screen.
    static constexpr int32_t kIndicatorMode = 1;

    // Mode 1 asks the battle screen for its indicator; other modes make none.
    // Only through std::make_shared (one allocation).
    auto_t(core::core_t& battle, int32_t mode);
    ~auto_t() override = default;

    bool input(inputter::state_t& state) override;
    // Drops the indicator and leaves the owner list; the list's reference
    // goes, so the caller must not touch the node afterwards.
    void stop();

    std::shared_ptr<void> indicator;
    int32_t mode;
};

// True when a press this frame ends automatic play: button 0 or 1 newly
// down with the pointer inside the viewport; Enter, pad Enter, Escape,
// Backspace or Space newly down; with a pad, pad button 0, 3 or 1 newly down.
bool auto_stop_pressed(inputter::state_t& state);

}  // namespace ronsel::battle
