/*
 * Loads effect textures into a list that owns one reference to each, and releases them together
 * with the listed models.
 */
#include "effect/effect_resources.h"

#include "effect/effect_files.h"
#include "effect/field_services.h"
#include "foundation/files/resource_path.h"
#include "foundation/system/log.h"
#include "platform/d3dx/d3dx9tex.h"

bool SEffectResources::PreloadTexture(const char* name) {
    if (!IsEffectTextureName(name)) {
        log_printf("PreloadTexture: not an effect texture name \"%.64s\"", name ? name : "");
        return false;
    }
    // The divisor is meant for this load alone. Success and failure both run on to the reset
    // below, so an early return in between would leave it set for later loads.
    D3D_SetTextureDivisor(EffectFieldDivisor());
    const char* path = MakePathIfRelative(kPathKeyEffectTexture, name);
    D3DTexture* texture = nullptr;
    bool loaded = false;
    if (path && *path) {
        const D3DFORMAT format = GetImageTextureFormat(path);
        loaded = SUCCEEDED(D3D_CreateTextureFromFile(resource_path_t::program_built(path), &texture, 0, 0, format,
                                                     D3DPOOL_MANAGED, D3DX_FILTER_NONE, 0)) &&
                 texture;
    }
    D3D_SetTextureDivisor(1);
    if (loaded) textures.push_back(texture);
    return loaded;
}

void SEffectResources::ReleaseAll() {
    for (D3DTexture* t : textures)
        if (t) t->Release();
    // Emptying the lists keeps a later call, such as the destructor's, from releasing the same
    // references twice.
    textures.clear();
    for (D3DObject* m : models)
        if (m) m->Release();
    models.clear();
}
