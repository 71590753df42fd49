/*
 * Runs queued script requests one at a time. run_pending first fires the held completion callback,
 * then start_next pops requests until CallScript accepts one, leaving that request's on_done held.
 * Nothing here waits for a script to end, so the next run_pending counts as its completion.
 * Requests that name no script use the default path, picked from the mode's script stack at
 * construction.
 */
#include "rlib/script_context.h"

#include <strings.h>

#include "contracts/scenario.h"
#include "foundation/files/path_keys.h"
#include "rlib/mode_services.h"
#include "script/lua_script.h"

namespace ronsel::core {

namespace {

constexpr int kScriptPathKey = 12;

}  // namespace

namespace {

// The file name without folders and without its extension.
std::string base_name(const std::string& path) {
    std::size_t slash = path.find_last_of("\\/");
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    // The first dot ends the name: "maps/intro.en.lua" gives "intro". A name that starts with a
    // dot gives an empty string, which the stack search skips.
    std::size_t dot = name.find('.');
    return dot == std::string::npos ? name : name.substr(0, dot);
}

}  // namespace

basic_string_t<char> pick_script_path(const char* name) {
    std::string taken;
    if (name) {
        taken = name;
    } else {
        // Battle scripts sit above the scenario script that started the mode;
        // the test scripts stand in for it only when nothing else is there.
        std::string remembered;
        // A stack of battle, test, intro yields intro; battle, test alone yields test, through
        // `remembered`.
        for (const std::string& entry : mode_services().script_stack()) {
            std::string base = base_name(entry);
            if (base.empty() || strcasecmp(base.c_str(), "battle") == 0) continue;
            if (remembered.empty()) remembered = base;
            if (strcasecmp(base.c_str(), "battle_test") == 0 || strcasecmp(base.c_str(), "test") == 0) continue;
            taken = base;
            break;
        }
        if (taken.empty()) taken = remembered;
        if (taken.empty()) return {};
    }
    return basic_string_t<char>(make_path(kScriptPathKey, taken.c_str()));
}

void collect_script_garbage() {
    if (LuaScript* host = LuaScript::Instance())
        if (lua_State* L = host->GetState()) lua_gc(L, LUA_GCCOLLECT, 0);
}

script_context_t::script_context_t() {
    if (LuaScript* host = LuaScript::Instance()) lua_ = host->GetState();
    default_script_ = pick_script_path(nullptr);
}

script_context_t::~script_context_t() {
    collect_script_garbage();
    on_done_ = nullptr;
    requests_.clear();
}

bool script_context_t::invoke_callback() {
    if (!on_done_) return false;
    // Moved out and cleared before the call, so a callback that `done` causes to be held is not
    // wiped afterwards.
    callback_t done = std::move(on_done_);
    on_done_ = nullptr;
    done();
    return true;
}

bool script_context_t::run_pending() { return run_pending_if_top(true); }

bool script_context_t::run_pending_if_top(bool on_top) {
    // Runs before the queue is looked at, so a request queued by the callback can start in this
    // same call.
    invoke_callback();
    if (!on_top || requests_.empty()) return false;
    return start_next();
}

bool script_context_t::start_next() {
    while (!requests_.empty()) {
        request_t request = std::move(requests_.front());
        requests_.pop_front();
        // Replaces a callback still held, which would then never run; run_pending_if_top invokes
        // it first for that reason.
        on_done_ = std::move(request.on_done);
        if (request.prepare) request.prepare();
        // Cleared after prepare, so the script starts with both flags down even if prepare raised
        // them.
        contracts::scenario().SetSystemFlag(contracts::system_flags::kModeScriptFirst, false);
        contracts::scenario().SetSystemFlag(contracts::system_flags::kModeScriptSecond, false);
        std::string path = request.script.empty() ? std::string(default_script_.view())
                                                  : std::string(make_path(kScriptPathKey, request.script.c_str()));
        if (contracts::scenario().CallScript(path.c_str(), request.entry.c_str())) return true;
    }
    return false;
}

}  // namespace ronsel::core
