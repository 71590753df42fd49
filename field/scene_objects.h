// Scene objects: a small 3-D scene that scripts build and direct, made of a
// field (a field map with its environment settings), models, sprites, a
// camera and plain event objects. Every object is on one list in creation
// order and is addressed by an integer id; each carries a common transform
// (position, offset, scale, rotation centre, angles, colour), a time rate,
// integer parameters and three flags. The scene director (scene_director.h)
// plays timed tracks on them; the OBJ_ and SCD_ script functions read and
// change them.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "foundation/files/resource_path.h"
#include "platform/d3dx/d3dx9math.h"
#include "platform/win32/windows.h"

class ISprite;

namespace field {
class CFieldMap;
}

namespace tovash {

enum ObjectKind : int32_t {
    kObjectBase = 0,
    kObjectEvent = 1,
    kObjectSprite = 2,
    kObjectModel = 3,
    kObjectField = 5,
    kObjectCamera = 6,
};

enum ObjectFlag : uint8_t {
    kObjectActive = 1,   // updated
    kObjectVisible = 2,  // drawn
    kObjectRemove = 4,   // taken off the list by SweepRemovedObjects
};

// The parameter list grows on a write up to this many entries; a write at a
// negative index or beyond is refused (a script's index must not make the
// list take any memory it names).
inline constexpr int32_t kMaxObjectParams = 1024;

class CObject {
public:
    explicit CObject(int32_t object_kind = kObjectBase);
    virtual ~CObject();
    CObject(const CObject&) = delete;
    CObject& operator=(const CObject&) = delete;

    // The class name the load log line shows.
    virtual const char* ClassName() const { return "tovash::CObject"; }

    virtual void Unload() {}
    // Logs "<class> Loading."; true.
    virtual bool Load(const char* path);
    // (shadow size x overall scale, extent x overall scale + height, 0).
    virtual void GetExtent(D3DXVECTOR3* out) const;
    virtual void SetPos(float x, float y, float z) { SetPosVec(D3DXVECTOR3(x, y, z)); }
    virtual void SetPosVec(const D3DXVECTOR3& v) { position = v; }
    virtual void SetOffset(float x, float y, float z) { SetOffsetVec(D3DXVECTOR3(x, y, z)); }
    virtual void SetOffsetVec(const D3DXVECTOR3& v) { offset = v; }
    virtual void SetScale(float x, float y, float z) { SetScaleVec(D3DXVECTOR3(x, y, z)); }
    virtual void SetScaleVec(const D3DXVECTOR3& v) { scale = v; }
    virtual void SetCenter(float x, float y, float z) { SetCenterVec(D3DXVECTOR3(x, y, z)); }
    virtual void SetCenterVec(const D3DXVECTOR3& v) { center = v; }
    virtual void SetAngle(float pitch, float yaw, float roll) { SetAngleVec(D3DXVECTOR3(pitch, yaw, roll)); }
    virtual void SetAngleVec(const D3DXVECTOR3& v) { angles = v; }
    virtual void SetColor(float r, float g, float b, float a) { color = D3DXVECTOR4(r, g, b, a); }
    virtual void SetColorVec(const D3DXVECTOR4& v) { color = v; }
    virtual D3DXVECTOR3 GetPos() const { return position; }
    virtual D3DXVECTOR3 GetOffset() const { return offset; }
    virtual D3DXVECTOR3 GetScale() const { return scale; }
    virtual D3DXVECTOR3 GetCenter() const { return center; }
    virtual D3DXVECTOR3 GetAngle() const { return angles; }
    virtual D3DXVECTOR4 GetColor() const { return color; }
    virtual void SetYaw(float yaw) { SetAngle(angles.x, yaw, angles.z); }
    // Yaw = (id mod 8) x pi/4.
    virtual void SetDirId(int id);
    virtual float GetYaw() const { return angles.y; }
    virtual int GetDirId() const;
    virtual void ClearAnime() {}
    virtual void SetAnime(const char* name, bool loop, double time);
    // name null: the current motion (sprite) or the default animation (model).
    virtual double GetAnimeTime(const char* name) const;
    virtual void SetTimeRate(double rate) { timeRate = rate; }
    virtual double GetTimeRate() const { return timeRate; }
    // Active objects advance their director track by elapsed x time rate.
    virtual void Update(double elapsed);
    virtual void Draw(int pass, int layer);
    // Scene objects load no shadow texture: nothing is drawn.
    virtual void DrawShadow() {}
    virtual void Backup() {}
    virtual void Restore() {}

