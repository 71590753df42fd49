// Sound effects and voices by bare name: a 128-entry cache of decoded sounds,
// the voice table "btVoice" with alternatives and speaker priorities.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/win32/windows.h"

namespace ronsel::sound {

inline constexpr int kSoundPathKey = 14;  // the sound folder (".ogg" then ".wav")
inline constexpr int kVoicePathKey = 16;  // the voice folder
inline constexpr size_t kCacheLimit = 128;

struct buffer_t {
    std::string name;
    BYTE* data = nullptr;  // released with the last handle
    DWORD size = 0;
    WAVEFORMATEX format{};
    double duration = 0;   // whole seconds

    buffer_t() = default;
    buffer_t(const buffer_t&) = delete;
    buffer_t& operator=(const buffer_t&) = delete;
    ~buffer_t();
};
using handle_t = std::shared_ptr<buffer_t>;

// One 44-byte record of "btVoice".
struct voice_record_t {
    uint16_t index = 0;   // situation; 0 = the speaker's priority row
    uint8_t kind = 0;
    uint8_t speaker = 0;
    int32_t value = 0;    // priority in a priority row
    char name0[12] = {};  // "*" in front: a sound-folder file, no speaker check
    char name1[12] = {};
    char name2[12] = {};

    uint32_t key() const { return uint32_t(index) | uint32_t(kind) << 16 | uint32_t(speaker) << 24; }
};
static_assert(sizeof(voice_record_t) == 44);

struct voice_request_t {
    int32_t index = 0, kind = 0, speaker = 0;
};

struct pick_result_t {
    handle_t handle;
    int32_t index = 0, kind = 0, speaker = 0;
};

handle_t get_buffer(const char* name, int pathKey);
bool play_buffer(const handle_t& handle, int effectiveVolume, double factor, double pan);
handle_t play_file(const char* name, double factor, double pan, int pathKey);
handle_t play_se(const char* name, double factor = 1.0, double pan = 0.0);
// One of the engine's own sounds (se001 choose, se002 cancel, se003 refused,
// se004 move, se005 the screenshot's shutter): sound/NAME (.ogg, then .wav)
// at the sound-effect volume. A game may go without them: a missing one is
// told once in a run, as information, and nothing plays.
void play_engine_sound(const char* name);
handle_t play_voice_file(const char* name, double factor, double pan);
handle_t play_voice(const char* name, double factor = 1.0, double pan = 0.0);
handle_t play_table_voice(int32_t index, int32_t kind, int32_t speaker, double factor, double pan);
handle_t play_request_voice(const voice_request_t& request, double factor, double pan);
pick_result_t pick_voice(const std::vector<voice_request_t>& requests, double factor, double pan);
pick_result_t play_queued_voice(std::vector<voice_request_t>& requests, double factor, double pan);
handle_t play_voice_record(const voice_record_t& record, double factor, double pan);
const voice_record_t* find_voice(int32_t index, int32_t kind, int32_t speaker);
const voice_record_t* find_voice_key(uint32_t key);
void load_voice_table();
void reload_voice_table();
void unload_voice_table();
void clear_cache();

// Number of decoded sounds held by the name cache.
size_t cache_size();

// ---- What this module reads from the rest of the program -----------------

// Effective volumes, 0 (silent) to 10000 (full); the shell sets them from the
// volume and mute settings. ("VoicePower" of the game settings decodes voices
// with gain 2.)
void set_effective_volumes(int soundVolume, int voiceVolume);
int effective_sound_volume();
int effective_voice_volume();

struct services_t {
    // The file of a bare name under a path key ("" when it cannot be built);
    // nullptr = make_path.
    std::string (*make_path)(int pathKey, const char* name) = nullptr;
    // The speaker's voice level of a voice name (0 = do not play); nullptr =
    // every speaker at 100 until the scenario engine's voice table is wired.
    int (*speaker_voice_level)(const char* name, int remember) = nullptr;
    // The next 32-bit output of the random generator; nullptr = the global xorshift128.
    uint32_t (*random_u32)() = nullptr;
    // The records of the voice table (false or empty = no table); nullptr =
    // load_fld_table("btVoice", ...).
    bool (*load_voice_records)(std::vector<voice_record_t>& records) = nullptr;
};
void set_services(const services_t& services);

}  // namespace ronsel::sound

// LinearToMillibel(MillibelToLinear(volume) x factor).
int32_t ScaleMillibel(int32_t volume, double factor);
