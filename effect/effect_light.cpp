/*
 * Fills a D3DLIGHT9 and keeps it in a device slot that it finds itself. SetRange changes only the
 * struct; the device sees the new values at the next Apply, which remembers the slot in index so
 * that later calls reuse it. The list behind ReapplyEffectLights holds plain pointers that it does
 * not own, so a light must be removed from it before it is destroyed.
 */
#include "effect/effect_light.h"

#include <algorithm>
#include <cfloat>
#include <vector>

#include "media/d3d/d3d_application.h"

namespace {
std::vector<EffectLight*> g_lights;
}

void EffectLight::Init() {
    light = D3DLIGHT9{};
    light.Type = D3DLIGHT_POINT;
    light.Falloff = 1.0f;
    light.Attenuation0 = light.Attenuation1 = light.Attenuation2 = FLT_MAX;
}

bool EffectLight::SetRange(float r, float k) {
    if (light.Type == D3DLIGHT_DIRECTIONAL) return false;
    if (r == 0) {
        light.Range = 0;
        light.Attenuation0 = light.Attenuation1 = light.Attenuation2 = FLT_MAX;
        return true;
    }
    light.Range = r * 9.869605f;
    light.Attenuation0 = 1.0f;
    // With r = 2 the range is about 19.7 and this factor 6.28 / 4 = 1.57.
    light.Attenuation1 = 6.2831855f / (r * r);
    light.Attenuation2 = light.Attenuation1 * k;
    return true;
}

bool EffectLight::Apply() {
    D3DApplication* app = D3DApplication::Get();
    IDirect3DDevice9* device = app ? app->device : nullptr;
    if (!device) return false;
    if (index >= 0) {
        if (FAILED(device->SetLight(DWORD(index), &light)) || FAILED(device->LightEnable(DWORD(index), TRUE)))
            index = -1;
        return index >= 0;
    }
    for (DWORD slot = 1; slot < app->caps.MaxActiveLights; ++slot) {
        BOOL enabled = FALSE;
        // A failing query counts as free, since Direct3D 9 reports an error for a light that was
        // never set.
        if (SUCCEEDED(device->GetLightEnable(slot, &enabled)) && enabled) continue;
        if (FAILED(device->SetLight(slot, &light)) || FAILED(device->LightEnable(slot, TRUE))) return false;
        index = LONG(slot);
        return true;
    }
    return false;
}

void EffectLight::Disable() {
    if (index >= 0) {
        if (IDirect3DDevice9* device = D3D_CurrentDevice()) device->LightEnable(DWORD(index), FALSE);
    }
    index = -1;
}

void AddEffectLight(EffectLight* light) {
    if (light && std::find(g_lights.begin(), g_lights.end(), light) == g_lights.end()) g_lights.push_back(light);
}

void RemoveEffectLight(EffectLight* light) { std::erase(g_lights, light); }

void ReapplyEffectLights() {
    for (EffectLight* light : g_lights) light->Apply();
}
