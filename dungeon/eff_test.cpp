/*
 * Runs an interactive scene where a character walks over a loaded field and plays motions chosen
 * with the keyboard. CGameProc passes process updates, drawing and window messages on to its game
 * object, here a CEffTest. Load builds the field, collision mesh, character and camera and lets
 * the scene settle; after that each Update reads input while its process is on top, advances the
 * objects, then the camera, and sweeps removed objects. The leave gesture brings the script
 * process forward and sets its variable "Result" to 1, without destroying the scene. The process
 * pointer and the chosen motion are globals of this file.
 */
#include "dungeon/eff_test.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <optional>

#include "contracts/effects.h"
#include "contracts/scenario.h"
#include "field/camera_controls.h"
#include "field/field_map.h"
#include "field/scene_director.h"
#include "foundation/files/file_io.h"
#include "foundation/system/log.h"
#include "media/d3d/d3d_application.h"
#include "media/d3d/d3d_texture.h"
#include "media/input/di_application.h"
#include "media/input/input_presses.h"
#include "media/sound/sound_names.h"
#include "shell/cursor.h"
#include "shell/game_settings.h"
#include "shell/process_names.h"
#include "shell/window_services.h"

namespace tovash {
namespace {

constexpr unsigned kEtKeyEsc = 0x01, kEtKeyZ = 0x2C, kEtKeyC = 0x2E;
// The digit keys 1 .. 9, 0 in keyboard scan codes.
constexpr unsigned kEtDigitKeys[10] = {0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A, 0x0B};
constexpr const char* kEtMotionPatterns[10] = {"ATTACK0_%d", "ATTACK10_%d", "CAST0_%d", "CAST1_%d", "DAMAGE_%d",
                                               "DEFENSE_%d", "JUMP0_%d",    "JUMP1_%d", "FAINT_%d", "BASIC_%d"};

CGameProc* g_effTestProcess = nullptr;
// Holds 0 for no selection or 1 to 10 for an entry of kEtMotionPatterns. Being global, it is not
// reset when a CEffTest is created or destroyed.
int g_selectedMotion = 0;
bool g_motionLoops = false;

// DirectInput reports a held key or button in the high bit, 0x80. The mask keeps the index inside
// a table of 256 keys.
bool EtKeyHeld(const DIApplication* in, unsigned key) { return in && (in->keys[key & 0xFF] & 0x80); }
bool EtMouseHeld(const DIApplication* in, int button) { return in && (in->mouseState.rgbButtons[button] & 0x80); }
// Press and release are edges between the previous and the current mouse state, so each is true
// for a single input state.
bool EtMousePressed(const DIApplication* in, int button) {
    return EtMouseHeld(in, button) && !(in->prevMouseState.rgbButtons[button] & 0x80);
}
bool EtMouseReleased(const DIApplication* in, int button) {
    return in && !EtMouseHeld(in, button) && (in->prevMouseState.rgbButtons[button] & 0x80);
}

constexpr uint32_t kEtOverlayColour = 0xFFFF0000u;

// A one-pixel red outline along the rectangle's edges.
void OutlineRect(const contracts::ScreenRect& r) {
    // The strips lie inside the rectangle: for edges 10 and 20 the first covers 10 to 11 and the
    // last 19 to 20.
    const D3DRectF sides[4] = {{r.left, r.top, r.right, r.top + 1},
                               {r.left, r.bottom - 1, r.right, r.bottom},
                               {r.left, r.top, r.left + 1, r.bottom},
                               {r.right - 1, r.top, r.right, r.bottom}};
    for (const D3DRectF& side : sides) D3DTexture::DrawRect(nullptr, side, nullptr, kEtOverlayColour);
}

}  // namespace

// The mode's diagnostic overlay, drawn by its field in pass 13 while the
// setting "EffTestOverlay" is 1: a red outline around each rectangle that
// the effects now shown report (what their tracking billboards cover),
// taken as screen pixels. The effects give it in the x-y plane of their
// billboards' positions, where y grows upward (its top above its bottom):
// its edges are sorted before it is outlined.
void DrawEffTestOverlay() {
    if (shell::game_settings().EffTestOverlay != 1) return;
    for (const contracts::ScreenRect& given : contracts::effects().ShownEffectRects()) {
        const contracts::ScreenRect r{std::min(given.left, given.right), std::min(given.top, given.bottom),
                                      std::max(given.left, given.right), std::max(given.top, given.bottom)};
        // Rectangles without width or height are skipped, as their strips would fall outside them.
        if (r.right > r.left && r.bottom > r.top) OutlineRect(r);
    }
}

int CGameMain::WndProc(HWND, UINT, WPARAM, LPARAM) { return TRUE; }

// ---- the process

CGameProc::CGameProc(const char* process_name, std::shared_ptr<CGameMain> game_object, CGameProc** slot)
    : CProcess(process_name), game(std::move(game_object)), slot_(slot) {
    if (slot_) *slot_ = this;
    // The script process is put on top again after the slot is filled. CEffTest reads input only
    // while its own process is on top, so it has to be brought forward first.
    bring_process_to_top(process_names::kScript);
}

CGameProc::~CGameProc() {
    game.reset();
    // The slot is cleared only if it still points here, so a later process that took it over stays
    // registered.
    if (slot_ && *slot_ == this) *slot_ = nullptr;
}

bool CGameProc::Update(double seconds) {
    if (game) {
        // OnOperation runs before the game's own work in updates, drawing and window messages
        // alike.
        game->OnOperation();
        game->Update(seconds);
    }
    return true;
}

bool CGameProc::Draw() {
    if (game) {
        game->OnOperation();
        game->Draw();
    }
    return true;
}

BOOL CGameProc::WndProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    if (!game) return TRUE;
    game->OnOperation();
    // The low word of WM_ACTIVATE is 0 when the window loses activation, so OnActivate runs just
    // on gaining it.
    if (msg == WM_ACTIVATE && LOWORD(DWORD(wp)) != 0) game->OnActivate();
    return game->WndProc(hwnd, msg, wp, lp);
}

