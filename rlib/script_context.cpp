#include "rlib/script_context.h"

#include "foundation/files/path_keys.h"
#include "script/lua_script.h"
#include "shell/seam_log.h"

namespace ronsel::core {

namespace {

bool no_starter(const char*, const char*) {
    shell::seam_called("script request start");
    return false;
}
script_starter_t g_starter = no_starter;

constexpr int kScriptPathKey = 12;

}  // namespace

void set_script_starter(script_starter_t starter) { g_starter = starter ? starter : no_starter; }

void collect_script_garbage() {
    if (LuaScript* host = LuaScript::Instance())
        if (lua_State* L = host->GetState()) lua_gc(L, LUA_GCCOLLECT, 0);
}

script_context_t::script_context_t() {
    if (LuaScript* host = LuaScript::Instance()) lua_ = host->GetState();
    // The default script is picked from the script stack with the script host glue.
}

script_context_t::~script_context_t() {
    collect_script_garbage();
    on_done_ = nullptr;
    requests_.clear();
}

bool script_context_t::invoke_callback() {
    if (!on_done_) return false;
    callback_t done = std::move(on_done_);
    on_done_ = nullptr;
    done();
    return true;
}

bool script_context_t::run_pending() { return run_pending_if_top(true); }

bool script_context_t::run_pending_if_top(bool on_top) {
    invoke_callback();
    if (!on_top || requests_.empty()) return false;
    return start_next();
}

bool script_context_t::start_next() {
    while (!requests_.empty()) {
        request_t request = std::move(requests_.front());
        requests_.pop_front();
        on_done_ = std::move(request.on_done);
        if (request.prepare) request.prepare();
        std::string path = request.script.empty() ? std::string(default_script_.view())
                                                  : std::string(make_path(kScriptPathKey, request.script.c_str()));
        if (g_starter(path.c_str(), request.entry.c_str())) return true;
    }
    return false;
}

}  // namespace ronsel::core