    // The parameter at index; 0 past the end (or below 0).
    int32_t GetParam(int32_t index) const;
    // Grows the list (new entries 0) to index + 1; false for an index below
    // 0 or at or above kMaxObjectParams, which changes nothing.
    bool SetParam(int32_t index, int32_t value);

    bool IsActive() const { return (flags & kObjectActive) != 0; }
    bool IsVisible() const { return (flags & kObjectVisible) != 0; }
    void SetFlag(uint8_t flag, bool on);

    int32_t kind;
    int32_t directionMode = 0;
    float overallScale = 1.0f;
    float shadowSize = 0;
    float shadowHeight = 0;
    float height = 0;
    float extent = 0;
    int32_t id = 0;
    std::vector<int32_t> params;
    uint8_t flags = kObjectActive | kObjectVisible;
    D3DXVECTOR3 position{0, 0, 0};
    D3DXVECTOR3 offset{0, 0, 0};
    D3DXVECTOR3 scale{1, 1, 1};
    D3DXVECTOR3 center{0, 0, 0};
    D3DXVECTOR3 angles{0, 0, 0};  // pitch, yaw, roll
    D3DXVECTOR4 color{1, 1, 1, 1};
    double timeRate = 1.0;

protected:
    // Advances this object's director track by elapsed x time rate when positive.
    void StepTrack(double elapsed);
};

class CEventObj : public CObject {
public:
    CEventObj() : CObject(kObjectEvent) {}
    const char* ClassName() const override { return "tovash::CEventObj"; }
};

class CSpriteObj : public CObject {
public:
    CSpriteObj() : CObject(kObjectSprite) {}
    ~CSpriteObj() override;
    const char* ClassName() const override { return "tovash::CSpriteObj"; }
    void Unload() override;
    bool Load(const char* name) override;
    void ClearAnime() override { motionName.clear(); }
    void SetAnime(const char* name, bool loop, double time) override;
    double GetAnimeTime(const char* name) const override;
    void Update(double elapsed) override;
    void Draw(int pass, int layer) override;

    // The motion name and mirror flag for the current yaw seen from the
    // field camera (the view variant of the pattern when it has one).
    std::string ChooseMotion(bool* mirror, size_t* suffix);

    std::shared_ptr<ISprite> sprite;
    std::string motionName;
    std::string motionPattern;
    // The sprite's play flags of the motion: 25 looping, 9 once.
    uint32_t loopFlags = 25;
    float viewAngle = 0;
};

class CModelObj : public CObject {
public:
    CModelObj() : CObject(kObjectModel) {}
    ~CModelObj() override;
    const char* ClassName() const override { return "tovash::CModelObj"; }
    void Unload() override;
    bool Load(const char* path) override;
    void ClearAnime() override { animeName.clear(); }
    void SetAnime(const char* name, bool loop, double time) override;
    double GetAnimeTime(const char* name) const override;
    void Update(double elapsed) override;

    std::shared_ptr<field::CFieldMap> model;
    std::string animeName;
    std::string animePattern;
};

class CFieldObj : public CObject {
public:
    CFieldObj() : CObject(kObjectField) {}
    ~CFieldObj() override;
    const char* ClassName() const override { return "tovash::CFieldObj"; }
    void Unload() override;
    bool Load(const char* path) override;
    void Update(double elapsed) override;
    // Whether the pass callback draws this pass.
    virtual bool FilterPass(int pass, uint32_t mask, field::CFieldMap* map);
    // Draws the field frame into `viewport` (null: the whole back buffer).
    virtual void DrawField(const RECT* viewport, field::CFieldMap* map);
    // The pass callback the frame render calls between its layer groups.
    int DrawPass(int pass, uint32_t mask, field::CFieldMap* map);

