#include "battle/scenario_port.h"

#include <map>
#include <mutex>
#include <string>

#include "foundation/system/seam_log.h"
#include "foundation/system/state_reset.h"
#include "script/lua_script.h"

namespace ronsel::scenario_port {

namespace {

struct state_t {
    std::mutex lock;
    hooks_t hooks;
    std::map<std::string, int32_t> variables;  // stand-in until the scenario engine binds its own
};

state_t& state() {
    static state_t s;
    return s;
}

}  // namespace

void install_hooks(const hooks_t& hooks) {
    std::lock_guard<std::mutex> g(state().lock);
    state().hooks = hooks;
}

int32_t get_script_var(const char* name) {
    state_t& s = state();
    std::unique_lock<std::mutex> g(s.lock);
    if (auto fn = s.hooks.get_script_var) {
        g.unlock();
        return fn(name ? name : "");
    }
    foundation::seam_called("script variables of the scenario engine");
    auto it = s.variables.find(name ? name : "");
    return it == s.variables.end() ? 0 : it->second;
}

void set_script_var(const char* name, int32_t value) {
    state_t& s = state();
    std::unique_lock<std::mutex> g(s.lock);
    if (auto fn = s.hooks.set_script_var) {
        g.unlock();
        fn(name ? name : "", value);
        return;
    }
    foundation::seam_called("script variables of the scenario engine");
    s.variables[name ? name : ""] = value;
}

int32_t create_layer(const char* name, const char* source, int32_t priority, float scale) {
    state_t& s = state();
    std::unique_lock<std::mutex> g(s.lock);
    if (auto fn = s.hooks.create_layer) {
        g.unlock();
        return fn(name, source, priority, scale);
    }
    g.unlock();
    foundation::seam_called("CreateLayer");
    return -1;
}

lua_State* lua_state() {
    LuaScript* host = LuaScript::Instance();
    return host ? host->GetState() : nullptr;
}

namespace {
// Forgets the stand-in variables and the installed hooks.
void reset_port() {
    std::lock_guard<std::mutex> g(state().lock);
    state().hooks = {};
    state().variables.clear();
}
const foundation::StateReset kPortReset("battle.scenario_port", foundation::kSubsystemLayer, reset_port);
}  // namespace

}  // namespace ronsel::scenario_port
