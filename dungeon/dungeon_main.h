// The dungeon mode: the process "Dungeon" that walks the player over a floor
// cell by cell, decides random encounters and hands every result (event,
// encounter, menu request) back to the script, which decides what happens.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "dungeon/dungeon_field.h"
#include "dungeon/dungeon_unit.h"
#include "foundation/system/random.h"
#include "shell/process.h"

class DIApplication;

namespace dungeon {

inline constexpr char kDungeonProcessName[] = "Dungeon";
inline constexpr int kDungeonParams = 8;
inline constexpr double kDiagonalStep = 1.41421356;
// The window in which two keys of a diagonal count as pressed together.
inline constexpr double kDiagonalWindow = 0.05;

// The encounter counters of one dungeon.
struct EncounterState {
    bool enabled = false;
    int32_t minimum = 0, maximum = 0;
    std::vector<int32_t> groups, weights;
    int32_t totalWeight = 0;
    double rate = 0;
    double stepCount = 0;
    double threshold = 0;
};
// Step count 0; threshold = minimum plus a draw below maximum - minimum.
void DrawEncounterThreshold(EncounterState& s, xorshift128_t& random);
// The group for a draw below the total weight; false when none can be drawn.
bool PickEncounterGroup(const EncounterState& s, xorshift128_t& random, int32_t* group);
// The decision after a step (the step count already grown): true with the
// group when an encounter happens (0 when the dungeon has no group to draw);
// the next threshold is drawn before the group. `tab_shift` holds the count at 0.
bool DecideEncounter(EncounterState& s, bool globally_disabled, bool tab_shift, xorshift128_t& random,
                     int32_t* group);

// May the unit step by (dx, dy) (each -1, 0 or 1)? The accepted direction.
bool TryStep(const CDunUnit& unit, int dx, int dy, bool allow_slide, int* direction);

// The typed command words ("wux", "zul", "quy", "brimzet", "jyx") and
// Tab+Shift holding off encounters work only while the setting
// "DungeonTestWords" is 1; off by default.
bool DungeonCommandWordsEnabled();

class CDunMain : public CProcess {
public:
    CDunMain();
    ~CDunMain() override;

    bool Update(double dt) override;
    bool Draw() override;
    win::BOOL WndProc(win::HWND hwnd, win::UINT msg, win::WPARAM wp, win::LPARAM lp) override;

    // Takes the floor's settings (name, encounters, groups, reset enable).
    void ApplyFloorSettings(const DungeonFloorSettings& settings);
    CDunField* field() const { return floorState.field.get(); }
    CDunUnit* player() const;

    // The player-input step (run by Update while on top and not waiting).
    void InputStep(double frame_time);
    // Stores the player's cell and facing in the progress state.
    void SavePlayerCell();
    // Switches the dungeon's update and draw (DUN_SetEnable, DUN_Begin). The
    // floor's models and the units' meshes lie in the one model list that
    // every field render draws (a battle's too): switched off, they are taken
    // out of it, so a mode started above the dungeon shows only its own field.
    void SetEnabled(bool on);
    // Fills parameters 0..6 from the touched unit and fades it in.
    void TouchUnit(CDunUnit& unit);
    bool TouchUnitInFront(int direction);
    bool StepOnUnit();
    bool PushBlock(int direction);
    bool BlockOnSwitch(int direction);

    DungeonFloorState floorState;
    std::string fullName;
    EncounterState encounter;
    bool resetEnable = false;
    int32_t result = 0;
    int32_t params[kDungeonParams] = {};
    double waitTime = 0;
    int skipUpdates = 0;
    bool inputWait = false;
    bool blocked = false;
    bool menuRequest = false;
    double menuDelay = 0;
    // Direction-hold state: held time, horizontal and vertical release times.
    double holdTime = 0, releaseX = 1e30, releaseY = 1e30;
    bool held = false;
    int32_t rememberedX = 0, rememberedY = 0;
    // The direction of the press under way and whether it walked yet: a
    // press let go before it walked (a tap) is one step that way, taken
    // when the player next stands on a cell.
    int32_t tapX = 0, tapY = 0;
    bool walked = false, tapPending = false;

private:
    void Leave();
    void TestCommandWords();
    void QuyCommand();
};

CDunMain*& CurrentDungeon();

// DUN_Load: replaces the dungeon by a new one; false (no dungeon) on failure.
bool LoadDungeon(const char* name, int32_t entry, bool keep);
void ReleaseDungeon();

}  // namespace dungeon
