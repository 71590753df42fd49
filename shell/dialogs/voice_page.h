// The voice page of the settings dialog (page 253): every character's voice
// on or off and its volume, the men's and women's group switches, and
// "VoiceSkip"; a character's volume dialog (247) plays the character's voice
// while its slider is dragged.
#pragma once
#include <string>

#include "platform/dialogs/dialog.h"

class DSSound;

namespace shell {

inline constexpr int kVoiceMaleBox = 1107, kVoiceFemaleBox = 1108, kVoiceSkipBox = 1109, kVoiceResetButton = 1110;
inline constexpr int kVoiceVolumeButtonBase = 1200;
inline constexpr const char* kVoiceSettingsSection = "voice";

// One row's controls from its stored "voice" value and the group switches.
void show_voice_row(win::Dialog& page, int row, bool male_on, bool female_on);

class VoicePageController final : public win::DialogController {
public:
    void OnInit(win::Dialog& page, win::LPARAM) override;
    void OnCommand(win::Dialog& page, int id, int notify) override;
    void OnDestroy(win::Dialog& page) override;
};

// The volume dialog's parameter.
struct CharacterVolumeParam {
    win::Dialog* page = nullptr;
    int row = 0;
    int volume = 100;
    bool enabled = true;
};

class CharacterVolumeController final : public win::DialogController {
public:
    void OnInit(win::Dialog& d, win::LPARAM param) override;
    void OnCommand(win::Dialog& d, int id, int notify) override;
    void OnScroll(win::Dialog& d, int id, int code, int pos) override;
    void OnClose(win::Dialog& d) override;
    void OnDestroy(win::Dialog& d) override;
    int volume() const { return volume_; }

private:
    void StopPreview();
    CharacterVolumeParam* param_ = nullptr;
    int32_t volume_ = 100;
    DSSound* preview_ = nullptr;
};

}  // namespace shell
