/*
 * Keeps the loaded field maps on one shared list and sends the scene settings to the Direct3D
 * device. Create opens the extension text and passes it to Load, which gives the model loader a
 * FieldLoadContext to fill and then merges the collected flags and water plane into the shared
 * FieldRenderState. That state is cleared when a map is constructed on an empty list. The camera
 * methods of SFieldMapInfo work on plain records, and Apply is what carries the result to the
 * device. FieldFadeUpdate works per material, using the shared focus point to decide whether the
 * material hides the target.
 */
#include "field/field_map.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "field/field_constants.h"
#include "field/field_material.h"
#include "foundation/system/state_reset.h"
#include "foundation/values/numeric.h"
#include "media/d3d/d3d_application.h"
#include "media/d3d/d3d_texture.h"
#include "media/d3d/d3d_transforms.h"
#include "media/mesh/d3d_object.h"
#include "platform/win32/text.h"

namespace {

using field::kFloatMax;
constexpr double kTwoPiDouble = 6.283185307179586;

// Render states are passed as DWORD, so a float has to go over as its bit pattern: 1.0f must
// arrive as 0x3F800000, where a plain cast would give 1.
DWORD FloatBits(float f) {
    DWORD bits;
    std::memcpy(&bits, &f, sizeof bits);
    return bits;
}

D3DCOLORVALUE ScaleValue(const D3DCOLORVALUE& c, float factor) {
    return D3DCOLORVALUE{c.r * factor, c.g * factor, c.b * factor, c.a * factor};
}

// Unlike std::clamp this is defined for low above high, where low wins: limits 5 and 3 give 5.
// With this argument order a NaN value also comes out as low.
float Limit(float value, float low, float high) { return std::max(low, std::min(value, high)); }

}  // namespace

