/*
 * Answers part of the LaterParts interface with functions the engine already has, and keeps the
 * switch that decides which object later() returns. LaterPartsStandIn has no data of its own; its
 * methods pass calls on to free functions or to shared stores such as text_queue() and
 * link_entries(). It stays abstract, because the backlog view, sound, movie and variable dialog
 * methods are left to a derived class. A state reset puts the switch back to built_later_parts().
 */
#include "scenario/later_hooks.h"

#include "foundation/system/seam_log.h"
#include "foundation/system/state_reset.h"
#include "scenario/backlog.h"
#include "scenario/built_later_parts.h"
#include "scenario/character_voices.h"
#include "scenario/link_selection.h"
#include "scenario/message_draw.h"
#include "scenario/neighbours.h"
#include "scenario/text_commands.h"
#include "scenario/message_text.h"
#include "scenario/message_window.h"
#include "scenario/save_snapshot.h"
#include "scenario/scenario_state.h"
#include "scenario/scene_list.h"
#include "scenario/script_variables.h"
#include "scenario/skip_auto.h"

namespace scenario {

using foundation::seam_called;

void LaterPartsStandIn::LoadWaitMarkIfMissing() { LoadWaitMark(); }
// Where the member and the engine function share a name, the scenario:: prefix is needed: without
// it the name finds the member itself, which would call itself without end.
bool LaterPartsStandIn::PrepareMessageTexture() { return scenario::PrepareMessageTexture(); }
// The flag is inverted on the way: fade true arrives at the engine function as false, here and in
// ShowMessageWindow.
void LaterPartsStandIn::HideMessageWindows(bool fade) { scenario::HideMessageWindows(!fade); }
void LaterPartsStandIn::ShowMessageWindow(bool fade) { scenario::ShowMessageWindow(!fade); }
void LaterPartsStandIn::ShowMessageWindowNow() { scenario::ShowMessageWindowNow(); }
void LaterPartsStandIn::SetWaitMarkShown(bool shown) { SetWaitMarkWaiting(shown); }
void LaterPartsStandIn::ResetWaitMarkOptions() { ResetWaitMarkDefaults(); }
void LaterPartsStandIn::RebuildMessageLayoutIfDirty() { scenario::RebuildMessageLayoutIfDirty(); }
bool LaterPartsStandIn::ShowNextPartOfPage() { return scenario::ShowNextPartOfPage(); }
void LaterPartsStandIn::DropRestOfPage() { scenario::DropRestOfPage(); }
std::string LaterPartsStandIn::GlobalWord(int n) { return GetGlobalWord(n); }
bool LaterPartsStandIn::WheelAdvanceHolds() { return scenario::WheelAdvanceHolds(); }
// The text marked last (its page) was shown before.
bool LaterPartsStandIn::MessageReadBefore() { return !LastTextUnread(); }
bool LaterPartsStandIn::MessageHasVoice() { return scenario::MessageHasVoice(); }
void LaterPartsStandIn::DeleteClickLinks() {
    foundation::trace_step("DeleteClickLinks");
    scenario::DeleteClickLinks();
}
void LaterPartsStandIn::DeleteMessageBalloon() {
    foundation::trace_step("DeleteMessageBalloon");
    scenario::DeleteMessageBalloon();
}
void LaterPartsStandIn::DropCachedTextFonts() { seam_called("DropCachedTextFonts"); }

bool LaterPartsStandIn::AllTextEventsFired() { return scenario::AllTextEventsFired(); }
void LaterPartsStandIn::FireAllTextEventsNow() { MakeTextEventsDue(); }
// Takes the time to add, not a point in time: a clock at 1.5 advanced by 0.25 stands at 1.75.
void LaterPartsStandIn::AdvancePageClock(double seconds) { text_queue().now += seconds; }
bool LaterPartsStandIn::TextEventsPending() { return !scenario::AllTextEventsFired(); }
void LaterPartsStandIn::FireDueTextEvents() { scenario::FireDueTextEvents(); }
void LaterPartsStandIn::ResetTextEvents() { ResetTextQueue(); }

void LaterPartsStandIn::ToggleSkip() { scenario::ToggleSkip(); }
bool LaterPartsStandIn::ComputeSkipActive() { return scenario::ComputeSkipActive(); }
void LaterPartsStandIn::BeginModeIndicator() { scenario::BeginModeIndicator(); }


// Zero once a link was decided or the links were deleted, as both clear the entries.
int LaterPartsStandIn::LinkEntryCount() { return int(link_entries().size()); }
void LaterPartsStandIn::DecideHoveredLink() { scenario::DecideHoveredLink(); }
void LaterPartsStandIn::CancelLinkSelection() { scenario::CancelLinkSelection(); }
void LaterPartsStandIn::MoveLinkCursor(unsigned virtual_key) { scenario::MoveLinkCursor(virtual_key); }
void LaterPartsStandIn::HoverLink(int x, int y) { HoverLinkAt(x, y); }


void LaterPartsStandIn::WriteReadMarksIfChanged() { scenario::WriteReadMarksIfChanged(); }
// The marks belong to the installation: a reset or the end only writes those not on file yet.
void LaterPartsStandIn::ClearReadMarks() {
    foundation::trace_step("ClearReadMarks");
    FlushReadMarks();
}
void LaterPartsStandIn::ClearScriptVariables() {
    foundation::trace_step("ClearScriptVariables");
    ClearScriptVariableStore();
}

void LaterPartsStandIn::AdvanceLayers(double seconds) { UpdateScene(seconds); }
void LaterPartsStandIn::UpdateSceneIdleFlags() { CheckSceneSettled(); }
void LaterPartsStandIn::ReleaseScene(bool completely) {
    // A battle or the camp leaves its last frame in a layer of the scene, so
    // the scene stays for their return; any other mode takes the scene away.
    live_capture() = LiveCapture{};
    // The live capture is reset in either case; the scene entries and the last layer name change
    // only on a complete release.
    if (completely) {
        RemoveSceneEntries(nullptr);
        last_layer_name() = "BG";
    }
}
// The order sets what lies on top where the pictures overlap: the scene first, then the backlog,
// then the message windows.
void LaterPartsStandIn::DrawScene() {
    DrawScenarioScene();
    DrawBacklog();
    DrawMessageWindows();
}
void LaterPartsStandIn::TakeSaveSnapshotIfRequested() { TakeSaveSnapshotIfDue(); }
// A link moved under the cursor (or away from it): the hover follows.
void LaterPartsStandIn::SceneSpriteMoved(const char*) {
    // The name is ignored because HoverLinkAt tests all entries again. The linkActive test comes
    // first for a reason: HoverLinkAt sets the cursor shape before its own checks, so without it a
    // sprite moving outside a selection would change the cursor.
    win::POINT cursor{0, 0};
    if (scenario_state().linkActive && neighbours().CursorClientPosition(&cursor)) HoverLinkAt(cursor.x, cursor.y);
}


namespace {
// The default answers with the parts that are built where it has them.
LaterParts& later_parts_default() { return built_later_parts(); }
// The caller owns an installed object, so it must stay alive until another one or nullptr replaces
// it.
contracts::ContractSwitch<LaterParts, later_parts_default> g_later;
// A run starts with the default.
const foundation::StateReset kLaterReset("scenario.later_parts", foundation::kSubsystemLayer,
                                         [] { g_later.set(nullptr); });
}  // namespace

LaterParts& later() { return g_later.get(); }
void install_later_parts(LaterParts* parts) { g_later.set(parts); }

}  // namespace scenario