    std::vector<std::shared_ptr<field::CFieldMap>> maps;
};

// The field object of the effect-test mode: for pass 13 it first has the
// mode draw its diagnostic overlay (SetEffectTestOverlay).
class CEffFieldObj : public CFieldObj {
public:
    const char* ClassName() const override { return "tovash::CEffFieldObj"; }
    bool FilterPass(int pass, uint32_t mask, field::CFieldMap* map) override;
};
// The overlay drawer the effect-test mode installs (null: none).
void SetEffectTestOverlay(void (*draw)());

// The camera object: the field camera mapped onto the common fields
// (look-at point = centre, pitch and yaw = angles, distance = scale z,
// follow speeds = colour, lock = parameter 0); its position is the eye.
class CCameraObj : public CObject {
public:
    CCameraObj() : CObject(kObjectCamera) {}
    const char* ClassName() const override { return "tovash::CCameraObj"; }
    void SetPos(float x, float y, float z) override { SetEye(x, y, z); }
    void SetPosVec(const D3DXVECTOR3& v) override { SetEyeVec(v); }
    D3DXVECTOR3 GetPos() const override { return GetEyeVec(); }
    void Update(double elapsed) override;
    void Backup() override;
    void Restore() override;

    void SetLock(int32_t object_id) { SetParam(0, object_id); }
    int32_t GetLock() const { return GetParam(0); }
    void SetEye(float x, float y, float z) { SetEyeVec(D3DXVECTOR3(x, y, z)); }
    // Distance and angles from the look-at point to the eye; an eye at the
    // look-at point has no direction, so the angles stay as they were.
    void SetEyeVec(const D3DXVECTOR3& eye);
    void SetAt(float x, float y, float z) { SetAtVec(D3DXVECTOR3(x, y, z)); }
    void SetAtVec(const D3DXVECTOR3& v) { center = v; }
    void SetZoom(float distance) { scale.z = distance; }
    void SetSpeed(float position_speed, float yaw, float pitch, float distance) {
        SetSpeedVec(D3DXVECTOR4(position_speed, yaw, pitch, distance));
    }
    void SetSpeedVec(const D3DXVECTOR4& v) { color = v; }
    D3DXVECTOR3 GetEyeVec() const;
    D3DXVECTOR3 GetAt() const { return center; }
    float GetZoom() const { return scale.z; }
    D3DXVECTOR4 GetSpeed() const { return color; }
    void SetAtOffset(float x, float y, float z) { SetAtOffsetVec(D3DXVECTOR3(x, y, z)); }
    void SetAtOffsetVec(const D3DXVECTOR3& v) { atOffset = v; }
    D3DXVECTOR3 GetAtOffset() const { return atOffset; }
    // Look-at point, angles, distance and speeds from the field camera.
    void SyncFromField();

    // The saved camera block: look-at point, yaw, pitch, distance and the
    // six follow speeds (x, y, z, yaw, pitch, distance).
    struct SavedCamera {
        float x = 0, y = 0, z = 0, yaw = 0, pitch = 0, distance = 0;
        float speed[6] = {0, 0, 0, 0, 0, 0};
    } saved;
    D3DXVECTOR3 atOffset{0, 0, 0};
};

// ---- the object list

using ObjectPtr = std::shared_ptr<CObject>;

const std::vector<ObjectPtr>& SceneObjects();
// The first object with that id, or empty.
ObjectPtr FindObject(int32_t id);
// FindObject through a one-entry cache of the last object found (the cache
// forgets an object that is gone).
ObjectPtr FindObjectCached(int32_t id);
ObjectPtr CreateCameraObject();
// type 1 event, 2 sprite (loaded from `name`), 3 model (loaded from `name`,
// its model's global-clock flag set to `flag`); empty for another type or a
// failed load, which adds nothing.
ObjectPtr CreateSceneObject(int type, const char* name, bool flag);
void AddSceneObject(const ObjectPtr& object);
// Removes the objects marked kObjectRemove; how many.
int SweepRemovedObjects();
// Empties the list (the owning mode's end).
void ClearSceneObjects();

// The path of a resource name under a path key. Names from scripts and data
// are bare: an absolute name, a drive, a ".." component or control
// characters give an empty path and a log line.
resource_path_t ResolveResourcePath(int key, const char* name);
// The path key of the scene objects' models and fields ("mesh\%s", ".x").
inline constexpr int kSceneMeshKey = 25;
// The environment text of a field file: the same folder, "_env" added to
// the base name, extension "txt".
std::string FieldEnvironmentPath(const std::string& field_path);
// Resets the shared scene settings and reads the field file's environment
// text into them; false (and the defaults) when it is missing or bad. A name
// is resolved with the scene objects' path key first; a path already
// resolved is taken as it is.
bool LoadFieldEnvironment(const char* name);
bool LoadFieldEnvironment(const resource_path_t& field_path);

}  // namespace tovash