namespace field {

FieldRenderState& FieldState() {
    static FieldRenderState state;
    return state;
}

namespace {

// The shared render state as the program starts with it: the targets it owns
// released (while the device that made them still stands), the rest cleared.
void ResetFieldRenderState() {
    FieldRenderState& s = FieldState();
    // The textures must be released before the assignment below, which overwrites the pointers to
    // them. That assignment also empties the map list without deleting the maps on it.
    for (D3DTexture** t : {&s.background, &s.reflection, &s.under, &s.sky, &s.scene, &s.glare}) SafeRelease(*t);
    s = FieldRenderState{};
}
const foundation::StateReset kRenderStateReset("field.render_state", foundation::kSubsystemLayer,
                                               ResetFieldRenderState);

}  // namespace

SFieldMapInfo& GlobalFieldMapInfo() {
    static SFieldMapInfo info;
    return info;
}

// ---------------------------------------------------------------- CFieldMap

CFieldMap::CFieldMap() {
    FieldRenderState& s = FieldState();
    if (s.maps.empty()) {
        // First map: the shared state starts afresh. The pointers were
        // released by the last map's destructor, so they are only cleared.
        s.background = s.reflection = s.under = s.sky = s.scene = s.glare = nullptr;
        s.features = 0;
        s.passMask = 0;
        s.drawHook = nullptr;
        s.drawHookContext = nullptr;
        s.shadowMap.reset();
        s.fieldShader.reset();
        s.baseSize = 0;
        // Load takes an all-zero normal to mean that there is no water plane yet.
        s.waterTop = s.waterBottom = s.waterNormal = D3DXVECTOR3(0, 0, 0);
        s.waterPlane = D3DXPLANE{0, 0, 0, 0};
        // This x value tells FieldFadeUpdate to use the application's camera target instead of a
        // set point.
        s.fadeFocus = D3DXVECTOR3(kFloatMax, kFloatMax, kFloatMax);
    }
    s.maps.push_back(this);
}

// The map leaves the list before the test for emptiness, so the last map finds it empty and frees
// the shared resources. The feature bits and water values stay until the next first map clears
// them.
CFieldMap::~CFieldMap() {
    SafeRelease(fieldModel);
    FieldRenderState& s = FieldState();
    s.maps.erase(std::remove(s.maps.begin(), s.maps.end(), this), s.maps.end());
    if (s.maps.empty()) {
        SafeRelease(s.background);
        SafeRelease(s.reflection);
        SafeRelease(s.under);
        SafeRelease(s.sky);
        SafeRelease(s.scene);
        SafeRelease(s.glare);
        s.shadowMap.reset();
        s.fieldShader.reset();
    }
}

LONG CFieldMap::Release() {
    // The count is copied because refs no longer exists once the object is deleted.
    LONG left = --refs;
    if (left <= 0) delete this;
    return left;
}

CModel* CFieldMap::Load(const char* mesh_path, CXFileExtend* extend, int argument, const D3DXMATRIX* load_matrix,
                        bool private_copy) {
    // The preparation may change the entries (frames, cube textures): the
    // extension is given back as it came.
    std::vector<SXFileMaterial> saved;
    if (extend) saved = extend->entries;
    FieldLoadContext context;
    context.extend = extend;
    context.argument = argument;
    // Asked before the old model is released, so loading the same mesh again into this map also
    // counts as shared.
    bool shared = mesh_path && FindFieldMapByMesh(mesh_path) != nullptr;

    // The old model goes first, so after a failed load the map holds none.
    SafeRelease(fieldModel);
    auto* model = new CModel;
    HRESULT hr = model->Load(mesh_path, PrepareFieldMaterial, &context, load_matrix, private_copy);
    // Done before the result is checked, so that a failed load gives the entries back too.
    if (extend) extend->entries = std::move(saved);
    if (FAILED(hr)) {
        model->Release();
        return nullptr;
    }
    fieldModel = model;
    if (shared) return model;  // the first load of this mesh prepared it

    FieldRenderState& s = FieldState();
    // The bits only accumulate here: a later load adds features and takes none away.
    s.features |= context.flags | kFeatureAllScene;
    if (context.waterCount > 0) {
        float n = float(context.waterCount);
        // Only x and z are sums and need dividing; y is already the extreme. Two materials at x 10
        // and 30 with tops 2 and 5 give x 20, y 5.
        D3DXVECTOR3 top(context.top.x / n, context.top.y, context.top.z / n);
        D3DXVECTOR3 bottom(context.bottom.x / n, context.bottom.y, context.bottom.z / n);
        D3DXVECTOR3 normal;
        D3DXVec3Normalize(&normal, &context.normal);
        if (s.waterNormal == D3DXVECTOR3(0, 0, 0)) {
            s.waterTop = top;
            s.waterBottom = bottom;
            s.waterNormal = normal;
        } else {
            // Each further mesh is averaged with the running result, so later loads weigh more:
            // heights 0, 4 and 8 give 2 and then 5, not 4.
            s.waterTop = (s.waterTop + top) * 0.5f;
            s.waterBottom = (s.waterBottom + bottom) * 0.5f;
            s.waterNormal = (s.waterNormal + normal) * 0.5f;
        }
        D3DXPlaneFromPointNormal(&s.waterPlane, &s.waterBottom, &s.waterNormal);
    }
    return model;
}

bool CFieldMap::Create(const char* mesh_path, const char* text_name, int argument, const D3DXMATRIX* load_matrix,
                       bool private_copy) {
    CXFileExtend* extend = CXFileExtend::Open(mesh_path, text_name);
    CModel* made = Load(mesh_path, extend, argument, load_matrix, private_copy);
    // The text lives only for the load, so whatever PrepareFieldMaterial leaves in the model must
    // not point into it. A null extension is accepted by Load and by delete.
    delete extend;
    return made != nullptr;
}

// Names are compared as text, so two spellings of one path count as different meshes. The map is
// returned without an added reference; a caller that keeps it calls AddRef.
CFieldMap* FindFieldMapByMesh(const char* name) {
    if (!name) return nullptr;
    for (CFieldMap* map : FieldState().maps) {
        if (!map->fieldModel || !map->fieldModel->mesh) continue;
        if (lstrcmpiA(map->fieldModel->mesh->GetName(nullptr), name) == 0) return map;
    }
    return nullptr;
}

int GetFieldMapCount() { return int(FieldState().maps.size()); }

CFieldMap* FirstFieldMap() {
    const auto& maps = FieldState().maps;
    return maps.empty() ? nullptr : maps.front();
}

}  // namespace field

// ---------------------------------------------------------------- scene settings

