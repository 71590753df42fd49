// The effect-test mode: a small game mode a scenario script opens on top of
// itself. A character walks a 3-D field (over its walk-collision mesh when
// the field has one) with keyboard, pad or mouse, the camera follows it or
// plays a director track, and the script places effects, models and sprites
// in the scene. It runs as the process "EffTest"; a right click, Escape or
// the second pad button hands control back to "Script" with "Result" 1.
//
// It is built from two generic pieces: a game object (CGameMain) and a
// process (CGameProc) that owns one through a shared pointer and forwards
// the process operations to it.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "field/scene_objects.h"
#include "field/walk_collision.h"
#include "platform/win32/windows.h"
#include "shell/process.h"

namespace tovash {

class CGameMain {
public:
    explicit CGameMain(std::string game_name) : name(std::move(game_name)) {}
    virtual ~CGameMain() = default;
    CGameMain(const CGameMain&) = delete;
    CGameMain& operator=(const CGameMain&) = delete;

    // Called when the mode begins (nothing by default).
    virtual void OnBegin() {}
    virtual void Update(double elapsed) = 0;
    virtual void Draw() = 0;
    // FALSE: the message was consumed.
    virtual int WndProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
    // Called before every forwarded process operation, when the window is
    // activated and when the process terminates (nothing by default).
    virtual void OnOperation() {}
    virtual void OnActivate() {}
    virtual void OnTerminate() {}

    std::string name;
};

class CGameProc : public CProcess {
public:
    // Joins the process list under `process_name`, then brings "Script" back
    // to the top so the mode waits for the script to begin it. `slot` (may be
    // null) points at this process and is cleared when the process goes.
    CGameProc(const char* process_name, std::shared_ptr<CGameMain> game_object, CGameProc** slot);
    ~CGameProc() override;
    bool Update(double seconds) override;
    bool Draw() override;
    BOOL WndProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) override;
    void Terminate() override;

    std::shared_ptr<CGameMain> game;

private:
    CGameProc** slot_;
};

class CEffTest : public CGameMain {
public:
    CEffTest();
    ~CEffTest() override;

    // Loads the field (mesh key), its walk-collision mesh (field name +
    // "wayB") and the character (a sprite when "sprite\<name>.spr" exists,
    // else a model), makes the following camera and settles the scene with
    // 30 updates of 1/60 s. False when the field or the character is missing.
    bool Load(const char* field_name, const char* character_name);
    void Update(double elapsed) override;
    void Draw() override;
    int WndProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) override;

    bool IsSpriteCharacter() const { return character && character->kind == kObjectSprite; }

    double clock = 0;
    double inputDelay = 0;
    double motionLock = 0;
    field::CollisionMesh* mesh = nullptr;
    field::CollisionBody body;
    bool replace = false;
    std::shared_ptr<CEffFieldObj> fieldObject;
    ObjectPtr character;
    double speedFactor = 1.0;
    bool moving = false;
    std::shared_ptr<CCameraObj> camera;
    bool waitForRelease = false;
    bool rightButtonMode = false;
    POINT leavePoint{-1, -1};

private:
    void Input(double step);
    void PlayStand();
};

inline constexpr char kEffTestProcessName[] = "EffTest";
// Scene-object ids of the mode's own objects.
inline constexpr int32_t kEffTestFieldId = -1, kEffTestCharacterId = -10, kEffTestCameraId = -20;
// The longest step one update takes, in seconds.
inline constexpr double kEffTestMaxStep = 0.08333333333333333;
// The look-at point's height above the character.
inline constexpr float kEffTestLookHeight = 2.6666667f;
// Walking speed in units per second.
inline constexpr double kEffTestWalkSpeed = 24.0;

// The one effect-test process (null when there is none).
CGameProc* EffTestProcess();
// The slot that points at the effect-test process (cleared when it goes).
CGameProc** EffTestSlot();
// The effect test's game object (null when there is none).
CEffTest* EffTestGame();
// The motion picked with Shift + digit (0 none, 1..10) and whether it loops.
int EffTestSelectedMotion();
bool EffTestMotionLoops();
// The motion pattern of selection 1..10 ("ATTACK0_%d" ... "BASIC_%d"), else null.
const char* EffTestMotionPattern(int selection);
// The diagnostic overlay the mode's field draws in its pass 13 (installed
// while the mode lives): with the setting "EffTestOverlay" at 1, a red
// outline (0xFFFF0000, one pixel wide) around every rectangle that the
// effects now shown report, taken as screen pixels with its edges sorted.
void DrawEffTestOverlay();

}  // namespace tovash
