// The field's answers to its contract (contracts/field.h): field maps are
// loaded (or shared), the model list advances the animation, and the scene
// framework's field container gets its settings, maps, frame and animation
// (field/field_container_services.cpp). The dungeon's reset and progress
// block are answered by the dungeon's services, which derive from these.
#pragma once

#include "contracts/field.h"

namespace field {

class FieldServices : public contracts::FieldStandIn {
public:
    bool CreateFieldMap(const char* path, ::CFieldMap** out) override;
    ::CFieldMap* FindFieldMap(const char* path) override;
    void UpdateModelAnimation(double dt, ::CModel* model) override;

    std::unique_ptr<contracts::FieldSceneSettings> MakeSceneSettings() override;
    ::CFieldMap* MakeFieldMap() override;
    bool LoadFieldMap(::CFieldMap* map, const resource_path_t& mesh, const char* text_name,
                      contracts::FieldSceneSettings& settings) override;
    bool FieldMapHasAnimations(::CFieldMap* map) override;
    void SelectFieldMapAnimation(::CFieldMap* map, int set) override;
    void RenderFieldFrame(contracts::FieldSceneSettings& settings, ::CFieldMap* map,
                          contracts::FieldRenderCallback callback, void* user) override;
    void AdvanceFieldMapAnimation(double seconds, ::CFieldMap* map) override;
    void MoveCameraTarget(SFieldMapInfo* settings, float dx, float dy, float dz) override;
};

// The one instance the application installs.
FieldServices& services();

}  // namespace field
