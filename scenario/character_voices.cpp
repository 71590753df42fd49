/*
 * Decides how loud each character's voice is, starts and stops voice lines, and remembers the last
 * line of each character. A line's two-letter prefix selects a table row, whose word holds a
 * volume and two off flags. PlayVoiceLine starts a line at once, while HoldVoiceLine queues it
 * until PlayHeldVoiceLines; both go through StartVoiceLine and OpenVoice. MarkVoiceNewPage only
 * sets a flag, and the next line started or held then stops the old voices. The sounds belong to
 * the device and may vanish, so the list is checked with SoundAlive before use.
 */
#include "scenario/character_voices.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <climits>
#include <cmath>
#include <cstring>
#include <map>

#include "foundation/files/path_keys.h"
#include "foundation/files/resource_path.h"
#include "foundation/system/log.h"
#include "foundation/system/seam_log.h"
#include "foundation/system/settings.h"
#include "foundation/system/state_reset.h"
#include "media/sound/direct_sound.h"
#include "media/sound/sound_names.h"
#include "platform/win32/windows.h"
#include "scenario/scenario_state.h"
#include "shell/game_settings.h"

namespace scenario {

// The game's characters, in the order of the settings dialog's voice page:
// the named men, the other men, the named women, the other women. Prefixes
// are two letters. Flagged rows are the secret characters: the dialog hides
// their names until their value exists, and a script asking whether their
// voice was heard once is told yes.
const CharacterVoiceRow kCharacterVoiceTable[kCharacterVoiceRows + 1] = {
    {1303, 0, 0, "BR", "BRANDEL", "BR0001"},
    {1304, 0, 0, "BH", "BRANDEL_H", "BH0001"},
    {1312, 1, 0, "FE", "FENWICK", nullptr},
    {1313, 1, 0, "GA", "GALDER", nullptr},
    {1301, 0, 0, "ME", "MENS", "ME0001"},
    {1305, 1, 1, "LI", "LISETTE", nullptr},
    {1306, 1, 1, "PE", "PERIWYN", nullptr},
    {1308, 1, 1, "QU", "QUINNA", nullptr},
    {1309, 1, 1, "MO", "MORIEL", nullptr},
    {1310, 1, 1, "RO", "ROSALIN", nullptr},
    {1311, 1, 1, "SY", "SYLVETTE", nullptr},
    {1314, 1, 1, "TA", "TAMSIN", nullptr},
    {1315, 1, 1, "CO", "CORVO", nullptr},
    {1307, 1, 1, "VE", "VESPERA", nullptr},
    {1316, 1, 1, "WI", "WILHELMA", nullptr},
    {1317, 1, 1, "XA", "XANTHE", nullptr},
    {1318, 1, 1, "YS", "YSOLDE", nullptr},
    {1320, 1, 1, "ZE", "ZEPHRA", nullptr},
    {1321, 1, 1, "OR", "ORVEN", nullptr},
    {1322, 1, 1, "EL", "ELOWEN", nullptr},
    {1302, 0, 1, "LA", "LADIES", "LA0001"},
    {0, 0, 0, nullptr, nullptr, nullptr},
};

namespace {

// Until the settings are read every character is heard, at full volume.
constexpr std::array<uint32_t, kCharacterVoiceRows> CharacterVoiceStartWords() {
    std::array<uint32_t, kCharacterVoiceRows> words{};
    for (uint32_t& w : words) w = 100u;
    return words;
}

// The state shared by the functions here. Its reset must release the listed sounds first, because
// replacing the state forgets their pointers.
struct VoiceState {
    std::array<uint32_t, kCharacterVoiceRows> words = CharacterVoiceStartWords();
    // Set when the settings hold no value for the row. Its word is then 0 until SpeakerVoiceVolume
    // gives it the default.
    bool missing[kCharacterVoiceRows] = {};
    bool maleOn = true, femaleOn = true;
    std::vector<DSSound*> voiceList;
    // Set when a line starts and cleared by StopVoices, not when a sound runs out. IsVoicePlaying
    // asks the sounds themselves.
    bool voicePlaying = false;
    bool backlogVoicePlaying = false;
    bool newPage = false;
    // A voice line was started for the message being laid out (its page).
    bool messageHasVoice = false;
    // The voice volume (0..10000) of the voice last started.
    int lastVoiceVolume = 10000;
    // Marks the map below as filled from the settings; SaveLastVoices writes nothing while it is
    // false.
    bool lastVoicesRead = false;
    std::map<int, std::string> lastVoiceOf;
    // Voice lines waiting for their message window (HoldVoiceLine).
    std::vector<std::string> heldLines;
};

VoiceState& vs() {
    static VoiceState s;
    return s;
}

// Pointers the device no longer holds are dropped without being released a second time.
void ReleaseVoiceList() {
    VoiceState& s = vs();
    for (DSSound* sound : s.voiceList)
        if (SoundAlive(sound)) ReleaseSound(sound);
    s.voiceList.clear();
}

const foundation::StateReset kVoiceReset("scenario.character_voices", foundation::kSubsystemLayer, [] {
    ReleaseVoiceList();
    vs() = VoiceState{};
});

bool GenderSwitchOff(int row) {
    const VoiceState& s = vs();
    return kCharacterVoiceTable[row].female ? !s.femaleOn : !s.maleOn;
}

void ReadGenderSwitches() {
    // A switch missing from the settings counts as on.
    vs().maleOn = read_setting_dword_or(kVoiceSection, "male", 1) != 0;
    vs().femaleOn = read_setting_dword_or(kVoiceSection, "female", 1) != 0;
}

// Reading and saving both build the name here, so they agree: the LI row gives "S_LISETTE".
std::string LastVoiceValueName(int row) { return std::string("S_") + kCharacterVoiceTable[row].valueName; }

// The remembered voices are read from the settings on their first use.
std::map<int, std::string>& last_voices() {
    VoiceState& s = vs();
    if (!s.lastVoicesRead) {
        // Set before the loop, so a value that cannot be read is not tried again.
        s.lastVoicesRead = true;
        for (int row = 0; row < kCharacterVoiceRows; ++row) {
            char text[1024] = {};
            win::DWORD size = 0;
            if (!read_setting(kVoiceSection, LastVoiceValueName(row).c_str(), text, sizeof text - 1, &size)) continue;
            // At most 1023 bytes are read, so the terminator fits even when the value fills the
            // buffer.
            text[std::min<size_t>(size, sizeof text - 1)] = 0;
            if (text[0]) s.lastVoiceOf[row] = text;
        }
    }
    return s.lastVoiceOf;
}

// The alive check must come first, since a released sound's buffer may not be touched.
bool SoundPlaying(DSSound* sound) {
    if (!SoundAlive(sound) || !sound->buffer) return false;
    DWORD status = 0;
    return SUCCEEDED(sound->buffer->GetStatus(&status)) && (status & DSBSTATUS_PLAYING) != 0;
}

double PlayTime(DSSound* sound) {
    double t = 0;
    // A failed or non-finite time becomes 0, so it cannot upset the maximum in VoiceLength.
    if (FAILED(sound->GetPlayTime(&t)) || !std::isfinite(t)) return 0;
    return t;
}

}  // namespace

bool SoundAlive(const DSSound* sound) {
    // The lock has to be recursive: VoiceLength holds it while SoundPlaying comes back here.
    std::lock_guard<std::recursive_mutex> lock(sound_lock());
    return sound && g_directSound && g_directSound->Contains(sound);
}

int32_t FadeMilliseconds(double seconds) {
    const double ms = seconds * 1000.0;
    // Written as a negated comparison so that NaN gives 0 along with zero and negative times. 1.5
    // seconds gives 1500, and 3,000,000 seconds is held at INT32_MAX.
    if (!(ms > 0)) return 0;
    return ms >= double(INT32_MAX) ? INT32_MAX : int32_t(ms);
}

// Compares the prefix without regard to case, so "li0042" finds row 5. A name shorter than the
// prefix does not match. Null or an unknown prefix gives kCharacterVoiceRows, which callers must
// test before using it as a row.
int FindVoiceRow(const char* name) {
    if (!name) return kCharacterVoiceRows;
    for (int row = 0; row < kCharacterVoiceRows; ++row) {
        const char* prefix = kCharacterVoiceTable[row].prefix;
        size_t i = 0;
        while (prefix[i] && name[i] && std::toupper(uint8_t(name[i])) == std::toupper(uint8_t(prefix[i]))) ++i;
        if (!prefix[i]) return row;
    }
    return kCharacterVoiceRows;
}

void LoadVoiceSettings() {
    foundation::trace_step("LoadVoiceSettings");
    ReadGenderSwitches();
    VoiceState& s = vs();
    for (int row = 0; row < kCharacterVoiceRows; ++row) {
        uint32_t word = 0;
        win::DWORD size = 0;
        s.missing[row] = !read_setting(kVoiceSection, kCharacterVoiceTable[row].valueName, &word, 4, &size);
        s.words[row] = s.missing[row] ? 0 : word;
        // The gender flag is set from the current switch, whatever the stored word said.
        if (GenderSwitchOff(row)) s.words[row] |= kVoiceGenderOff;
        else s.words[row] &= ~kVoiceGenderOff;
    }
}

void SetCharacterVoice(int id, int volume, bool on) {
    // The switches are read again so that the new word carries their present state. An unknown id
    // changes nothing, and a volume of 130 is stored as 100.
    ReadGenderSwitches();
    for (int row = 0; row < kCharacterVoiceRows; ++row) {
        if (kCharacterVoiceTable[row].id != id) continue;
        uint32_t word = uint32_t(std::clamp(volume, 0, 100));
        if (!on) word |= kVoiceCharacterOff;
        if (GenderSwitchOff(row)) word |= kVoiceGenderOff;
        vs().words[row] = word;
        return;
    }
}

uint32_t CharacterVoiceWord(int row) { return row >= 0 && row < kCharacterVoiceRows ? vs().words[row] : 0; }

int SpeakerVoiceVolume(const char* name, bool remember) {
    if (!name || !name[0]) return 0;
    // A name starting with an underscore belongs to no character: it gets 100 without a table
    // lookup and is not remembered.
    if (name[0] == '_') return 100;
    const int row = FindVoiceRow(name);
    if (row >= kCharacterVoiceRows) return 0;
    VoiceState& s = vs();
    // Remembered before the volume tests, so a line that is muted still becomes the character's
    // last voice.
    if (remember) last_voices()[row] = name;
    if (s.missing[row]) {
        // A character never set before is heard at full volume from now on.
        s.missing[row] = false;
        s.words[row] = (s.words[row] & ~(kVoiceVolumeMask | kVoiceGenderOff)) | 100u;
        if (GenderSwitchOff(row)) s.words[row] |= kVoiceGenderOff;
        // Written to the settings at once, so the next load finds the row present.
        write_setting_dword(kVoiceSection, kCharacterVoiceTable[row].valueName, s.words[row]);
    }
    const uint32_t word = s.words[row];
    if (ronsel::sound::effective_voice_volume() == 0 || name[0] == '*') return 0;
    if (word & (kVoiceCharacterOff | kVoiceGenderOff)) return 0;
    // A stored word may hold more than 100; the table's volumes are percentages.
    return int(std::min<uint32_t>(word & kVoiceVolumeMask, 100));
}

// A result of 0 with *out null means success without a sound: the voice is silent, or skip is
// running and its file was located. Callers must therefore test the pointer as well as the result.
int32_t OpenVoice(const char* name, bool remember, DSSound** out, int* volume) {
    if (out) *out = nullptr;
    const int v = SpeakerVoiceVolume(name, remember);
    if (volume) *volume = v;
    if (v < 1) return 0;
    const resource_path_t path = resource_path_t::from_key(ronsel::sound::kVoicePathKey, name);
    if (scenario_state().skipActive && locate_file(path)) return 0;
    if (!out) return 0;
    const float gain = shell::game_settings().VoicePower ? 2.0f : 1.0f;
    return DS_CreateWaveBuffer(path, out, DSBCAPS_CTRLVOLUME, 0, gain);
}

// With a name, the line is opened just to be measured, then deleted, and is not remembered; a
// silent voice gives 0. Without a name, the longest play time among playing voices is returned,
// taken from this list or from the device's sounds marked as voices.
double VoiceLength(const char* name, bool playingOnly) {
    if (name && name[0]) {
        DSSound* sound = nullptr;
        int volume = 0;
        if (FAILED(OpenVoice(name, false, &sound, &volume)) || !sound) return 0;
        double length = 0;
        if (FAILED(sound->GetLength(&length))) length = 0;
        DeleteSound(sound);
        return length;
    }
    double longest = 0;
    if (playingOnly) {
        for (DSSound* sound : vs().voiceList)
            if (SoundPlaying(sound)) longest = std::max(longest, PlayTime(sound));
        return longest;
    }
    // Held over the whole walk so that the device and its list stay put.
    std::lock_guard<std::recursive_mutex> lock(sound_lock());
    if (!g_directSound) return 0;
    for (DSSound* sound : g_directSound->sounds)
        if (sound->userFlag == kVoiceKind && SoundPlaying(sound)) longest = std::max(longest, PlayTime(sound));
    return longest;
}

namespace {
// A new page or a voice replayed from the backlog stops the playing voices
// before the next line starts.
void StopVoicesBeforeANewLine(VoiceState& s) {
    // Without a new page or a backlog voice, playing lines go on and the next one sounds beside
    // them. StopVoices also empties the held lines.
    if (s.backlogVoicePlaying || s.newPage) StopVoices();
    s.newPage = false;
}

// Starts a voice line; `stop_first` lets a new page or a backlog voice stop
// the playing voices before it.
bool StartVoiceLine(const char* name, bool stop_first) {
    // The message has a voice even when the voice is not to be heard.
    vs().messageHasVoice = true;
    DSSound* sound = nullptr;
    int percent = 0;
    if (FAILED(OpenVoice(name, true, &sound, &percent))) return false;
    // A silent line counts as played, and it leaves the voices already playing alone.
    if (!sound) return true;
    VoiceState& s = vs();
    if (stop_first) StopVoicesBeforeANewLine(s);
    // A volume of 8000 becomes -2000, the attenuation the buffer takes. A percentage below 100
    // then scales the linear value and not the attenuation, so 50 halves the linear gain.
    int32_t attenuation = ronsel::sound::effective_voice_volume() - 10000;
    if (percent < 100) attenuation = LinearToMillibel(MillibelToLinear(attenuation) * percent / 100.0);
    s.lastVoiceVolume = attenuation + 10000;
    // The mark by which VoiceLength finds this sound among the device's others.
    sound->userFlag = kVoiceKind;
    sound->userVolume = percent;
    sound->SetVolume(attenuation);
    sound->Play(0);
    s.voiceList.push_back(sound);
    s.voicePlaying = true;
    return true;
}
}  // namespace

bool PlayVoiceLine(const char* name) { return StartVoiceLine(name, true); }

bool HoldVoiceLine(const char* name) {
    VoiceState& s = vs();
    s.messageHasVoice = true;
    // The stop must come before the line is added, because StopVoices clears the held lines and
    // would throw this one away.
    StopVoicesBeforeANewLine(s);
    s.heldLines.emplace_back(name ? name : "");
    return true;
}

void PlayHeldVoiceLines() {
    std::vector<std::string> lines;
    // The queue is emptied first, so the loop works on its own copy. Lines start without stopping
    // one another, and one that fails is logged while the rest still start.
    lines.swap(vs().heldLines);
    for (const std::string& line : lines)
        if (!StartVoiceLine(line.c_str(), false)) log_printf("voice: the held voice \"%s\" cannot be played", line.c_str());
}

const std::vector<std::string>& held_voice_lines() { return vs().heldLines; }

void StopVoices() {
    foundation::trace_step("StopVoices");
    ReleaseVoiceList();
    // Lines still waiting for their window are dropped too, so they cannot start after the stop.
    vs().heldLines.clear();
    vs().voicePlaying = false;
    vs().backlogVoicePlaying = false;
}

bool IsVoicePlaying() {
    for (DSSound* sound : vs().voiceList)
        if (SoundPlaying(sound)) return true;
    return false;
}

// The front is the line started earliest since the list was last emptied.
bool FirstVoiceOfListPlaying() { return !vs().voiceList.empty() && SoundPlaying(vs().voiceList.front()); }

// Nothing stops here: a voice plays on over pages without a line of their own until the next line
// starts or is held.
void MarkVoiceNewPage() {
    vs().newPage = true;
    vs().messageHasVoice = false;
}

bool MessageHasVoice() { return vs().messageHasVoice; }

// The percentage scales the volume of the last voice started: 50 of 8000 gives 4000, so the target
// is -6000. The 64-bit product keeps a huge percentage from overflowing before the clamp.
void FadeVoices(int percent, double seconds) {
    // Held to the device's range (silent to full): a script's percent may be any int.
    const int32_t target =
        int32_t(std::clamp<int64_t>(int64_t(percent) * vs().lastVoiceVolume / 100 - 10000, -10000, 0));
    for (DSSound* sound : vs().voiceList) {
        if (!SoundAlive(sound)) continue;
        sound->userVolume = percent;
        sound->Fade(target, FadeMilliseconds(seconds));
    }
}

// Returned by reference so that a caller can set it; the next line then stops the playing voices
// first.
bool& backlog_voice_playing() { return vs().backlogVoicePlaying; }
const std::vector<DSSound*>& voice_list() { return vs().voiceList; }

// Without a remembered voice, *out becomes an empty string and the result is false.
bool GetLastVoiceOf(int row, std::string* out) {
    const auto& voices = last_voices();
    auto it = voices.find(row);
    const std::string name = it == voices.end() ? std::string() : it->second;
    if (out) *out = name;
    return !name.empty();
}

bool GetLastVoiceOf(int row, char* out, size_t size) {
    std::string name;
    const bool found = GetLastVoiceOf(row, &name);
    if (out && size > 0) {
        // A longer name is cut to fit and still terminated: with size 4, "LI0042" becomes "LI0".
        // The result tells whether a voice was found, not whether it fitted.
        const size_t n = std::min(name.size(), size - 1);
        std::memcpy(out, name.data(), n);
        out[n] = 0;
    }
    return found;
}

void SaveLastVoices() {
    // Remembering a voice goes through last_voices, which sets this flag, so while it is false
    // there is nothing new to save.
    if (!vs().lastVoicesRead) return;
    for (const auto& [row, name] : vs().lastVoiceOf)
        write_setting(kVoiceSection, LastVoiceValueName(row).c_str(), win::REG_SZ, name.c_str(), win::DWORD(name.size() + 1));
}

}  // namespace scenario
