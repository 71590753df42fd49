// Effect lights: device lights that light effects switch on in free light
// slots (1 and up; slot 0 is the scene's) and that are re-applied to the
// device at the start of every effect frame.
#pragma once
#include "platform/d3d9/d3d9.h"
#include "platform/win32/windows.h"

struct EffectLight {
    D3DLIGHT9 light;
    LONG index = -1;  // the device slot it holds, or -1

    // A point light with falloff 1 that reaches nothing until a range is set.
    void Init();
    // Range r * pi^2 with attenuations 1, 2 pi / r^2 and that times k; r = 0
    // switches the light's reach off. False for a directional light.
    bool SetRange(float r, float k);
    // Sets the light into its slot, or into the first free slot (one that
    // was never set or is disabled). Whether it holds a slot afterwards.
    bool Apply();
    // Switches its slot off and gives it up.
    void Disable();
};

// The lights of the light effects, which add and remove themselves.
void AddEffectLight(EffectLight* light);
void RemoveEffectLight(EffectLight* light);
// Apply on every light of the list, in list order.
void ReapplyEffectLights();