void CGameProc::Terminate() {
    if (game) game->OnTerminate();
}

// ---- the mode

CEffTest::CEffTest() : CGameMain(kEffTestProcessName) {
    field::Collision_InitBody(&body, D3DXVECTOR3(0, 0, 0), 2.0f, 4.0f);
    // Hooks the overlay into the field's drawing for the lifetime of this object; the destructor
    // unhooks it before it tears the scene down.
    SetEffectTestOverlay(&DrawEffTestOverlay);
}

CEffTest::~CEffTest() {
    SetEffectTestOverlay(nullptr);
    ClearSceneObjects();
    SceneDirector::Get().Clear();
    contracts::effects().DeleteAllEffects();
    // The mesh is a plain handle that needs an explicit release, unlike the shared pointers below,
    // which drop their objects on reset.
    if (mesh) field::Collision_Release(mesh);
    mesh = nullptr;
    fieldObject.reset();
    character.reset();
    camera.reset();
}

bool CEffTest::Load(const char* field_name, const char* character_name) {
    const std::string field_text = field_name ? field_name : "";
    const std::string character_text = character_name ? character_name : "";

    // The field, with the environment settings beside its file.
    auto f = std::make_shared<CEffFieldObj>();
    const resource_path_t field_path = ResolveResourcePath(kSceneMeshKey, field_text.c_str());
    if (!field_path.empty()) LoadFieldEnvironment(field_path);
    if (!field_path.empty() && f->Load(field_text.c_str())) {
        f->id = kEffTestFieldId;
        AddSceneObject(f);
        fieldObject = f;
    }

    // The walk-collision mesh.
    const resource_path_t way = ResolveResourcePath(kSceneMeshKey, (field_text + "wayB").c_str());
    // The mesh is optional. Without it the character starts at the origin and walks without
    // collision.
    if (!field_path.empty() && !way.empty() && SUCCEEDED(field::Collision_Load(&mesh, way))) {
        field::Collision_InitBody(&body, D3DXVECTOR3(0, 0, 0), 0.1f, 4.0f);
        field::Collision_Place(mesh, &body, D3DXVECTOR3(0, 0, 0));
    }

    // The character: a sprite when its sprite file is there, else a model.
    const resource_path_t sprite_path = ResolveResourcePath(11, character_text.c_str());
    // A resolved path is not enough: the file's data must load as well, otherwise the name is
    // treated as a model.
    const bool sprite = !sprite_path.empty() && load_file_owned(sprite_path).data() != nullptr;
    character = CreateSceneObject(sprite ? kObjectSprite : kObjectModel, character_text.c_str(), false);
    if (character) {
        // Created objects are on the scene list already.
        character->id = kEffTestCharacterId;
        // Sprites and models differ in direction mode, shadow size, first direction and motion
        // names. Sprite names carry "%d" for the direction, as in "STAND%d".
        character->directionMode = sprite ? 4 : 0;
        character->shadowSize = sprite ? 2.0f : 1.0f;
        character->extent = 8.0f;
        // With a mesh the start is where Collision_Place left the body, so the character and its
        // collision body agree from the first step.
        character->SetPosVec(mesh ? body.position : D3DXVECTOR3(0, 0, 0));
        character->SetScale(1, 1, 1);
        character->SetDirId(sprite ? 4 : 2);
        character->SetAnime(sprite ? "STAND%d" : "STAND", true, 0);
    }

    // The camera follows the character.
    ObjectPtr cam = CreateCameraObject();
    camera = std::dynamic_pointer_cast<CCameraObj>(cam);
    if (camera) {
        camera->id = kEffTestCameraId;
        // The camera finds its target by id, so the character's id has to be set before the first
        // Update.
        camera->SetLock(kEffTestCharacterId);
    }

    // Thirty steps of 1/60 s advance the scene by half a second before it is shown. They run ahead
    // of the check below, so Update must cope with a missing character, field or camera.
    for (int i = 0; i < 30; ++i) Update(1.0 / 60.0);

    // On failure the parts already made stay in place until the destructor clears them.
    if (!character || !fieldObject) {
        log_printf("error: is not 3d-data. %d %d", character ? 1 : 0, int(character.use_count()));
        return false;
    }
    return true;
}

