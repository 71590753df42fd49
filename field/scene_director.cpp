/*
 * Plays recorded key tracks on scene objects. Begin opens a track with the object's present values
 * as its base, AddKey appends to the track being recorded, and End closes it with an end key; Step
 * then advances the track's clock and writes the outcome to the object. Each step replays the keys
 * from the base, so blended values follow from the clock, while one-shot keys act only in the step
 * that crosses their start. All tracks sit in one shared director, at most one per live object,
 * and hold their object weakly.
 */
#include "field/scene_director.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "field/base_unit.h"
#include "field/interpolation_curves.h"
#include "field/scene_objects.h"
#include "foundation/system/state_reset.h"

namespace tovash {
namespace {

SceneDirector g_director;

const foundation::StateReset kDirectorReset("field.scene_director", foundation::kSubsystemLayer,
                                            [] { g_director.Clear(); });

// bytes must be at least 1: the limit of bytes - 1 leaves room for the terminator, which the zero
// fill supplies.
void CopyCut(char* out, size_t bytes, const char* text) {
    std::string cut = field::CutName(text, bytes - 1);
    std::memset(out, 0, bytes);
    std::memcpy(out, cut.data(), cut.size());
}

// The order here must match the member order of Values.
SceneDirector::Values ReadObjectValues(const CObject& o) {
    return {o.GetPos(), o.GetOffset(), o.GetScale(), o.GetCenter(), o.GetAngle(), o.GetColor()};
}

// Moves each component whose target is a number: current from base by the
// factor, base to where the key ends.
void BlendComponents(float* current, float* base, const float* target, int count, float factor, float end_factor) {
    // A NaN target leaves that component to other keys. Moving base as well lets keys chain: from
    // 0, a finished key to 10 sets base to 10, and a following linear key to 20 at half its length
    // gives 15.
    for (int i = 0; i < count; ++i) {
        if (std::isnan(target[i])) continue;
        float from = base[i];
        current[i] = from + (target[i] - from) * factor;
        base[i] = from + (target[i] - from) * end_factor;
    }
}

// Callers step on from x to the next two floats, three for colour, so the components must lie side
// by side.
float* VectorSlot(SceneDirector::Values& v, int32_t kind) {
    switch (kind) {
        case kKeyPosition: return &v.position.x;
        case kKeyOffset: return &v.offset.x;
        case kKeyScale: return &v.scale.x;
        case kKeyCenter: return &v.center.x;
        case kKeyAngle: return &v.angles.x;
        case kKeyColor: return &v.color.x;
        default: return nullptr;
    }
}

}  // namespace

void SSceneKey::SetCurveText(const char* text) {
    CopyCut(curveText, sizeof curveText, text ? text : "");
    // The lookup uses the cut text, the same string Step evaluates by name when curve is null.
    curve = field::CurveByName(curveText);
}

void SSceneKey::SetMotion(const char* name) { CopyCut(motion, sizeof motion, name ? name : ""); }

SceneDirector& SceneDirector::Get() { return g_director; }

// The expiry test matters because a new object can reuse the address of a dead one.
SceneDirector::Track* SceneDirector::Find(const CObject* object) {
    for (auto& t : tracks_)
        if (t->address == object && !t->object.expired()) return t.get();
    return nullptr;
}

const SceneDirector::Track* SceneDirector::Find(const CObject* object) const {
    return const_cast<SceneDirector*>(this)->Find(object);
}

// Looking up by serial rather than pointer means that erasing the recorded track just ends the
// recording; 0 stands for none.
SceneDirector::Track* SceneDirector::Recording() {
    if (!recording_) return nullptr;
    for (auto& t : tracks_)
        if (t->serial == recording_) return t.get();
    return nullptr;
}

const SceneDirector::Track* SceneDirector::Recording() const {
    return const_cast<SceneDirector*>(this)->Recording();
}

// Also sweeps out the tracks of objects that have died.
void SceneDirector::Erase(const CObject* object) {
    std::erase_if(tracks_, [object](const std::unique_ptr<Track>& t) {
        return t->object.expired() || t->address == object;
    });
}

bool SceneDirector::Begin(const std::shared_ptr<CObject>& object) {
    // A Begin for no object ends the recording before it: the keys that
    // follow must not land on the object recorded last.
    if (!object) {
        recording_ = 0;
        return false;
    }
    Erase(object.get());
    auto track = std::make_unique<Track>();
    track->object = object;
    track->address = object.get();
    track->serial = nextSerial_++;
    track->base = ReadObjectValues(*object);
    recording_ = track->serial;
    tracks_.push_back(std::move(track));
    return true;
}

void SceneDirector::AddKey(const SSceneKey& key) {
    if (Track* t = Recording()) t->keys.push_back(key);
}

// Without the end key a track would stay and keep writing its last values at every step.
bool SceneDirector::End(double time) {
    Track* t = Recording();
    recording_ = 0;
    if (!t) return false;
    SSceneKey key;
    key.kind = kKeyEnd;
    key.start = time;
    t->keys.push_back(key);
    return true;
}

int32_t SceneDirector::GetTag() const {
    const Track* t = Recording();
    if (!t) return 0;
    std::shared_ptr<CObject> o = t->object.lock();
    return o ? o->id : 0;
}

bool SceneDirector::IsRecording() const { return Recording() != nullptr; }

bool SceneDirector::Remove(const CObject* object) {
    if (!Find(object)) return false;
    Erase(object);
    return true;
}

const std::vector<SSceneKey>* SceneDirector::Keys(const CObject* object) const {
    const Track* t = Find(object);
    return t ? &t->keys : nullptr;
}

bool SceneDirector::HasTrack(const CObject* object) const { return Find(object) != nullptr; }

void SceneDirector::Clear() {
    tracks_.clear();
    recording_ = 0;
}

bool SceneDirector::Step(CObject* object, double step) {
    // A key's action (a motion start) may update the object again; that
    // inner update leaves the track alone.
    if (stepping_ || !object) return false;
    Track* t = Find(object);
    if (!t) return false;
    // A track stepped before its first key is dropped, and later AddKey and End calls then find no
    // recording.
    if (t->keys.empty()) {
        Erase(object);
        return false;
    }
    stepping_ = true;
    double previous = t->clock;
    t->clock += step;
    const double clock = t->clock;
    Values current = t->base, base = t->base;
    bool ended = false;
    // The keys are copied: an action must not see the vector change.
    const std::vector<SSceneKey> keys = t->keys;
    for (const SSceneKey& k : keys) {
        // A start counts as passed only once the clock is beyond it. With a start of 1.0, a step
        // landing on 1.0 does nothing; the next, to 1.1, sees previous <= 1.0 and fires the key
        // once. A start of 0 fires in the first step.
        if (!(clock > k.start)) continue;
        // Zero length means an immediate jump to the end of the curve and avoids the division.
        double p = k.length > 0 ? std::clamp((clock - k.start) / k.length, 0.0, 1.0) : 1.0;
        bool crossed = previous <= k.start;
        switch (k.kind) {
            case kKeyPosition:
            case kKeyOffset:
            case kKeyScale:
            case kKeyCenter:
            case kKeyAngle:
            case kKeyColor: {
                float factor = k.curve ? k.curve(p) : field::EvaluateNamedCurve(k.curveText, p);
                // A curve need not end at 1: one that returns to 0 leaves base unchanged, so the
                // next key starts from the old value.
                float end_factor = k.curve ? k.curve(1.0) : field::EvaluateNamedCurve(k.curveText, 1.0);
                int count = k.kind == kKeyColor ? 4 : 3;
                BlendComponents(VectorSlot(current, k.kind), VectorSlot(base, k.kind), k.values, count, factor,
                                end_factor);
                break;
            }
            case kKeyTimeRate:
                if (crossed) object->SetTimeRate(k.rate);
                break;
            case kKeyActive:
                if (crossed) object->SetFlag(kObjectActive, k.flag);
                break;
            case kKeyVisible:
                if (crossed) object->SetFlag(kObjectVisible, k.flag);
                break;
            case kKeyRemove:
                if (crossed) object->SetFlag(kObjectRemove, k.flag);
                break;
            case kKeyParam:
                if (crossed) object->SetParam(k.index, k.value);
                break;
            case kKeyMotion:
                if (crossed) {
                    object->ClearAnime();
                    // Passes on the overshoot: a key at 1.0 reached by a step to 1.1 hands over
                    // 0.1.
                    object->SetAnime(k.motion, k.loop != 0, clock - k.start);
                }
                break;
            case kKeyBackup:
                if (crossed) object->Backup();
                break;
            case kKeyRestore:
                // Not limited to the crossing step, since every replay starts from the track's
                // base again; rereading the object discards what earlier keys blended and gives
                // later keys the restored values to build on.
                object->Restore();
                current = base = ReadObjectValues(*object);
                break;
            // The loop goes on, so keys listed after this one still apply, and the final values
            // are written before the track is erased.
            case kKeyEnd: ended = true; break;
            default: break;
        }
    }
    object->SetPosVec(current.position);
    object->SetOffsetVec(current.offset);
    object->SetScaleVec(current.scale);
    object->SetCenterVec(current.center);
    object->SetAngleVec(current.angles);
    object->SetColorVec(current.color);
    if (ended) Erase(object);
    stepping_ = false;
    return true;
}

}  // namespace tovash
