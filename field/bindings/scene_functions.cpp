/*
 * Two families of script calls work on scene objects. The OBJ_ functions look the object up by id
 * and act on it at once. The SCD_ functions change no object themselves: each builds an SSceneKey
 * with a kind, a start time and a payload, and appends it to the SceneDirector. A script therefore
 * calls ScriptScdBegin, then the key functions, then ScriptScdEnd, and a key sent outside that
 * span is dropped. Several camera functions record the same key kinds as the general object ones,
 * so the kind and not the function name decides what a key means.
 */
#include "field/bindings/scene_functions.h"

#include "field/scene_director.h"
#include "field/scene_objects.h"
#include "script/bindings/registration.h"

int tolua_scene_functions_open(lua_State* L);

namespace tovash {
namespace {

// The object of a script id through the list's cache, or null.
CObject* ScriptObject(int id) { return FindObjectCached(id).get(); }

// Shared body of the float getters: get picks one component from the object found. Since a missing
// object reads as 0, a script cannot tell it from an object whose value really is 0.
template <typename Get>
float ScriptObjRead(int id, Get get) {
    // ScriptObject strips the list's smart pointer down to a bare one that does not keep the
    // object alive, so use it within the call and do not store it.
    CObject* o = ScriptObject(id);
    return o ? get(*o) : 0.0f;
}

// Fills only the fields that every key shares; the caller adds the payload its kind needs and the
// rest stays at the SSceneKey defaults. Keys without a curve pass null, so SetCurveText has to
// accept it.
SSceneKey ScriptKey(int32_t kind, double time, double duration, const char* curve) {
    SSceneKey k;
    k.kind = kind;
    k.start = time;
    k.length = duration;
    k.SetCurveText(curve);
    return k;
}

// Common path of the position, offset, scale, centre, angle and colour keys. Only colour uses all
// four values; the others pass 0 for d.
void ScriptVectorKey(int32_t kind, double time, double duration, const char* curve, float a, float b, float c,
                     float d) {
    if (!SceneDirector::Get().IsRecording()) return;
    SSceneKey k = ScriptKey(kind, time, duration, curve);
    k.values[0] = a, k.values[1] = b, k.values[2] = c, k.values[3] = d;
    SceneDirector::Get().AddKey(k);
}

// A switch takes effect at one moment, so the key has length 0 and no curve.
void ScriptFlagKey(int32_t kind, double time, bool on) {
    if (!SceneDirector::Get().IsRecording()) return;
    SSceneKey k = ScriptKey(kind, time, 0, nullptr);
    k.flag = on;
    SceneDirector::Get().AddKey(k);
}

}  // namespace

void ScriptObjSetActive(int id, bool on) {
    if (CObject* o = ScriptObject(id)) o->SetFlag(kObjectActive, on);
}
void ScriptObjSetVisible(int id, bool on) {
    if (CObject* o = ScriptObject(id)) o->SetFlag(kObjectVisible, on);
}
void ScriptObjSetParam(int id, int index, int value) {
    if (CObject* o = ScriptObject(id)) o->SetParam(index, value);
}
void ScriptObjSetPos(int id, float x, float y, float z) {
    if (CObject* o = ScriptObject(id)) o->SetPos(x, y, z);
}
void ScriptObjSetOffset(int id, float x, float y, float z) {
    if (CObject* o = ScriptObject(id)) o->SetOffset(x, y, z);
}
void ScriptObjSetScale(int id, float x, float y, float z) {
    if (CObject* o = ScriptObject(id)) o->SetScale(x, y, z);
}
void ScriptObjSetCenter(int id, float x, float y, float z) {
    if (CObject* o = ScriptObject(id)) o->SetCenter(x, y, z);
}
void ScriptObjSetAngle(int id, float pitch, float yaw, float roll) {
    if (CObject* o = ScriptObject(id)) o->SetAngle(pitch, yaw, roll);
}
void ScriptObjSetColor(int id, float red, float green, float blue, float alpha) {
    if (CObject* o = ScriptObject(id)) o->SetColor(red, green, blue, alpha);
}
void ScriptObjSetDirID(int id, int dir) {
    if (CObject* o = ScriptObject(id)) o->SetDirId(dir);
}
void ScriptObjSetAnime(int id, const char* name, bool loop) {
    if (CObject* o = ScriptObject(id)) {
        // The clear must come first: in the other order it would act on the animation just
        // requested.
        o->ClearAnime();
        o->SetAnime(name, loop, 0);
    }
}
void ScriptObjSetTimeRate(int id, double rate) {
    if (CObject* o = ScriptObject(id)) o->SetTimeRate(rate);
}
void ScriptObjBackup(int id) {
    if (CObject* o = ScriptObject(id)) o->Backup();
}
void ScriptObjRestore(int id) {
    if (CObject* o = ScriptObject(id)) o->Restore();
}
int ScriptObjGetParam(int id, int index) {
    CObject* o = ScriptObject(id);
    return o ? o->GetParam(index) : 0;
}
float ScriptObjGetPosX(int id) { return ScriptObjRead(id, [](CObject& o) { return o.GetPos().x; }); }
float ScriptObjGetPosY(int id) { return ScriptObjRead(id, [](CObject& o) { return o.GetPos().y; }); }
float ScriptObjGetPosZ(int id) { return ScriptObjRead(id, [](CObject& o) { return o.GetPos().z; }); }
float ScriptObjGetOffsetX(int id) { return ScriptObjRead(id, [](CObject& o) { return o.GetOffset().x; }); }
float ScriptObjGetOffsetY(int id) { return ScriptObjRead(id, [](CObject& o) { return o.GetOffset().y; }); }
float ScriptObjGetOffsetZ(int id) { return ScriptObjRead(id, [](CObject& o) { return o.GetOffset().z; }); }
float ScriptObjGetScaleX(int id) { return ScriptObjRead(id, [](CObject& o) { return o.GetScale().x; }); }
float ScriptObjGetScaleY(int id) { return ScriptObjRead(id, [](CObject& o) { return o.GetScale().y; }); }
float ScriptObjGetScaleZ(int id) { return ScriptObjRead(id, [](CObject& o) { return o.GetScale().z; }); }
float ScriptObjGetCenterX(int id) { return ScriptObjRead(id, [](CObject& o) { return o.GetCenter().x; }); }
float ScriptObjGetCenterY(int id) { return ScriptObjRead(id, [](CObject& o) { return o.GetCenter().y; }); }
float ScriptObjGetCenterZ(int id) { return ScriptObjRead(id, [](CObject& o) { return o.GetCenter().z; }); }
// The angle vector holds pitch in x, yaw in y and roll in z, matching the argument order of
// ScriptObjSetAngle, so yaw comes from y although it is listed first here.
float ScriptObjGetYaw(int id) { return ScriptObjRead(id, [](CObject& o) { return o.GetAngle().y; }); }
float ScriptObjGetPitch(int id) { return ScriptObjRead(id, [](CObject& o) { return o.GetAngle().x; }); }
float ScriptObjGetRoll(int id) { return ScriptObjRead(id, [](CObject& o) { return o.GetAngle().z; }); }
// Colour is stored as a vector with red, green, blue and alpha in x, y, z and w.
float ScriptObjGetColorR(int id) { return ScriptObjRead(id, [](CObject& o) { return o.GetColor().x; }); }
float ScriptObjGetColorG(int id) { return ScriptObjRead(id, [](CObject& o) { return o.GetColor().y; }); }
float ScriptObjGetColorB(int id) { return ScriptObjRead(id, [](CObject& o) { return o.GetColor().z; }); }
float ScriptObjGetColorA(int id) { return ScriptObjRead(id, [](CObject& o) { return o.GetColor().w; }); }
int ScriptObjGetDirID(int id) {
    CObject* o = ScriptObject(id);
    return o ? o->GetDirId() : -1;
}
double ScriptObjGetAnimeTime(int id, const char* name) {
    CObject* o = ScriptObject(id);
    // An empty name is turned into null, so GetAnimeTime sees a single form of "no name". The null
    // test must precede the dereference.
    return o ? o->GetAnimeTime(name && *name ? name : nullptr) : 0;
}
double ScriptObjGetTimeRate(int id) {
    CObject* o = ScriptObject(id);
    return o ? o->GetTimeRate() : 0;
}

// Begin receives the pointer just as FindObjectCached returns it, not the bare one from
// ScriptObject. An unknown tag is not filtered out here: Begin is called with an empty pointer.
void ScriptScdBegin(int tag) { SceneDirector::Get().Begin(FindObjectCached(tag)); }
void ScriptScdEnd(double time) { SceneDirector::Get().End(time); }
int ScriptScdGetTag() { return SceneDirector::Get().GetTag(); }
void ScriptScdSetTimeRate(double time, double duration, const char* curve, double rate) {
    if (!SceneDirector::Get().IsRecording()) return;
    SSceneKey k = ScriptKey(kKeyTimeRate, time, duration, curve);
    // The rate is a double with a field of its own, which is why this key is built by hand and not
    // through ScriptVectorKey, whose values are floats.
    k.rate = rate;
    SceneDirector::Get().AddKey(k);
}
void ScriptScdSetActive(double time, bool on) { ScriptFlagKey(kKeyActive, time, on); }
void ScriptScdSetVisible(double time, bool on) { ScriptFlagKey(kKeyVisible, time, on); }
void ScriptScdSetRemove(double time, bool on) { ScriptFlagKey(kKeyRemove, time, on); }
// The index is recorded without a range check at this point. Index and value are integers in their
// own fields, apart from the float values.
void ScriptScdSetParam(double time, int index, int value) {
    if (!SceneDirector::Get().IsRecording()) return;
    SSceneKey k = ScriptKey(kKeyParam, time, 0, nullptr);
    k.index = index;
    k.value = value;
    SceneDirector::Get().AddKey(k);
}
// Records an ordinary position key; nothing here checks that the recorded object is a camera, so
// the same call also serves to move any other object.
void ScriptScdSetCameraEye(double time, double duration, const char* curve, float x, float y, float z) {
    ScriptVectorKey(kKeyPosition, time, duration, curve, x, y, z, 0);
}
void ScriptScdSetOffset(double time, double duration, const char* curve, float x, float y, float z) {
    ScriptVectorKey(kKeyOffset, time, duration, curve, x, y, z, 0);
}
void ScriptScdSetScale(double time, double duration, const char* curve, float x, float y, float z) {
    ScriptVectorKey(kKeyScale, time, duration, curve, x, y, z, 0);
}
// Shares the centre kind in the same way: x, y and z are stored as the object's centre, which a
// camera uses as its look-at point.
void ScriptScdSetCameraAt(double time, double duration, const char* curve, float x, float y, float z) {
    ScriptVectorKey(kKeyCenter, time, duration, curve, x, y, z, 0);
}
void ScriptScdSetAngle(double time, double duration, const char* curve, float x, float y, float z) {
    ScriptVectorKey(kKeyAngle, time, duration, curve, x, y, z, 0);
}
// The four speeds travel in the slots of a colour key, in the order r, g, b, a, so a colour key
// and a speed key are indistinguishable once recorded.
void ScriptScdSetCameraSpeed(double time, double duration, const char* curve, float r, float g, float b, float a) {
    ScriptVectorKey(kKeyColor, time, duration, curve, r, g, b, a);
}
// The duration is stored as the key's length, but there is no curve, since a motion name cannot be
// blended like a number.
void ScriptScdSetAnime(double time, double duration, const char* name, bool loop) {
    if (!SceneDirector::Get().IsRecording()) return;
    SSceneKey k = ScriptKey(kKeyMotion, time, duration, nullptr);
    k.SetMotion(name);
    k.loop = loop ? 1 : 0;
    SceneDirector::Get().AddKey(k);
}
// Backup and restore keys carry nothing but their kind and time. They bypass the helpers that test
// for an open recording, so each makes the test itself.
void ScriptScdSetBackup(double time) {
    if (!SceneDirector::Get().IsRecording()) return;
    SceneDirector::Get().AddKey(ScriptKey(kKeyBackup, time, 0, nullptr));
}
void ScriptScdSetRestore(double time) {
    if (!SceneDirector::Get().IsRecording()) return;
    SceneDirector::Get().AddKey(ScriptKey(kKeyRestore, time, 0, nullptr));
}
// Zoom is the z component of a scale key: a zoom of 2 records (1, 1, 2), exactly what
// ScriptScdSetScale records for 1, 1, 2. A scale key on the same object therefore addresses the
// same state.
void ScriptScdSetCameraZoom(double time, double duration, const char* curve, float zoom) {
    ScriptVectorKey(kKeyScale, time, duration, curve, 1, 1, zoom, 0);
}
// A lock of 7 at time 1.5 records index 0 and value 7 at 1.5. The id is not looked up here, and
// the recording test is the one in ScriptScdSetParam.
void ScriptScdSetCameraLock(double time, int lock) { ScriptScdSetParam(time, 0, lock); }

void install_scene_bindings() {
    script_binding::ProvideBindingUnit(script_binding::kSceneFunctionsUnit, tolua_scene_functions_open);
}

}  // namespace tovash