void SFieldCamera::GetEye(D3DXVECTOR3* eye) const {
    D3DXMATRIX rx, ry, m;
    D3DXMatrixRotationX(&rx, pitch);
    D3DXMatrixRotationY(&ry, yaw);
    // D3DX multiplies row vectors from the left, so the pitch is applied first and the yaw then
    // turns the tilted arm about the vertical axis. With yaw 0, pitch a quarter turn and distance
    // 10, the arm (0, 0, -10) becomes (0, 10, 0): the eye stands straight above the target.
    m = rx * ry;
    D3DXVECTOR3 back(0, 0, -distance);
    D3DXVec3TransformCoord(eye, &back, &m);
    *eye += D3DXVECTOR3(x, y, z);
}

// Scales all four bytes, alpha included, each rounded and held to 0 to 255. 0x80804020 by 2 gives
// 0xFFFF8040.
uint32_t ScaleFieldColor(uint32_t color, float factor) {
    uint32_t out = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        float value = float((color >> shift) & 0xFF) / 255.0f * factor;
        uint32_t c = value >= 1.0f ? 255u : value <= 0.0f ? 0u : uint32_t(value * 255.0f + 0.5f);
        out |= c << shift;
    }
    return out;
}

void SFieldMapInfo::ApplyView() {
    D3DXVECTOR3 eye;
    camera.GetEye(&eye);
    // The offset and the shake move only the point looked at, not the eye, so they turn the view.
    // The shake is drawn anew on each call and never stored in camera, so it does not build up.
    D3DXVECTOR3 at(camera.x + cameraOffset[0], camera.y + cameraOffset[1], camera.z + cameraOffset[2]);
    float a = cameraShake;
    if (a != 0) {
        at.x += ronsel::random_real(-a, a);
        at.y += ronsel::random_real(-a, a);
        at.z += ronsel::random_real(-a, a);
    }
    D3DXVECTOR3 up(0, 1, 0);
    D3D_SetViewLookAt(&eye, &at, &up);
}

void SFieldMapInfo::ApplyProjection() { D3D_SetPerspective(fov, aspect, nearZ, farZ); }

void SFieldMapInfo::ApplyLights() {
    IDirect3DDevice9* dev = D3D_CurrentDevice();
    if (!dev) return;
    bool any = std::any_of(std::begin(lightEnable), std::end(lightEnable), [](int32_t e) { return e != 0; });
    dev->SetRenderState(D3DRS_LIGHTING, any ? TRUE : FALSE);
    if (!any) return;
    for (DWORD i = 0; i < 8; ++i) {
        if (!lightEnable[i]) continue;
        // A copy is scaled, so brightness does not compound from frame to frame. Specular keeps
        // its strength.
        D3DLIGHT9 light = lights[i];
        if (brightness != 1.0f) {
            light.Diffuse = ScaleValue(light.Diffuse, brightness);
            light.Ambient = ScaleValue(light.Ambient, brightness);
        }
        dev->SetLight(i, &light);
    }
    // All eight are set, so that a light enabled by earlier settings is turned off.
    for (DWORD i = 0; i < 8; ++i) dev->LightEnable(i, lightEnable[i] ? TRUE : FALSE);
}

void SFieldMapInfo::ApplyAmbient() {
    if (IDirect3DDevice9* dev = D3D_CurrentDevice())
        dev->SetRenderState(D3DRS_AMBIENT, brightness != 1.0f ? ScaleFieldColor(ambient, brightness) : ambient);
}

void SFieldMapInfo::ApplySpecular() {
    if (IDirect3DDevice9* dev = D3D_CurrentDevice())
        dev->SetRenderState(D3DRS_SPECULARENABLE, specularEnable ? TRUE : FALSE);
}

