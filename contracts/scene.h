// What the other subsystems ask of the scene framework (the mode host): the
// running mode learns that the settings changed (the message the settings
// dialog posts when it closes).
#pragma once

#include "contracts/contract.h"

namespace contracts {

class Scene {
public:
    virtual ~Scene() = default;
    // The settings dialog closed: the running mode re-reads what it shows of the settings.
    virtual void SettingsChanged() = 0;
};

class SceneStandIn : public Scene {
public:
    void SettingsChanged() override;
};

Scene& scene();
// nullptr: back to the stand-in. The caller keeps ownership.
void install_scene(Scene* implementation);

}  // namespace contracts
