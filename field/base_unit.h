// Field units: a figure standing on a 3-D field (the player, a monster, a
// chest, a door, a light effect) with one model of four kinds (sprite,
// part-animation figure, mesh model, effect). A unit places its model from
// its position, offset, scale, facing and colour every frame, picks the
// motion to play (a per-view-direction variant for flat models), fades in
// and out, draws a ground shadow and a label, and runs a queue of timed
// actions. Every unit is on one list, through which scripts find units by
// number or by definition id.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "foundation/system/curves.h"
#include "platform/d3dx/d3dx9math.h"
#include "platform/win32/windows.h"

class ISprite;
class CEffect;
namespace articulated {
class CArticulated;
}

namespace field {

class CFieldMap;

// The unit's view of one 180-byte "dunUnit" record.
struct UnitDefinition {
    uint32_t id = 0;
    char name[32] = {};
    int32_t modelKind = 0;  // 1 sprite, 2 figure, 3 mesh model, 4 effect
    char modelName[64] = {};
    char defaultMotion[32] = {};
    int32_t directionMode = 0;
    double walkSpeed = 0;
    float modelScale = 1;
    float shadowSize = 0;
    float shadowHeight = 0;
    float height = 0;
    float unused[2] = {0, 0};
    float angleOffset = 0;  // degrees
    float blendTime = 0;
};
inline constexpr size_t kUnitDefinitionSize = 180;
// Reads a record (180 bytes, fields packed in file order; texts cut at their field).
UnitDefinition DecodeUnitDefinition(const uint8_t* bytes);

enum UnitActionKind : int32_t {
    kUnitWait = 0,
    kUnitMove = 1,
    kUnitOffset = 2,
    kUnitScale = 6,
    kUnitTurn = 7,
    kUnitColor = 8,
    kUnitMotion = 10,
    kUnitAllKinds = 11,  // RemainingActionTime: every kind
};
inline constexpr int kUnitActionKinds = 11;
// Longest motion name a queued motion entry keeps.
inline constexpr size_t kMotionEntryChars = 15;

struct SUnitAction {
    int32_t kind = 0;
    float target[4] = {0, 0, 0, 0};
    double mark = 0;   // waits: 1 once synchronised
    char motion[16] = {};
    bool loop = false;
    double motionStart = 0;
    double length = 0;
    double elapsed = 0;
    curve_t curve = nullptr;
};

// The model kinds.
enum : int32_t { kUnitSprite = 1, kUnitFigure = 2, kUnitMesh = 3, kUnitEffect = 4 };
inline constexpr int32_t kNoDirectionOverride = 0x7fffffff;

class CBaseUnit {
public:
    // A unit of the definition with that id (none when the table lacks it).
    explicit CBaseUnit(uint32_t definition_id);
    virtual ~CBaseUnit();
    CBaseUnit(const CBaseUnit&) = delete;
    CBaseUnit& operator=(const CBaseUnit&) = delete;

    virtual void SetMotion(const char* name);
    virtual void Update(double elapsed);
    virtual void Draw(int pass, int layer);
    virtual void DrawOverlay() {}
    virtual void DrawShadow(bool use_sprite_shadow);
    virtual void DrawLabel(const char* text);

    // name null: the definition's model name.
    bool LoadModel(const char* name, int layer, float p1, float p2, double time);
    void ReleaseModel();
    bool HasModel() const;

    // Requests a motion (length 0: at once) or queues it (a name longer
    // than the entry holds is cut at a character boundary).
    void PlayMotion(const char* name, bool loop, double start, double length);
    void MoveTo(const D3DXVECTOR3& target, double length, curve_t curve);
    void OffsetTo(const D3DXVECTOR3& target, double length, curve_t curve);
    void ScaleTo(const D3DXVECTOR3& target, double length, curve_t curve);
    void TurnTo(float facing, double length, curve_t curve);
    void ColorTo(uint32_t argb, double length, curve_t curve);
    void FaceDirection(int direction_id, double half_turn_time);
    // Appends a synchronising wait: what is queued after it starts when it ends.
    void QueueWait(double length);
    void TurnToward(float target, double half_turn_time);
    // Turns the short way to the facing in `length` seconds (linear); a turn
    // under way is replaced.
    void TurnTowardOver(float target, double length);
    void StartFade(bool show, double length);
    double RemainingActionTime(int kind) const;
    bool RunActions(double elapsed);
    int GetDirectionId() const;
    // The visibility 0..1 of the fade.
    double Visibility() const;
    // The motion name and mirror flag for the current facing (flat models);
    // updates the view angle. suffix: the length of the view variant.
    std::string ChooseMotionName(bool* mirror, size_t* suffix);
    // The screen corners of the ground-shadow quad; false when one does not project.
    bool ShadowCorners(D3DXVECTOR4 out[4], float* half_width, float* half_depth) const;

