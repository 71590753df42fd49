/*
 * Plays a queue of timed changes on the shared scene settings and draws the field with its blur on
 * top. Issue notes the goal in wanted and the present value in start, then either writes the goal
 * at once or queues a command. Update runs the queue through RunFieldCommands, which hands each
 * command's progress to ApplyCommand to move the live values toward the target. For the blur,
 * Update copies the back buffer into a texture and a later Draw lays that copy, enlarged, over the
 * rendered scene. Camera, speeds and fog live in one global record, so two fields write over each
 * other, while the queue, blur and shake belong to the field.
 */
#include "field/base_field.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include "effect/effect_table.h"
#include "effect/field_services.h"
#include "field/extension_texts.h"
#include "field/field_constants.h"
#include "field/field_map.h"
#include "field/field_render.h"
#include "field/interpolation_curves.h"
#include "field/model.h"
#include "field/scene_objects.h"
#include "foundation/system/state_reset.h"
#include "media/d3d/d3d_application.h"
#include "media/d3d/d3d_texture.h"
#include "media/d3d/d3d_transforms.h"
#include "sprite/sprite_list.h"

namespace field {
namespace {

// Not an owner: the destructor of the field it points to clears it.
CBaseField* g_current = nullptr;

// A state reset only forgets the pointer; it does not delete the field.
const foundation::StateReset kReset("field.current_field", foundation::kSubsystemLayer, [] { g_current = nullptr; });

constexpr double kFrame = 1.0 / 60.0;

// The float fields a kind changes in one settings record (and the blur of
// that record); the count, 0 for the fog colour and waits.
int Slots(int32_t kind, SFieldMapInfo& info, SFieldBlur& blur, float* out[4]) {
    // A kind gives the same slot order for every record, so callers pair the wanted, start and
    // live entries by index. Entries past the returned count stay unset and must not be read. Ids
    // in the gaps between the kinds, such as 9 or 23, also give 0.
    switch (kind) {
        case kFieldCameraMoveSpeed:
            out[0] = &info.cameraSpeed.x, out[1] = &info.cameraSpeed.y, out[2] = &info.cameraSpeed.z;
            return 3;
        case kFieldCameraRotateSpeed: out[0] = &info.cameraSpeed.yaw, out[1] = &info.cameraSpeed.pitch; return 2;
        case kFieldCameraZoomSpeed: out[0] = &info.cameraSpeed.distance; return 1;
        case kFieldCameraOffset:
            out[0] = &info.cameraOffset[0], out[1] = &info.cameraOffset[1], out[2] = &info.cameraOffset[2];
            return 3;
        case kFieldCameraTarget: out[0] = &info.camera.x, out[1] = &info.camera.y, out[2] = &info.camera.z; return 3;
        case kFieldCameraYaw: out[0] = &info.camera.yaw; return 1;
        case kFieldCameraPitch: out[0] = &info.camera.pitch; return 1;
        case kFieldCameraDistance: out[0] = &info.camera.distance; return 1;
        case kFieldFogStart: out[0] = &info.fogStart; return 1;
        case kFieldFogEnd: out[0] = &info.fogEnd; return 1;
        case kFieldBlurScale: out[0] = &blur.scale; return 1;
        case kFieldBlurAlpha: out[0] = &blur.alpha; return 1;
        case kFieldBlurCenter: out[0] = &blur.centerX, out[1] = &blur.centerY; return 2;
        default: return 0;
    }
}

// The targets a kind takes from its value arguments (kinds 1 and 2 spread one value).
void SpreadValue(int32_t kind, const float* value, float out[4]) {
    // Filling every entry first leaves no target undefined. Only as many inputs are read as the
    // kind has, so a caller may pass the address of a single float such as a yaw. A blur centre of
    // (0.5, 0.25) becomes 0.5, 0.25, 0.5, 0.5.
    for (int i = 0; i < 4; ++i) out[i] = value[0];
    if (kind == kFieldCameraMoveSpeed || kind == kFieldCameraRotateSpeed) return;
    int n = kind == kFieldFogColor ? 4 : kind == kFieldCameraOffset || kind == kFieldCameraTarget ? 3
                                     : kind == kFieldBlurCenter                                    ? 2
                                                                                                   : 1;
    for (int i = 0; i < n; ++i) out[i] = value[i];
}

float Channel(uint32_t color, int shift) { return float((color >> shift) & 0xFF) / 255.0f; }

// ARGB from r, g, b, a on 0..1.
uint32_t PackColor(const float rgba[4]) {
    return ChannelByte(rgba[3]) << 24 | ChannelByte(rgba[0]) << 16 | ChannelByte(rgba[1]) << 8 | ChannelByte(rgba[2]);
}

void UnpackColor(uint32_t color, float rgba[4]) {
    // The array runs r, g, b, a while the packed word has alpha on top: 0x80FF0000 gives 1, 0, 0
    // and an alpha of 128 / 255, about 0.502.
    rgba[0] = Channel(color, 16), rgba[1] = Channel(color, 8), rgba[2] = Channel(color, 0), rgba[3] = Channel(color, 24);
}

// Relies on the target, yaw, pitch and distance kinds having consecutive ids. The camera offset
// lies just below them, so it has no follow speed and no speed mode.
bool IsCameraKind(int32_t kind) { return kind >= kFieldCameraTarget && kind <= kFieldCameraDistance; }

// The follow speed of a camera kind's component (kind 5 uses its own axis).
float FollowSpeed(const SFieldMapInfo& info, int32_t kind, int component) {
    switch (kind) {
        case kFieldCameraTarget:
            return component == 0 ? info.cameraSpeed.x : component == 1 ? info.cameraSpeed.y : info.cameraSpeed.z;
        case kFieldCameraYaw: return info.cameraSpeed.yaw;
        case kFieldCameraPitch: return info.cameraSpeed.pitch;
        default: return info.cameraSpeed.distance;
    }
}

double NonNegative(double s) { return s > 0 ? s : 0; }  // NaN and negatives: 0

}  // namespace

curve_t FieldCurveById(int id) { return CurveById(id); }

int64_t CountSpeedSteps(double distance, double speed) {
    // Written as a negated test so that a NaN distance also gives 0 steps.
    if (!(distance > 0.01)) return 0;
    if (!std::isfinite(distance)) return kMaxSpeedSteps;
    double s = NonNegative(speed);
    if (!std::isfinite(s)) return kMaxSpeedSteps;
    // With distance 1 and speed 1, r is 0.5 and the estimate is 6.64 rounded up to 7: the gap is
    // 0.0156 after six steps and 0.0078 after seven.
    double r = s / (s + 1);  // g shrinks by this factor each step
    // Speed 0 closes the whole gap in one step, and has to leave here because the logarithm of 0
    // is minus infinity.
    if (r <= 0) return 1;
    double lr = std::log(r);
    // For a very large speed r rounds to 1, and its logarithm, 0, cannot serve as a divisor.
    if (!(lr < 0)) return kMaxSpeedSteps;
    double estimate = std::ceil(std::log(0.01 / distance) / lr);
    // The cap is tested on the double, so the cast below only gets a number that fits. Rounding in
    // the logarithms can still leave the estimate slightly off, which the two loops correct.
    if (!(estimate < double(kMaxSpeedSteps))) return kMaxSpeedSteps;
    int64_t n = std::max<int64_t>(1, int64_t(estimate));
    // The first n with distance * r^n <= 0.01, as the step-by-step count finds it.
    while (n > 1 && distance * std::pow(r, double(n - 1)) <= 0.01) --n;
    while (n < kMaxSpeedSteps && distance * std::pow(r, double(n)) > 0.01) ++n;
    return n;
}

BlurRect BlurDrawRect(float w, float h, const SFieldBlur& b) {
    // The centre keeps its place while the edges move outward. For 800 x 600, scale 1.5 and centre
    // (0.5, 0.5), k is 0.5 and the rectangle runs from (-200, -150) to (1000, 750), which is 1200
    // x 900.
    float k = b.scale - 1;
    return BlurRect{-k * w * b.centerX, -k * h * b.centerY, w + k * w * (1 - b.centerX), h + k * h * (1 - b.centerY)};
}

CBaseField* CurrentField() { return g_current; }

CBaseField::CBaseField() { g_current = this; }

CBaseField::~CBaseField() {
    CBaseField::ReleaseContents();
    // A newer field may have taken over the pointer, which must then stay. An earlier field does
    // not become current again.
    if (g_current == this) g_current = nullptr;
}

// The object must come from new, and the caller must not touch it afterwards.
void CBaseField::Release() { delete this; }

void CBaseField::ReleaseContents() {
    if (blurCapture) blurCapture->Release();
    blurCapture = nullptr;
    blurCaptureValid = false;
    for (CFieldMap* map : fieldModels)
        if (map) map->Release();
    fieldModels.clear();
}

bool CBaseField::LoadEnvironment(const char* mesh_path) {
    SFieldMapInfo& global = GlobalFieldMapInfo();
    global = SFieldMapInfo();
    bool ok = false;
    if (mesh_path && *mesh_path) {
        ok = CFieldExtend::Apply(global, tovash::FieldEnvironmentPath(mesh_path).c_str());
    }
    // A failed read may have changed some settings already, so the defaults are put back before
    // they are copied to wanted and kept.
    if (!ok) global = SFieldMapInfo();
    wanted = global;
    kept = wanted;
    return ok;
}

void CBaseField::ApplyNow(int32_t kind, const float* v) {
    SFieldMapInfo& global = GlobalFieldMapInfo();
    if (kind == kFieldFogColor) {
        global.fogColor = PackColor(v);
        return;
    }
    float* slots[4];
    int n = Slots(kind, global, blur, slots);
    if (kind == kFieldCameraRotateSpeed) n = 1;  // at once only the yaw speed
    for (int i = 0; i < n; ++i) *slots[i] = v[i];
}

void CBaseField::Issue(int32_t kind, const float* value, double length, curve_t curve) {
    // Waits enter through SetWait. The upper bound also protects RunFieldCommands, which uses the
    // kind as an index into its budget array.
    if (kind <= kFieldWait || kind >= kFieldCommandKinds) return;
    if (std::isnan(length)) length = 0;  // a length that is no number would never end
    SFieldMapInfo& global = GlobalFieldMapInfo();
    float v[4];
    SpreadValue(kind, value, v);
    if (kind == kFieldFogColor) {
        wanted.fogColor = PackColor(v);
        start.fogColor = global.fogColor;
    } else {
        float *w[4], *s[4], *g[4];
        int n = Slots(kind, wanted, blurWanted, w);
        if (n == 0) return;
        Slots(kind, start, blurStart, s);
        Slots(kind, global, blur, g);
        // The start is taken from the live value, not from the previous goal, so a change issued
        // in mid-movement sets out from where the scene is now.
        for (int i = 0; i < n; ++i) *w[i] = v[i], *s[i] = *g[i];
    }
    // In speed mode the length is still unknown and is worked out when the command first runs. The
    // curve passed in is ignored, because t_lerp is what selects the follow-speed easing in
    // ApplyCommand.
    if (IsCameraKind(kind) && length < 0) {
        SFieldCommand c;
        c.kind = kind;
        std::copy(v, v + 4, c.target);
        c.length = length;
        c.curve = t_lerp;
        commands.push_back(c);
        return;
    }
    // Without a curve, a zero length takes effect now, even past queued waits. With a curve it
    // lines up behind whatever is queued.
    bool at_once = length == 0 && (!curve || commands.empty());
    if (at_once) {
        // Queued commands of the same kind would later overwrite the value set here, so they are
        // dropped.
        commands.erase(std::remove_if(commands.begin(), commands.end(),
                                      [kind](const SFieldCommand& c) { return c.kind == kind; }),
                       commands.end());
        ApplyNow(kind, v);
        return;
    }
    SFieldCommand c;
    c.kind = kind;
    std::copy(v, v + 4, c.target);
    c.length = length;
    c.curve = curve ? curve : t_lerp;
    commands.push_back(c);
}

void CBaseField::SetWait(double length) {
    if (std::isnan(length)) length = 0;
    SFieldCommand c;
    // The sign of the length picks the sort of wait: zero or more holds until all earlier commands
    // have finished, while a negative one counts its time alongside them.
    c.kind = kFieldWait;
    c.length = length;
    c.curve = t_lerp;
    commands.push_back(c);
}

void CBaseField::ApplyCommand(SFieldCommand& c, double t, double budget) {
    SFieldMapInfo& global = GlobalFieldMapInfo();
    if (c.kind == kFieldFogColor) {
        float s[4], now[4];
        UnpackColor(start.fogColor, s);
        if (t >= 1) {
            global.fogColor = PackColor(c.target);
            // The start moves on to the reached target, so the next queued command of this kind
            // sets out from there.
            start.fogColor = global.fogColor;
            return;
        }
        for (int i = 0; i < 4; ++i) now[i] = float(s[i] + (c.target[i] - s[i]) * t);
        global.fogColor = PackColor(now);
        return;
    }
    float *g[4], *s[4];
    int n = Slots(c.kind, global, blur, g);
    Slots(c.kind, start, blurStart, s);
    if (t >= 1) {
        for (int i = 0; i < n; ++i) *s[i] = *g[i] = c.target[i];
        return;
    }
    // A timed camera move with the linear curve, which is also what a null curve becomes, takes
    // this branch too: it closes in by follow speed and lands exactly on the target when its time
    // is up.
    if (IsCameraKind(c.kind) && c.curve == t_lerp) {
        // Follow-speed easing: every component of the target uses the x speed.
        double speed = NonNegative(FollowSpeed(global, c.kind, 0));
        // At speed 1 a budget of 1/60 s gives divisor 2, which halves the gap, the same factor s /
        // (s + 1) that CountSpeedSteps uses. A budget of 1/30 s gives 1.5 and leaves a third. The
        // budget must be above 0, which RunFieldCommands checks.
        double divisor = speed / (budget / kFrame) + 1;
        for (int i = 0; i < n; ++i) *g[i] = float(*g[i] + (c.target[i] - *g[i]) / divisor);
        return;
    }
    for (int i = 0; i < n; ++i) *g[i] = float(*s[i] + (c.target[i] - *s[i]) * t);
}

void CBaseField::RunFieldCommands(double elapsed) {
    if (commands.empty()) return;
    // Each kind has its own share of the elapsed time, so commands of different kinds run side by
    // side while those of one kind follow one another.
    double budget[kFieldCommandKinds];
    std::fill(std::begin(budget), std::end(budget), elapsed);
    SFieldMapInfo& global = GlobalFieldMapInfo();
    for (size_t i = 0; i < commands.size();) {
        SFieldCommand& c = commands[i];
        double& b = budget[c.kind];
        if (b <= 0) {
            ++i;
            continue;
        }
        if (c.kind == kFieldWait) {
            double used;
            if (c.length < 0) {
                c.elapsed += b;
                used = -c.length;
                if (used > c.elapsed) break;
            } else {
                // A wait of zero or more seconds starts only at the head of the queue. Stopping
                // here also holds back everything queued after it.
                if (i != 0) break;
                if (c.mark == 0) {
                    // The smallest remainder is the time since the last of the finished commands
                    // ended. If a move of 0.5 s ended with 0.1 s to spare, the wait begins with
                    // 0.1 s already counted.
                    double least = *std::min_element(std::begin(budget), std::end(budget));
                    std::fill(std::begin(budget), std::end(budget), least);
                    c.elapsed = least;
                    c.mark = 1;
                } else {
                    c.elapsed += b;
                }
                used = c.length;
                if (used > c.elapsed) break;
            }
            // What is queued after a wait starts when the wait ends: every kind
            // keeps at most the time left after it.
            double left = c.elapsed - used;
            for (double& k : budget) k = std::min(k, left);
            commands.erase(commands.begin() + long(i));
            continue;
        }
        double step = b;
        c.elapsed += step;
        if (IsCameraKind(c.kind) && c.length < 0) {
            // Speed mode: the length is the 1/60 s steps the follow speed needs.
            float *g[4], *s[4];
            int n = Slots(c.kind, global, blur, g);
            Slots(c.kind, start, blurStart, s);
            int64_t steps = 0;
            for (int k = 0; k < n; ++k)
                steps = std::max(steps, CountSpeedSteps(std::fabs(double(c.target[k]) - *s[k]),
                                                        FollowSpeed(global, c.kind, k)));
            // Seven steps become about 0.117 s. The length is no longer negative, so this is done
            // once; no steps gives length 0 and the command ends right away.
            c.length = double(steps) / 60.0;
        }
        double t = c.length > 0 ? double(c.curve ? c.curve(c.elapsed / c.length) : c.elapsed / c.length) : 1.0;
        if (IsCameraKind(c.kind) && c.curve == t_lerp && c.length > 0) t = c.elapsed / c.length;
        bool done = c.length <= 0 || c.elapsed >= c.length;
        ApplyCommand(c, t, step);
        if (done) {
            // Time beyond the end passes to the next command of this kind: a length of 0.5 s with
            // 0.6 s elapsed leaves 0.1 s. It must be read before the erase, which invalidates c.
            b = c.elapsed - std::max(c.length, 0.0);
            commands.erase(commands.begin() + long(i));
            continue;
        }
        // An unfinished command uses up its kind's time, so later ones of the same kind are passed
        // over in this run.
        b = 0;
        ++i;
    }
}

bool CBaseField::Update(double elapsed) {
    RunFieldCommands(elapsed);
    if (shakeTime > 0) shakeTime = std::max(0.0, shakeTime - elapsed);
    // Clearing the amplitude here also ends a shake that was set with a time of zero or NaN.
    if (!(shakeTime > 0)) shakeAmplitude = 0;
    GlobalFieldMapInfo().cameraShake = shakeAmplitude;
    UpdateModelAnimation(elapsed, nullptr);
    if (!(blur.alpha > 0)) return true;
    if (!blurCapture) {
        if (!blurCaptureTried) {
            // Set before the attempt, so a failed creation is not repeated on every update.
            blurCaptureTried = true;
            D3DApplication* app = D3DApplication::Get();
            UINT w = app ? app->params.BackBufferWidth : 0, h = app ? app->params.BackBufferHeight : 0;
            D3DFORMAT format = app && app->params.BackBufferFormat != D3DFMT_UNKNOWN ? app->params.BackBufferFormat
                                                                                     : D3DFMT_X8R8G8B8;
            D3DTexture* t = nullptr;
            if (w && h && SUCCEEDED(D3D_CreateTexture(&t, w, h, D3DUSAGE_RENDERTARGET, format, D3DPOOL_DEFAULT)))
                blurCapture = t;
        }
        if (!blurCapture) return true;
    }
    blurClock += elapsed;
    // However many ticks are counted, the screen is copied at most once per update. If a copy
    // fails, the flag keeps its value and an earlier picture stays in use.
    if (CountPeriodicTicks(kFrame, blurClock, elapsed) > 0) {
        IDirect3DDevice9* dev = D3D_CurrentDevice();
        IDirect3DSurface9* back = nullptr;
        IDirect3DSurface9* dest = nullptr;
        if (dev && blurCapture->plain() && SUCCEEDED(dev->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back)) &&
            SUCCEEDED(blurCapture->plain()->GetSurfaceLevel(0, &dest)) &&
            SUCCEEDED(dev->StretchRect(back, nullptr, dest, nullptr, D3DTEXF_LINEAR)))
            blurCaptureValid = true;
        // Both getters add a reference to the surface, which has to be given back even when a
        // later call in the chain failed.
        if (dest) dest->Release();
        if (back) back->Release();
    }
    return true;
}

