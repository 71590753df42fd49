/*
 * Connects script commands to the engine. Each command function receives arguments the generated
 * binding has already converted and passes them on, to a scenario function, to the objects behind
 * later() and neighbours(), or to the shell's settings. Include, SetLink, Select, Branch and
 * WaitMovie add a little work of their own: a check, the gathering of numbered arguments into an
 * array, or a combined condition. At the end, install_script_bindings hands three open functions
 * to the script host, which needs them to fill a Lua state. The one for the system functions is
 * wrapped so that collectors are added once its types are registered.
 */
#include "scenario/bindings/scenario_commands.h"

#include <cstring>

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}
#include <tolua++.h>

#include "foundation/system/log.h"

#include "scenario/later_hooks.h"
#include "scenario/neighbours.h"
#include "scenario/picture_commands.h"
#include "scenario/utility_commands.h"
#include "scenario/scenario_state.h"
#include "scenario/system_functions.h"
#include "scenario/text_commands.h"
#include "script/bindings/binding_support.h"
#include "script/bindings/registration.h"
#include "shell/script_services.h"

// The generated binding of bindings/scenario_commands.pkg.
int tolua_scenario_commands_open(lua_State* L);
// Not handed to the script host directly: OpenSystemFunctions wraps it.
int tolua_system_functions_open(lua_State* L);
// The generated binding of bindings/script_variables.pkg.
int tolua_script_variables_open(lua_State* L);

