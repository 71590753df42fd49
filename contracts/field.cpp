/*
 * Answers the field contract while no implementation is installed, through the same switch as the
 * other contracts. Maps cannot be made or loaded here, but scene settings can: MakeSceneSettings
 * hands out a working object that stores a FieldView, so callers can set, copy and reset camera,
 * fov and speed values. The dungeon calls report no running dungeon and keep nothing.
 */
#include "contracts/field.h"

#include "foundation/system/seam_log.h"

namespace contracts {

namespace {

// The defaults of a new SFieldMapInfo as far as the field container reads them.
FieldView default_view() {
    FieldView v;
    v.camera = {0, 0, 0, 0, 0.34906584f, 80.0f};
    v.fov = 0.19634955f;
    v.speed = {1, 1, 1, 1, 1, 1};
    return v;
}

// Holds only the view. Changes to it are remembered and can be read back, but apply() does not
// carry them into a scene.
class StandInSettings final : public FieldSceneSettings {
public:
    // The copy takes the current view_ along and is independent afterwards, so a later set_view on
    // one does not show in the other.
    std::unique_ptr<FieldSceneSettings> clone() const override { return std::make_unique<StandInSettings>(*this); }
    // Reads the source through view(), so it may be another implementation of FieldSceneSettings;
    // only what a FieldView carries comes across.
    void assign(const FieldSceneSettings& from) override { view_ = from.view(); }
    void reset() override { view_ = default_view(); }
    FieldView view() const override { return view_; }
    void set_view(const FieldView& view) override { view_ = view; }
    // On false the view keeps its earlier values, since nothing is read into it.
    bool read_environment(const resource_path_t&) override {
        foundation::seam_called("field environment reader");
        return false;
    }
    void apply() override { foundation::seam_called("field scene settings"); }
    // There is no SFieldMapInfo behind these settings, so callers must expect null;
    // MoveCameraTarget below ignores the pointer it gets.
    SFieldMapInfo* info() override { return nullptr; }

private:
    FieldView view_ = default_view();
};

Field& field_stand_in() {
    static FieldStandIn s;
    return s;
}
ContractSwitch<Field, field_stand_in> g_field;
}  // namespace

bool FieldStandIn::CreateFieldMap(const char*, CFieldMap** out) {
    // Cleared before the failure is reported, so the caller is not left with an old map pointer; a
    // null out is accepted.
    if (out) *out = nullptr;
    foundation::seam_called("CFieldMap::Create");
    return false;
}
// No map is loaded without the field.
CFieldMap* FieldStandIn::FindFieldMap(const char*) { return nullptr; }
void FieldStandIn::UpdateModelAnimation(double, CModel*) { foundation::seam_called("UpdateModelAnimation"); }
// Each call makes a separate object with the default view, owned by the caller.
std::unique_ptr<FieldSceneSettings> FieldStandIn::MakeSceneSettings() { return std::make_unique<StandInSettings>(); }
CFieldMap* FieldStandIn::MakeFieldMap() {
    foundation::seam_called("CFieldMap");
    return nullptr;
}
bool FieldStandIn::LoadFieldMap(CFieldMap*, const resource_path_t&, const char*, FieldSceneSettings&) {
    foundation::seam_called("CFieldMap::Create");
    return false;
}
bool FieldStandIn::FieldMapHasAnimations(CFieldMap*) { return false; }
void FieldStandIn::SelectFieldMapAnimation(CFieldMap*, int) {}
void FieldStandIn::RenderFieldFrame(FieldSceneSettings&, CFieldMap*, FieldRenderCallback, void*) {
    foundation::seam_called("field frame render");
}
// Logs the same name as UpdateModelAnimation, so the log alone does not tell the two apart.
void FieldStandIn::AdvanceFieldMapAnimation(double, CFieldMap*) { foundation::seam_called("UpdateModelAnimation"); }

void FieldStandIn::MoveCameraTarget(SFieldMapInfo*, float, float, float) {}

void FieldStandIn::ResetDungeonState() { foundation::seam_called("ResetDungeonState"); }

void FieldStandIn::ResetDungeonGlobals(bool) { foundation::seam_called("ResetDungeonGlobals"); }
// Without the dungeon its block is empty both ways.
bool FieldStandIn::WriteDungeonProgress(std::vector<uint8_t>&) {
    foundation::seam_called("dungeon progress (write)");
    return true;
}
// Returning the position unchanged consumes zero bytes, which matches the write above: it succeeds
// but appends nothing, so whatever follows is read from the right place.
const uint8_t* FieldStandIn::ReadDungeonProgress(const uint8_t* position, const uint8_t*) {
    foundation::seam_called("dungeon progress (read)");
    return position;
}
const uint8_t* FieldStandIn::CheckDungeonProgress(const uint8_t* position, const uint8_t*) {
    foundation::seam_called("dungeon progress (check)");
    return position;
}

std::string FieldStandIn::DungeonFullName() {
    foundation::seam_called("DungeonFullName");
    return {};
}

bool FieldStandIn::DungeonRunning() {
    foundation::seam_called("DungeonRunning");
    return false;
}
void FieldStandIn::SetDungeonResult(int32_t) { foundation::seam_called("SetDungeonResult"); }
void FieldStandIn::SetDungeonParam(int, int32_t) { foundation::seam_called("SetDungeonParam"); }
// Values passed to SetDungeonParam are not stored, so after setting a parameter to 5 this still
// returns 0.
int32_t FieldStandIn::DungeonParam(int) {
    foundation::seam_called("DungeonParam");
    return 0;
}

Field& field() { return g_field.get(); }
void install_field(Field* implementation) { g_field.set(implementation); }

}  // namespace contracts