int CBaseField::DrawPass(int, uint32_t) { return 1; }

namespace {
int FieldPassCallback(int stage, uint32_t mask, void* user) {
    // Forwards to the virtual method, so a derived field's own pass is called; user must be the
    // CBaseField pointer that Draw hands over.
    return static_cast<CBaseField*>(user)->DrawPass(stage, mask);
}
}  // namespace

bool CBaseField::Draw(const RECT* rect) {
    IDirect3DDevice9* dev = D3D_CurrentDevice();
    D3DApplication* app = D3DApplication::Get();
    if (!dev || !app) return true;
    D3DVIEWPORT9 previous{};
    dev->GetViewport(&previous);
    RECT r = rect ? *rect : RECT{0, 0, LONG(app->params.BackBufferWidth), LONG(app->params.BackBufferHeight)};
    D3DVIEWPORT9 vp{DWORD(r.left), DWORD(r.top), DWORD(r.right - r.left), DWORD(r.bottom - r.top), 0.0f, 1.0f};
    D3D_SetViewport(&vp);
    SFieldMapInfo& global = GlobalFieldMapInfo();
    // An area of no height keeps the former aspect instead of dividing by zero. The value is set
    // ahead of Apply, so Apply can already use it.
    if (vp.Height) global.aspect = float(vp.Width) / float(vp.Height);
    global.Apply();
    D3D_UpdateViewProjection();
    ResetSpriteDrawnFlags();
    DrawSceneFieldFrame(&global, r, FieldPassCallback, this);
    // The caller's viewport is back before the blur is drawn, so the blur is not confined to rect.
    D3D_SetViewport(&previous);
    if (blur.alpha > 0 && blurCapture && blurCaptureValid) {
        float w = float(blurCapture->texture_width), h = float(blurCapture->texture_height);
        BlurRect b = BlurDrawRect(w, h, blur);
        D3DRectF dest{b.left, b.top, b.right, b.bottom};
        // Alpha is held to 1 so that it fits its byte: 0.5 gives 127 and the colour 0x7FFFFFFF.
        uint32_t alpha = uint32_t(std::floor(std::min(1.0f, blur.alpha) * 255.0f));
        D3DTexture::DrawRect(blurCapture, dest, nullptr, alpha << 24 | 0xFFFFFFu);
    }
    return true;
}

