/*
 * Holds the scene's shared object list and loads, animates and draws what is on it. For sprites
 * and models, Update first plays the object's director track, then copies the resulting transform
 * and colour into the sprite or model it owns, so drawing shows the state of the last Update.
 * DrawField sets up the viewport and camera and starts the frame render, which calls back into
 * DrawPass to draw the listed objects and the effects. CreateSceneObject lists an object after its
 * load has succeeded, and a removal mark takes effect in SweepRemovedObjects.
 */
#include "field/scene_objects.h"

#include <algorithm>
#include <cmath>

#include "effect/effect_table.h"
#include "field/base_unit.h"
#include "field/extension_texts.h"
#include "field/field_constants.h"
#include "field/field_map.h"
#include "field/field_render.h"
#include "field/interpolation_curves.h"
#include "field/model.h"
#include "field/scene_director.h"
#include "field/unit_neighbours.h"
#include "foundation/system/log.h"
#include "foundation/system/state_reset.h"
#include "media/d3d/d3d_application.h"
#include "media/d3d/d3d_texture.h"
#include "media/d3d/d3d_transforms.h"
#include "rlib/drawing_tree.h"
#include "sprite/sprite_list.h"
#include "sprite/sprite_object.h"

namespace tovash {
namespace {

// The list shares ownership of its objects; the lookup cache is weak, so it cannot keep a removed
// object alive.
struct SceneObjectShared {
    std::vector<ObjectPtr> objects;
    std::weak_ptr<CObject> cached;
    void (*overlay)() = nullptr;
};
SceneObjectShared g_scene;

const foundation::StateReset kSceneObjectsReset("field.scene_objects", foundation::kSubsystemLayer, [] {
    g_scene.objects.clear();
    g_scene.cached.reset();
    g_scene.overlay = nullptr;
});

// The shared owners of a sprite and a field map: the sprite is released,
// the map loses the reference the object held.
std::shared_ptr<ISprite> OwnSprite(ISprite* sprite) {
    return std::shared_ptr<ISprite>(sprite, [](ISprite* s) { ISprite::Release(s); });
}
std::shared_ptr<field::CFieldMap> OwnFieldMap(field::CFieldMap* map) {
    return std::shared_ptr<field::CFieldMap>(map, [](field::CFieldMap* m) {
        if (m) m->Release();
    });
}

// A colour 0..1 as ARGB, each channel rounded (>= 1 gives 255, <= 0 gives 0).
uint32_t ObjectColorArgb(const D3DXVECTOR4& c) {
    // Alpha comes from w and lands in the top byte: (1, 0, 0, 1) gives 0xFFFF0000.
    return field::ChannelByte(c.w) << 24 | field::ChannelByte(c.x) << 16 | field::ChannelByte(c.y) << 8 |
           field::ChannelByte(c.z);
}

// The unit direction mode a sprite object's mode reads as (0: frame 0, no mirror).
int SpriteObjectDirectionMode(int mode) {
    // The signed modes become consecutive numbers, a negative one following its positive partner:
    // 4 gives 4, -4 gives 5. There is no case for -1, which reads as 0 like any other value not
    // listed.
    switch (mode) {
        case 1: return 1;
        case 2: return 2;
        case -2: return 3;
        case 4: return 4;
        case -4: return 5;
        case 8: return 6;
        case -8: return 7;
        default: return 0;
    }
}

// Draws in list order, without sorting by depth. CModelObj does not override Draw, so models do
// nothing here; their visibility goes through the model's kDrawn flag instead.
void DrawEveryObject(int pass, int layer) {
    // A copy: a draw must not see the list change under it.
    std::vector<ObjectPtr> objects = g_scene.objects;
    for (const ObjectPtr& o : objects)
        if (o) o->Draw(pass, layer);
}

// A mesh named by a script loaded as a field map with its extension text
// beside it, textures reduced by the mesh setting; null on failure.
field::CFieldMap* LoadSceneFieldMap(const char* path) {
    resource_path_t resolved = ResolveResourcePath(kSceneMeshKey, path);
    if (resolved.empty()) return nullptr;
    auto* map = new field::CFieldMap;
    // The divisor is a setting outside this map, so it goes back to 1 after the load whether that
    // worked or not; otherwise later texture loads would be reduced too.
    D3D_SetTextureDivisor(field::MeshTextureDivisor());
    // A map without a fieldModel counts as a failure, so callers may use map->fieldModel of a
    // returned map without testing it.
    bool ok = map->Create(resolved.c_str(), "*", nullptr, false) && map->fieldModel;
    D3D_SetTextureDivisor(1);
    if (ok) return map;
    map->Release();
    return nullptr;
}

// user is the CFieldObj that DrawField handed to the frame render. The map argument is null on
// this path, so a FilterPass override must not rely on it.
int SceneFieldPassCallback(int stage, uint32_t mask, void* user) {
    return static_cast<CFieldObj*>(user)->DrawPass(stage, mask, nullptr);
}

}  // namespace

// ---- CObject

CObject::CObject(int32_t object_kind) : kind(object_kind) {}

CObject::~CObject() = default;

bool CObject::Load(const char*) {
    log_printf("%s Loading.", ClassName());
    return true;
}

void CObject::GetExtent(D3DXVECTOR3* out) const {
    *out = D3DXVECTOR3(shadowSize * overallScale, extent * overallScale + height, 0);
}

// Goes through the virtual SetYaw, which keeps pitch and roll. Id 10 reads as 2 and gives a yaw of
// pi/2.
void CObject::SetDirId(int id) { SetYaw(field::DirectionAngle(id)); }

int CObject::GetDirId() const { return field::AngleToDirectionId(GetYaw()); }

void CObject::SetAnime(const char*, bool, double) {}

double CObject::GetAnimeTime(const char*) const { return 0; }

void CObject::Update(double elapsed) {
    if (!IsActive()) return;
    StepTrack(elapsed);
}

void CObject::StepTrack(double elapsed) {
    double step = elapsed * timeRate;
    // A step of zero or less leaves the track alone, so a time rate of 0 holds it at its current
    // clock.
    if (step > 0) SceneDirector::Get().Step(this, step);
}

void CObject::Draw(int, int) {}

int32_t CObject::GetParam(int32_t index) const {
    if (index < 0 || size_t(index) >= params.size()) return 0;
    return params[size_t(index)];
}

bool CObject::SetParam(int32_t index, int32_t value) {
    // The sign is tested before the cast to size_t, where a negative index would turn into a huge
    // one. Writing index 5 to an empty list makes six entries, the first five 0.
    if (index < 0 || index >= kMaxObjectParams) return false;
    if (size_t(index) >= params.size()) params.resize(size_t(index) + 1, 0);
    params[size_t(index)] = value;
    return true;
}

void CObject::SetFlag(uint8_t flag, bool on) {
    if (on) flags = uint8_t(flags | flag);
    else flags = uint8_t(flags & ~flag);
}

// ---- CSpriteObj

CSpriteObj::~CSpriteObj() = default;

void CSpriteObj::Unload() { sprite.reset(); }

bool CSpriteObj::Load(const char* name) {
    // The old sprite goes first, so a failed load leaves the object without one; Update and Draw
    // then do nothing.
    Unload();
    D3D_SetTextureDivisor(field::SpriteTextureDivisor());
    ISprite* s = name && *name ? ISprite::Create(name, 1) : nullptr;
    D3D_SetTextureDivisor(1);
    if (!s) return false;
    s->unit_pixels = 40.0f;
    // Draw compares this with the layer it is given, and DrawPass asks for layer 1; a sprite on
    // another layer would not appear in the field.
    s->layer = 1;
    sprite = OwnSprite(s);
    return true;
}

void CSpriteObj::SetAnime(const char* name, bool loop, double time) {
    motionPattern = name ? name : "";
    loopFlags = loop ? 25u : 9u;
    // The negative time makes Update's step 0, so neither the track nor the sprite's clock
    // advances, while its absolute value becomes the start of a new motion: time 1.5 starts the
    // motion at 1.5. If the chosen motion is already playing, it neither restarts nor takes the
    // new loop flags until ClearAnime has emptied motionName. An inactive object picks the motion
    // up in its next active Update.
    Update(-time);
}

double CSpriteObj::GetAnimeTime(const char* name) const {
    if (!sprite) return 0;
    return sprite->GetAnimationLength(name && *name ? name : nullptr);
}

std::string CSpriteObj::ChooseMotion(bool* mirror, size_t* suffix) {
    float yaw = field::GlobalFieldMapInfo().camera.yaw;
    // The object's yaw relative to the camera's, both wrapped to one turn before the subtraction
    // and the difference wrapped again. A yaw of 5pi/2 wraps to pi/2, and with the camera at pi/4
    // the result is pi/4.
    float r = field::FloatMod(field::FloatMod(angles.y, field::kTwoPi) - field::FloatMod(yaw, field::kTwoPi),
                              field::kTwoPi);
    return field::ChooseViewMotion(motionPattern, r, 0, SpriteObjectDirectionMode(directionMode), &viewAngle, mirror,
                                   suffix);
}

void CSpriteObj::Update(double elapsed) {
    if (!IsActive() || !sprite) return;
    double step = std::max(elapsed, 0.0) * timeRate;
    if (step > 0) SceneDirector::Get().Step(this, step);
    // Tested again because the track's keys have just acted on this object; the code below needs a
    // sprite.
    if (!sprite) return;
    bool mirror = false;
    size_t suffix = 0;
    std::string name = ChooseMotion(&mirror, &suffix);
    if (!motionPattern.empty() &&
        !(motionName.size() == name.size() && field::EqualsIgnoringCase(motionName, name, name.size()))) {
        // Compares the names without their view suffix: of a 6-character name with a suffix of 2,
        // the first 4 count. If they match, just the view has changed, so the new variant
        // continues at the sprite's current time and turning the camera does not restart the
        // motion. Another motion starts at the absolute value of elapsed.
        size_t keep = name.size() >= suffix ? name.size() - suffix : 0;
        bool variant = !motionName.empty() && field::EqualsIgnoringCase(motionName, name, keep);
        double start = variant ? sprite->total_time : std::fabs(elapsed);
        sprite->SetAnimation(name.c_str(), loopFlags, start);
        motionName = name;
    }
    if (mirror) sprite->flags |= kSpriteMirrorX;
    else sprite->flags &= ~kSpriteMirrorX;
    sprite->Update(step);
    if (!sprite) return;
    D3DXVECTOR3 p = position + offset + D3DXVECTOR3(0, height, 0);
    // Written after the track has stepped, so the sprite gets this update's values. With
    // overallScale 2 and scale (1.5, 1, 0.3) its scale becomes (3, 2, 0.3).
    sprite->world[0] = p.x, sprite->world[1] = p.y, sprite->world[2] = p.z;
    sprite->scale[0] = overallScale * scale.x;
    sprite->scale[1] = overallScale * scale.y;
    sprite->scale[2] = scale.z;  // the depth bias of a sprite in the field
    sprite->color = ObjectColorArgb(color);
    // Roll is the one angle that turns the image; yaw has already been used to choose the motion,
    // and pitch has no effect on a sprite.
    sprite->angle = angles.z;
}

void CSpriteObj::Draw(int pass, int layer) {
    if (!IsVisible() || !sprite || layer != sprite->layer) return;
    // A sprite with a colour alpha below 255 waits for pass 1 and draws both of its parts there,
    // after the opaque sprites of pass 0; passes 0, 2 and 3 skip it. The alpha is the one the last
    // Update stored, not the object's current colour.
    if ((sprite->color >> 24) < 255) {
        if (pass != 1) return;
        sprite->Draw3D(0);
        sprite->Draw3D(1);
        return;
    }
    sprite->Draw3D(pass);
}

// ---- CModelObj

CModelObj::~CModelObj() = default;

void CModelObj::Unload() { model.reset(); }

bool CModelObj::Load(const char* path) {
    Unload();
    field::CFieldMap* map = LoadSceneFieldMap(path);
    if (!map) return false;
    // The object advances its model itself.
    map->fieldModel->flags &= uint8_t(~field::CModel::kAnimated);
    model = OwnFieldMap(map);
    return true;
}

void CModelObj::SetAnime(const char* name, bool loop, double time) {
    animePattern = name ? name : "";
    if (model && model->fieldModel && model->fieldModel->mesh) {
        D3DObject* object = model->fieldModel->mesh;
        uint32_t rule = loop ? 0u : 1u;
        // The play rule is a four-bit field, so it is cleared before the new value goes in: 0
        // loops, 1 plays once. Unlike a sprite's loop flags, it applies at once, even to an
        // animation already playing.
        object->flags = (object->flags & ~(0xFu << D3DObject::kPlayRuleShift)) | (rule << D3DObject::kPlayRuleShift);
    }
    Update(-time);
}

double CModelObj::GetAnimeTime(const char* name) const {
    if (!model || !model->fieldModel || !model->fieldModel->mesh) return 0;
    D3DObject* object = model->fieldModel->mesh;
    if (name && *name) return object->GetAnimationPeriod(name);
    // Without a name this is the length of animation set 0, or 0 for a mesh that has no sets.
    return object->set_count > 0 ? object->GetAnimationPeriod(0) : 0;
}

void CModelObj::Update(double elapsed) {
    if (!IsActive() || !model || !model->fieldModel) return;
    double step = std::max(elapsed, 0.0) * timeRate;
    if (step > 0) SceneDirector::Get().Step(this, step);
    if (!model || !model->fieldModel) return;
    field::CModel* m = model->fieldModel;
    D3DObject* object = m->mesh;
    if (object && object->set_count > 0 && !animePattern.empty() && animeName != animePattern) {
        // The first animation starts without a blend, as there is nothing to blend from; later
        // changes blend over 0.2. The Advance below then moves the new animation to its start
        // time, which for a call from SetAnime is the time given there.
        double blend = animeName.empty() ? 0.0 : 0.2;
        object->SetAnimation(animePattern.c_str(), blend);
        m->Advance(std::fabs(elapsed), 0xFFFFFFFFu, nullptr);
        animeName = animePattern;
    }
    D3DXMATRIX scaling, affine, world;
    // Scaling is a separate matrix applied before the rotation, so the rotation centre is measured
    // in scaled units. At overallScale 2 the model point (1, 0, 0) moves to (2, 0, 0), and a
    // centre of (2, 0, 0) keeps that point fixed while the model turns.
    D3DXMatrixScaling(&scaling, scale.x * overallScale, scale.y * overallScale, scale.z * overallScale);
    D3DXQUATERNION rotation;
    // The function takes yaw, pitch, roll, but angles stores pitch, yaw, roll, hence the order y,
    // x, z.
    D3DXQuaternionRotationYawPitchRoll(&rotation, angles.y, angles.x, angles.z);
    D3DXVECTOR3 move = position + offset + D3DXVECTOR3(0, height, 0);
    D3DXMatrixAffineTransformation(&affine, 1.0f, &center, &rotation, &move);
    D3DXMatrixMultiply(&world, &scaling, &affine);
    m->SetWorldMatrix(world);
    // Alpha is the one colour component passed to the mesh; red, green and blue do not affect a
    // model.
    if (object) object->SetVertexColor(int(field::ChannelByte(color.w)));
    // Visibility reaches the model here, so a change shows after the next Update, and an inactive
    // model keeps its last state.
    if (IsVisible()) m->flags |= field::CModel::kDrawn;
    else m->flags &= uint8_t(~field::CModel::kDrawn);
    m->Advance(step, 0xFFFFFFFFu, nullptr);
}

// ---- CFieldObj

CFieldObj::~CFieldObj() = default;

void CFieldObj::Unload() { maps.clear(); }

bool CFieldObj::Load(const char* path) {
    Unload();
    field::CFieldMap* map = LoadSceneFieldMap(path);
    if (!map) return false;
    if (map->fieldModel->mesh && map->fieldModel->mesh->set_count > 0) map->fieldModel->SetAnimation(0, 0);
    maps.push_back(OwnFieldMap(map));
    return true;
}

void CFieldObj::Update(double elapsed) {
    // The model animations and effects below advance from here, so an inactive field object, or
    // one without a map, does not move them on.
    if (!IsActive() || maps.empty()) return;
    double step = elapsed * timeRate;
    if (step > 0) SceneDirector::Get().Step(this, step);
    // Cleared before the effects update, so shake left from the previous update does not carry
    // over.
    field::GlobalFieldMapInfo().cameraShake = 0;
    field::UpdateModelAnimation(step, nullptr);
    BeginEffectFrame();
    UpdateEffects(step);
    EndEffectFrame();
}

bool CFieldObj::FilterPass(int, uint32_t, field::CFieldMap*) { return true; }

void CFieldObj::DrawField(const RECT* viewport, field::CFieldMap*) {
    if (!IsVisible() || maps.empty()) return;
    IDirect3DDevice9* dev = D3D_CurrentDevice();
    D3DApplication* app = D3DApplication::Get();
    if (!dev || !app) return;
    for (DWORD sampler = 0; sampler < 2; ++sampler) ronsel::drawer::apply_texture_filter_settings(sampler);
    RECT r = viewport ? *viewport
                      : RECT{0, 0, LONG(app->params.BackBufferWidth), LONG(app->params.BackBufferHeight)};
    // A reversed rectangle gives size 0. Without the clamp, left 100 and right 80 would turn -20
    // into a width of 4294967276.
    D3DVIEWPORT9 vp{DWORD(r.left), DWORD(r.top), DWORD(std::max<LONG>(0, r.right - r.left)),
                    DWORD(std::max<LONG>(0, r.bottom - r.top)), 0.0f, 1.0f};
    D3D_SetViewport(&vp);
    ::SFieldMapInfo& info = field::GlobalFieldMapInfo();
    // The aspect must be set before Apply and the view-projection update that follow. A height of
    // 0 keeps the previous aspect and avoids a division by zero.
    if (vp.Height) info.aspect = float(vp.Width) / float(vp.Height);
    info.Apply();
    D3D_UpdateViewProjection();
    ResetSpriteDrawnFlags();
    // With no rectangles given, Clear covers the current viewport, so the rest of the back buffer
    // stays. Just the colour target is cleared, not depth.
    if (viewport && (r.left != 0 || r.top != 0)) dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000u, 1.0f, 0);
    field::DrawSceneFieldFrame(&info, r, SceneFieldPassCallback, this);
    D3D_SetViewport(&vp);
}

