// The scenario engine's state: one instance, brought back to its start values
// by ResetScenarioState. The waits, the wheel and the return guard belong to
// the scenario process; the replay members to the script-stack glue; the other
// members are kept here for the parts of the engine that change them.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace scenario {

// One message window as the scenario frame sees it.
struct MessageWindowRecord {
    int display_state = 0;  // 0 hidden, 1 shown in the background, 2 shown and current
    int line_count = -1;    // lines of the current page; -1 = the next text starts a new page
};

// A decision taken since the last save point (re-applied by the replay).
struct ChoiceRecord {
    int result = 0;
    int code = 0;
};

struct ScenarioState {
    // Input and wheel.
    double inputLockTime = 0;
    double wheelAdvanceLock = 0;
    int wheelAccumulator = 0;
    bool wheelAdvancePending = false;
    int wheelRemainder = 0;  // of the wheel messages turned into key messages

    // Skip and auto.
    bool skipMode = false;
    bool skipActive = false;
    bool autoMode = false;
    bool ctrlReleaseGuard = false;

    // System switches.
    bool inputDisabled = false;
    bool skipDisabled = false;
    bool loadEnabled = true;
    bool saveEnabled = true;
    bool backlogDisabled = false;
    bool backlogRecordOff = false;
    // Flag 2 (returning to the title allowed) is on from the start, as the
    // reset of a start or a load leaves it; the others start off.
    bool systemFlags[32] = {false, false, true};

    // Waits.
    bool waitingForClick = false;
    uint32_t waitMs = 0;
    double waitUntil = 0;     // clock seconds; 0 = none
    int strictWaitState = 0;  // 0 none, 1 running, -1 the last one was cut short
    bool hasWaitSound = false;
    std::string waitSoundName;
    double pageClosingPause = 0;  // seconds, set by the page command

    // Scene.
    double curtainTime = 0;
    int curtainState = 0;
    uint32_t backgroundColour = 0xFF000000u;
    int linkAnimationsRunning = 0;
    int currentWindow = 0;
    bool bothWindows = false;
    MessageWindowRecord windows[2];
    double fadeTimer = 0;

    // Choices and links.
    bool choiceOpen = false;
    bool choiceCancelable = false;
    int choiceId = 0;
    bool linkActive = false;
    bool linkCancelable = false;
    int linkHover = -1;

    // Flow.
    bool restartRequested = false;
    // A load a script asked for (_LoadGameData): the slot's load command (0:
    // none) and whether a failure shows a message. It is made once the
    // script step has returned, never under the running script.
    int requestedLoadCommand = 0;
    bool requestedLoadShowsError = false;
    bool returnGuard = false;
    bool stickDownArmed = false;

    // Pad keys sent to the window while link selection runs.
    uint32_t padKey = 0;
    double padKeyTimer = 0;
    bool padKeyFirst = false;

    // Replay after a load.
    bool replayMode = false;
    bool replayInterrupt = false;
    int replayTargetPages = 0;
    int replayChoiceIndex = 0;
    double replaySkippedTime = 0;
    bool hasReplayMusic = false;
    std::string replayMusic;
    int replayMusicArg1 = 0;
    int replayMusicArg2 = 0;
    // A replay that goes on in the next frames: the master volume to give
    // back when it ends, and the steps it has run since its last page.
    bool replayRunning = false;
    int32_t replayVolume = 0;
    long long replayStepsSincePage = 0;
    // A load stopped the music: the scene starts the saved one again.
    bool musicRestart = false;
    int pagesSinceSavePoint = 0;
    bool savePointReplayable = true;
    std::vector<ChoiceRecord> choiceHistory;
};

ScenarioState& scenario_state();

// The current message window's record.
MessageWindowRecord& current_window();
// The input object's wheel rest value (0 without one).
int wheel_rest_value();
// An option of the "main" settings read as a plain integer.
uint32_t read_option(const char* name, uint32_t default_value);
// System flag 15, the "MsgSkipLowCancel" setting: a choice, a curtain, a
// movie and a click on them do not end SKIP or AUTO.
bool skip_low_cancel();

// Ends a strict wait early: its state becomes -1 unless none runs.
void cut_strict_wait();

}  // namespace scenario
