/*
 * Plays one message voice and remembers the volume it was last given. PlayMessageVoice asks the
 * installed peer, or the built-in one when none is installed, for the speaker's percentage, loads
 * the sound, sets its volume, starts it and hands the peer a reference. The peer pointer and the
 * last volume are process-wide, and kVoiceReset puts both back to their defaults.
 */
#include "scenario/message_voice.h"

#include "foundation/files/path_keys.h"
#include "foundation/system/seam_log.h"
#include "foundation/system/state_reset.h"
#include "media/sound/direct_sound.h"
#include "media/sound/sound_names.h"
#include "scenario/scenario_state.h"

namespace scenario {

namespace {

constexpr int kVoicePathKey = 16;
constexpr float kVoicePowerGain = 2.0f;

MessageVoicePeer*& installed_peer() {
    static MessageVoicePeer* peer = nullptr;
    return peer;
}

int& current_voice_volume() {
    static int volume = 10000;
    return volume;
}

const foundation::StateReset kVoiceReset("scenario.message_voice", foundation::kSubsystemLayer, [] {
    installed_peer() = nullptr;
    current_voice_volume() = 10000;
});

}  // namespace

int MessageVoicePeer::VoicePercentage(const char*) {
    foundation::seam_called("VoicePercentage");
    return 100;
}
void MessageVoicePeer::NoteMessageHasVoice() { foundation::seam_called("NoteMessageHasVoice"); }
void MessageVoicePeer::ResetVoiceWait() { foundation::seam_called("ResetVoiceWait"); }
void MessageVoicePeer::AddPlayingVoice(DSSound* sound) {
    foundation::seam_called("AddPlayingVoice");
    // The reference that came with the sound is ours to drop; keeping it without a list of playing
    // voices would leak the sound.
    if (sound) ReleaseSound(sound);
}
void MessageVoicePeer::StopBacklogVoice() { scenario_state().backlogVoicePlaying = false; }

MessageVoicePeer& message_voice_peer() {
    static MessageVoicePeer live;
    return installed_peer() ? *installed_peer() : live;
}
void set_message_voice_peer(MessageVoicePeer* peer) { installed_peer() = peer; }

int32_t MessageVoiceAttenuation(int effectiveVoiceVolume, int percentage) {
    int32_t a = int32_t(effectiveVoiceVolume) - 10000;
    // An effective volume of 8000 at 100 percent gives -2000. The scaling is done on the linear
    // value, because a percentage does not multiply on a logarithmic scale; 100 and above change
    // nothing.
    if (percentage < 100) a = LinearToMillibel(MillibelToLinear(a) * percentage / 100.0);
    return a;
}

int CurrentMessageVoiceVolume() { return current_voice_volume(); }

int PlayMessageVoice(const char* name, uint32_t flags, DSSound** out) {
    MessageVoicePeer& peer = message_voice_peer();
    if (out) *out = nullptr;
    peer.NoteMessageHasVoice();
    const resource_path_t path = resource_path_t::from_key(kVoicePathKey, name ? name : "");
    const int percentage = name && *name ? peer.VoicePercentage(name) : 0;
    DSSound* sound = nullptr;
    const bool exists = percentage >= 1 && !path.empty() && locate_file(path);
    // While skipping, an existing file is passed over and counts as success, but a missing one
    // still goes on to the load, so its failure is reported as 0. An empty name gets percentage 0
    // and returns 1 without a sound.
    const bool silent = percentage < 1 || (scenario_state().skipActive && exists);
    if (!silent) {
        const float gain = read_option("VoicePower", 0) != 0 ? kVoicePowerGain : 1.0f;
        if (FAILED(DS_CreateWaveBuffer(path, &sound, flags, 0, gain)) || !sound) {
            if (sound) ReleaseSound(sound);
            return 0;
        }
    }
    if (sound) {
        if (scenario_state().backlogVoicePlaying) peer.StopBacklogVoice();
        const int32_t a = MessageVoiceAttenuation(ronsel::sound::effective_voice_volume(), percentage);
        current_voice_volume() = a + 10000;
        sound->SetVolume(a);
        // One reference for the playing voices and one for the caller; the
        // loading one is let go when the sound has played.
        sound->refCount++;
        if (out) {
            sound->refCount++;
            *out = sound;
        }
        sound->StartAndRelease();
        peer.ResetVoiceWait();
        peer.AddPlayingVoice(sound);
    }
    return 1;
}

}  // namespace scenario