// Runs at fixed points of the frame and returns 1 on every path. Shadow passes draw nothing here.
// The world matrix is identity while FilterPass and the drawing run, and the application's own
// matrix is put back afterwards, even if FilterPass refuses the pass.
int CFieldObj::DrawPass(int pass, uint32_t mask, field::CFieldMap* map) {
    if (mask & field::kShadowBits) return 1;
    IDirect3DDevice9* dev = D3D_CurrentDevice();
    if (!dev) return 1;
    D3DXMATRIX identity;
    D3DXMatrixIdentity(&identity);
    dev->SetTransform(D3DTS_WORLD, &identity);
    if (FilterPass(pass, mask, map)) {
        switch (pass) {
            case 8: DrawEffects(1, 0xFFFFFFFFu, true); break;
            case 9: {
                using ronsel::drawer::render_state_scope_t;
                render_state_scope_t fog(D3DRS_FOGENABLE, FALSE);
                {
                    // These scopes cover the states changed directly below; another SetRenderState
                    // added in this block needs a scope of its own. The block ends before effect
                    // group 2, which is drawn outside these settings but still without fog.
                    render_state_scope_t z(D3DRS_ZENABLE, TRUE), zwrite(D3DRS_ZWRITEENABLE, TRUE),
                        test(D3DRS_ALPHATESTENABLE, FALSE), func(D3DRS_ALPHAFUNC, D3DCMP_GREATEREQUAL),
                        ref(D3DRS_ALPHAREF, 96);
                    DrawEffects(0, 0xFFFFFFFFu, true);
                    // Opaque texels first with depth, then the translucent rest over them.
                    dev->SetRenderState(D3DRS_ALPHATESTENABLE, TRUE);
                    dev->SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_GREATEREQUAL);
                    dev->SetRenderState(D3DRS_ALPHAREF, 96);
                    DrawEveryObject(0, 1);
                    dev->SetRenderState(D3DRS_ZWRITEENABLE, FALSE);
                    // The exact opposite of the first test: a texel of alpha 96 passes there, one
                    // of 95 passes here. Depth writes are off so that these faint texels do not
                    // hide what is drawn behind them later.
                    dev->SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_LESS);
                    DrawEveryObject(1, 1);
                }
                DrawEffects(2, 0xFFFFFFFFu, true);
                break;
            }
            case 12: DrawEffects(4, 0xFFFFFFFFu, true); break;
            case 13:
                DrawEveryObject(2, 1);
                DrawEffects(5, 0xFFFFFFFFu, true);
                break;
            case 14: {
                std::vector<ObjectPtr> objects = g_scene.objects;
                for (const ObjectPtr& o : objects) {
                    if (!o) continue;
                    o->Draw(3, 1);
                    o->DrawShadow();
                }
                DrawEffects(6, 0xFFFFFFFFu, true);
                break;
            }
            case 15:
                field::ResetFieldFlatStates(dev);
                DrawEffects(8, 0xFFFFFFFFu, true);
                break;
            default: break;
        }
    }
    if (D3DApplication* app = D3DApplication::Get()) dev->SetTransform(D3DTS_WORLD, &app->world);
    return 1;
}

