/*
 * Script calls select units by key and act on them through CBaseUnit. Setters reach every unit
 * that UnitMatchesKey accepts, working from a copied list, while getters answer for the first
 * match in list order and fall back to a fixed value when there is none. The event functions stand
 * apart: they compare the unit's number directly and never consult the definition id.
 */
#include "field/bindings/unit_functions.h"

#include <cstdint>
#include <vector>

#include "field/base_field.h"
#include "field/base_unit.h"
#include "script/bindings/registration.h"

int tolua_unit_functions_open(lua_State* L);

namespace field {
namespace {

// The units a key addresses, in list order (a copy: callers may change the list).
std::vector<CBaseUnit*> AddressedUnits(int key) {
    std::vector<CBaseUnit*> out;
    for (CBaseUnit* u : UnitList())
        if (UnitMatchesKey(*u, key)) out.push_back(u);
    return out;
}

// Stops at the first match, so when several units share a key the getters report the one created
// earliest.
CBaseUnit* FirstAddressedUnit(int key) {
    for (CBaseUnit* u : UnitList())
        if (UnitMatchesKey(*u, key)) return u;
    return nullptr;
}

}  // namespace

void ScriptUnitSetEventNo(int key, int number) {
    // The sign is dropped, so keys 5 and -5 both select units numbered 5. Widening before negating
    // matters for the smallest int, whose negation does not fit in an int.
    const int64_t wanted = key < 0 ? -int64_t(key) : int64_t(key);
    for (CBaseUnit* u : UnitList())
        if (int64_t(u->number) == wanted) u->number = number;
}

int ScriptUnitGetEventNoCount(int number) {
    int n = 0;
    for (CBaseUnit* u : UnitList())
        if (u->number == number) ++n;
    return n;
}

void ScriptUnitSetEventEnable(int number, bool on) {
    for (CBaseUnit* u : UnitList())
        if (u->number == number) u->eventEnabled = on ? 1 : 0;
}

// With three units numbered 7, one of them enabled, (7, true) gives 1 and (7, false) gives 2.
int ScriptUnitGetEventEnableCount(int number, bool on) {
    int n = 0;
    for (CBaseUnit* u : UnitList())
        if (u->number == number && (u->eventEnabled != 0) == on) ++n;
    return n;
}

// Left to ReleaseUnits because each deletion changes the unit list, which a plain loop over it
// would not survive.
void ScriptUnitRelease(int key) { ReleaseUnits(key); }

void ScriptUnitSetWait(int key, double seconds) {
    for (CBaseUnit* u : AddressedUnits(key)) u->QueueWait(seconds);
}

void ScriptUnitSetPos(int key, float x, float y, float z, double time, int curve) {
    for (CBaseUnit* u : AddressedUnits(key)) u->MoveTo(D3DXVECTOR3(x, y, z), time, FieldCurveById(curve));
}

// Reads the position alone; a displacement set through ScriptUnitSetOffset is not included.
float ScriptUnitGetPosX(int key) {
    const CBaseUnit* u = FirstAddressedUnit(key);
    return u ? u->position.x : 0.0f;
}
float ScriptUnitGetPosY(int key) {
    const CBaseUnit* u = FirstAddressedUnit(key);
    return u ? u->position.y : 0.0f;
}
float ScriptUnitGetPosZ(int key) {
    const CBaseUnit* u = FirstAddressedUnit(key);
    return u ? u->position.z : 0.0f;
}

void ScriptUnitSetOffset(int key, float x, float y, float z, double time, int curve) {
    for (CBaseUnit* u : AddressedUnits(key)) u->OffsetTo(D3DXVECTOR3(x, y, z), time, FieldCurveById(curve));
}

void ScriptUnitSetScale(int key, float x, float y, float z, double time, int curve) {
    for (CBaseUnit* u : AddressedUnits(key)) u->ScaleTo(D3DXVECTOR3(x, y, z), time, FieldCurveById(curve));
}

void ScriptUnitSetDir(int key, float angle, double time, int curve) {
    for (CBaseUnit* u : AddressedUnits(key)) u->TurnTo(angle, time, FieldCurveById(curve));
}

void ScriptUnitSetDirID(int key, int direction, double time) {
    for (CBaseUnit* u : AddressedUnits(key)) u->FaceDirection(direction, time);
}

int ScriptUnitGetDirID(int key) {
    const CBaseUnit* u = FirstAddressedUnit(key);
    // Without a unit the answer is 4, which is south when counting clockwise from north, so it
    // looks like a real direction.
    return u ? u->GetDirectionId() : 4;
}

void ScriptUnitSetColor(int key, int alpha, int red, int green, int blue, double time, int curve) {
    // Each channel is masked before shifting, or a red of 256 would spill into alpha. Alpha 255
    // with red 128 and no green or blue gives 0xFF800000.
    const uint32_t argb = (uint32_t(alpha) & 0xFFu) << 24 | (uint32_t(red) & 0xFFu) << 16 |
                          (uint32_t(green) & 0xFFu) << 8 | (uint32_t(blue) & 0xFFu);
    for (CBaseUnit* u : AddressedUnits(key)) u->ColorTo(argb, time, FieldCurveById(curve));
}

void ScriptUnitSetAlpha(int key, int alpha, double time, int curve) {
    for (CBaseUnit* u : AddressedUnits(key))
        u->ColorTo(uint32_t(alpha) << 24 | (u->color & 0x00FFFFFFu), time, FieldCurveById(curve));
}

void ScriptUnitSetAnime(int key, const char* name, bool loop, double time) {
    for (CBaseUnit* u : AddressedUnits(key)) {
        // The time is passed as the motion's length, and PlayMotion applies a length of 0 at once
        // instead of queueing it.
        u->PlayMotion(name ? name : "", loop, 0, time);
        u->motionLocked = true;
    }
}

void ScriptUnitSetMotion(int key, const char* name) {
    for (CBaseUnit* u : AddressedUnits(key)) u->SetMotion(name);
}

void install_unit_bindings() {
    script_binding::ProvideBindingUnit(script_binding::kUnitFunctionsUnit, tolua_unit_functions_open);
}

}  // namespace field
