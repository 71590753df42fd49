// Phases of a mode: a chain of top-level phases (the stages of a mode), each
// holding a stack of sub-phases whose top is active and owns the screen and
// the input. There is no per-frame runner: a phase receives frames through
// the advancer or input node its subclass adds, and every push, close,
// switch, return and stage change happens inside such a callback, at once.
//
// Ownership: the mode's owner list holds the top-level phase's holder, the
// holder the top-level phase, the stack its sub-phases; everything else
// refers weakly. Objects a phase lets go of are handed to the mode's deferred
// releases and die at the start of the mode's next update, so a widget may
// close its own phase from inside its own callback.
#pragma once
#include <deque>
#include <functional>
#include <memory>
#include <vector>

#include "rlib/families.h"
#include "rlib/input_tree.h"
#include "rlib/pre_shared.h"
#include "rlib/suicidable.h"

namespace ronsel::core {
class core_t;
}

namespace ronsel::common::phase {

using inputter::device;

class has_name_t {
public:
    virtual ~has_name_t() = default;
};

class top_level_t;

// One sub-phase. Made only through pre_shared_make: the constructor pushes
// the phase on top of its owner's stack (deactivating the previous top); it
// becomes active through activate (subclass constructors that show
// something end with it) or when the stack resumes it.
class phase_t : public has_name_t, public pre_shared::enable_pre_shared_from_this<phase_t> {
public:
    using keep_list_t = std::vector<std::shared_ptr<void>>;
    // Answers true for the phases an unwind walks past below the unwinding one.
    using stop_t = std::function<bool(const phase_t&)>;

    phase_t(const std::shared_ptr<phase_t>& self, const std::shared_ptr<top_level_t>& owner, device by,
            const char* name, bool return_point);
    phase_t(const phase_t&) = delete;
    phase_t& operator=(const phase_t&) = delete;
    // Closes an open phase with device mouse; the hooks are this class's
    // empty ones by then, so only the kept objects are handed over.
    ~phase_t() override;

    // Becomes the active top (on_activate) unless it is active already.
    void activate(device by);
    // Deactivates (when active) and closes; nothing when closed already.
    void close(device by);
    std::shared_ptr<top_level_t> owner() const { return owner_.lock(); }

    // Closes this phase and every phase above it, except `next` and the
    // phases above it when `next` lies above this phase; the stack resumes.
    void switch_to(device by, const std::shared_ptr<phase_t>& next);
    // Closes this phase, the phases above it and those below it down to, not
    // including, the nearest return point.
    void return_to(device by);
    // Closes every phase of the owner's stack; the owner advances.
    void end_top_level(device by);
    // The operation behind switch_to and return_to.
    void unwind(device by, const std::shared_ptr<phase_t>& next, const stop_t& stop);

    bool is_open() const noexcept { return open_; }
    bool is_active() const noexcept { return active_; }
    bool is_return_point() const noexcept { return return_point_; }
    core::core_t* mode() const noexcept { return mode_; }
    top_level_t* owner_pointer() const noexcept { return owner_ptr_; }

    // Live only while the phase is active / until it is closed.
    keep_list_t keep_while_active;
    keep_list_t keep_while_open;

protected:
    // The phase became the active top; it builds what it shows.
    virtual void on_activate(device by) {}
    // The phase stops being the active top (covered or closing).
    virtual void on_deactivate(device by) {}
    virtual void on_close(device by) {}

private:
    friend class top_level_t;
    // Clears active, runs on_deactivate and hands keep_while_active over.
    void deactivate(device by);
    // Moves every element to the mode's deferred releases.
    void hand_over(keep_list_t& list);

    std::weak_ptr<top_level_t> owner_;
    bool return_point_;
    top_level_t* owner_ptr_ = nullptr;
    bool open_ = true;
    bool active_ = false;
    core::core_t* mode_ = nullptr;
};

// One stage of a mode. Its holder, in the mode's owner list, is its only
// strong owner until advance lets it go; the mode's liveness list refers to
// it, so the mode runs while a top-level phase exists.
class top_level_t : public has_name_t, public pre_shared::enable_pre_shared_from_this<top_level_t> {
public:
    class holder_t : public suicidable_t {
    public:
        explicit holder_t(std::shared_ptr<top_level_t> phase) : phase(std::move(phase)) {}
        std::shared_ptr<top_level_t> phase;
    };

    // Device and name are not used.
    top_level_t(const std::shared_ptr<top_level_t>& self, core::core_t& mode, device by, const char* name);
    top_level_t(const top_level_t&) = delete;
    top_level_t& operator=(const top_level_t&) = delete;
    // Detaches the phases still in the stack (their stack operations then
    // close only themselves) and releases the stack.
    ~top_level_t() override;

    // The stage that follows, or empty when the mode's flow ends here.
    virtual std::shared_ptr<top_level_t> next(device by) = 0;

    // Ends this stage (its holder leaves the mode's owner list) and resumes
    // the successor that next made.
    void advance(device by);
    // An empty stack advances; else the top becomes active if it is not.
    void resume(device by);

    // Front = top.
    const std::deque<std::shared_ptr<phase_t>>& stack() const noexcept { return stack_; }
    core::core_t* mode() const noexcept { return mode_; }
    std::shared_ptr<holder_t> holder() const { return holder_.lock(); }

private:
    friend class phase_t;
    std::weak_ptr<holder_t> holder_;
    std::deque<std::shared_ptr<phase_t>> stack_;
    core::core_t* mode_;
};

// A sub-phase that closes itself after a time. on_finish runs exactly once:
// at the time-out with device mouse, or with the device of whatever closes
// the phase earlier (its destructor included).
class time_phase_t : public phase_t, public advancer::node_t {
public:
    using on_finish_t = std::function<void(device)>;

    time_phase_t(const std::shared_ptr<time_phase_t>& self, const std::shared_ptr<top_level_t>& owner, device by,
                 double seconds, on_finish_t on_finish, bool return_point);
    ~time_phase_t() override;

    // Counts down while the mode runs; at 0 or below it calls on_finish and
    // closes itself with everything above it.
    void advance(inputter::state_t& state) override;

    double remaining() const noexcept { return remaining_; }

protected:
    void on_close(device by) override;

private:
    double remaining_;
    on_finish_t on_finish_;
};

}  // namespace ronsel::common::phase
