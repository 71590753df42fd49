/*
 * Runs the stages of a mode and the stack of sub-phases in each. A new phase deactivates the top
 * and goes to the front; unwind and end_top_level take entries out of the stack, run their hooks
 * and then call resume or advance on the stage. An empty stack makes resume advance, which asks
 * next for a successor, lets the holder go and resumes that successor. Hooks may push or close
 * phases or drop references, so the code sets its flags before each hook and holds local strong
 * pointers across them.
 */
#include "rlib/phase.h"

#include <algorithm>
#include <utility>

#include "rlib/core.h"

namespace ronsel::common::phase {

// ---- phase_t

phase_t::phase_t(const std::shared_ptr<phase_t>& self, const std::shared_ptr<top_level_t>& owner, device by,
                 const char*, bool return_point)
    : enable_pre_shared_from_this(self), owner_(owner), return_point_(return_point) {
    if (!owner) return;
    mode_ = owner->mode_;
    auto& stack = owner->stack_;
    if (!stack.empty() && stack.front()->active_) {
        std::shared_ptr<phase_t> covered = stack.front();
        covered->deactivate(by);
    }
    owner->stack_.push_front(self);
    owner_ptr_ = owner.get();
}

phase_t::~phase_t() {
    close(device::mouse);
    // close returns early on a phase closed before, so objects added to the lists since then are
    // released here.
    keep_while_active.clear();
    keep_while_open.clear();
}

void phase_t::hand_over(keep_list_t& list) {
    keep_list_t taken = std::move(list);
    list.clear();
    if (!mode_) return;  // no mode to defer to: the objects go here
    auto& deferred = mode_->deferred_releases;
    for (auto& object : taken) deferred.push_back(std::move(object));
}

void phase_t::deactivate(device by) {
    // Cleared before the hook, so a close called from on_deactivate does not deactivate a second
    // time.
    active_ = false;
    on_deactivate(by);
    hand_over(keep_while_active);
}

void phase_t::activate(device by) {
    if (active_) return;
    active_ = true;
    on_activate(by);
}

void phase_t::close(device by) {
    if (!open_) return;
    open_ = false;
    if (active_) deactivate(by);
    on_close(by);
    hand_over(keep_while_open);
}

void phase_t::switch_to(device by, const std::shared_ptr<phase_t>& next) {
    unwind(by, next, [](const phase_t&) { return false; });
}

void phase_t::return_to(device by) {
    unwind(by, nullptr, [](const phase_t& p) { return !p.return_point_; });
}

void phase_t::unwind(device by, const std::shared_ptr<phase_t>& next, const stop_t& stop) {
    std::shared_ptr<top_level_t> owner = owner_.lock();
    if (!owner) {
        close(by);
        return;
    }
    auto& stack = owner->stack_;
    auto self = std::find_if(stack.begin(), stack.end(), [this](const auto& p) { return p.get() == this; });
    if (self != stack.end()) {
        auto bottom = std::next(self);
        while (bottom != stack.end() && stop(**bottom)) ++bottom;
        auto first = stack.begin();
        if (next) {
            // The front is the top, so entries before next lie above it and stay. With the stack
            // C, B, A, A.switch_to(B) closes A alone; if next is not found in this range, first
            // stays at the top and C, B and A all close.
            auto found = std::find(stack.begin(), bottom, next);
            if (found != bottom) first = std::next(found);
        }
        if (first < bottom) {
            // Out of the stack before any hook runs: the hooks see the stack
            // as it is after the operation. This phase may go with its entry.
            std::vector<std::shared_ptr<phase_t>> closing(first, bottom);
            stack.erase(first, bottom);
            for (auto& p : closing) {
                p->close(by);
                p.reset();
            }
        }
    }
    owner->resume(by);
}

void phase_t::end_top_level(device by) {
    std::shared_ptr<top_level_t> owner = owner_.lock();
    if (!owner) {
        close(by);
        return;
    }
    // Close hooks may push phases: repeat until a pass leaves the stack empty.
    while (!owner->stack_.empty()) {
        // Moved out so that hooks see an empty stack and their pushes collect for the next pass.
        // This phase may be destroyed in the loop, so only locals are used from here on.
        std::deque<std::shared_ptr<phase_t>> moved = std::move(owner->stack_);
        owner->stack_.clear();
        for (auto& p : moved) {
            p->close(by);
            p.reset();
        }
    }
    owner->advance(by);
}

// ---- top_level_t

top_level_t::top_level_t(const std::shared_ptr<top_level_t>& self, core::core_t& mode, device, const char*)
    : enable_pre_shared_from_this(self), mode_(&mode) {
    auto holder = std::make_shared<holder_t>(self);
    // Kept weakly: the holder owns this stage, so a strong pointer back would form a cycle that
    // frees neither.
    holder_ = holder;
    suicidable_t::attach(mode.owned, holder);
    mode.liveness.push_back(std::weak_ptr<top_level_t>(self));
}

top_level_t::~top_level_t() {
    for (const auto& p : stack_)
        if (p && p->owner_ptr_ == this) p->owner_ptr_ = nullptr;
    std::deque<std::shared_ptr<phase_t>> released = std::move(stack_);
    stack_.clear();
}

void top_level_t::advance(device by) {
    // Holds the stage through next and suicide, since the holder's reference may be the last other
    // one.
    std::shared_ptr<top_level_t> keep = shared_from_this();
    std::shared_ptr<top_level_t> following = next(by);
    if (std::shared_ptr<holder_t> holder = holder_.lock()) {
        holder->suicide();
        holder.reset();
    }
    // This stage may be destroyed here: nothing below touches it.
    keep.reset();
    if (following) following->resume(by);
}

void top_level_t::resume(device by) {
    if (stack_.empty()) {
        advance(by);
        return;
    }
    std::shared_ptr<phase_t> top = stack_.front();
    if (!top->active_) {
        top->active_ = true;
        top->on_activate(by);
    }
}

// ---- time_phase_t

time_phase_t::time_phase_t(const std::shared_ptr<time_phase_t>& self, const std::shared_ptr<top_level_t>& owner,
                           device by, double seconds, on_finish_t on_finish, bool return_point)
    : phase_t(self, owner, by, "time", return_point), remaining_(seconds), on_finish_(std::move(on_finish)) {
    if (core::core_t* m = mode()) m->advancers.add_weak(std::shared_ptr<advancer::node_t>(self, this));
    activate(by);
}

// Closing here, not in the base destructor, means that on_close below still runs and on_finish_
// still exists.
time_phase_t::~time_phase_t() { close(device::mouse); }

void time_phase_t::advance(inputter::state_t& state) {
    // A closed phase kept alive by someone must not close the stack again.
    if (!state.running || !is_open()) return;
    // With 0.5 s left, frames of 0.3 s finish on the second one, at -0.1.
    remaining_ -= state.elapsed;
    if (remaining_ > 0.0) return;
    std::shared_ptr<phase_t> keep = shared_from_this();
    // Emptied before the call, so on_close finds nothing to run when finish or switch_to closes
    // the phase.
    on_finish_t finish = std::move(on_finish_);
    on_finish_ = nullptr;
    if (finish) finish(device::mouse);
    switch_to(device::mouse, nullptr);
}

void time_phase_t::on_close(device by) {
    on_finish_t finish = std::move(on_finish_);
    on_finish_ = nullptr;
    if (finish) finish(by);
}

}  // namespace ronsel::common::phase