SFieldCamera CBaseField::GetCameraRecord() { return GlobalFieldMapInfo().camera; }

// Writes past wanted and the queue, so a camera command still running will move these values
// again.
void CBaseField::SetCameraRecord(const SFieldCamera& camera) { GlobalFieldMapInfo().camera = camera; }

void CBaseField::KeepCamera() {
    // Taken from the goal, not the live camera, so a call during a movement keeps the place it is
    // heading for.
    std::copy(std::begin(wanted.cameraOffset), std::end(wanted.cameraOffset), kept.cameraOffset);
    kept.camera = wanted.camera;
}

void CBaseField::RestoreCamera(double length, curve_t curve) {
    // The five commands are of different kinds and so run together. With a negative length the
    // offset has no speed mode and jumps to its value when its command runs.
    Issue(kFieldCameraOffset, kept.cameraOffset, length, curve);
    const float target[3] = {kept.camera.x, kept.camera.y, kept.camera.z};
    Issue(kFieldCameraTarget, target, length, curve);
    Issue(kFieldCameraYaw, &kept.camera.yaw, length, curve);
    Issue(kFieldCameraPitch, &kept.camera.pitch, length, curve);
    Issue(kFieldCameraDistance, &kept.camera.distance, length, curve);
}

void CBaseField::SetCameraShake(float amplitude, double time) {
    shakeAmplitude = amplitude;
    shakeTime = time;
}

