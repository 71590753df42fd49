// A mode's link to the scenario scripts: the script it was started from, a
// queue of requests to call script entries, started one at a time, and a
// one-shot completion callback.
#pragma once
#include <deque>
#include <functional>

#include "foundation/values/shared_string.h"

struct lua_State;

namespace ronsel::core {

class script_context_t {
public:
    using callback_t = std::function<void()>;
    struct request_t {
        basic_string_t<char> script;  // empty: the default script
        basic_string_t<char> entry;
        callback_t prepare;
        callback_t on_done;
    };

    script_context_t();
    ~script_context_t();
    script_context_t(const script_context_t&) = delete;
    script_context_t& operator=(const script_context_t&) = delete;

    void queue(request_t request) { requests_.push_back(std::move(request)); }
    bool has_requests() const noexcept { return !requests_.empty(); }
    bool has_callback() const noexcept { return bool(on_done_); }
    // Calls a held completion callback once and clears it; false when none was held.
    bool invoke_callback();
    // The held callback, then the next request; true when a script started.
    bool run_pending();
    // The same; the queue is served only when `on_top`.
    bool run_pending_if_top(bool on_top);
    // Starts queued requests until one starts; a request that fails to start is dropped.
    bool start_next();

    lua_State* lua() const noexcept { return lua_; }
    const basic_string_t<char>& default_script() const noexcept { return default_script_; }

private:
    lua_State* lua_ = nullptr;
    basic_string_t<char> default_script_;
    std::deque<request_t> requests_;
    callback_t on_done_;
};

// With a name, its path under the script key; without one, the script the
// scenario runs beneath any battle scripts (see the .cpp); empty when none.
basic_string_t<char> pick_script_path(const char* name);

// A full collection of the script host's Lua state, when there is one.
void collect_script_garbage();

}  // namespace ronsel::core
