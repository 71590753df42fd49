// Ambient scene particles: scenario scripts fill a 3-D scene with white
// flakes that flutter down (type 0), drifting motes (1), orange strips that
// tumble as they fall (2) or blue streaks that fall straight (3), seen
// through a scene camera that can turn slowly between two orientations.
//
// One effect object, CSceneMgr, does this: a singleton in the effect table
// (kind 5) that emits particles at a rate, keeps them in its own list (no
// billboard manager holds them), reuses dead ones, sets its own view and
// projection (left on the device after its draw) and draws the particles in
// batches of at most 1024 vertices.
//
// The six scene operations (SceneExec ... SceneSetFov) are what the scene
// script functions forward to, through the effect framework's contract
// (contracts/effects.h). Every argument is checked there: numbers that are
// not finite count as 0, and speed, size, density, area, duration, angles
// and field of view are kept to the ranges below, so no argument gives an
// endless particle, a negative lifetime or an unbounded number of emissions;
// the particle list is capped. Texture names are bare effect names
// ([A-Za-z0-9_], 1 to 64 characters) loaded through path key 24; any other
// name is refused with a log line and the scene draws untextured.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "effect/billboard.h"
#include "effect/effect_table.h"
#include "effect/effect_tracks.h"
#include "media/d3d/d3d_texture.h"
#include "platform/d3dx/d3dx9math.h"

// ---- the limits of the checked arguments
inline constexpr int32_t kSceneTypeNone = 4;          // types 0-3 emit; 4 (and anything else) nothing
inline constexpr float kSceneSpeedMin = 0.05f;        // speed 0 or below would give endless or negative lives
inline constexpr float kSceneSpeedMax = 1000.0f;
inline constexpr float kSceneSizeMax = 1000.0f;       // size in [0, max]
inline constexpr double kSceneDensityMax = 100.0;     // density in [0, max]
inline constexpr float kSceneAreaMax = 10000.0f;      // every area value in [-max, max]
inline constexpr double kSceneDurationMax = 3600.0;   // camera turn in [0, max] seconds
inline constexpr double kSceneAngleMax = 36000.0;     // camera angles in [-max, max] degrees
inline constexpr double kSceneFovMax = 179.0;         // field of view in [0, max] degrees
inline constexpr size_t kSceneParticleCap = 4096;     // entries of the particle list
inline constexpr int32_t kSceneEmitCap = 512;         // emissions in one update
inline constexpr int32_t kSceneBlockVertices = 1024;  // vertices per draw call
inline constexpr int32_t kSceneBlockQuads = 256;      // quads of the shared index list

// The particle setup (one global record).
struct SceneInfo {
    int32_t type = kSceneTypeNone;
    float speed = 0;
    float size = 0;
    double density = 0;
    std::string texture_name;
    float area[4] = {0, 0, 0, 0};  // width (x half-extent), top (y offset), depth (z half-extent), bottom (y offset)

    // Stores the checked type, speed, size and density; types 0-3 set the
    // area to (50, 50, 50, -50), type 1 to (50, 20, 50, -20); a null, empty
    // or "*" name becomes "firefly" for type 1 and "ball_02" otherwise.
    void Set(int32_t type, double speed, double size, double density, const char* name);
};

// The scene camera (one global record): the view turns from the start
// angles to the target angles over the duration of scene time.
struct SceneCamera {
    float from[3] = {0, 0, 0};  // yaw, pitch, roll in radians
    float to[3] = {0, 0, 0};
    double duration = 0;
    double time = 0;

    // Sets the view (eye at the origin, looking along the third column of
    // the slerped rotation, up its second column) on the device.
    void Apply() const;
    // The slerp fraction: time / duration, or 1 when the duration is 0.
    double Fraction() const;
};

class CSceneMgr final : public CEffect {
public:
    // Kind 5, start time 0, registered (mode 5); `group` is both the pause
    // group and the draw mask. Becomes the singleton.
    explicit CSceneMgr(int32_t group);
    // Deletes every particle, releases the texture, clears the singleton.
    ~CSceneMgr() override;

    // Makes the singleton when there is none (0, nothing done, when it
    // cannot be allocated), then Restart. 1 otherwise.
    static int32_t Exec(bool prewarm, int32_t group);
    // Reloads the texture, switches updating and drawing on and, with
    // pre-warm, runs the type's pre-warm steps of 0.05 s.
    void Restart(bool prewarm);
    // Camera time, emission, particle motion. Always true.
    bool Update(double dt) override;
    // Scene camera, projection, particles. Always true.
    bool Draw() override;

    D3DTexture* texture = nullptr;         // one reference
    std::vector<CBillboard*> particles;    // owned; live ones carry kBillboardRegistered
    bool updating = false;
    bool visible = false;
};

// ---- the scene operations (what the scene script functions forward to)
// Runs the scene manager with pause group and draw mask 0x80000000.
int32_t SceneExec(bool prewarm);
// Deletes the scene manager.
void SceneRelease();
void SceneSetInfo(int32_t type, double speed, double size, double density, const char* texture_name);
// Area = (width, top, width, bottom).
void SceneSetArea(double width, double top, double bottom);
// Angles in degrees; duration 0 snaps to them, else the view turns from the
// previous target over the duration.
void SceneSetCamera(double duration, double yaw, double pitch, double roll);
void SceneSetFov(double degrees);

// ---- pieces the particles are made of
// Pre-warm steps of a type: 150, 50, 150, 10, none for others.
int32_t ScenePrewarmSteps(int32_t type);
// The emission period of a type at a density (0.05 / density for types 0
// and 2, 0.1 / density for 1, 0.005 / density for 3, the density itself for others).
double SceneEmissionPeriod(int32_t type, double density);
// The particle a type makes around the view target, or null (no such type,
// or no allocation).
CBillboard* MakeSceneParticle(const SceneInfo& info, const D3DXVECTOR3& target);
// Falls linearly to P1 while circling in the vertical plane of direction
// P2[2] with the angular rate P2[0] (per second of the track's time) and the
// amplitude P2[1].
bool TrackFlutterFall(float* out, const float* init, double time, double duration, const track_easing_t& easing,
                      const float* p1, const float* p2);

// ---- inspection
CSceneMgr* SceneManager();
SceneInfo& CurrentSceneInfo();
SceneCamera& CurrentSceneCamera();
// The field of view in radians as stored (0 means pi / 3 when drawing).
float SceneFieldOfView();
