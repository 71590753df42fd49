// What the other subsystems ask of the scenario engine: its integer script
// variables, copies of the back buffer into its picture layers and its
// system flags.
#pragma once
#include <cstdint>

#include "contracts/contract.h"

namespace contracts {

// The scenario's system flags (0..31), by what they switch. Flags without a
// name here are set and read by number only through the script interface.
namespace system_flags {
inline constexpr int kCount = 32;
inline constexpr int kReturnToTitleAllowed = 2;
// The mode host clears these two before it starts a mode's script.
inline constexpr int kModeScriptFirst = 3;
inline constexpr int kModeScriptSecond = 23;
// Set by the title and save screens.
inline constexpr int kTitleOrSaveScreen = 7;
inline constexpr int kPostingAllowed = 13;
// Draw-skip together with repeat-step.
inline constexpr int kDrawSkip = 16;
// The scene steps by the real clock, not by the frame time.
inline constexpr int kSceneRealClock = 21;
}  // namespace system_flags

class Scenario {
public:
    virtual ~Scenario() = default;
    // The integer value of a script variable ("ContinueFlag", "Difficulty"), 0 when it does not exist.
    virtual int32_t GetScriptVariable(const char* name) = 0;
    virtual void SetScriptVariable(const char* name, int32_t value) = 0;
    // Copies the back buffer (or the layer `source`) into the scenario layer
    // `name` (null: "BG") at the priority and scale; negative on failure.
    virtual int32_t CaptureLayer(const char* name, const char* source, int32_t priority, float scale) = 0;
    // Sets one of the scenario's system flags (0..31).
    virtual void SetSystemFlag(int flag, bool on) = 0;
    // The longest remaining play time, in seconds, of the voices now playing; 0 when none plays.
    virtual double GetPlayingVoiceTime() = 0;
    // Starts the entry of the script file on top of the running script
    // (failures reported); true when it started.
    virtual bool CallScript(const char* path, const char* entry) = 0;
    // Calls the global script function by name without arguments; false
    // when there is no such function or it failed.
    virtual bool CallScriptFunction(const char* name) = 0;
};

// Until the scenario engine is installed: script variables live in a table
// of the stand-in, a layer copy fails, a system flag is only logged, no voice
// plays, no script starts.
class ScenarioStandIn : public Scenario {
public:
    int32_t GetScriptVariable(const char* name) override;
    void SetScriptVariable(const char* name, int32_t value) override;
    int32_t CaptureLayer(const char* name, const char* source, int32_t priority, float scale) override;
    void SetSystemFlag(int flag, bool on) override;
    double GetPlayingVoiceTime() override;
    bool CallScript(const char* path, const char* entry) override;
    bool CallScriptFunction(const char* name) override;
};

Scenario& scenario();
// nullptr: back to the stand-in. The caller keeps ownership.
void install_scenario(Scenario* implementation);
// Tests: forget the stand-in's script variables.
void reset_scenario_stand_in();

}  // namespace contracts
