/*
 * Hosts one game mode and drives it frame by frame. A process_t on the process list forwards
 * updates, draws and messages to its core_t; the process owns the core, and the core holds one
 * count of the process, so one side has to let go explicitly. Each update closes the mode if its
 * liveness list is empty; otherwise it builds one input state and passes it to the script, the
 * input tree, the advancers and the cursor code. setup comes first, and run shows the mode only if
 * its process already exists.
 */
#include "rlib/core.h"

#include <cmath>
#include <limits>

#include "contracts/menus.h"
#include "contracts/scenario.h"
#include "foundation/system/log.h"
#include "foundation/system/state_reset.h"
#include "media/d3d/d3d_application.h"
#include "media/input/di_application.h"
#include "platform/win32/window.h"
#include "rlib/mode_services.h"
#include "rlib/screen.h"
#include "shell/game_settings.h"
#include "shell/shell_state.h"

namespace ronsel::core {

namespace {

constexpr float kNoPoint = std::numeric_limits<float>::quiet_NaN();
constexpr uint8_t kKeyRightControl = 0x9D, kKeyLeftControl = 0x1D;
constexpr int kFastForwardPadButton = 2;
constexpr double kFastForwardFactor = 5.0;
constexpr win::D3DCOLOR kBlack = 0xFF000000u;
constexpr win::UINT kActivateMessage = 0x0006;  // WM_ACTIVATE

void refresh_input() {
    if (g_DIApplication) g_DIApplication->Refresh();
}

// The bands around the game viewport, worked out again whenever the viewport
// or the back buffer changes size.
struct border_bands_t {
    bool known = false;
    screen_layout_t layout;
    std::vector<win::D3DRECT> rects;
};
border_bands_t& border_bands() {
    static border_bands_t b;
    return b;
}

// The result refers to the cached list, which a later call rebuilds when the layout differs. An
// 800 by 600 buffer with a full-height viewport from x 80 to 720 gives {0, 0, 80, 600} and {720,
// 0, 800, 600}; a viewport that fills the buffer gives an empty list.
const std::vector<win::D3DRECT>& current_border_bands() {
    border_bands_t& b = border_bands();
    screen_layout_t now = current_screen_layout();
    if (b.known && b.layout == now) return b.rects;
    b.known = true;
    b.layout = now;
    b.rects.clear();
    const win::RECT& v = now.viewport;
    const int w = now.width, h = now.height;
    if (v.left > 0) b.rects.push_back({0, 0, v.left, h});
    if (v.top > 0) b.rects.push_back({0, 0, w, v.top});
    if (v.right < w) b.rects.push_back({v.right, 0, w, h});
    if (v.bottom < h) b.rects.push_back({0, v.bottom, w, h});
    return b.rects;
}

}  // namespace

namespace detail {
void forget_border_bands() { border_bands() = border_bands_t{}; }
}  // namespace detail

int32_t& last_result() {
    static int32_t cell = core_t::kNoResult;
    return cell;
}

namespace {
// A new game state starts before any mode has ended.
const foundation::StateReset kLastResultReset("rlib.last_result", foundation::kSubsystemLayer,
                                              [] { last_result() = core_t::kNoResult; });
}  // namespace

bool core_t::cursor_table_t::has_snapshot() const { return !std::isnan(snapshot_x) && !std::isnan(snapshot_y); }

core_t::core_t(const std::shared_ptr<core_t>& self, const initialize_t*, const char* name,
               inputter::container_t* input, drawer::container_t* drawing)
    : enable_pre_shared_from_this(self),
      life_token(std::make_shared<int>(1)),
      log_name(name),
      debug(std::make_unique<debug_t>(debug_t::kDrawPriority, debug_t::kInputPriority)),
      script(std::make_unique<script_context_t>()),
      input_root(input),
      drawer_root(drawing) {
    // This entry keeps the liveness list from being empty, so the update inside setup does not
    // close the mode; run lets go of the token.
    liveness.push_back(life_token);
}

core_t::~core_t() {
    destroying = true;
    last_result() = result_;
    {
        // Swapping first leaves the member empty while the objects are destroyed, so a destructor
        // that reaches back into the core finds a valid vector.
        std::vector<std::shared_ptr<void>> releases;
        releases.swap(deferred_releases);
    }
    liveness.clear();
    advancers.clear();
    suicidable_t::release_all(owned);
    script.reset();
    debug.reset();
    log_name.release();
    input_lock.reset();
    script_token.reset();
    cursor_requests.reset();
    life_token.reset();
    release_held_process();
}

void core_t::release_held_process() {
    // The field is emptied before Release, because Release may run ~process_t, which looks at
    // held_process and calls on_process_released.
    if (process_t* p = held_process) {
        held_process = nullptr;
        p->Release();
    }
}

void core_t::invoke_callback() { script->invoke_callback(); }

void core_t::finalize() {
    // Releasing one object may add others, so the sequence runs a fixed ten times, and what a
    // destructor adds in one pass goes in the next.
    for (int pass = 0; pass < kFinalizePasses; ++pass) {
        suicidable_t::release_all(owned);
        if (input_root) input_root->clear_tree();
        advancers.clear();
        if (drawer_root) drawer_root->clear();
        {
            std::vector<std::weak_ptr<void>> gone;
            gone.swap(liveness);
        }
        {
            std::vector<std::shared_ptr<void>> gone;
            gone.swap(deferred_releases);
        }
    }
    liveness_limit = kInitialLivenessLimit;
}

void core_t::setup() {
    std::shared_ptr<core_t> self = shared_from_this();
    // The overlay's nodes share the core's count: the core keeps them alive.
    if (input_root) input_root->add_weak(std::shared_ptr<inputter::node_t>(self, debug->input_node()));
    if (drawer_root)
        drawer_root->add(std::shared_ptr<drawer::base_node_t>(self, static_cast<drawer::base_node_t*>(debug->drawer_node())));
    collect_script_garbage();
    prune_cursor_requests(true);
    refresh_input();
    update(0.0);
    first_update = true;
}

bool core_t::run() {
    if (process_t* p = process()) {
        set_active(p, true);
        set_visible(p, true);
        bring_process_object_to_top(p);
    }
    // From here the mode lives on what on_start leaves behind: without a live entry in the
    // liveness list or a pending script request, the update below closes the mode at once, and run
    // still returns on_start's answer.
    life_token.reset();
    prune_cursor_requests(true);
    bool started = on_start();
    refresh_input();
    update(0.0);
    first_update = true;
    return started;
}

bool core_t::capture(const char* name, int priority, float scale) {
    process_t* p = process();
    if (p) p->AddRef();
    draw();
    const char* layer = (name && *name) ? name : log_name.c_str();
    bool ok = contracts::scenario().CaptureLayer(layer, nullptr, priority, scale) >= 0;
    if (p) p->Release();
    return ok;
}

void core_t::terminate() {
    if (!process()) return;
    // The process may be the last owner of this core, so a local pointer keeps the core alive
    // until the method returns.
    std::shared_ptr<core_t> keep = shared_from_this();
    finalize();
    release_held_process();
}

process_t* core_t::process() {
    if (held_process) return held_process;
    return dynamic_cast<process_t*>(find_process(log_name.c_str()));
}

bool core_t::is_active() {
    process_t* p = process();
    return p && p->update_enabled;
}

bool core_t::is_visible() {
    process_t* p = process();
    return p && p->draw_enabled;
}

bool core_t::is_top() {
    if (process_t* p = process()) return is_top_process_object(p);
    return is_top_process(log_name.c_str());
}

void core_t::set_active(process_t* p, bool on) {
    if (!p) return;
    if (on && !p->update_enabled) refresh_input();
    p->update_enabled = on ? 1 : 0;
}

void core_t::set_visible(process_t* p, bool on) {
    if (!p) return;
    p->draw_enabled = on ? 1 : 0;
    if (on)
        flags |= kVisible;
    else
        flags &= ~kVisible;
}

// Storing a result does not end the mode; the liveness list decides that. The last-result cell
// changes here already, before the mode is destroyed.
void core_t::finish(int32_t value, int32_t code) {
    if (result_ != kNoResult) return;
    result_ = value;
    last_result() = value;
    flags |= kFinished;
    result_code = code;
}

bool core_t::fast_forward_held() const {
    const DIApplication* in = g_DIApplication;
    if (!in) return false;
    if ((in->keys[kKeyRightControl] & 0x80) || (in->keys[kKeyLeftControl] & 0x80)) return true;
    return shell::shell_state().pad_available && (in->padState.rgbButtons[kFastForwardPadButton] & 0x80);
}

bool core_t::update(double dt) {
    // Objects handed over for release go first.
    {
        std::vector<std::shared_ptr<void>> releases;
        releases.swap(deferred_releases);
    }

    // Pending script requests keep the mode alive until they are served.
    if (script->has_requests()) {
        if (!script_token) {
            script_token = std::make_shared<int>(1);
            liveness.push_back(script_token);
        }
    } else if (script_token && is_top_process_object(process())) {
        script_token.reset();
    }

    // Liveness: compacted only past the limit, else trailing dead entries go.
    if (liveness.size() > liveness_limit) {
        std::erase_if(liveness, [](const std::weak_ptr<void>& w) { return w.expired(); });
        liveness_limit = uint32_t(liveness.size()) + 32;
    } else {
        while (!liveness.empty() && liveness.back().expired()) liveness.pop_back();
    }

    // Nothing keeps the mode alive any more: it ends.
    if (liveness.empty()) {
        close();
        return false;
    }

    // Elapsed time: none on the first update after setup or run; fast-forward
    // and the mode's speed only while it is on top.
    if (first_update && dt > 0.0) {
        first_update = false;
        dt = 0.0;
    } else {
        bool fast = fast_forward_held();
        // Both factors multiply: 0.016 seconds with Control held and a speed of 2.0 become 0.16.
        if ((fast || speed != 1.0) && is_top()) {
            if (fast) dt *= kFastForwardFactor;
            if (speed != 1.0) dt *= speed;
        }
    }

    // Input is stale right after reactivation and when nothing was polled.
    const DIApplication* in = g_DIApplication;
    // An unchanged poll count means that this key state was already seen by an earlier update, so
    // a press is not offered twice.
    bool stale = input_block_time > 0.0 || !in || int32_t(in->pollCount) == last_poll;

    // The frame's state.
    inputter::state_t state;
    state.frame_elapsed = dt;
    // A pending reset makes the window count as inactive for this one update, even if it is active
    // again by now.
    state.window_active =
        win::GetActiveWindow() == shell::shell_state().main_window && !input_reset_pending;
    process_t* p = process();
    // A paused mode still gets its update, with elapsed at zero while frame_elapsed keeps dt. A
    // mode without a process can run but is not on top.
    if ((p && !p->update_enabled) || (!state.window_active && shell::game_settings().PauseInactive) ||
        contracts::menus().IsSystemMenuActive()) {
        state.running = state.on_top = false;
        state.elapsed = 0.0;
    } else {
        state.running = true;
        state.on_top = p && is_top_process_object(p);
        state.elapsed = dt;
    }
    state.input_available = state.on_top && state.window_active && !stale;
    state.root = input_root;

    // What this frame used up.
    input_reset_pending = false;
    if (in) last_poll = int32_t(in->pollCount);
    // dt is already scaled, so fast-forward shortens the block: at 0.016 seconds a frame, 0.2
    // seconds last 13 updates, but only 3 at five times the speed.
    if (input_block_time > 0.0) input_block_time -= dt;

    // Pending script work; a started script takes this frame's input.
    if (state.on_top && script->run_pending()) {
        state.input_available = false;
        state.on_top = false;
    }

    // A live input lock switches the mode's input off.
    if (!input_lock.expired()) {
        state.input_available = false;
        state.running = false;
        state.on_top = false;
    }

    // Input tree, advancers, cursor.
    if (input_root) input_root->update(state);
    advancers.for_each([&](advancer::node_t& node) { node.advance(state); });
    apply_cursor_requests(state);

    // Script work that waits for the mode to be on top.
    if (state.on_top) script->run_pending_if_top(is_top());
    return true;
}

void core_t::draw() {
    if (IDirect3DDevice9* device = D3D_CurrentDevice())
        device->Clear(0, nullptr, win::D3DCLEAR_TARGET | win::D3DCLEAR_ZBUFFER, kBlack, 1.0f, 0);
    if (drawer_root) drawer_root->draw();
    if (input_root) ++input_root->picture_stamp;
    const std::vector<win::D3DRECT>& bands = current_border_bands();
    // Clearing after the tree is drawn cuts off whatever reached past the viewport. The test for
    // an empty list is needed, since Clear without rectangles would wipe the whole picture.
    if (!bands.empty())
        if (IDirect3DDevice9* device = D3D_CurrentDevice())
            device->Clear(win::DWORD(bands.size()), bands.data(), win::D3DCLEAR_TARGET | win::D3DCLEAR_ZBUFFER,
                          kBlack, 0.0f, 0);
    flags |= kDrawn;
}

// The callback and the capture come before finalize, which empties the trees that the picture is
// drawn from. Releasing the process comes last because it may destroy the process, and nothing may
// touch it afterwards.
void core_t::close() {
    invoke_callback();
    if (flags & (kVisible | kDrawn)) draw();
    draw();
    contracts::scenario().CaptureLayer(log_name.c_str(), nullptr, 0, 1.0f);
    finalize();
    if (process_t* p = process()) {
        p->update_enabled = 0;
        p->draw_enabled = 0;
        flags &= ~kVisible;
        send_process_to_bottom(p);
        // Only the count this core holds is dropped; a process found by name
        // belongs to somebody else's count.
        release_held_process();
    }
}

// ---- cursor requests

void core_t::send_cursor_shape(CSRTYPE shape) { mode_services().set_cursor_shape(shape); }

void core_t::hide_cursor() {
    if (cursor_shape != 0) send_cursor_shape(5);
    cursor_shape = 0;
    send_cursor_shape(0);
    cursor_shown = false;
}

void core_t::set_snapshot_to_cursor() {
    if (!cursor_requests) return;
    if (input_root) {
        const auto& c = input_root->cursor();
        cursor_requests->snapshot_x = c.x;
        cursor_requests->snapshot_y = c.y;
    } else {
        cursor_requests->snapshot_x = cursor_requests->snapshot_y = kNoPoint;
    }
}

// Nothing is sent to the shell here; the shape waits for apply_cursor_requests. The list holds a
// weak pointer, so a caller that discards the token withdraws the request at once.
std::shared_ptr<CSRTYPE> core_t::request_cursor(CSRTYPE shape, int key) {
    if (!cursor_requests) cursor_requests.reset(new cursor_table_t{{}, kNoPoint, kNoPoint});
    auto& list = cursor_requests->keys[key];
    std::erase_if(list, [](const std::weak_ptr<CSRTYPE>& w) { return w.expired(); });
    auto token = std::make_shared<CSRTYPE>(shape);
    list.push_back(token);
    cursor_shown = shape != 0;
    return token;
}

// If no request is left, the pointer position is recorded, and the cursor stays hidden until the
// pointer moves away from it. A dead entry below a live one is not removed; apply_cursor_requests
// skips it.
void core_t::prune_cursor_requests(bool apply) {
    if (cursor_requests) {
        auto& keys = cursor_requests->keys;
        for (auto it = keys.begin(); it != keys.end();) {
            auto& list = it->second;
            while (!list.empty() && list.back().expired()) list.pop_back();
            it = list.empty() ? keys.erase(it) : std::next(it);
        }
        if (keys.empty()) set_snapshot_to_cursor();
    } else {
        cursor_requests.reset(new cursor_table_t{{}, kNoPoint, kNoPoint});
        set_snapshot_to_cursor();
    }
    cursor_shown = false;
    // Inside an application the requests are being applied already.
    if (apply && !applying_cursor_) {
        inputter::state_t on_top;
        on_top.on_top = true;
        apply_cursor_requests(on_top);
    }
}

// Differs from pruning when no request is left: the table goes, and with it the snapshot just
// taken, so the normal cursor returns without waiting for a move.
void core_t::drop_cursor_requests(bool apply) {
    prune_cursor_requests(false);
    if (cursor_requests && cursor_requests->keys.empty()) {
        cursor_requests.reset();
        cursor_shown = true;
    }
    if (apply && !applying_cursor_) {
        inputter::state_t on_top;
        on_top.on_top = true;
        apply_cursor_requests(on_top);
    }
}

void core_t::apply_cursor_requests(const inputter::state_t& state) {
    // The flag stops the prune_cursor_requests(true) call below from re-entering this method, and
    // the destructor clears it on each early return.
    struct guard_t {
        bool& flag;
        explicit guard_t(bool& f) : flag(f) { flag = true; }
        ~guard_t() { flag = false; }
    } guard(applying_cursor_);

    if (!state.on_top) {
        // The snapshot follows the pointer while the mode is not on top, so moves made meanwhile
        // do not reveal the cursor on return.
        if (cursor_requests && cursor_requests->has_snapshot()) set_snapshot_to_cursor();
        if (cursor_shape != 1) {
            cursor_shape = 1;
            send_cursor_shape(1);
        }
        cursor_shown = false;
        return;
    }
    // A table without keys only waits for the pointer to move (below).
    if (cursor_requests && !cursor_requests->keys.empty()) {
        // The map is ordered by key, so the lowest key with a live token wins, and within it the
        // newest request. With live requests under 1 and 3, the newest under 1 decides.
        for (auto& [key, list] : cursor_requests->keys) {
            for (auto it = list.rbegin(); it != list.rend(); ++it) {
                std::shared_ptr<CSRTYPE> token = it->lock();
                if (!token) continue;
                if (cursor_requests->has_snapshot()) set_snapshot_to_cursor();
                if (*token == 0) {
                    hide_cursor();
                } else {
                    send_cursor_shape(*token);
                    cursor_shape = *token;
                    cursor_shown = true;
                }
                return;
            }
            list.clear();
        }
        cursor_requests->keys.clear();
        // The last request has just run out. If the cursor was hidden, a new snapshot keeps it
        // hidden until the pointer moves.
        if (!cursor_shown) prune_cursor_requests(true);
    }
    if (cursor_requests && cursor_requests->has_snapshot()) {
        const cursor_table_t& t = *cursor_requests;
        float x = kNoPoint, y = kNoPoint;
        bool inside = false;
        if (input_root) {
            const auto& c = input_root->cursor();
            x = c.x;
            y = c.y;
            inside = c.inside;
        }
        // The pointer has to move at least 4 units, compared as squares: 3 and 3 give 18 and show
        // the cursor, 3 and 2 give 13 and do not. NaN makes the comparison false, hence the
        // negated >= instead of a <.
        float dx = x - t.snapshot_x, dy = y - t.snapshot_y;
        // A pointer that cannot be read counts as not moved.
        if (!inside || !(dx * dx + dy * dy >= 16.0f)) {
            hide_cursor();
            return;
        }
        cursor_requests->snapshot_x = cursor_requests->snapshot_y = kNoPoint;
    } else {
        cursor_requests.reset();
    }
    cursor_shape = 1;
    send_cursor_shape(1);
    cursor_shown = true;
}

// ---- process_t

process_t* process_t::create(std::shared_ptr<core_t> core) {
    if (!core) return nullptr;
    return new process_t(std::move(core));
}

// The base class is initialised before core_, so the name is read before the pointer is moved
// from.
process_t::process_t(std::shared_ptr<core_t> core) : CProcess(core->log_name.c_str()), core_(std::move(core)) {
    // A mode (the battle or the camp) says when it starts: the log shows the
    // order in which the game went through its modes.
    log_printf("Process \"%s\" starts.", name().c_str());
    if (process_t* previous = core_->held_process) {
        core_->held_process = nullptr;
        previous->Release();
    }
    // There is no AddRef here: the core takes over the count the process is created with, and
    // release_held_process gives it back.
    core_->held_process = this;
    update_enabled = 0;
    draw_enabled = 0;
    send_process_to_bottom(this);
}

process_t::~process_t() {
    // The local pointer keeps the core alive through on_process_released. Clearing held_process
    // keeps the core from calling Release on a process already being destroyed.
    std::shared_ptr<core_t> core = std::move(core_);
    if (core->held_process == this) core->held_process = nullptr;
    core->on_process_released();
}

bool process_t::update(double elapsed) {
    // The update may close the mode and release this process, which destroys core_; the local
    // pointer lets the core finish the call.
    std::shared_ptr<core_t> keep = core_;
    return keep->update(elapsed);
}

bool process_t::draw() {
    std::shared_ptr<core_t> keep = core_;
    keep->draw();
    return true;
}

win::BOOL process_t::on_message(win::HWND window, win::UINT message, win::WPARAM wparam, win::LPARAM) {
    std::shared_ptr<core_t> keep = core_;
    if (message == core_t::kUserMessage) {
        keep->on_user_message();
    } else if (message == kActivateMessage && window == shell::shell_state().main_window) {
        if (wparam == 0)
            keep->input_reset_pending = true;
        else
            keep->input_block_time = core_t::kInputBlockSeconds;
    }
    return win::TRUE;
}

// The core forgets the process without a Release, so a later release_held_process does nothing.
void process_t::finish() {
    std::shared_ptr<core_t> keep = core_;
    keep->finalize();
    if (keep->held_process == this) keep->held_process = nullptr;
}

}  // namespace ronsel::core
