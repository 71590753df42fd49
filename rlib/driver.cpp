/*
 * Runs chains of steps: a started step sits in its runner's list, and finishing it clears that
 * entry and starts the steps queued behind it on the same runner. Steps hold the runner weakly,
 * while the runner and the queues own the steps, so a step usually lives only as long as its place
 * in them. Finishing can therefore drop the last reference, which is why several methods first
 * take a shared pointer to themselves.
 */
#include "rlib/driver.h"

#include <map>
#include <set>

namespace ronsel::driver {

// During destruction the base on_finish runs, not a derived override.
drivable_t::~drivable_t() { finish_step(false); }

std::shared_ptr<drivable_t> drivable_t::push(std::shared_ptr<drivable_t> step) {
    if (!step) return push(std::make_shared<ephemeral_t>());
    if (!finished) {
        successors.push_back(step);
        return step;
    }
    if (auto r = runner.lock()) r->push(step);
    return step;
}

void drivable_t::start(const std::shared_ptr<detail::drivables_t>& on) {
    if (started || !on) return;
    started = true;
    runner = on;
    auto& list = on->running;
    // Cleared entries are trimmed only while tail is not walking the list.
    if (on->depth == 0)
        while (!list.empty() && !list.back()) list.pop_back();
    // The step is listed before on_start, so a step that finishes inside on_start finds its entry
    // to clear.
    list.push_back(shared_from_this());
    on_start();
}

void drivable_t::finish() {
    // Leaving the runner's list may drop the last reference.
    std::shared_ptr<drivable_t> self = weak_from_this().lock();
    finish_step(false);
}

void drivable_t::finish_step(bool pass_through) {
    // Empty while the step is being destroyed; otherwise the step outlives
    // the clearing of its running entry.
    std::shared_ptr<drivable_t> keep = weak_from_this().lock();
    if (!finished) {
        finished = true;
        if (auto r = runner.lock()) {
            // Moved out of the entry before it is cleared: the reference goes
            // after the list is consistent again.
            std::vector<std::shared_ptr<drivable_t>> cleared;
            for (auto& entry : r->running)
                if (entry.get() == this) cleared.push_back(std::move(entry));
        }
        on_finish();
    }
    while (!successors.empty()) {
        std::shared_ptr<detail::drivables_t> r = runner.lock();
        if (!r) break;  // the successors stay queued
        // The queue is emptied before anything starts, so code that re-enters this step cannot
        // start the same batch again.
        std::vector<std::shared_ptr<drivable_t>> taken = std::move(successors);
        successors.clear();
        for (const auto& next : taken) {
            if (!next) continue;
            next->start(r);
            // Polling at once lets a run of ephemeral steps complete within one call instead of
            // one per tick.
            if (pass_through) next->poll();
        }
    }
}

void ephemeral_t::poll() {
    std::shared_ptr<drivable_t> self = shared_from_this();
    finish_step(true);
}

// A step is gone when it is destroyed, not merely finished, so an outside reference prolongs the
// wait. Only the end of the list is trimmed: one live entry there is enough to keep waiting.
bool ambushes_t::poll_waiting() {
    while (!waiting.empty()) {
        std::shared_ptr<drivable_t> step = waiting.back().lock();
        if (step && step.get() != this) break;
        waiting.pop_back();
    }
    if (!waiting.empty()) return false;
    std::shared_ptr<drivable_t> self = shared_from_this();
    finish_step(true);
    return true;
}

namespace detail {

std::shared_ptr<drivable_t> drivables_t::push(std::shared_ptr<drivable_t> step) {
    if (!step) step = std::make_shared<ephemeral_t>();
    step->start(shared_from_this());
    return step;
}

std::shared_ptr<drivable_t> drivables_t::tail() {
    // The leaves by address; a step reached twice (an ambush queued behind
    // several steps) is walked once.
    std::map<drivable_t*, std::shared_ptr<drivable_t>> leaves;
    {
        ++depth;
        std::set<drivable_t*> seen;
        std::vector<std::shared_ptr<drivable_t>> open;
        for (const auto& entry : running)
            if (entry) open.push_back(entry);
        while (!open.empty()) {
            std::shared_ptr<drivable_t> step = std::move(open.back());
            open.pop_back();
            if (!seen.insert(step.get()).second) continue;
            bool leaf = true;
            for (const auto& next : step->queued()) {
                if (!next) continue;
                leaf = false;
                open.push_back(next);
            }
            if (leaf) leaves.emplace(step.get(), step);
        }
        --depth;
    }
    if (leaves.empty()) return push(nullptr);
    if (leaves.size() == 1) return leaves.begin()->second;
    // With a->b and c running, the leaves are b and c; the ambush is queued behind both, and
    // whichever finishes first starts it.
    auto ambush = std::make_shared<ambushes_t>();
    ambush->waiting.reserve(leaves.size());
    for (const auto& [address, leaf] : leaves) {
        leaf->push(ambush);
        ambush->waiting.push_back(leaf);
    }
    return ambush;
}

}  // namespace detail

void drivables_t::poll() {
    // Polling may grow or trim the running list, so the loop uses a copy. The copy also keeps its
    // steps alive until the round ends, so an ambush sees them as gone on a later tick.
    std::vector<std::shared_ptr<drivable_t>> copy = runner_->running;
    for (const auto& step : copy)
        if (step) step->poll();
}

}  // namespace ronsel::driver
