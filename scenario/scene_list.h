// The scenario scene: pictures, colour planes, captured screens and sprites in
// one list sorted by priority. Each layer and sprite carries a queue of timed
// actions (moves, fades, scaling, shaking, scrolling, colour, sounds,
// removal) that the per-frame update advances.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "media/d3d/d3d_plane.h"
#include "media/d3d/d3d_surface.h"
#include "sprite/sprite_object.h"

namespace scenario {

// Action kinds.
enum SceneActionKind : int {
    kActOrigin = 1,
    kActMoveTo = 2,
    kActMoveBy = 3,
    kActAlpha = 4,
    kActScale = 5,
    kActRotate = 6,
    kActPause = 7,
    kActShake = 8,
    kActBlend = 9,
    kActRemove = 10,
    kActAnimation = 11,
    kActRestart = 12,
    kActPriority = 13,
    kActScroll = 14,
    kActSound = 15,
    kActColour = 16,
};

inline constexpr int kActionRunning = 0x1;
inline constexpr int kActionBlocking = 0x2;

// One 32-bit value that is a float or an integer by the action's kind.
union ActionValue {
    float f;
    int32_t i;
};

struct SceneAction {
    int flags = 0;
    int kind = 0;
    ActionValue value1{0.0f};
    ActionValue value2{0.0f};
    double duration = 0;
    int easing = 0;
    std::string text;
    ActionValue start1{0.0f};
    ActionValue start2{0.0f};
    bool started = false;
    double elapsed = 0;
};

class CLayer : public D3DPlane {
public:
    CLayer();
    ~CLayer() override;

    std::vector<SceneAction> actions;
    float shake_x = 0, shake_y = 0;
    float base_x = 0, base_y = 0;
    double shake_timer = 0;
    float scroll_u = 0, scroll_v = 0;
    int rule_state = 0;  // 0 none, 1 rule texture loaded, -1 second coordinates prepared
    int stand_position = 0;
    float unit_scale = 1.0f;
};

class CSprite : public ISprite {
public:
    ~CSprite() override;

    std::string entry_name;
    std::vector<SceneAction> actions;
    float shake_x = 0, shake_y = 0;
    float base_x = 0, base_y = 0;
    double shake_timer = 0;
};

struct SceneEntry {
    int kind = 0;  // 0 picture, colour or capture; 1 stand picture; 2 sprite
    int priority = 0;
    std::string name;
    CLayer* layer = nullptr;
    CSprite* sprite = nullptr;
    D3DEffect* transition = nullptr;
    const char* technique = nullptr;
    D3DTexture* rule = nullptr;
    float smoothness = 0;

    SceneEntry() = default;
    SceneEntry(const SceneEntry&) = delete;
    SceneEntry& operator=(const SceneEntry&) = delete;
    // Releases the layer, sprite, effect and rule texture.
    ~SceneEntry();
};

using SceneList = std::vector<std::unique_ptr<SceneEntry>>;
// The scene, first entry drawn first. Taking it (or an entry, a layer or a
// sprite by the lookups below) counts as a change of the scene: the next
// frame draws it anew rather than showing the picture kept of it.
SceneList& scene_list();
// The scene to read, which changes nothing.
const SceneList& scene_entries();
// A count that moves on with every change of the scene (above, and the
// update's actions, shakes and scrolls, a new order); equal counts mean an
// equal scene.
uint64_t scene_generation();
// Marks a change of the scene made without the lookups (a layer's picture
// made again after the device was reset).
void NoteSceneChanged();
// No entry has actions, a shake or a scroll, and nothing changed since the
// update found it so.
bool SceneResting();
// The entry that picture commands address by default ("BG" at start).
std::string& last_layer_name();

// null removes every entry; "*NAME" keeps only the entries named NAME;
// anything else removes the entries of exactly that name.
void RemoveSceneEntries(const char* name);
SceneEntry* FindSceneEntry(const char* prefix);
CLayer* FindLayer(const char* name);
CSprite* FindSceneSprite(const char* name);
SceneEntry* FindEntryOfLayer(const CLayer* layer);

HRESULT CaptureLayer(const char* name, const char* source, int priority, float scale);
HRESULT CreatePictureLayer(int kind, const char* name, const char* file, int priority, float repeat_x,
                           float repeat_y);
HRESULT CreateColorLayer(const char* name, D3DCOLOR colour, int priority, int width, int height);
CSprite* CreateSceneSprite(const char* name, const char* file, int priority);
// Captures the scene as "FADE" over the others and fades it out (a negative
// time runs alongside the next actions). False when the capture failed.
bool CrossFadeSnapshot(float seconds);

// value 1 of the integer kinds (alpha, blend, animation, priority, sound,
// colour) is taken as a whole number, an ARGB colour included.
SceneAction MakeAction(int kind, double value1, float value2, double duration, int easing);
SceneAction MakeActionInt(int kind, double value1, int32_t value2, double duration, int easing);
SceneAction MakeAction();

// mode 0 replaces the queue, 1 puts the actions before it, 2 after it; the
// given list is emptied.
void AddLayerActions(CLayer* layer, std::vector<SceneAction>& actions, int mode);
void AddSpriteActions(CSprite* sprite, std::vector<SceneAction>& actions, int mode);
// One step of a queue; 0 when the entry is to be removed.
int RunLayerActions(CLayer* layer, double seconds);
int RunSpriteActions(CSprite* sprite, double seconds);
float ActionProgress(SceneAction& action, double seconds);

// Sorts the list and steps every queue; removes the entries that ended.
void UpdateScene(double seconds);
// Sorts by ascending priority; of two layers of equal priority the one further
// right comes first; anything else keeps its order.
void SortScene();

// The refreshed capture: its layer name, interval and clock.
struct LiveCapture {
    std::string layer;
    double interval = 0;
    double clock = 0;
};
LiveCapture& live_capture();

// The view the scene is placed in (window pixels), from the shell's state.
struct SceneView {
    double scale = 1.0;
    win::RECT rect{0, 0, 1024, 576};
};
SceneView scene_view();

// Drawing. A scene of at least kKeptSceneLeastEntries plain layers that a
// frame draws unchanged (see scene_generation) is kept as a picture, which
// the frames after it show while the scene stays so, rather than drawing
// each layer again (ORVEN4_DRAW_EVERY_FRAME=1 turns it off).
inline constexpr size_t kKeptSceneLeastEntries = 16;
void DrawScene(float scale, bool clear);
// How many times a scene's picture was kept, and how many frames showed it.
struct KeptSceneCounts {
    unsigned kept = 0, shown = 0;
};
KeptSceneCounts kept_scene_counts();
HRESULT CopyBackBufferToLayer(CLayer* layer, D3DTEXTUREFILTERTYPE filter);
// The scene's part of the scenario frame: the scene, then the live capture.
void DrawScenarioScene();
// The alpha-test reference of a rule wipe at the entry's alpha; -1: draw nothing.
int RuleWipeReference(int alpha);

}  // namespace scenario