void SFieldMapInfo::ApplyFog() {
    IDirect3DDevice9* dev = D3D_CurrentDevice();
    if (!dev) return;
    dev->SetRenderState(D3DRS_FOGENABLE, fogEnable ? TRUE : FALSE);
    if (!fogEnable) return;
    // Vertex fog is tried first and table fog is the fallback; the other mode is set to none so
    // that only one is in force.
    if (SUCCEEDED(dev->SetRenderState(D3DRS_FOGVERTEXMODE, D3DFOG_LINEAR))) {
        dev->SetRenderState(D3DRS_FOGTABLEMODE, D3DFOG_NONE);
    } else {
        dev->SetRenderState(D3DRS_FOGTABLEMODE, D3DFOG_LINEAR);
        dev->SetRenderState(D3DRS_FOGVERTEXMODE, D3DFOG_NONE);
    }
    dev->SetRenderState(D3DRS_FOGCOLOR, fogColor);
    dev->SetRenderState(D3DRS_RANGEFOGENABLE, TRUE);
    float start = fogStart, end = fogEnd;
    // With a base distance the fog follows the camera's zoom, keeping its place relative to the
    // target. Base 100, distance 150 and fog 200 to 400 give 250 to 450; a result below zero
    // becomes 0.
    if (fogBaseDistance != 0) {
        float shift = camera.distance - fogBaseDistance;
        start = std::max(0.0f, start + shift);
        end = std::max(0.0f, end + shift);
    }
    dev->SetRenderState(D3DRS_FOGSTART, FloatBits(start));
    dev->SetRenderState(D3DRS_FOGEND, FloatBits(end));
}

void SFieldMapInfo::Apply() {
    ApplyView();
    ApplyProjection();
    ApplyLights();
    ApplyAmbient();
    ApplySpecular();
    ApplyFog();
}

void SFieldMapInfo::ClampTarget(D3DXVECTOR3* point) const {
    if (!point) return;
    point->x = Limit(point->x, cameraMin.x, cameraMax.x);
    point->y = Limit(point->y, cameraMin.y, cameraMax.y);
    point->z = Limit(point->z, cameraMin.z, cameraMax.z);
}

// Limits the record in place. Position, pitch and distance are simply cut off at their limits,
// while yaw is first brought into range by whole turns, since such a turn leaves the view the
// same.
void SFieldMapInfo::ClampCamera(SFieldCamera* record) const {
    if (!record) return;
    D3DXVECTOR3 target(record->x, record->y, record->z);
    ClampTarget(&target);
    record->x = target.x, record->y = target.y, record->z = target.z;
    record->pitch = Limit(record->pitch, cameraMin.pitch, cameraMax.pitch);
    record->distance = Limit(record->distance, cameraMin.distance, cameraMax.distance);

    double low = cameraMin.yaw, high = cameraMax.yaw;
    if (high - low >= kTwoPiDouble) return;  // a full turn allowed: any yaw stands
    double yaw = record->yaw;
    if (std::isnan(yaw)) {
        record->yaw = cameraMin.yaw;
        return;
    }
    // Whole turns are taken off with one remainder, so that a huge yaw costs
    // no more than a small one; an infinite one is limited below.
    if (std::isfinite(yaw) && yaw < low) {
        double r = std::fmod(low - yaw, kTwoPiDouble);  // yaw = low - r - k turns
        double up = r == 0 ? low : low - r + kTwoPiDouble;  // the first turn of yaw at or above low
        // If no turn falls inside the range, yaw stays on the side it came from and the last line
        // picks that end. Range -1 to 1 and yaw -3: up is 3.28, too high, so yaw is -3 again and
        // ends as -1.
        if (up < high) yaw = up;
        else if (up - kTwoPiDouble < high) yaw = up - kTwoPiDouble;
    } else if (std::isfinite(yaw) && yaw > high) {
        double r = std::fmod(yaw - high, kTwoPiDouble);
        // Range -1 to 1 and yaw 7: r is 6 and down is 7 less one turn, about 0.72, which is inside
        // and is taken.
        double down = r == 0 ? high : high + r - kTwoPiDouble;  // the first turn of yaw at or below high
        if (down > low) yaw = down;
        else if (down + kTwoPiDouble > low) yaw = down + kTwoPiDouble;
    }
    // Still needed after the wrapping: rounding to float can step just over a limit, and an
    // infinite yaw arrives here unchanged.
    record->yaw = Limit(float(yaw), cameraMin.yaw, cameraMax.yaw);
}

