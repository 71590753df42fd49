/*
 * Gives the default answers of MessagePeers: three go to later() or the script variables, the
 * others note the call with seam_called and return false or do nothing. Callers go through
 * message_peers(), which prefers an installed object to the built-in one.
 */
#include "scenario/message_peers.h"

#include "foundation/system/seam_log.h"
#include "scenario/later_hooks.h"
#include "scenario/script_variables.h"

namespace scenario {

using foundation::seam_called;

std::string MessagePeers::GlobalWord(int n) { return GetGlobalWord(n); }
bool MessagePeers::SkipActive() { return later().ComputeSkipActive(); }
bool MessagePeers::WheelAdvanceHolds() {
    seam_called("WheelAdvanceHolds");
    return false;
}
bool MessagePeers::MessageReadBefore() {
    seam_called("MessageReadBefore");
    return false;
}
bool MessagePeers::MessageHasVoice() {
    seam_called("MessageHasVoice");
    return false;
}
bool MessagePeers::BacklogViewExists() { return later().BacklogViewOpen(); }
void MessagePeers::NoteFaceInBacklog(const char*) { seam_called("NoteFaceInBacklog"); }
void MessagePeers::DeleteClickLinks() { seam_called("DeleteClickLinks"); }
void MessagePeers::DeleteMessageBalloon() { seam_called("DeleteMessageBalloon"); }
void MessagePeers::DropCachedTextFonts() { seam_called("DropCachedTextFonts"); }

namespace {
MessagePeers live_peers;
MessagePeers* installed = nullptr;
}  // namespace

// The installed object is a bare pointer, so it must be replaced with set_message_peers(nullptr)
// before it is destroyed.
MessagePeers& message_peers() { return installed ? *installed : live_peers; }
void set_message_peers(MessagePeers* peers) { installed = peers; }

}  // namespace scenario