void CBaseField::SetCameraEye(float x, float y, float z, double length, curve_t curve) {
    SFieldCamera& cam = GlobalFieldMapInfo().camera;
    // The vector points from the eye to the target. For a target at the origin and an eye at (0,
    // 3, -4) the distance is 5, the yaw 0 and the pitch asin(0.6), about 0.644.
    float dx = cam.x - x, dy = cam.y - y, dz = cam.z - z;
    float distance = std::sqrt(dx * dx + dy * dy + dz * dz);
    // An eye at the target has no direction: the angles stay as they are.
    if (distance > 1e-6f) {
        cam.distance = distance;
        cam.yaw = std::atan2(dx, dz);
        // Rounding can push the ratio just past 1, where asin would return NaN.
        cam.pitch = std::asin(std::max(-1.0f, std::min(1.0f, -dy / distance)));
    }
    // The live camera now sits at the given eye, and the commands below take that as their start
    // and lead back to the wanted camera. They must therefore follow the writes above.
    const float target[3] = {wanted.camera.x, wanted.camera.y, wanted.camera.z};
    SFieldCamera want = wanted.camera;
    Issue(kFieldCameraTarget, target, length, curve);
    Issue(kFieldCameraYaw, &want.yaw, length, curve);
    Issue(kFieldCameraPitch, &want.pitch, length, curve);
    Issue(kFieldCameraDistance, &want.distance, length, curve);
}

void CBaseField::MoveCameraAt(float dx, float dy, float dz, double length, curve_t curve) {
    const SFieldCamera& cam = GlobalFieldMapInfo().camera;
    // Counted from the live target at the time of the call: if x is passing 10 on its way to 20, a
    // dx of 5 gives 15, not 25.
    const float target[3] = {cam.x + dx, cam.y + dy, cam.z + dz};
    Issue(kFieldCameraTarget, target, length, curve);
}

}  // namespace field
