// The host object of one self-contained game mode and the process that runs
// it on the process list. A core owns or references everything its mode runs
// on: the input tree and drawing tree of its subclass, its advancers, debug
// overlay, script context, owner list of self-removing nodes, the liveness
// list that decides when the mode is over, deferred releases, cursor
// requests, and the mode's result. Cores are made only by pre_shared_make.
#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "foundation/values/shared_string.h"
#include "rlib/debug_overlay.h"
#include "rlib/drawing_tree.h"
#include "rlib/families.h"
#include "rlib/input_tree.h"
#include "rlib/pre_shared.h"
#include "rlib/script_context.h"
#include "rlib/suicidable.h"
#include "shell/process.h"

namespace ronsel::core {

class process_t;
// A mode's start parameters: a family of records read only by the mode
// itself; the core that receives one owns it and deletes it.
struct initialize_t {
    virtual ~initialize_t() = default;
};

// A cursor shape number of the shell's cursor (0 system arrow, 1 normal, 2 pointing).
using CSRTYPE = int32_t;

// Marks objects that carry a log name.
class log_name_t {
public:
    virtual ~log_name_t() = default;
};

class pre_core_t {};

// The process-wide last-result cell: the result of the mode that ended last
// (-3 at start).
int32_t& last_result();

class core_t : public log_name_t, public pre_core_t, public pre_shared::enable_pre_shared_from_this<core_t> {
public:
    static constexpr int32_t kNoResult = -3;
    static constexpr uint32_t kVisible = 1, kDrawn = 2, kFinished = 4;
    static constexpr uint32_t kInitialLivenessLimit = 8;
    static constexpr double kInputBlockSeconds = 0.2;
    static constexpr int kFinalizePasses = 10;
    static constexpr uint32_t kUserMessage = 0x416;

    core_t(const core_t&) = delete;
    core_t& operator=(const core_t&) = delete;
    ~core_t() override;

    // ---- operations a mode may override
    virtual int32_t result() { return result_; }
    virtual bool on_start() { return true; }
    // Calls a held completion callback of the script context once.
    virtual void invoke_callback();
    // Releases the mode's nodes (owned, both trees, advancers, liveness,
    // deferred releases) in repeated passes.
    virtual void finalize();
    virtual void on_process_released() {}
    virtual void on_user_message() {}

    // ---- the mode's life
    // Ends the subclass constructor: adds the debug overlay to both trees,
    // collects script garbage, hides the cursor until moved and runs one
    // update with no time.
    void setup();
    // Makes the process active, visible and top, lets go of the life token,
    // starts the mode (on_start) and runs one update with no time.
    bool run();
    // Draws one frame and copies it into the scenario layer `name` (the log
    // name when null or empty).
    bool capture(const char* name, int priority, float scale);
    // Finalizes and lets go of the process.
    void terminate();
    bool is_active();
    bool is_visible();
    bool is_top();
    // The held process, else a process_t named by the log name; null if none.
    process_t* process();
    void set_active(process_t* process, bool on);
    void set_visible(process_t* process, bool on);
    // Stores the first result only.
    void finish(int32_t result, int32_t code);
    // One frame; false when the mode has just ended.
    bool update(double elapsed);
    void draw();
    void close();

    // ---- cursor requests: the request lasts while the caller keeps the token
    std::shared_ptr<CSRTYPE> request_cursor(CSRTYPE shape, int key);
    void prune_cursor_requests(bool apply);
    void drop_cursor_requests(bool apply);
    void apply_cursor_requests(const inputter::state_t& state);

    // ---- fields
    process_t* held_process = nullptr;  // holds one count of the process
    std::shared_ptr<int> life_token;
    bool destroying = false;
    int32_t result_ = kNoResult;
    int32_t result_code = 0;
    uint32_t flags = 0;
    bool first_update = true;
    bool input_reset_pending = false;
    double input_block_time = 0.0;
    int32_t last_poll = 0;
    struct cursor_table_t {
        std::map<int, std::vector<std::weak_ptr<CSRTYPE>>> keys;
        float snapshot_x, snapshot_y;  // both NaN: no snapshot
        bool has_snapshot() const;
    };
    std::unique_ptr<cursor_table_t> cursor_requests;
    int32_t cursor_shape = 5;
    bool cursor_shown = false;
    std::shared_ptr<int> script_token;
    uint32_t liveness_limit = kInitialLivenessLimit;
    std::weak_ptr<void> input_lock;
    double speed = 1.0;
    basic_string_t<char> log_name;
    std::unique_ptr<debug_t> debug;
    std::unique_ptr<script_context_t> script;
    owner_list_t owned;
    inputter::container_t* input_root;
    advancer::container_t advancers;
    drawer::container_t* drawer_root;
    std::vector<std::weak_ptr<void>> liveness;
    std::vector<std::shared_ptr<void>> deferred_releases;

protected:
    // Only through pre_shared_make, by a subclass constructor.
    core_t(const std::shared_ptr<core_t>& self, const initialize_t* start, const char* log_name,
           inputter::container_t* input_root, drawer::container_t* drawer_root);

private:
    bool fast_forward_held() const;
    void hide_cursor();
    void send_cursor_shape(CSRTYPE shape);
    void set_snapshot_to_cursor();
    void release_held_process();
    bool applying_cursor_ = false;
};

// Runs a core on the process list.
class process_t : public log_name_t, public CProcess {
public:
    // Puts the core on the list, inactive, invisible, at the bottom. The
    // process belongs to the core's held_process count.
    static process_t* create(std::shared_ptr<core_t> core);
    ~process_t() override;

    bool update(double elapsed);
    bool draw();
    // Never consumes a message.
    win::BOOL on_message(win::HWND window, win::UINT message, win::WPARAM wparam, win::LPARAM lparam);
    void finish();

    bool Update(double seconds) override { return update(seconds); }
    bool Draw() override { return draw(); }
    win::BOOL WndProc(win::HWND hwnd, win::UINT msg, win::WPARAM wp, win::LPARAM lp) override {
        return on_message(hwnd, msg, wp, lp);
    }
    void Terminate() override { finish(); }

    const std::shared_ptr<core_t>& core() const noexcept { return core_; }

private:
    explicit process_t(std::shared_ptr<core_t> core);
    std::shared_ptr<core_t> core_;
};

namespace detail {
// Tests: the border bands are worked out again at the next draw.
void forget_border_bands();
}

}  // namespace ronsel::core