namespace scenario::commands {

namespace {
// System flag 10: movies are switched off.
}  // namespace

bool Include(lua_State* L, const char* path) {
    size_t length = 0;
    // Lua keeps the true length of a string while strlen stops at the first NUL, so "a\0b" gives 3
    // against 1 and is refused. When argument 1 is neither a string nor a number, or path is null,
    // the comparison is skipped and path goes on to ScriptInclude as it is.
    if (lua_tolstring(L, 1, &length) && path && length != std::strlen(path)) {
        // %s also stops at the NUL, so the log shows just the part of the name before it.
        log_printf("error: a script name with a NUL byte is refused. %s", path);
        return false;
    }
    return ScriptInclude(path);
}
bool Text(const char* text) { return ScriptText(text); }
void Font(float scale, int weight, bool italic, bool underline, bool strikeout, const char* face, int red, int green,
          int blue) {
    ScriptFont(scale, weight, italic, underline, strikeout, face, red, green, blue);
}
void Frame(const char* frame, const char* frame2, bool force) { ScriptFrame(frame, frame2, force); }
void Name(const char* name) { ScriptName(name); }
void Page(int page, double wait, bool mark) { ScriptPage(page, wait, mark); }
void SetBgColor(int red, int green, int blue) { ScriptSetBgColor(red, green, blue); }
void Effect(int kind, double x, double y, int alpha, int red, int green, int blue, const char* name, double time,
            int curve) {
    QueueEffect(kind, x, y, alpha, red, green, blue, name, time, curve);
}
void Layer(const char* file, const char* layer, int alpha, int red, int green, int blue, int mode, double sx,
           double sy) {
    ShowLayer(file, layer, alpha, red, green, blue, mode, sx, sy);
}
int Wait(const char* name, double seconds, bool reset) { return ScriptWait(name, seconds, reset); }
void StrictWait(double seconds, bool flag) { ScriptStrictWait(seconds, flag); }
void Patch(const char* file, const char* layer, int x, int y) { PatchLayer(file, layer, x, y); }
void Sprite(const char* file, const char* name, double x, double y, const char* animation, bool loop) {
    ShowSprite(file, name, x, y, animation, loop);
}
void Rename(const char* layer, const char* new_name) { RenameEntry(layer, new_name); }
void Trans(const char* layer, const char* rule, float time) { SetTransition(layer, rule, time); }
void Stand(const char* name, int position, double time, int mode) {
    ShowStand(name, position, time, mode);
}
// Takes the layer before the file, the reverse of Layer and Patch. Both are plain strings, so the
// compiler would not notice a swap.
void Capture(const char* layer, const char* file, int mode, double scale, double time) {
    CaptureScene(layer, file, mode, scale, time);
}
void Clear(const char* layer) { ClearScene(layer); }
void Priority(const char* layer, int priority) { SetEntryPriority(layer, priority); }
void SetLink(const char* layer, int code, const char* t1, const char* t2, const char* t3, const char* t4,
             const char* t5) {
    // t1 lands at index 0 and t5 at index 4. The array ends with this call, so the callee must not
    // keep a pointer to it.
    const char* const names[5] = {t1, t2, t3, t4, t5};
    ScriptSetLink(layer, code, names);
}
void StartLink(bool keep, const char* layer) { ScriptStartLink(keep, layer); }
void Face(const char* name) { ScriptFace(name); }
void PlayMusic(int number, unsigned mode, int volume) { later().PlayMusic(number, mode, volume); }
void StopMusic() { later().StopMusic(); }
// loop is unsigned, so a script's -1 travels as 4294967295 until BuiltLaterParts::PlaySound casts
// it back to a signed value.
void PlaySound(const char* file, const char* name, int volume, unsigned loop) {
    later().PlaySound(file, name, volume, loop);
}
void StopSound(const char* name) { later().StopSound(name); }
void FadeSound(const char* name, int volume, double time) { later().FadeSound(name, volume, time); }
// Reaches the music alone, despite the general name; sounds and voices are faded through FadeSound
// and FadeVoice.
void Volume(int volume, double time) { later().FadeMusic(volume, time); }
int GetRegistry(const char* key) { return shell::script_get_registry(key); }
void SetRegistry(const char* key, int value) { shell::script_set_registry(key, value); }
int Random(int a, int b) { return ScriptRandom(a, b); }
float FRandom(float a, float b) { return ScriptFRandom(a, b); }
// The four lot commands pass no identifier, so successive calls can only meet in state held on the
// engine's side.
void ClearLot() { ClearLotTable(); }
void SetLot(int value, int weight) { AddLot(value, weight); }
int TotalLot() { return TotalLotWeight(); }
int GetLot() { return DrawLot(); }
bool PlayVoice(const char* name) { return later().PlayVoice(name); }
void StopVoice() { later().StopVoices(); }
double GetVoiceTime(const char* name) { return later().GetVoiceTime(name); }
bool IsOncePlayVoice(const char* name) { return later().IsOncePlayVoice(name); }
int GetVoiceVolume(const char* name) { return later().GetVoiceVolume(name); }
void FadeVoice(int volume, double time) { later().FadeVoices(volume, time); }
void Select(int id, bool flag, int cursor, const char* i1, const char* i2, const char* i3, const char* i4,
            const char* i5, const char* i6, const char* i7, const char* i8, const char* i9, const char* i10,
            const char* i11, const char* i12, const char* i13, const char* i14, const char* i15, const char* i16) {
    // Sixteen slots to match the signature, i1 at index 0. As in SetLink, the array is valid only
    // during the call.
    const char* const items[16] = {i1, i2, i3, i4, i5, i6, i7, i8, i9, i10, i11, i12, i13, i14, i15, i16};
    ScriptSelect(id, flag, cursor, items);
}
void Param(const char* text, int value, const char* hint) { ScriptParam(text, value, hint); }
void Branch(int index, const char* l1, const char* l2, const char* l3, const char* l4, const char* l5, const char* l6,
            const char* l7, const char* l8, const char* l9, const char* l10, const char* l11, const char* l12,
            const char* l13, const char* l14, const char* l15, const char* l16) {
    const char* const labels[16] = {l1, l2, l3, l4, l5, l6, l7, l8, l9, l10, l11, l12, l13, l14, l15, l16};
    ScriptBranch(index, labels);
}
void Save(const char* title, const char* label, bool at_once) { ScriptSave(title, label, at_once); }
void AbortSavePoint() { ScriptAbortSavePoint(); }
void Curtain(bool on, double time) { ScriptCurtain(on, time); }
bool PlayMovie(const char* file) { return later().PlayMovie(file); }
// Does not block: it answers at once whether there is still a movie to wait for. With the
// movies-off flag set the answer is false even while one is playing, so a script polling this
// stops waiting.
bool WaitMovie() { return neighbours().IsMoviePlaying() && !scenario_state().systemFlags[kMoviesOffFlag]; }
void StopMovie() { neighbours().CloseMovie(); }
bool IsExist(const char* name, int kind) { return ScriptIsExist(name, kind); }
void RequestSnapshotForSave(bool on) { ScriptRequestSnapshotForSave(on); }
void SnapshotForSave(bool now) { ScriptSnapshotForSave(now); }

namespace {

// The system functions hand scripts BOOL and USERICONINF objects made with
// new; without a class collector the binding runtime would free them with
// free(). Each type's metatable gets a collector that deletes, unless the
// type's own class registration already gave it one.
template <class T>
int DeleteCollected(lua_State* L) {
    // T must be the type the object was created as, since the pointer arrives untyped. A null
    // pointer is harmless to delete.
    delete static_cast<T*>(tolua_tousertype(L, 1, nullptr));
    return 0;
}

void GiveCollector(lua_State* L, const char* type, lua_CFunction collect) {
    // Pushes the metatable registered under this name, or nil if there is none; in that case
    // nothing is changed and no error is raised, so a misspelt type name goes unnoticed.
    luaL_getmetatable(L, type);
    if (lua_istable(L, -1)) {
        lua_pushstring(L, ".collector");
        // A raw read sees the type's own table only, so a collector reachable through inheritance
        // does not count as present.
        lua_rawget(L, -2);
        const bool has = lua_isfunction(L, -1);
        lua_pop(L, 1);
        if (!has) {
            lua_pushstring(L, ".collector");
            lua_pushcfunction(L, collect);
            // The stack holds table, key, function, which puts the table at -3. This relies on the
            // looked-up value having been popped above.
            lua_rawset(L, -3);
        }
    }
    // Removes the metatable or the nil, leaving the stack as it was on entry.
    lua_pop(L, 1);
}

int OpenSystemFunctions(lua_State* L) {
    // Must come before the GiveCollector calls, which can only change metatables that already
    // exist.
    const int result = tolua_system_functions_open(L);
    GiveCollector(L, "BOOL", DeleteCollected<win::BOOL>);
    GiveCollector(L, "USERICONINF", DeleteCollected<USERICONINF>);
    // For a Lua C function this is the number of results on top of the stack; it stays valid
    // because GiveCollector leaves the stack balanced.
    return result;
}

}  // namespace

void install_script_bindings() {
    script_binding::ProvideBindingUnit(script_binding::kScriptVariablesUnit, tolua_script_variables_open);
    script_binding::ProvideBindingUnit(script_binding::kScenarioCommandsUnit, tolua_scenario_commands_open);
    // Passes the wrapper, not tolua_system_functions_open; with the bare function the collectors
    // would never be installed.
    script_binding::ProvideBindingUnit(script_binding::kSystemFunctionsUnit, OpenSystemFunctions);
}

}  // namespace scenario::commands
