// What the message window and its text layout ask of the scenario engine's
// parts that come later (variables, skip and auto, the backlog, voices,
// links, the message balloon). One virtual
// call each, so tests can answer them; the live answers report the parts not
// built yet once in the log.
#pragma once
#include <string>

namespace scenario {

class MessagePeers {
public:
    virtual ~MessagePeers() = default;
    // The text of global word n ("" when none).
    virtual std::string GlobalWord(int n);
    // Skipping is active this frame.
    virtual bool SkipActive();
    // The wheel-advance test of the reading screen holds (no typing then).
    virtual bool WheelAdvanceHolds();
    // The message being laid out was read before.
    virtual bool MessageReadBefore();
    // The message being laid out has a voice.
    virtual bool MessageHasVoice();
    // A backlog view object exists.
    virtual bool BacklogViewExists();
    // The face shown now, for the backlog's current page.
    virtual void NoteFaceInBacklog(const char* name);
    virtual void DeleteClickLinks();
    virtual void DeleteMessageBalloon();
    // The fonts kept for the texts shown earlier.
    virtual void DropCachedTextFonts();
};

MessagePeers& message_peers();
// nullptr restores the live answers. The caller keeps ownership.
void set_message_peers(MessagePeers* peers);

}  // namespace scenario
