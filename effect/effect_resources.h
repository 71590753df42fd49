// The resource list of an effect: the textures (and models) its parts use,
// loaded once in the effect's constructor and held for its whole life, so
// that the billboards that load the same names later share them.
#pragma once
#include <vector>

#include "effect/effect_table.h"
#include "media/d3d/d3d_texture.h"
#include "media/mesh/d3d_object.h"

struct SEffectResources {
    SEffectResources() = default;
    SEffectResources(const SEffectResources&) = delete;
    SEffectResources& operator=(const SEffectResources&) = delete;
    // ReleaseAll, then the storage goes.
    ~SEffectResources() { ReleaseAll(); }

    // Loads the effect texture `name` ("bmp\effect\<name>.png", shared with
    // a texture already loaded under that path and format) at the size the
    // "FieldReduce" setting asks for, and appends one reference. A texture
    // that does not load (or a name that is not a bare effect name) leaves
    // the list as it was. The texture divisor is 1 afterwards.
    bool PreloadTexture(const char* name);
    // Releases every texture, then every model; both lists are emptied.
    void ReleaseAll();

    std::vector<D3DTexture*> textures;  // one reference each
    std::vector<D3DObject*> models;     // one reference each
};

// An effect whose only resources are its resource list: the list is
// released (textures, then models) before the CEffect part leaves the table.
class CResourceEffect : public CEffect {
public:
    using CEffect::CEffect;
    SEffectResources resources;
};