void CEffTest::PlayStand() {
    if (character) character->SetAnime(IsSpriteCharacter() ? "STAND%d" : "STAND", true, 0);
}

void CEffTest::Update(double elapsed) {
    // Sampled before Input, which may bring the script forward; the end of this function compares
    // again to notice that.
    const bool top = is_top_process(name.c_str());
    double d = field::IsCtrlHeld() || field::IsPadButtonHeld(2) ? elapsed * 4 : elapsed;
    // The cap comes after the speed-up, so fast mode cannot exceed the largest step either.
    d = std::min(d, kEffTestMaxStep);
    moving = false;
    clock += d;
    inputDelay = std::max(0.0, inputDelay - d);
    if (inputDelay == 0 && top) Input(d);

    // Objects may leave the list while they update.
    const std::vector<ObjectPtr> objects = SceneObjects();
    for (const ObjectPtr& o : objects) {
        // The camera waits until after the loop so that it follows the character's position of
        // this step. The copied list also keeps removed objects alive until the loop is done.
        if (!o || o->kind == kObjectCamera) continue;
        // The speed factor changes the character's animation time here and its walking distance in
        // Input; other objects run at normal speed.
        o->Update(o == character ? d * speedFactor : d);
    }

    // A director track drives the camera itself. Otherwise the character's position, raised by the
    // look height, goes into the shared field camera and is copied back by SyncFromField.
    if (camera && SceneDirector::Get().HasTrack(camera.get())) {
        camera->SetAtOffset(0, kEffTestLookHeight, 0);
        camera->Update(d);
    } else {
        // Without a camera object the character counts as locked, so the shared field camera still
        // follows it. A lock on another object leaves the field camera alone.
        const ObjectPtr locked = camera ? FindObject(camera->GetLock()) : character;
        if (locked && locked == character) {
            const D3DXVECTOR3 p = character->GetPos();
            auto& c = field::GlobalFieldMapInfo().camera;
            c.x = p.x, c.y = p.y + kEffTestLookHeight, c.z = p.z;
            if (camera) camera->SyncFromField();
        }
    }
    // Objects a director key marked for removal leave the scene now.
    SweepRemovedObjects();
    // Input has already run, so a lock it has just set loses this step's time at once.
    motionLock = std::max(0.0, motionLock - d);
    if (top && !is_top_process(name.c_str())) {
        // An x of -1 means that no press is remembered. Together with waitForRelease it keeps the
        // button that left the mode from acting again on return.
        leavePoint = POINT{-1, -1};
        waitForRelease = true;
    }
}

