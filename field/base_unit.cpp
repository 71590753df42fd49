/*
 * Keeps the list of units on a field and moves, animates and draws them. A unit enters the shared
 * list when constructed and leaves it when destroyed, and the last one to leave releases the
 * shadow texture and label font they share. Setters either change a value at once or queue an
 * action, and RunActions spends frame time on that queue. Update then turns the resulting
 * position, scale, colour, fade and motion into the state of whichever model LoadModel created.
 * Draw, DrawShadow and DrawLabel work from that state, so a change made after Update reaches the
 * model one Update later.
 */
#include "field/base_unit.h"

#include <algorithm>
#include <cmath>
#include <cctype>
#include <cstring>
#include <limits>

#include "contracts/effects.h"
#include "effect/effect_table.h"
#include "field/base_field.h"
#include "field/field_constants.h"
#include "field/field_map.h"
#include "field/model.h"
#include "field/unit_neighbours.h"
#include "foundation/files/resource_path.h"
#include "foundation/system/safe_format.h"
#include "foundation/system/state_reset.h"
#include "media/d3d/d3d_application.h"
#include "media/d3d/d3d_texture.h"
#include "media/d3d/d3d_transforms.h"
#include "media/text/d3d_font.h"
#include "media/text/font_presets.h"
#include "platform/win32/text.h"
#include "sprite/articulated/articulated.h"
#include "sprite/articulated/render_preprocess.h"
#include "sprite/sprite_object.h"

