#include "contracts/scene.h"

#include "foundation/system/seam_log.h"

namespace contracts {

namespace {
Scene& scene_stand_in() {
    static SceneStandIn s;
    return s;
}
ContractSwitch<Scene, scene_stand_in> g_scene;
}  // namespace

void SceneStandIn::SettingsChanged() { foundation::seam_called("settings changed (running mode)"); }

Scene& scene() { return g_scene.get(); }
void install_scene(Scene* implementation) { g_scene.set(implementation); }

}  // namespace contracts