void CEffTest::Input(double step) {
    const DIApplication* in = g_DIApplication;
    if (waitForRelease) {
        if (!field::IsInputIdle()) return;
        waitForRelease = false;
    }

    // The leave gesture: a right click, Escape or the second pad button
    // without the cursor moving more than 2 pixels in between.
    const bool pad = in && shell::is_pad_available();
    const bool right_down = EtMousePressed(in, 1);
    const bool esc_down = in && is_key_newly_pressed(*in, kEtKeyEsc);
    const bool pad_down = pad && is_pad_button_newly_pressed(*in, 1);
    // A right release does not count while the left button is held.
    const bool right_up = EtMouseReleased(in, 1) && !EtMouseHeld(in, 0);
    if (right_down || esc_down || pad_down || right_up) {
        POINT cursor{0, 0};
        win::GetCursorPos(&cursor);
        // A right press just remembers the cursor and its release decides: pressed at (100, 100),
        // release at (102, 99) leaves and at (103, 100) does not. Escape and the pad button set
        // the point and pass the test in the same step, so they leave at once.
        if (right_down || esc_down || pad_down) leavePoint = cursor;
        if ((right_up || esc_down || pad_down) && leavePoint.x != -1 && std::abs(int64_t(cursor.x) - leavePoint.x) <= 2 &&
            std::abs(int64_t(cursor.y) - leavePoint.y) <= 2) {
            bring_process_to_top(process_names::kScript);
            contracts::scenario().SetScriptVariable("Result", 1);
            ronsel::sound::play_se("se001");
        }
        // Every press or release of the gesture ends input for this step and puts the character
        // back to standing, even if the mode is not left.
        PlayStand();
        return;
    }

    const bool left = EtMouseHeld(in, 0), right = EtMouseHeld(in, 1);
    const bool shift = field::IsShiftHeld();
    D3DXVECTOR3 walk(0, 0, 0), facing(0, 0, 0);
    bool by_keys = false;
    const D3DXVECTOR3 where = character ? character->GetPos() : D3DXVECTOR3(0, 0, 0);
    if (!shift) {
        // Once the right button has been down, the mode lasts until both buttons are up. A left
        // button still held after a right press therefore does not start a walk.
        if (right) rightButtonMode = true;
        else if (!left) rightButtonMode = false;
        if (!left) {
            std::optional<D3DXVECTOR3> ground;
            if (auto d = field::ReadDirectionInput(true)) ground = field::StickDirection(d->first, d->second);
            if (ground) {
                walk = facing = *ground;
                // Keys or stick set walk and facing. Without them, mouse movement on both axes
                // turns the character towards the cursor but does not walk it.
                by_keys = true;
            } else if (shell::get_cursor_shape() != 0 && in && in->mouseState.lX != 0 && in->mouseState.lY != 0) {
                facing = field::GroundDirectionToCursor(where);
            }
        } else if (!rightButtonMode) {
            walk = facing = field::GroundDirectionToCursor(where);
        }
    }

    bool key_camera = false;
    // Ctrl already speeds up time in Update, so it switches both camera controls off here. When
    // either camera control acts, walking and turning are cancelled for this step.
    if (!field::IsCtrlHeld()) {
        const bool mouse_camera = field::MouseCamera(step, true, true);
        key_camera = field::KeyboardCamera(step, shift, shift);
        if (mouse_camera || key_camera) {
            walk = facing = D3DXVECTOR3(0, 0, 0);
            by_keys = false;
        }
    }

    if (shift && in) {
        for (int i = 0; i < 10; ++i)
            if (is_key_newly_pressed(*in, kEtDigitKeys[i])) {
                // Keys 1 to 9 select 1 to 9 and key 0 selects 10, "BASIC_%d". Holding Z at that
                // moment makes the motion loop.
                g_selectedMotion = i + 1;
                g_motionLoops = EtKeyHeld(in, kEtKeyZ);
            }
    }

    const bool walks = walk.x != 0 || walk.z != 0;
    // Walking ends a looping motion. A one-shot selection stays, so it still plays below.
    if (walks && g_selectedMotion && g_motionLoops) g_selectedMotion = 0;

    // Comparing with exactly 0 works because Update clamps the countdown at 0. Until then a
    // one-shot motion blocks walking, turning and new motions.
    if (motionLock == 0 && character) {
        if (walks) {
            const D3DXVECTOR3 delta = walk * float(kEffTestWalkSpeed * speedFactor * step);
            // Holding C walks past the collision mesh. The body is then out of step with the
            // character, so `replace` has it placed anew before the next collision move.
            if (mesh && !EtKeyHeld(in, kEtKeyC)) {
                if (replace) {
                    field::Collision_Place(mesh, &body, character->GetPos());
                    replace = false;
                }
                field::Collision_Move(mesh, &body, delta);
                character->SetPosVec(body.position);
            } else {
                character->SetPosVec(character->GetPos() + delta);
                if (mesh) replace = true;
            }
        }
        // With x as the first argument, yaw 0 faces +z and a facing of (1, 0, 0) gives a quarter
        // turn.
        if (facing.x != 0 || facing.z != 0) character->SetYaw(std::atan2(facing.x, facing.z));

        const bool sprite = IsSpriteCharacter();
        if (const char* pattern = EffTestMotionPattern(g_selectedMotion)) {
            character->SetAnime(pattern, g_motionLoops, 0);
            if (!g_motionLoops) {
                char first[32];
                // The length is looked up under the name for direction 1, such as "ATTACK0_1". It
                // becomes the lock time, and clearing the selection makes the motion play once.
                std::snprintf(first, sizeof first, pattern, 1);
                motionLock = character->GetAnimeTime(first);
                g_selectedMotion = 0;
            }
        } else {
            character->SetAnime(walks ? (sprite ? "RUN%d" : "RUN") : (sprite ? "STAND%d" : "STAND"), true, 0);
        }
        if (walks) moving = true;
    }

    int shape = shell::get_cursor_shape();
    // Keyboard control sets shape 0, and this code does not leave it again; a mouse move in
    // WndProc turns it into 1. Shape 2 lasts only while a mouse button is held, then becomes 1.
    if (by_keys || key_camera) shape = 0;
    else if (shape != 0) shape = shape == 2 && (left || right) ? 2 : 1;
    shell::set_cursor_shape(shape);
}

