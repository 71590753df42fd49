// The script host: one Lua state with the program's libraries and script
// interface, the stack of running scenario scripts and its run loop, and the
// error reports of every protected call.
#pragma once
#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

extern "C" {
#include <lua.h>
}

#include "script/lua_message_handler.h"

// Number of script errors reported since the last reset. Reset by
// LuaScript::Open, DoBuffer and CallFunction; the run loop does nothing while
// it is not 0.
extern int32_t script_error_count;

// One value of an argument or result list.
struct ScriptValue {
    int32_t type = LUA_TNIL;  // 0 nil, 1 boolean, 3 number, 4 string
    bool boolean = false;
    double number = 0;
    std::string text;
};

class ScriptValueList : public std::vector<ScriptValue> {
public:
    ScriptValueList() { reserve(20); }
    void PushBool(bool value);
    void PushNumber(double value);
    void PushString(const char* value);
    // Pushes every value in order (other types as nil); returns the count.
    int PushToLua(lua_State* L) const;
    // Appends the n values at -n..-1: booleans, numbers and strings as such,
    // anything else as nil.
    void CollectResults(lua_State* L, int n);
    // The number at index, 0 when out of range or not a number.
    double GetNumber(std::size_t index) const;
};

// One running script.
struct script_stack_entry {
    std::string path;        // as given to Push
    std::string name;        // file name without folder and extension, at most 255 bytes
    std::string label;       // the label it was entered at
    std::string identifier;  // the name usable in Lua global names
};

class LuaScript {
public:
    // (host, code, result 0/1, user value). Codes: 0 replace, 1 push, 2 jump,
    // 3 "may the caller be re-entered now?" (answer 0 = not now), 4 after every
    // push, 5 after every pop.
    using HostCallback = int32_t (*)(LuaScript* host, int32_t code, int32_t result, int32_t user);

    // Transitions (push, replace, jump, return) one RunScript handles at most;
    // past it the frame ends with a script error.
    static constexpr int kMaxTransitionsPerFrame = 100;

    // Lua instructions one call from the host (with everything it runs) may
    // take; past it the call fails with a script error, so a script that
    // never returns cannot freeze the game.
    static constexpr uint64_t kDefaultInstructionLimit = 100000000;

    LuaScript();
    ~LuaScript();
    LuaScript(const LuaScript&) = delete;
    LuaScript& operator=(const LuaScript&) = delete;

    bool Init();
    bool Open();
    void Clear();

    bool LoadScript(const char* path, ScriptValueList* results = nullptr, int result_count = 0,
                    const ScriptValueList* args = nullptr);
    // How the last LoadScript went, and the script's own error when it failed.
    enum class LoadOutcome { kLoaded, kMissing, kFailed };
    LoadOutcome LastLoadOutcome() const { return last_load_; }
    const std::string& LastLoadError() const { return last_load_error_; }
    bool DoBuffer(const char* buffer, std::size_t size, const char* chunk_name, ScriptValueList* results = nullptr,
                  int result_count = 0, const ScriptValueList* args = nullptr);
    bool CallFunction(const char* name, ScriptValueList* results = nullptr, int result_count = 0,
                      const ScriptValueList* args = nullptr);
    void RegisterFunction(const char* name, lua_CFunction function);

    // The script stack.
    bool Push(const char* path, const char* label);
    bool Replace(const char* path, const char* label);
    bool JumpScript(const char* label);
    bool RunScript();
    bool LabelExists(const char* path, const char* label);
    const char* GetScriptName(int depth) const;
    const char* GetScriptLabel(int depth) const;
    int GetDepth() const { return int(stack_.size()); }
    void DumpScriptCallStack() const;

    void SetHostCallback(HostCallback callback, int32_t user) {
        callback_ = callback;
        callback_user_ = user;
    }
    lua_State* GetState() const { return state_; }
    lua_CFunction GetMessageHandler() const { return message_handler_; }

    // The instruction budget of each call from the host (0: the default).
    void SetInstructionLimit(uint64_t limit) { instruction_limit_ = limit ? limit : kDefaultInstructionLimit; }
    uint64_t GetInstructionLimit() const { return instruction_limit_; }
    // True while a host call has used up its instruction budget (or its time).
    bool BudgetSpent() const { return call_depth_ > 0 && instructions_left_ <= 0; }

