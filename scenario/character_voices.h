// Character voices: the first letters of a voice file name tell whose voice it
// is. Each character has a volume and can be switched off by itself or with
// every male or female character (settings section "voice"). This file keeps
// that table and its settings, opens voices as sounds, holds the list of the
// voices that play now, answers length and play-time queries, and remembers
// the last voice heard per character across runs.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class DSSound;

namespace scenario {

// One row of the character voice table.
struct CharacterVoiceRow {
    int id;                 // the settings dialog's number of the character (1301 and up); 0 ends the table
    int flag;               // non-zero: a secret character (hidden by the settings dialog until heard)
    int female;             // 0 male, 1 female
    const char* prefix;     // first letters of the character's voice file names
    const char* valueName;  // the character's value in settings section "voice"
    const char* sample;     // a voice file of the character, or null
};

inline constexpr int kCharacterVoiceRows = 21;
inline constexpr const char* kVoiceSection = "voice";
// Bits of a character's setting word.
inline constexpr uint32_t kVoiceVolumeMask = 0xFFFFu;
inline constexpr uint32_t kVoiceCharacterOff = 1u << 16;
inline constexpr uint32_t kVoiceGenderOff = 1u << 17;
// DSSound::userFlag of the sounds this engine starts.
inline constexpr int32_t kSoundEffectKind = 1;
inline constexpr int32_t kVoiceKind = 2;

// The 21 rows and the end row.
extern const CharacterVoiceRow kCharacterVoiceTable[kCharacterVoiceRows + 1];

// The row whose prefix begins `name` (case ignored); kCharacterVoiceRows when none does.
int FindVoiceRow(const char* name);

// Reads "male", "female" and every character's word from section "voice".
void LoadVoiceSettings();
// The settings dialog changed character `id`.
void SetCharacterVoice(int id, int volume, bool on);
// The character's setting word (tests and the settings dialog).
uint32_t CharacterVoiceWord(int row);

// The volume 0..100 a voice file plays at; `remember` keeps it as its character's last voice.
int SpeakerVoiceVolume(const char* fileName, bool remember);
// Opens a voice as a sound without playing it. *out stays null (result 0) when
// the voice is not to be heard; a negative result when it cannot be made.
int32_t OpenVoice(const char* fileName, bool remember, DSSound** out, int* volume);
// With a name: that voice's length in seconds. Without: the largest play time
// among the playing voices of the list (playingOnly) or of the sound device.
double VoiceLength(const char* fileName, bool playingOnly);

// Starts a voice line: false when its sound could not be made; true when it
// plays or is not to be heard.
bool PlayVoiceLine(const char* fileName);
// Holds a voice line back until its message window is rebuilt: the message
// has a voice at once, and a new page or a backlog voice stops the playing
// voices now, as starting it would. True.
bool HoldVoiceLine(const char* fileName);
// Starts the held voice lines in the order they were held.
void PlayHeldVoiceLines();
// The voice lines held back, oldest first.
const std::vector<std::string>& held_voice_lines();
// Releases the voices of the list and drops the held ones.
void StopVoices();
bool IsVoicePlaying();
// The first voice of the list plays.
bool FirstVoiceOfListPlaying();
// The next voice line stops the playing ones first, and begins a new message.
void MarkVoiceNewPage();
// A voice line was started since the last page ended (the message being laid out has a voice).
bool MessageHasVoice();
// Every voice of the list remembers `percent` and fades to percent of the last voice's volume.
void FadeVoices(int percent, double seconds);
// The sound still belongs to the sound device (the device takes its sounds with it when it goes).
bool SoundAlive(const DSSound* sound);
// Seconds as whole milliseconds for a fade: 0 for none or negative, at most INT32_MAX.
int32_t FadeMilliseconds(double seconds);
// Set while a voice replayed from the backlog plays: the next voice line stops it first.
bool& backlog_voice_playing();
// The voices of the list, oldest first.
const std::vector<DSSound*>& voice_list();

// The last voice remembered for a row; false when none was.
bool GetLastVoiceOf(int row, std::string* out);
// The same into a caller's buffer of `size` bytes: the name cut to fit, always
// ended by a zero ("" when none was remembered; nothing is written when size is 0).
bool GetLastVoiceOf(int row, char* out, size_t size);
// Writes the remembered last voices to section "voice" (at the end of the program).
void SaveLastVoices();

}  // namespace scenario
