// The player of message voices: a voice of the current message, or one
// replayed from the backlog view, loaded from the voice folder and played
// once at the voice volume scaled by the character's percentage.
#pragma once
#include <cstdint>

class DSSound;

namespace scenario {

// What the character voices and the message text give the player. The live
// answers report once in the log until the character voices are wired here.
class MessageVoicePeer {
public:
    virtual ~MessageVoicePeer() = default;
    // The character's volume percentage of a voice name (below 1: do not play).
    virtual int VoicePercentage(const char* name);
    // The current message has a voice (its automatic wait follows the voice).
    virtual void NoteMessageHasVoice();
    // The wait for the voice starts again.
    virtual void ResetVoiceWait();
    // The sound joins the playing voices; the reference it comes with is theirs.
    virtual void AddPlayingVoice(DSSound* sound);
    // A voice replayed from the backlog stops.
    virtual void StopBacklogVoice();
};
MessageVoicePeer& message_voice_peer();
// nullptr: the live answers. The caller keeps ownership.
void set_message_voice_peer(MessageVoicePeer* peer);

// Plays a message voice; *out (when given) receives the sound with one
// reference more. 0 when the file would not load, else 1.
int PlayMessageVoice(const char* name, uint32_t flags, DSSound** out);

// The buffer volume (hundredths of a decibel) of a voice: the effective
// voice volume (0..10000) as an attenuation, scaled by the percentage below 100.
int32_t MessageVoiceAttenuation(int effectiveVoiceVolume, int percentage);
// The voice volume last applied (attenuation + 10000).
int CurrentMessageVoiceVolume();

}  // namespace scenario