    // Wall-clock time one call from the host may take (0: the default). The
    // count hook looks at the clock every few thousand instructions and the
    // guarded library functions after their work; past it the call fails as
    // past the instruction budget. A blocking system call is not interrupted:
    // the call fails at its next instruction after it returns. A scripted run
    // on the fixed step has no wall-clock limit, only the instruction budget:
    // what such a run does must not depend on how fast the machine is.
    static constexpr uint32_t kDefaultTimeLimitMs = 10000;
    void SetTimeLimit(uint32_t ms) { time_limit_ms_ = ms ? ms : kDefaultTimeLimitMs; }
    uint32_t GetTimeLimit() const { return time_limit_ms_; }

    // Charges work a library function did (pattern steps, bytes built) to the
    // instruction budget of the host call under way, as `steps` instructions,
    // and looks at the clock; past either it raises the script error, and the
    // next instruction of that thread raises it again. Without a host call it
    // does nothing.
    static void ChargeLibraryWork(lua_State* L, uint64_t steps);
    // What one call of an engine function (a function of the script
    // interface) costs the instruction budget: with the default budget a
    // host call may make 100,000 of them. A script looping on engine calls
    // is stopped about as soon as one looping in Lua alone.
    static constexpr uint64_t kEngineCallInstructions = 1000;

    // Bytes the script state may hold (0: the default); past it allocations
    // fail with Lua's memory error (logged once), and the game goes on.
    static constexpr uint64_t kDefaultMemoryLimit = uint64_t(1) << 30;
    void SetMemoryLimit(uint64_t bytes) { memory_limit_ = bytes ? bytes : kDefaultMemoryLimit; }
    uint64_t GetMemoryLimit() const { return memory_limit_; }
    uint64_t MemoryInUse() const { return memory_in_use_; }
    // Bytes the state may still take.
    uint64_t MemoryLeft() const { return memory_in_use_ < memory_limit_ ? memory_limit_ - memory_in_use_ : 0; }

    // The one host of the process (null while there is none).
    static LuaScript* Instance();
    // What os.exit asks for: the game's normal shut-down (none: os.exit is ignored).
    static void SetQuitRequest(void (*request)());

private:
    int32_t Notify(int32_t code, int32_t result);
    void PopEntry();
    bool ResultAction(const ScriptValueList& results);
    static void CountHook(lua_State* L, lua_Debug* ar);
    // Past the budget or the time: raises the script error, and arms the
    // hook of L to raise it again at every instruction.
    [[noreturn]] void RaiseSpent(lua_State* L);
    bool PastDeadline();
    static void* Allocate(void* host, void* block, size_t old_size, size_t new_size);
    void CloseState();
    friend class HostCallScope;

    std::vector<script_stack_entry> stack_;
    std::set<std::string> loaded_paths_;
    LoadOutcome last_load_ = LoadOutcome::kLoaded;
    std::string last_load_error_;
    lua_State* state_ = nullptr;
    lua_CFunction message_handler_ = nullptr;
    HostCallback callback_ = nullptr;
    int32_t callback_user_ = 0;
    bool notify_ = true;
    uint64_t instruction_limit_ = kDefaultInstructionLimit;
    int64_t instructions_left_ = 0;  // of the outermost call under way
    int call_depth_ = 0;             // host calls under way (nested ones share the budget)
    uint32_t time_limit_ms_ = kDefaultTimeLimitMs;
    int64_t deadline_ns_ = 0;        // of the outermost call under way (steady clock)
    bool timed_out_ = false;         // the call under way ran past its time
    uint64_t memory_limit_ = kDefaultMemoryLimit;
    uint64_t memory_in_use_ = 0;     // bytes the state holds
    bool memory_refused_ = false;    // an allocation was refused since the last log line
};

// Writes "script\LuaScript : <description> : <kind> : <text on top of L>" to the
// log and counts the error. Status 2 runtime, 3 syntax, 4 memory, 6 file error.
void ReportScriptError(lua_State* L, int status, const char* description);

// The file name of a script path without folder and extension (at most 255 bytes).
std::string ScriptNameOfPath(const std::string& path);
// The name made usable in Lua global names: a double-byte character becomes
// "__", ASCII letters, digits and "_" stay, every other byte becomes "_".
std::string ScriptIdentifier(const std::string& name);
// Whether the script file at `path` (a built script path) defines the entry
// functions a start of it calls, "_<identifier>_jump_" and
// "_<identifier>_loop_" ("function NAME" or "NAME ="), read from its text
// without running it: a file of the script folder that is no scenario script
// (such as "_global") has neither. False when the file does not load.
bool ScriptDefinesEntryFunctions(const char* path);

