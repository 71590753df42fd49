// The step sequencer: chains and joins of asynchronous steps. A step is
// started on a runner, runs until its work is done and calls finish; the
// steps queued behind it then start on the same runner. Pushing onto a step
// returns the pushed step, so a chain is written as successive pushes:
// a->push(b)->push(c). An ephemeral step completes as soon as it is passed
// through; an ambush waits until a set of steps is gone (a join).
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

namespace ronsel::driver {

class drivable_t;

namespace detail {
class drivables_t;
}

class has_push_t {
public:
    virtual ~has_push_t() = default;
    // Queues or starts `step` (an ephemeral step for null); returns it.
    virtual std::shared_ptr<drivable_t> push(std::shared_ptr<drivable_t> step) = 0;
};

class drivable_t : public has_push_t, public std::enable_shared_from_this<drivable_t> {
public:
    drivable_t() = default;
    drivable_t(const drivable_t&) = delete;
    drivable_t& operator=(const drivable_t&) = delete;
    // An unfinished step finishes first: it leaves its runner and starts its
    // successors while the runner lives.
    ~drivable_t() override;

    // Unfinished: queues the step behind this one. Finished: starts it at
    // once on the runner while the runner lives (else leaves it unstarted).
    std::shared_ptr<drivable_t> push(std::shared_ptr<drivable_t> step) override;

    // Once only: joins the runner's running list and calls on_start.
    void start(const std::shared_ptr<detail::drivables_t>& runner);
    // The step's work is done.
    void finish();
    // Marks the step finished (once) and starts the queued successors, each
    // polled at once when passing through.
    void finish_step(bool pass_through);

    virtual void on_start() {}
    virtual void on_finish() {}
    virtual void poll() {}

    bool is_started() const noexcept { return started; }
    bool is_finished() const noexcept { return finished; }
    const std::vector<std::shared_ptr<drivable_t>>& queued() const noexcept { return successors; }
    std::shared_ptr<detail::drivables_t> runner_of() const { return runner.lock(); }

protected:
    std::weak_ptr<detail::drivables_t> runner;
    std::vector<std::shared_ptr<drivable_t>> successors;
    bool started = false;
    bool finished = false;
};

// Completes when it is polled; a run of them completes within one pass-through.
class ephemeral_t : public drivable_t {
public:
    void poll() override;
};

// Waits until every step in `waiting` is gone.
class ambushes_t : public drivable_t {
public:
    void on_start() override { poll_waiting(); }
    void poll() override { poll_waiting(); }
    // Drops gone entries from the end; completes (pass-through) when none is
    // left. True when it completed.
    bool poll_waiting();

    std::vector<std::weak_ptr<drivable_t>> waiting;
};

namespace detail {

// The runner: the started, unfinished steps. A finished step's entry is
// cleared to null, not removed.
class drivables_t : public std::enable_shared_from_this<drivables_t> {
public:
    // Starts `step` (an ephemeral step for null) on this runner; returns it.
    std::shared_ptr<drivable_t> push(std::shared_ptr<drivable_t> step);
    // A step that completes after everything now running: a started
    // ephemeral step when idle, the one leaf of the running chains, or an
    // ambush queued behind every leaf.
    std::shared_ptr<drivable_t> tail();

    std::vector<std::shared_ptr<drivable_t>> running;
    int32_t depth = 0;  // raised while tail walks the list
};

}  // namespace detail

// What a step owner (a battle unit) holds: one runner.
class drivables_t : public has_push_t {
public:
    drivables_t() : runner_(std::make_shared<detail::drivables_t>()) {}

    std::shared_ptr<drivable_t> push(std::shared_ptr<drivable_t> step) override { return runner_->push(std::move(step)); }
    std::shared_ptr<drivable_t> tail() { return runner_->tail(); }
    // The owner's per-frame tick: polls every step of a copy of the running list.
    void poll();

    const std::shared_ptr<detail::drivables_t>& runner() const noexcept { return runner_; }

private:
    std::shared_ptr<detail::drivables_t> runner_;
};

}  // namespace ronsel::driver