// Moves each camera value part of the way to its goal and returns whether one is still more than
// 0.01 off. A frame length of 0 jumps to the goal and also avoids the division below.
bool SFieldMapInfo::FollowCamera(const SFieldCamera& wanted, double elapsed, double frame) {
    if (frame == 0) {
        camera = wanted;
        return false;
    }
    double steps = elapsed / frame;
    bool moving = false;
    auto ease = [&](float& value, float goal, float speed) {
        if (speed <= 1.0f) {
            value = goal;
            return;
        }
        // A larger speed value means slower movement. Speed 4 covers 1/5 of the gap in one frame's
        // time and 1/3 when two frames' time has passed. With no time passed the value stays, but
        // the gap is still reported.
        if (elapsed > 0) value = float(value + (goal - value) / (speed / steps + 1.0));
        if (std::fabs(goal - value) > 0.01f) moving = true;
    };
    ease(camera.x, wanted.x, cameraSpeed.x);
    ease(camera.z, wanted.z, cameraSpeed.z);
    ease(camera.y, wanted.y, cameraSpeed.y);
    ease(camera.yaw, wanted.yaw, cameraSpeed.yaw);
    ease(camera.pitch, wanted.pitch, cameraSpeed.pitch);
    ease(camera.distance, wanted.distance, cameraSpeed.distance);
    return moving;
}

namespace field {

// ---------------------------------------------------------------- fading materials

void FieldFadeUpdate(CModel*, D3DFrame*, D3DMesh* container, SModelMaterial* record, void*, double step) {
    D3DApplication* app = D3DApplication::Get();
    // A material without a field extension gives null here and is left as it is.
    auto* ext = record ? dynamic_cast<SFieldMaterialExtend*>(record->extension.get()) : nullptr;
    ID3DXMesh* mesh = container ? container->MeshData.pMesh : nullptr;
    if (!app || !ext || !mesh) return;
    D3DXMATRIX world, inverse;
    // The box and the triangles are in mesh space, so the ray is brought there through the inverse
    // world matrix. The device must therefore hold this mesh's world transform when the callback
    // runs.
    D3D_GetTransform(D3DTS_WORLD, &world);
    if (!D3DXMatrixInverse(&inverse, nullptr, &world)) return;
    const D3DXVECTOR3& focus = FieldState().fadeFocus;
    D3DXVECTOR3 start = focus.x == kFloatMax ? app->target : focus, end = app->eye;
    D3DXVec3TransformCoord(&start, &start, &inverse);
    D3DXVec3TransformCoord(&end, &end, &inverse);
    D3DXVECTOR3 direction = end - start;
    D3DXVECTOR3 box_min(ext->transBoxMin[0], ext->transBoxMin[1], ext->transBoxMin[2]);
    D3DXVECTOR3 box_max(ext->transBoxMax[0], ext->transBoxMax[1], ext->transBoxMax[2]);
    BOOL hit = FALSE;
    // The box test is cheap and spares most of the triangle tests; only this material's subset is
    // tried, so other parts of the mesh do not make it fade.
    if (D3DXBoxBoundProbe(&box_min, &box_max, &start, &direction) &&
        FAILED(D3DXIntersectSubset(mesh, DWORD(record->index), &start, &direction, &hit, nullptr, nullptr, nullptr,
                                   nullptr, nullptr, nullptr)))
        hit = FALSE;
    float old = ext->transFade;
    // The fade changes by 2 per unit of step: a step of 0.1 takes 1.0 to 0.8, and it stops at
    // transMinAlpha going down and at 1 going up.
    float d = float(2.0 * step);
    ext->transFade = hit ? std::max(ext->transMinAlpha, old - d) : std::min(1.0f, old + d);
    // Set before the early return, so the blend layer agrees with the fade even when the vertices
    // need no rewrite.
    record->layer = ext->transFade < 1.0f ? kBlendAlpha : ext->baseBlend;
    if (ext->transFade == old) return;
    int offset = D3D_FindDeclElement(mesh, D3DDECLUSAGE_COLOR, 0);
    DWORD stride = mesh->GetNumBytesPerVertex(), count = mesh->GetNumVertices();
    void* data = nullptr;
    if (offset < 0 || FAILED(mesh->LockVertexBuffer(0, &data)) || !data) return;
    float a = ext->transAlpha * ext->transFade * 255.0f;
    // Clamped first because a float outside the byte range has no defined conversion. transAlpha
    // 0.8 and transFade 0.5 give 102.
    BYTE alpha = BYTE(std::clamp(a, 0.0f, 255.0f));
    // A D3DCOLOR lies in memory as blue, green, red, alpha, hence the offset of 3. Indices beyond
    // the vertex buffer are skipped.
    for (uint32_t v : record->vertices)
        if (v < count) static_cast<BYTE*>(data)[size_t(v) * stride + offset + 3] = alpha;
    mesh->UnlockVertexBuffer();
}

}  // namespace field