// Scene drawing goes through the field object; without one the target is just cleared to black,
// and without a device even the clear is skipped.
void CEffTest::Draw() {
    D3D_SetRenderTarget(nullptr);
    if (IDirect3DDevice9* dev = D3D_CurrentDevice())
        dev->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000u, 1.0f, 0);
    if (fieldObject) fieldObject->DrawField(nullptr, nullptr);
}

int CEffTest::WndProc(HWND, UINT message, WPARAM, LPARAM) {
    if (message == WM_MOUSEMOVE && is_top_process(name.c_str()) && shell::get_cursor_shape() == 0)
        shell::set_cursor_shape(1);
    return TRUE;
}

// ---- globals

CGameProc* EffTestProcess() { return g_effTestProcess; }
CEffTest* EffTestGame() {
    // Null when there is no process, when its game is gone or when the game is of another type.
    return g_effTestProcess ? dynamic_cast<CEffTest*>(g_effTestProcess->game.get()) : nullptr;
}
int EffTestSelectedMotion() { return g_selectedMotion; }
bool EffTestMotionLoops() { return g_motionLoops; }
const char* EffTestMotionPattern(int selection) {
    // Selections count from 1 and the table from 0; 0 and other values outside the range give
    // null, which Input takes as no chosen motion.
    return selection >= 1 && selection <= 10 ? kEtMotionPatterns[selection - 1] : nullptr;
}

// The slot the process clears when it goes.
CGameProc** EffTestSlot() { return &g_effTestProcess; }

}  // namespace tovash