namespace field {
namespace {

constexpr double kDegrees = 57.295776;

// State common to the units. The list does not own its units, but the shadow and font are held
// here for as long as any unit is listed.
struct UnitShared {
    std::vector<CBaseUnit*> units;
    CBaseUnit* player = nullptr;
    CBaseUnit* cameraTarget = nullptr;
    D3DTexture* shadow = nullptr;
    D3DFont* font = nullptr;
    float fontHeight = 0;
};
UnitShared g;

// Nulls both pointers after release, because the constructor takes null as the sign to load them
// again for the next first unit.
void ReleaseShared() {
    if (g.shadow) g.shadow->Release();
    g.shadow = nullptr;
    if (g.font) g.font->Release();
    g.font = nullptr;
}

// Units are owned by the dungeon and the scripts; a reset forgets the list
// (the objects belong to their owners' own resets).
const foundation::StateReset kUnitsReset("field.units", foundation::kSubsystemLayer, [] {
    g.units.clear();
    g.player = g.cameraTarget = nullptr;
    g.shadow = nullptr;
    g.font = nullptr;
});

// Copies instead of casting because record fields need not be aligned: the double at offset 140 is
// not on an 8-byte boundary.
template <typename T>
T ReadAt(const uint8_t* bytes, size_t at) {
    T v;
    std::memcpy(&v, bytes + at, sizeof v);
    return v;
}

float Wrap2Pi(float a) { return FloatMod(a, kTwoPi); }

// Called with the unit as user data when the sprite's motion ends. Clearing `playing` is what lets
// RunActions finish a motion action queued with a negative length.
int SpriteEnd(ISprite*, double, void* user) {
    static_cast<CBaseUnit*>(user)->playing = false;
    return 1;
}

void MeshEvent(D3DObject*, const char*, const void*, void* user) { static_cast<CBaseUnit*>(user)->playing = false; }

}  // namespace

// The name cut to at most `limit` bytes without splitting a double-byte character.
std::string CutName(const char* name, size_t limit) {
    // A null name becomes an empty string.
    std::string s = name ? name : "";
    if (s.size() <= limit) return s;
    size_t at = 0;
    // Walks from the front because a trailing byte alone cannot be told from a lead byte. With
    // limit 31 and a double-byte character starting at byte 30, the step would reach 32, so the
    // cut falls at 30.
    while (at < limit) {
        size_t step = win::text::IsLeadByte(uint8_t(s[at])) ? 2 : 1;
        if (at + step > limit) break;
        at += step;
    }
    return s.substr(0, at);
}

// Compares the first `n` bytes only, and a string shorter than that does not match. With n equal
// to 0 the result is true.
bool EqualsIgnoringCase(const std::string& a, const std::string& b, size_t n) {
    if (a.size() < n || b.size() < n) return false;
    for (size_t i = 0; i < n; ++i)
        if (std::tolower(uint8_t(a[i])) != std::tolower(uint8_t(b[i]))) return false;
    return true;
}


// Reads one record of at least 180 bytes, in the machine's own byte order. Each text copy stops
// one byte short of the next field: the name takes bytes 4 to 34 and the next field starts at 36.
UnitDefinition DecodeUnitDefinition(const uint8_t* b) {
    UnitDefinition d;
    d.id = ReadAt<uint32_t>(b, 0);
    std::memcpy(d.name, b + 4, 31);
    d.modelKind = ReadAt<int32_t>(b, 36);
    std::memcpy(d.modelName, b + 40, 63);
    std::memcpy(d.defaultMotion, b + 104, 31);
    d.directionMode = ReadAt<int32_t>(b, 136);
    d.walkSpeed = ReadAt<double>(b, 140);
    d.modelScale = ReadAt<float>(b, 148);
    d.shadowSize = ReadAt<float>(b, 152);
    d.shadowHeight = ReadAt<float>(b, 156);
    d.height = ReadAt<float>(b, 160);
    d.unused[0] = ReadAt<float>(b, 164);
    d.unused[1] = ReadAt<float>(b, 168);
    d.angleOffset = ReadAt<float>(b, 172);
    d.blendTime = ReadAt<float>(b, 176);
    return d;
}

// ---- direction functions

float FloatMod(float a, float b) {
    // A zero divisor or an angle that is infinite or not a number gives 0, so callers need not
    // check.
    if (b == 0 || !std::isfinite(a)) return 0;
    double x = a;
    // Lifts a negative value above zero before fmod, which would keep the sign. For a = -7 and b =
    // 6.283 the quotient truncates to -1, two turns are added and 5.566 comes out. A tiny negative
    // value can round to `b` itself, so callers must accept the upper bound too.
    if (x < 0) x = x + (1 - std::trunc(x / b)) * b;
    float r = float(std::fmod(x, double(b)));
    return r < 0 ? r + b : r;
}

// Splits the circle into eight 45 degree sectors centred on the directions, hence the half sector
// added before dividing. For 340 degrees, 362.5 / 45 floors to 8, which the modulo turns back into
// 0.
int AngleToDirectionId(float radians) {
    double deg = double(radians) * kDegrees;
    if (!std::isfinite(deg)) return 0;
    deg = std::fmod(deg, 360.0);
    if (deg < 0) deg += 360.0;
    return int(std::floor((deg + 22.5) / 45.0)) % 8;
}

// Accepts ids outside 0..7, negative ones included: -1 becomes 7 and gives the step (-1, -1).
void DirectionStep(int id, int* dx, int* dz) {
    static const int kSteps[8][2] = {{0, -1}, {1, -1}, {1, 0}, {1, 1}, {0, 1}, {-1, 1}, {-1, 0}, {-1, -1}};
    int i = ((id % 8) + 8) % 8;
    *dx = kSteps[i][0];
    *dz = kSteps[i][1];
}

// Only the signs of the step count, so (5, -3) is treated as (1, -1) and gives 1. A zero step
// matches no entry and returns -1.
int DirectionFromStep(int dx, int dz) {
    int sx = (dx > 0) - (dx < 0), sz = (dz > 0) - (dz < 0);
    for (int id = 0; id < 8; ++id) {
        int x, z;
        DirectionStep(id, &x, &z);
        if (x == sx && z == sz) return id;
    }
    return -1;
}

bool IsDiagonalDirection(int id) { return (((id % 8) + 8) % 8) % 2 == 1; }

// Snaps a view angle in radians to one degree beside a multiple of 45, choosing the side from the
// previous angle. This keeps the chosen frame and mirroring from flickering at a boundary: at 350
// degrees now, a previous 10 gives 1 while a previous 300 gives 359.
float SnapViewAngle(float previous, float current) {
    double cd = double(current) * kDegrees, pd = double(previous) * kDegrees;
    // The bound keeps the later conversion to long in range; a current angle beyond it is passed
    // through unsnapped.
    if (!std::isfinite(cd) || std::fabs(cd) > 1e9) return current;
    // An unusable previous angle becomes -1, which `in` rejects for all its ranges.
    if (!std::isfinite(pd) || std::fabs(pd) > 1e9) pd = -1;
    long c = long(std::trunc(cd));
    long p = long(std::trunc(pd));
    auto in = [p](long lo, long hi) { return p >= 0 && p >= lo && p <= hi; };
    long r;
    // The ranges leave gaps, such as 21 to 24 and 66 to 69, where the current angle is returned
    // unchanged.
    if (c < 21 || c > 339) r = in(0, 179) ? 1 : 359;
    else if (c >= 25 && c <= 65) r = in(45, 224) ? 46 : 44;
    else if (c >= 70 && c <= 110) r = 91;
    else if (c >= 115 && c <= 155) r = in(135, 314) ? 136 : 134;
    else if (c >= 160 && c <= 200) r = p < 0 || p >= 180 ? 181 : 179;  // negative: past 180 unsigned
    else if (c >= 205 && c <= 245) r = in(45, 224) ? 224 : 226;
    else if (c >= 250 && c <= 290) r = 269;
    else if (c >= 295 && c <= 335) r = in(135, 314) ? 314 : 316;
    else return current;
    return float(double(r) * (3.14159265358979 / 180.0));
}

// Maps a view angle in degrees, 0 to 360, to a frame number and a mirror flag according to the
// mode. Modes 2, 4 and 6 reuse one side's frames by mirroring below 180 degrees; the others leave
// the flag false.
int DirectionFrame(int mode, float a, bool* mirror) {
    int o = int(std::floor((a + 22.5f) / 45.0f));
    int q = int(std::floor(a / 90.0f));
    bool left = a < 180;
    *mirror = false;
    switch (mode) {
        case 1: return 1;
        case 2: *mirror = left; return 1;
        case 3: return int(std::floor(a / 180.0f)) == 1 ? 7 : 1;
        case 4: *mirror = left; return q == 1 || q == 2 ? 1 : 3;
        case 5: {
            static const int k[4] = {5, 7, 1, 3};
            // The clamp covers an angle of exactly 360, where the quarter would be 4.
            return k[std::clamp(q, 0, 3)];
        }
        case 6: {
            // Nine entries because the sector around 0 is also reached from just below 360. At 90
            // degrees the index is 2 and at 270 it is 6; both give frame 2, mirrored only for the
            // first. The end frames 0 and 4 are not mirrored.
            static const int k[9] = {4, 3, 2, 1, 0, 1, 2, 3, 4};
            int s = k[std::clamp(o, 0, 8)];
            *mirror = left && s != 0 && s != 4;
            return s;
        }
        case 7: {
            static const int k[9] = {4, 5, 6, 7, 0, 1, 2, 3, 4};
            return k[std::clamp(o, 0, 8)];
        }
        default: return 0;
    }
}

// ---- the unit list

const std::vector<CBaseUnit*>& UnitList() { return g.units; }
// Returned by reference so that callers can assign it. The unit's destructor clears it, which
// keeps it from outliving the unit.
CBaseUnit*& PlayerUnit() { return g.player; }
CBaseUnit*& CameraTargetUnit() { return g.cameraTarget; }

bool UnitMatchesKey(const CBaseUnit& u, int key) {
    // A negative key selects by definition id, so -5 matches the units made from definition 5. The
    // 64-bit compare keeps the negation from overflowing and lets ids above the int range compare
    // properly.
    if (key < 0) return u.definition && int64_t(u.definition->id) == -int64_t(key);
    return u.number == key;
}

// Deletes the units that match the key and returns how many there were. The search starts over
// after each delete because the destructor erases the unit from this same list, which invalidates
// the iterator.
int ReleaseUnits(int key) {
    int released = 0;
    for (;;) {
        auto it = std::find_if(g.units.begin(), g.units.end(),
                               [key](const CBaseUnit* u) { return UnitMatchesKey(*u, key); });
        if (it == g.units.end()) return released;
        delete *it;
        ++released;
    }
}

CBaseUnit* FindUnit(int key) {
    // Keys -2 and -1 are taken here by the camera target and the player, and may return null.
    // ReleaseUnits has no such exception: there they mean definition ids 2 and 1.
    if (key == -2) return g.cameraTarget;
    if (key == -1) return g.player;
    for (CBaseUnit* u : g.units)
        if (UnitMatchesKey(*u, key)) return u;
    return nullptr;
}

// Used by the figure's end callback, which knows the figure but not its unit. Returns null when no
// listed unit holds it.
CBaseUnit* FindUnitByFigure(const articulated::CArticulated* figure) {
    for (CBaseUnit* u : g.units)
        if (u->definition && u->definition->modelKind == kUnitFigure && u->figure.get() == figure) return u;
    return nullptr;
}

// ---- the unit

CBaseUnit::CBaseUnit(uint32_t definition_id) : definition(FindUnitDefinition(definition_id)) {
    g.units.push_back(this);
    // A failed load leaves the pointer null, so the next unit constructed tries again and
    // DrawShadow draws nothing meanwhile.
    if (!g.shadow) {
        resource_path_t path = resource_path_t::from_key(22, "shadow");
        D3DTexture* t = nullptr;
        if (!path.empty() &&
            SUCCEEDED(D3D_CreateTextureFromFile(path, &t, 0, 0, D3DFMT_UNKNOWN, D3DPOOL_MANAGED, D3DX_DEFAULT, 0)))
            g.shadow = t;
    }
    if (!g.font) {
        D3DApplication* app = D3DApplication::Get();
        float width = app && app->params.BackBufferWidth ? float(app->params.BackBufferWidth) : 1024.0f;
        // Scales the label height with the back buffer width: 16 at 1024 wide, 32 at 2048.
        g.fontHeight = width * 16.0f / 1024.0f;
        D3DFontDesc desc = default_font;
        desc.logfont.lfHeight = LONG(g.fontHeight);
        g.font = D3D_CreateFontOrNull(desc);
    }
}

CBaseUnit::~CBaseUnit() {
    ReleaseModel();
    // Cleared here because both are plain pointers that other code reads through FindUnit and the
    // accessors.
    if (g.player == this) g.player = nullptr;
    if (g.cameraTarget == this) g.cameraTarget = nullptr;
    g.units.erase(std::remove(g.units.begin(), g.units.end(), this), g.units.end());
    if (g.units.empty()) ReleaseShared();
}

bool CBaseUnit::HasModel() const { return sprite || mesh || effect || figure; }

void CBaseUnit::ReleaseModel() {
    if (sprite) ISprite::Release(sprite);
    sprite = nullptr;
    figure.reset();
    if (mesh) mesh->Release();
    mesh = nullptr;
    delete effect;
    effect = nullptr;
}

// Replaces the model with one of the kind the definition names, and returns whether one now
// exists. The old model is gone even if loading fails. A null name means the definition's own
// model.
bool CBaseUnit::LoadModel(const char* name, int layer, float p1, float p2, double time) {
    ReleaseModel();
    if (!definition) return false;
    const char* model = name ? name : definition->modelName;
    int32_t kind = definition->modelKind;
    UINT previous = 1;
    switch (kind) {
        case kUnitSprite:
            // The divisor is global texture state, so it is set before the model is created and
            // put back to 1 below, once creation is over.
            previous = D3D_SetTextureDivisor(SpriteTextureDivisor());
            sprite = ISprite::Create(model, 1);
            if (sprite) {
                sprite->layer = layer;
                sprite->unit_pixels = 40.0f;
            }
            break;
        case kUnitFigure: {
            previous = D3D_SetTextureDivisor(SpriteTextureDivisor());
            resource_path_t path = resource_path_t::from_key(20, model);
            if (!path.empty()) figure = articulated::CArticulated::Create(path.c_str(), 1);
            break;
        }
        case kUnitMesh: {
            previous = D3D_SetTextureDivisor(MeshTextureDivisor());
            resource_path_t path = resource_path_t::from_key(25, model);
            if (!path.empty()) {
                auto* map = new CFieldMap;
                // PlaceMesh needs `fieldModel`, so a map without one is released and the unit
                // stays without a model.
                if (map->Create(path.c_str(), "*", nullptr, false) && map->fieldModel) {
                    map->fieldModel->flags &= uint8_t(~CModel::kAnimated);
                    mesh = map;
                } else {
                    map->Release();
                }
            }
            break;
        }
        case kUnitEffect: {
            previous = D3D_SetTextureDivisor(SpriteTextureDivisor());
            contracts::NamedEffectRecord r;
            r.position = D3DXVECTOR3(position.x, position.y + definition->height, position.z);
            r.direction = GetDirectionId() == 6 ? -1.0f : 1.0f;
            r.scale = definition->modelScale;
            r.time = time;
            r.p1 = p1;
            r.p2 = p2;
            effect = contracts::effects().SpawnEffectByName(model, r);
            break;
        }
        // No divisor has been set on this path, so returning early leaves nothing to put back.
        default: return false;
    }
    D3D_SetTextureDivisor(1);
    (void)previous;
    return HasModel();
}

// Only records the wish. The next Update compares it with `currentMotion` and starts the
// animation, and also clears `motionStart`, so a start time is used once.
void CBaseUnit::RequestMotion(const char* name, bool loop_on, double start) {
    motionPattern = name ? name : "";
    loop = loop_on;
    motionStart = start;
}

void CBaseUnit::SetMotion(const char* name) {
    playing = false;
    RequestMotion(name, false, 0);
}

// A zero length requests the motion at once, outside the queue. A positive length holds the queue
// entry for that time, and a negative one holds it until the motion reports its end.
void CBaseUnit::PlayMotion(const char* name, bool loop_on, double start, double length) {
    playing = false;
    if (std::isnan(length)) length = 0;
    if (length == 0) {
        RequestMotion(name, loop_on, start);
        return;
    }
    SUnitAction a;
    a.kind = kUnitMotion;
    // The entry holds the name in a fixed array, so longer names are cut at a character boundary.
    std::string cut = CutName(name, kMotionEntryChars);
    std::memcpy(a.motion, cut.data(), cut.size());
    a.loop = loop_on;
    a.motionStart = start;
    a.length = length;
    a.curve = t_lerp;
    actions.push_back(a);
}

// Common path of the setters. `target` must hold as many floats as the kind uses: one for a turn,
// three for a vector, four for a colour in the order red, green, blue, alpha.
void CBaseUnit::Change(int32_t kind, const float* target, int count, double length, curve_t curve) {
    if (std::isnan(length)) length = 0;  // a length that is no number would never end
    // There is one start value per kind, shared by the queued actions of that kind. It is taken
    // here, and ApplyAt moves it on to the target when an action completes, so chained actions
    // continue from one another.
    switch (kind) {
        case kUnitMove: startPosition = position; break;
        case kUnitOffset: startOffset = offset; break;
        case kUnitScale: startScale = scale; break;
        case kUnitTurn: startFacing = facing; break;
        case kUnitColor: startColor = color; break;
        default: break;
    }
    // A zero length acts at once only if no curve is given or nothing is queued. With a curve and
    // a busy queue it is queued instead, so that it happens in turn, for example after a wait.
    if (length == 0 && (!curve || actions.empty())) {
        // Drops queued actions of the same kind, which would otherwise overwrite the value on a
        // later frame.
        actions.erase(std::remove_if(actions.begin(), actions.end(),
                                     [kind](const SUnitAction& a) { return a.kind == kind; }),
                      actions.end());
        switch (kind) {
            case kUnitMove: position = D3DXVECTOR3(target[0], target[1], target[2]); break;
            case kUnitOffset: offset = D3DXVECTOR3(target[0], target[1], target[2]); break;
            case kUnitScale: scale = D3DXVECTOR3(target[0], target[1], target[2]); break;
            case kUnitTurn: facing = target[0]; break;
            case kUnitColor:
                color = ChannelByte(target[3]) << 24 | ChannelByte(target[0]) << 16 | ChannelByte(target[1]) << 8 |
                        ChannelByte(target[2]);
                break;
            default: break;
        }
        return;
    }
    SUnitAction a;
    a.kind = kind;
    std::copy(target, target + count, a.target);
    a.length = length;
    a.curve = curve ? curve : t_lerp;
    actions.push_back(a);
}

void CBaseUnit::MoveTo(const D3DXVECTOR3& t, double length, curve_t curve) {
    const float v[3] = {t.x, t.y, t.z};
    Change(kUnitMove, v, 3, length, curve);
}
void CBaseUnit::OffsetTo(const D3DXVECTOR3& t, double length, curve_t curve) {
    const float v[3] = {t.x, t.y, t.z};
    Change(kUnitOffset, v, 3, length, curve);
}
void CBaseUnit::ScaleTo(const D3DXVECTOR3& t, double length, curve_t curve) {
    const float v[3] = {t.x, t.y, t.z};
    Change(kUnitScale, v, 3, length, curve);
}
void CBaseUnit::TurnTo(float f, double length, curve_t curve) { Change(kUnitTurn, &f, 1, length, curve); }
// Unpacks to red, green, blue, alpha, the order in which Change and ApplyAt read the target.
void CBaseUnit::ColorTo(uint32_t argb, double length, curve_t curve) {
    const float v[4] = {float((argb >> 16) & 0xFF) / 255.0f, float((argb >> 8) & 0xFF) / 255.0f,
                        float(argb & 0xFF) / 255.0f, float(argb >> 24) / 255.0f};
    Change(kUnitColor, v, 4, length, curve);
}

// A positive wait starts once everything queued before it has finished. A negative one starts
// counting its absolute length as soon as the queue is scanned up to it, alongside earlier
// actions. Both hold back what comes after.
void CBaseUnit::QueueWait(double length) {
    SUnitAction wait;
    wait.kind = kUnitWait;
    wait.length = std::isnan(length) ? 0 : length;
    wait.curve = t_lerp;
    actions.push_back(wait);
}

void CBaseUnit::FaceDirection(int id, double half_turn_time) {
    TurnToward(float(((id % 8) + 8) % 8) * (kPi / 4), half_turn_time);
}

// The facing now, moved by a whole turn when that brings it within half a
// turn of `target` (both wrapped to 0..2 pi first), for the short way round.
static float ShortWayStart(float facing, float target) {
    float now = Wrap2Pi(facing);
    if (target - now > kPi) now += kTwoPi;
    else if (now - target > kPi) now -= kTwoPi;
    return now;
}

// Turns the short way at a constant rate, `half_turn_time` being the time for 180 degrees. From
// 350 to 10 degrees the start is rewritten as -10, so the turn covers 20 degrees and takes a ninth
// of that time.
void CBaseUnit::TurnToward(float target, double half_turn_time) {
    if (facing == target) return;
    const float to = Wrap2Pi(target), now = ShortWayStart(facing, to);
    // With no curve and zero length this applies at once and discards queued turns, so the turn
    // queued next starts from the adjusted angle.
    TurnTo(now, 0, nullptr);
    TurnTo(to, double(std::fabs(to - now)) / double(kPi) * half_turn_time, t_lerp);
}

void CBaseUnit::TurnTowardOver(float target, double length) {
    const float to = Wrap2Pi(target);
    TurnTo(ShortWayStart(facing, to), 0, nullptr);
    TurnTo(to, length, t_lerp);
}

void CBaseUnit::StartFade(bool show, double length) {
    if (std::isnan(length)) length = 0;
    // Keeps the visible fraction when a fade is interrupted: a timer of 1 in a fade of 2 becomes 2
    // in a fade of 4. Otherwise the timer starts at the end that matches the old `shown`, so this
    // must precede the assignments below.
    if (fadeLength > 0) fadeTimer = fadeTimer / fadeLength * length;
    else fadeTimer = shown ? length : 0;
    shown = show;
    fadeLength = length;
}

double CBaseUnit::Visibility() const {
    if (fadeLength > 0) {
        double v = fadeTimer / fadeLength;
        return v > 0 ? std::min(v, 1.0) : 0.0;  // an endless fade counts as hidden, not as a number
    }
    return shown ? 1.0 : 0.0;
}

// Adds up what is left of the matching actions. A negative length has no known end and gives the
// largest double. Different kinds run side by side, so the sum over all kinds can exceed the real
// time until the queue is empty.
double CBaseUnit::RemainingActionTime(int kind) const {
    double sum = 0;
    for (const SUnitAction& a : actions) {
        if (kind != kUnitAllKinds && a.kind != kind) continue;
        if (a.length < 0) return std::numeric_limits<double>::max();
        sum += std::max(0.0, a.length - a.elapsed);
    }
    return sum;
}

int CBaseUnit::GetDirectionId() const { return AngleToDirectionId(facing); }

void CBaseUnit::ApplyAt(int32_t kind, const float* target, double t, bool done) {
    if (kind == kUnitColor) {
        uint32_t packed = 0;
        const int shifts[4] = {16, 8, 0, 24};
        for (int i = 0; i < 4; ++i) {
            double s = double((startColor >> shifts[i]) & 0xFF) / 255.0;
            // On completion a curve that ends at 1 gives the exact target and one that ends at 0
            // gives the exact start, without rounding from the interpolation.
            double v = done && t >= 1 ? target[i] : done && t <= 0 ? s : s + (target[i] - s) * t;
            packed |= ChannelByte(v) << shifts[i];
        }
        if (done && t >= 1) startColor = packed;
        color = packed;
        return;
    }
    // Vectors are handled as three consecutive floats beginning at x; a turn uses the same loop
    // with one.
    float* value;
    float* start;
    int n = 3;
    switch (kind) {
        case kUnitMove: value = &position.x, start = &startPosition.x; break;
        case kUnitOffset: value = &offset.x, start = &startOffset.x; break;
        case kUnitScale: value = &scale.x, start = &startScale.x; break;
        case kUnitTurn: value = &facing, start = &startFacing, n = 1; break;
        default: return;
    }
    for (int i = 0; i < n; ++i) {
        // Writing the start as well makes the finished target the origin of the next action of
        // this kind.
        if (done && t >= 1) value[i] = start[i] = target[i];
        else if (done && t <= 0) value[i] = start[i];
        else value[i] = float(start[i] + (target[i] - start[i]) * t);
    }
}

// Advances the queue and returns whether a move with a nonzero length was processed. Kinds run in
// parallel, and actions of one kind run one after another.
bool CBaseUnit::RunActions(double elapsed) {
    if (actions.empty()) return false;
    // Each kind has its own share of the frame time. With two moves of 0.3 and 0.5 and a frame of
    // 0.4, the first finishes and the second already receives the remaining 0.1.
    double budget[kUnitActionKinds];
    std::fill(std::begin(budget), std::end(budget), elapsed);
    bool moved = false;
    float pending = -1;
    for (size_t i = 0; i < actions.size();) {
        SUnitAction& a = actions[i];
        // Must come before the kind is used as an index into the budget.
        if (a.kind < 0 || a.kind >= kUnitActionKinds) {
            actions.erase(actions.begin() + long(i));
            continue;
        }
        double& b = budget[a.kind];
        if (b <= 0) {
            ++i;
            continue;
        }
        if (a.kind == kUnitWait) {
            double used;
            if (a.length < 0) {
                a.elapsed += b;
                used = -a.length;
                if (used > a.elapsed) break;
            } else {
                // A positive wait counts only from the head of the queue. Breaking out also keeps
                // the later actions from starting.
                if (i != 0) break;
                if (a.mark == 0) {
                    // The wait begins when the slowest earlier action ended, hence the smallest
                    // remaining budget. If a move used 0.1 of a 0.25 frame, the wait starts with
                    // 0.15 already elapsed.
                    double least = *std::min_element(std::begin(budget), std::end(budget));
                    std::fill(std::begin(budget), std::end(budget), least);
                    a.elapsed = least;
                    a.mark = 1;
                } else {
                    a.elapsed += b;
                }
                used = a.length;
                if (used > a.elapsed) break;
            }
            // What is queued after a wait starts when the wait ends: every kind
            // keeps at most the time left after it.
            double left = a.elapsed - used;
            for (double& k : budget) k = std::min(k, left);
            actions.erase(actions.begin() + long(i));
            continue;
        }
        a.elapsed += b;
        double effective = a.length;
        double t = a.length > 0 ? double(a.curve(a.elapsed / a.length)) : 1.0;
        bool done = a.length <= 0 || a.elapsed >= a.length;
        switch (a.kind) {
            case kUnitMove: {
                if (a.length == 0) break;
                moved = true;
                D3DXVECTOR3 to(a.target[0], a.target[1], a.target[2]);
                // A unit turns toward its move unless its direction is fixed or a turn still has
                // time to run, so an explicit turn takes precedence.
                if (to != startPosition && !fixedDirection && RemainingActionTime(kUnitTurn) == 0)
                    pending = Wrap2Pi(std::atan2(to.x - startPosition.x, to.z - startPosition.z));
                // A negative length means moving at the definition's walk speed: a distance of 6
                // at speed 3 takes 2. Without a usable speed the move completes at once.
                if (a.length < 0) {
                    D3DXVECTOR3 d = to - startPosition;
                    double distance = std::sqrt(double(d.x) * d.x + double(d.y) * d.y + double(d.z) * d.z);
                    double speed = definition ? definition->walkSpeed : 0;
                    effective = speed > 0 ? distance / speed : 0;
                    t = effective > 0 ? double(a.curve(a.elapsed / effective)) : 1.0;
                    done = t >= 1 || !(effective > 0) || a.elapsed >= effective;
                }
                break;
            }
            case kUnitMotion:
                if (a.mark == 0) {
                    RequestMotion(a.motion, a.loop, a.motionStart);
                    playing = true;
                    a.mark = 1;
                    // The model starts the motion only in the next Update, so the action has to
                    // last beyond this frame before `playing` can tell whether it ended.
                    if (a.length < 0) done = false;
                } else if (a.length < 0) {
                    done = !playing;
                }
                if (a.length < 0) effective = a.elapsed;  // waited for the motion's end: nothing handed on
                if (a.length >= 0 && done) playing = false;
                break;
            default: break;
        }
        if (a.kind != kUnitMotion) ApplyAt(a.kind, a.target, t, done);
        if (done) {
            // The unused time goes to the next action of the same kind, so a chain loses no time
            // at frame boundaries.
            b = a.elapsed - std::max(effective, 0.0);
            actions.erase(actions.begin() + long(i));
            continue;
        }
        b = 0;
        ++i;
    }
    // Applied after the loop because TurnTo erases turn actions from the queue that the loop is
    // walking.
    if (pending >= 0) TurnTo(pending, 0, nullptr);
    return moved;
}

std::string ChooseViewMotion(const std::string& p, float r, float angle_offset, int mode, float* view_angle,
                             bool* mirror, size_t* suffix) {
    // A pattern whose second last character is a percent sign takes the direction frame as its
    // number: "walk_%d" with frame 3 gives "walk_3". Other names are used as they are, with the
    // view angle unsnapped.
    if (p.size() >= 2 && p[p.size() - 2] == '%') {
        *view_angle = SnapViewAngle(*view_angle, r);
        float a = FloatMod(float(double(*view_angle) * kDegrees + angle_offset), 360.0f);
        int s = DirectionFrame(mode, a, mirror);
        *suffix = 2;
        // The pattern comes from data or a script: only its one number is filled in.
        std::string name = foundation::safe_format(p, {s});
        return CutName(name.c_str(), 31);
    }
    *view_angle = r;
    float a = FloatMod(float(double(r) * kDegrees + angle_offset), 360.0f);
    *mirror = a < 180;
    *suffix = 0;
    return CutName(p.c_str(), 31);
}

std::string CBaseUnit::ChooseMotionName(bool* mirror, size_t* suffix) {
    float yaw = GlobalFieldMapInfo().camera.yaw;
    // The facing as seen from the camera: facing 0 with a yaw of a quarter turn gives three
    // quarters of a turn. Camera movement alone can thus change the chosen motion name.
    float r = FloatMod(FloatMod(facing, kTwoPi) - FloatMod(yaw, kTwoPi), kTwoPi);
    float angle_offset = definition ? definition->angleOffset : 0;
    int mode = directionModeOverride != kNoDirectionOverride ? directionModeOverride
               : definition                                  ? definition->directionMode
                                                             : 0;
    return ChooseViewMotion(motionPattern, r, angle_offset, mode, &viewAngle, mirror, suffix);
}

void CBaseUnit::PlaceFlatModel(double step, uint32_t draw_color, const D3DXVECTOR3& p, const D3DXVECTOR3& s) {
    bool mirror = false;
    size_t suffix = 0;
    std::string name = ChooseMotionName(&mirror, &suffix);
    // SetAnimation is called only when the name changes, not on each frame. Case is ignored.
    if (!motionPattern.empty() && !(currentMotion.size() == name.size() &&
                                     EqualsIgnoringCase(currentMotion, name, name.size()))) {
        size_t keep = name.size() >= suffix ? name.size() - suffix : 0;
        // If the names differ only in the direction suffix, it is the same motion from another
        // side, so it continues from the current time instead of restarting.
        bool variant = !currentMotion.empty() && EqualsIgnoringCase(currentMotion, name, keep);
        double start = motionStart;
        bool ok = false;
        if (figure) {
            if (variant) start = figure->elapsed();
            ok = figure->SetAnimation(figure->FindAnimation(name.c_str()), loop, start);
            if (ok) motionLength = figure->GetDuration();
        } else if (sprite) {
            if (variant) start = sprite->total_time;
            ok = sprite->SetAnimation(name.c_str(), loop ? 25 : 9, start);
            if (ok) motionLength = sprite->GetAnimationLength(nullptr);
        }
        // A motion that could not start will not report an end, so `playing` is cleared here to
        // release an action waiting for it. The name is still recorded, which keeps the failed
        // start from being repeated each frame.
        if (!ok) playing = false;
        currentMotion = name;
    }
    if (figure) {
        // Set before Update, since the motion can end during that call. The unit is looked up by
        // its figure rather than captured.
        figure->onEnd = [](const articulated::CArticulated::Ptr& f, double) {
            if (CBaseUnit* u = FindUnitByFigure(f.get())) u->playing = false;
        };
        figure->SetFlag(mirror);
        figure->Update(step);
        D3DApplication* app = D3DApplication::Get();
        // Shifts the figure against the view direction by `depthBias`; sprites receive the same
        // value through their scale array.
        D3DXVECTOR3 at = app ? p - app->view_direction * depthBias : p;
        figure->SetWorldPosition(at.x, at.y, at.z);
        figure->SetScale(s.x, s.y);
        figure->SetColor(draw_color);
        figure->SetScalar(0);
    } else if (sprite) {
        sprite->on_end = SpriteCallback{SpriteEnd, this};
        if (mirror) sprite->flags |= kSpriteMirrorX;
        else sprite->flags &= ~kSpriteMirrorX;
        sprite->Update(step);
        sprite->world[0] = p.x, sprite->world[1] = p.y, sprite->world[2] = p.z;
        sprite->scale[0] = s.x, sprite->scale[1] = s.y, sprite->scale[2] = depthBias;
        sprite->color = draw_color;
    }
}

void CBaseUnit::PlaceMesh(double step, uint32_t draw_color, const D3DXVECTOR3& p, const D3DXVECTOR3& s) {
    CModel* model = mesh ? mesh->fieldModel : nullptr;
    if (!model || !model->mesh) return;
    D3DObject* object = model->mesh;
    if (object->set_count > 0 && !motionPattern.empty() && currentMotion != motionPattern) {
        float blend = definition ? definition->blendTime : 0;
        if (FAILED(object->SetAnimation(motionPattern.c_str(), blend))) playing = false;
        // SetAnimation takes no start time here, so the model is advanced to it afterwards.
        if (motionStart > 0) model->Advance(motionStart, 0xFFFFFFFFu, nullptr);
        if (!loop)
            object->flags = (object->flags & ~(0xFu << D3DObject::kPlayRuleShift)) | (1u << D3DObject::kPlayRuleShift);
        motionLength = object->GetAnimationPeriod(motionPattern.c_str());
        currentMotion = motionPattern;
    }
    object->event_callback = MeshEvent;
    object->event_user = this;
    viewAngle = facing;
    // The offset is in degrees and the facing in radians. Camera yaw plays no part, as the mesh is
    // turned in the world itself.
    float angle = (definition ? definition->angleOffset : 0) / float(kDegrees) + facing;
    D3DXMATRIX sm, rm, tm, world;
    D3DXMatrixScaling(&sm, s.x, s.y, s.z);
    D3DXMatrixRotationY(&rm, angle);
    D3DXMatrixTranslation(&tm, p.x, p.y, p.z);
    // Direct3D multiplies row vectors, so this order scales first, then rotates about the model's
    // own origin, then moves it into place.
    world = sm * rm * tm;
    model->SetWorldMatrix(world);
    object->SetVertexColor(int(draw_color >> 24));
    if (shown) model->flags |= CModel::kDrawn;
    else model->flags &= uint8_t(~CModel::kDrawn);
    model->Advance(step, 0xFFFFFFFFu, nullptr);
}

// Advances the fade and the model, then places the model. It does not run the queue, so RunActions
// has to come first for its results to show in the same frame. Without a model even the fade
// stands still.
void CBaseUnit::Update(double elapsed) {
    if (!HasModel()) return;
    // `timeRate` affects only the model's animation; the fade below uses the unscaled time.
    double step = elapsed * timeRate;
    if (shown) {
        // The timer climbs to the fade length when showing and falls to 0 when hiding. At either
        // end the length becomes 0, and Visibility then depends on `shown` alone.
        fadeTimer = std::min(fadeTimer + elapsed, fadeLength);
        if (fadeTimer >= fadeLength) fadeLength = 0;
    } else {
        fadeTimer = std::max(fadeTimer - elapsed, 0.0);
        if (fadeTimer <= 0) fadeLength = 0;
    }
    double v = Visibility();
    // The fade scales the colour's own alpha: 255 at half visibility becomes 127.
    uint32_t alpha = uint32_t(std::floor(double(color >> 24) * v));
    uint32_t draw_color = (color & 0xFFFFFFu) | std::min(alpha, 255u) << 24;
    float h = definition ? definition->height : 0;
    float ms = definition ? definition->modelScale : 1;
    D3DXVECTOR3 p = position + offset + D3DXVECTOR3(0, h, 0);
    D3DXVECTOR3 s(scale.x * ms, scale.y * ms, scale.z * ms);
    if (sprite || figure) PlaceFlatModel(step, draw_color, p, s);
    else if (effect) {
        effect->time += step;
        effect->Update(step);
        effect->SetPosition(p);
        effect->SetScale(s.x);
        effect->SetAlpha(int32_t(draw_color >> 24));
    } else if (mesh) {
        PlaceMesh(step, draw_color, p, s);
    }
    // The start time belongs to one request, so a later change of motion begins at 0 unless asked
    // otherwise.
    motionStart = 0;
}

// Draws sprites and figures only; effects and meshes are not drawn from here. The layer is checked
// only for sprites.
void CBaseUnit::Draw(int pass, int layer) {
    if (sprite) {
        if (layer != sprite->layer) return;
        if ((color >> 24) < 255) {
            // A sprite with a translucent colour draws both of its passes together in pass 1 and
            // nothing in the others; an opaque one draws each pass as it comes.
            if (pass == 1) {
                sprite->Draw3D(0);
                sprite->Draw3D(1);
            }
            return;
        }
        sprite->Draw3D(pass);
    } else if (figure) {
        if (pass == 1) return;
        articulated::CInternalTransformRenderPreprocess3D preprocess(false, 0, false);
        std::vector<int> groups;
        if (pass == 0) groups = {1};
        else if (pass == 2) groups = {2};
        else if (pass == 3) groups = {3};
        figure->Draw(preprocess, groups);
    }
}

// Projects the four ground corners of the shadow to the screen. Returns false without a definition
// or if a corner cannot be projected, and `out` may then be partly filled.
bool CBaseUnit::ShadowCorners(D3DXVECTOR4 out[4], float* half_width, float* half_depth) const {
    if (!definition) return false;
    float e = sprite || figure ? 0.7f : 1.0f;
    // The definition's size taken by the unit's x scale; the half width takes
    // the x scale once more, the half depth the z scale.
    float base = definition->modelScale * definition->shadowSize * scale.x;
    // With model scale 1, shadow size 4 and unit scale 2 in x and 1 in z, the base is 8, the half
    // width 16 and the half depth 8, or 5.6 for a sprite or figure.
    float hx = base * scale.x;
    float hz = base * scale.z * e;
    float y = definition->shadowHeight + 0.2f;
    float x = position.x + offset.x, z = position.z + offset.z;
    // The order left, right, left, right suits the triangle strip and the texture coordinates in
    // DrawShadow, so the two must change together.
    const D3DXVECTOR3 corners[4] = {{x - hx, y, z + hz}, {x + hx, y, z + hz}, {x - hx, y, z - hz}, {x + hx, y, z - hz}};
    if (half_width) *half_width = hx;
    if (half_depth) *half_depth = hz;
    for (int i = 0; i < 4; ++i)
        if (!D3D_ProjectPoint(&out[i], &corners[i], nullptr, true)) return false;
    return true;
}

void CBaseUnit::DrawShadow(bool use_sprite_shadow) {
    if (!g.shadow || !definition || definition->shadowSize == 0) return;
    float y = definition->shadowHeight + 0.2f;
    if (use_sprite_shadow && sprite) {
        // The sprite's own shadow weakens with height: 128 at height 0, falling to 89 at 10 and
        // above.
        float h = std::clamp((offset.y + position.y) / 10.0f, 0.0f, 1.0f);
        sprite->DrawByBlend(5, std::floor(((1 - h) * 0.3f + 0.7f) * 128.0f), y);
        return;
    }
    D3DXVECTOR4 c[4];
    if (!ShadowCorners(c, nullptr, nullptr)) return;
    float gh = definition->height + offset.y;
    // The textured shadow is full below a height of 10 and gone at 20; at 15 the factor is 0.5.
    // The height here is the definition's plus the offset, without the position.
    float w = gh < 10 ? 1.0f : gh < 20 ? 1.0f - (gh - 10) / 10.0f : 0.0f;
    uint32_t k = uint32_t(std::floor(double(color >> 24) * Visibility() * w));
    k = std::min(k, 255u);
    // The same value goes into alpha and all colour channels, so the shadow's colour fades
    // together with its opacity.
    D3DCOLOR vc = k << 24 | k << 16 | k << 8 | k;
    struct Vertex {
        float x, y, z, rhw;
        D3DCOLOR color;
        float u, v;
    } quad[4];
    const float uv[4][2] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
    for (int i = 0; i < 4; ++i) quad[i] = {c[i].x, c[i].y, c[i].z, c[i].w, vc, uv[i][0], uv[i][1]};
    // The corners are already in screen space, so the vertex format carries rhw and skips the
    // transform.
    D3DTexture::DrawPrimitive(g.shadow, D3DPT_TRIANGLESTRIP, D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1, 2, quad,
                              sizeof(Vertex));
}

void CBaseUnit::DrawLabel(const char* text) {
    if (!g.font || !text) return;
    float h = definition ? definition->height : 0;
    D3DXVECTOR3 at(position.x + offset.x, position.y + offset.y + h, position.z + offset.z);
    D3DXVECTOR4 screen;
    if (!D3D_ProjectPoint(&screen, &at, nullptr, true)) return;
    // Checked before the casts below, because converting a float outside the int range is
    // undefined.
    if (!std::isfinite(screen.x) || !std::isfinite(screen.y) || std::fabs(screen.x) > 1e6f || std::fabs(screen.y) > 1e6f)
        return;
    float fh = g.fontHeight;
    // Places the label one font height above the projected point for the player and for effects,
    // and with its top at that point for other units.
    float k = this == g.player || effect ? -fh : fh;
    // Centres the text on the estimate that a byte is half as wide as the font is high: 8 bytes at
    // height 16 shift it left by 32.
    int x = int(screen.x) - int(std::floor(float(std::strlen(text)) * fh / 4));
    int y = int(screen.y - fh / 2 + k / 2);
    // The font is shared, so its colour is put back after the black copy, offset by 2 pixels, and
    // the white text over it.
    uint32_t saved = g.font->color;
    g.font->color = 0xFF000000u;
    g.font->DrawString(x + 2, y + 2, text, nullptr);
    g.font->color = 0xFFFFFFFFu;
    g.font->DrawString(x, y, text, nullptr);
    g.font->color = saved;
}

}  // namespace field