    const UnitDefinition* definition = nullptr;
    int32_t number = 0;
    uint8_t eventEnabled = 0;
    ISprite* sprite = nullptr;
    CFieldMap* mesh = nullptr;
    CEffect* effect = nullptr;
    std::shared_ptr<articulated::CArticulated> figure;
    float depthBias = 1.0f;
    int32_t directionModeOverride = kNoDirectionOverride;
    std::string motionPattern;
    std::string currentMotion;
    bool loop = false;
    bool playing = false;
    bool motionLocked = false;
    double motionStart = 0;
    double motionLength = 0;
    float viewAngle = 0;
    bool fixedDirection = false;
    bool shown = true;
    double fadeTimer = 0;
    double fadeLength = 0;
    double timeRate = 1.0;
    D3DXVECTOR3 position{0, 0, 0};
    D3DXVECTOR3 offset{0, 0, 0};
    D3DXVECTOR3 scale{1, 1, 1};
    float facing = 0;
    uint32_t color = 0xFFFFFFFFu;
    D3DXVECTOR3 startPosition{0, 0, 0};
    D3DXVECTOR3 startOffset{0, 0, 0};
    D3DXVECTOR3 startScale{1, 1, 1};
    float startFacing = 0;
    uint32_t startColor = 0xFFFFFFFFu;
    std::vector<SUnitAction> actions;

private:
    void Change(int32_t kind, const float* target, int count, double length, curve_t curve);
    void ApplyAt(int32_t kind, const float* target, double t, bool done);
    void RequestMotion(const char* name, bool loop, double start);
    void PlaceFlatModel(double step, uint32_t draw_color, const D3DXVECTOR3& p, const D3DXVECTOR3& s);
    void PlaceMesh(double step, uint32_t draw_color, const D3DXVECTOR3& p, const D3DXVECTOR3& s);
    int32_t modelKind_ = 0;
};

// The unit list in creation order.
const std::vector<CBaseUnit*>& UnitList();
CBaseUnit*& PlayerUnit();
CBaseUnit*& CameraTargetUnit();
// -2 the camera target, -1 the player, other negative keys by definition id,
// keys >= 0 by number; null when none.
CBaseUnit* FindUnit(int key);
// Whether a unit matches a script key (negative: definition id, else number).
bool UnitMatchesKey(const CBaseUnit& unit, int key);
// Deletes every unit a script key addresses (the search starts again after
// each deletion, which takes the unit off the list); how many went.
int ReleaseUnits(int key);
CBaseUnit* FindUnitByFigure(const articulated::CArticulated* figure);

// Directions 0..7 clockwise from north (+z).
int AngleToDirectionId(float radians);
void DirectionStep(int id, int* dx, int* dz);
int DirectionFromStep(int dx, int dz);
bool IsDiagonalDirection(int id);
// Keeps a flat model on one side of each sector boundary (radians).
float SnapViewAngle(float previous, float current);
// The frame index and mirror flag of a direction mode for the angle a (degrees 0..360).
int DirectionFrame(int mode, float a, bool* mirror);
// a mod b brought into 0..b.
float FloatMod(float a, float b);
// The name cut to at most `limit` bytes without splitting a double-byte character.
std::string CutName(const char* name, size_t limit);
// Whether the first n bytes of a and b are equal ignoring ASCII case (false
// when either is shorter).
bool EqualsIgnoringCase(const std::string& a, const std::string& b, size_t n);
// The motion of a flat model for the pattern seen at the angle r (radians
// 0..2pi, facing minus camera yaw) with an angle offset (degrees) and a
// direction mode: a pattern ending in '%' and one more character takes the
// direction frame (suffix 2, the view angle kept on one side of each sector
// boundary), any other pattern stands as it is with mirror = the angle is
// below 180 degrees (suffix 0). Names are cut to 31 bytes.
std::string ChooseViewMotion(const std::string& pattern, float r, float angle_offset, int mode, float* view_angle,
                             bool* mirror, size_t* suffix);

}  // namespace field