bool CEffFieldObj::FilterPass(int pass, uint32_t, field::CFieldMap*) {
    // The overlay comes before the objects and effects of pass 13. The result is true either way,
    // so the overlay adds to the normal drawing and does not replace it.
    if (pass == 13 && g_scene.overlay) {
        IDirect3DDevice9* dev = D3D_CurrentDevice();
        if (dev) {
            using ronsel::drawer::render_state_scope_t;
            render_state_scope_t fog(D3DRS_FOGENABLE, FALSE), source(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA),
                destination(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
            g_scene.overlay();
        }
    }
    return true;
}

// The pointer stays until it is replaced or the state reset runs; ClearSceneObjects does not drop
// it.
void SetEffectTestOverlay(void (*draw)()) { g_scene.overlay = draw; }

// ---- the object list

const std::vector<ObjectPtr>& SceneObjects() { return g_scene.objects; }

// A linear search that also finds objects marked for removal but not yet swept. Ids start at 0, so
// FindObject(0) returns the first object that has not been given one.
ObjectPtr FindObject(int32_t id) {
    for (const ObjectPtr& o : g_scene.objects)
        if (o && o->id == id) return o;
    return nullptr;
}

ObjectPtr FindObjectCached(int32_t id) {
    // The id is compared again because it may have changed since the object was cached. A failed
    // search stores an empty entry, so repeated misses search the list each time.
    if (ObjectPtr cached = g_scene.cached.lock())
        if (cached->id == id) return cached;
    ObjectPtr found = FindObject(id);
    g_scene.cached = found;
    return found;
}

ObjectPtr CreateCameraObject() {
    auto camera = std::make_shared<CCameraObj>();
    g_scene.objects.push_back(camera);
    return camera;
}

ObjectPtr CreateSceneObject(int type, const char* name, bool flag) {
    ObjectPtr object;
    switch (type) {
        case kObjectEvent: object = std::make_shared<CEventObj>(); break;
        case kObjectSprite:
            object = std::make_shared<CSpriteObj>();
            if (!object->Load(name)) return nullptr;
            break;
        case kObjectModel: {
            auto model = std::make_shared<CModelObj>();
            if (!model->Load(name)) return nullptr;
            if (model->model && model->model->fieldModel) {
                uint8_t& f = model->model->fieldModel->flags;
                f = flag ? uint8_t(f | field::CModel::kGlobalClock) : uint8_t(f & ~field::CModel::kGlobalClock);
            }
            object = model;
            break;
        }
        // Field and camera kinds end here too; they join the list through AddSceneObject and
        // CreateCameraObject.
        default: return nullptr;
    }
    g_scene.objects.push_back(object);
    return object;
}

// Duplicates are not checked: an object added twice is drawn twice, and a sweep that removes it
// counts 2.
void AddSceneObject(const ObjectPtr& object) {
    if (object) g_scene.objects.push_back(object);
}

int SweepRemovedObjects() {
    size_t before = g_scene.objects.size();
    std::erase_if(g_scene.objects, [](const ObjectPtr& o) { return !o || (o->flags & kObjectRemove) != 0; });
    // An object that left the list is no longer found by id, even while its
    // owner still holds it.
    if (ObjectPtr cached = g_scene.cached.lock())
        if (cached->flags & kObjectRemove) g_scene.cached.reset();
    return int(before - g_scene.objects.size());
}

void ClearSceneObjects() {
    g_scene.objects.clear();
    // Needed because an object held elsewhere outlives the list, and FindObjectCached would still
    // return it.
    g_scene.cached.reset();
}

resource_path_t ResolveResourcePath(int key, const char* name) {
    return resource_path_t::from_key(key, name ? name : "");
}

std::string FieldEnvironmentPath(const std::string& field_path) {
    std::string path = field_path;
    size_t slash = path.find_last_of("\\/");
    size_t dot = path.find_last_of('.');
    // A dot counts as the extension just when it follows the last slash: "mesh\town.x" gives
    // "mesh\town_env.txt", and "maps.v2\town" gives "maps.v2\town_env.txt".
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) path.resize(dot);
    return path + "_env.txt";
}

bool LoadFieldEnvironment(const char* name) {
    return LoadFieldEnvironment(ResolveResourcePath(kSceneMeshKey, name));
}

bool LoadFieldEnvironment(const resource_path_t& field_path) {
    ::SFieldMapInfo& info = field::GlobalFieldMapInfo();
    // The previous settings, the camera included, are gone even if the load fails. The second
    // reset below discards whatever a failed Apply had already written.
    info = ::SFieldMapInfo();
    bool ok = !field_path.empty() && ::CFieldExtend::Apply(info, FieldEnvironmentPath(field_path.str()).c_str());
    if (!ok) info = ::SFieldMapInfo();
    return ok;
}

}  // namespace tovash
