/*
 * Keeps each character's voice state in step between the running engine, reached through the
 * settings page hooks, and the saved values in the "voice" section. A change goes to the engine
 * through SetVoice, the resulting word is read back with StateWord and written to the store, and
 * show_voice_row then redraws the row from the store. Rows are known by their index in the table
 * the hook supplies. The volume dialog saves nothing itself: the page takes its volume when it
 * ends with 1.
 */
#include "shell/dialogs/voice_page.h"

#include <algorithm>
#include <cctype>
#include <mutex>

#include "foundation/files/resource_path.h"
#include "foundation/system/settings.h"
#include "media/sound/direct_sound.h"
#include "platform/dialogs/templates.h"
#include "platform/dsound/dsound.h"
#include "platform/win32/message_box.h"
#include "platform/win32/text.h"
#include "shell/dialogs/message_page.h"
#include "shell/dialogs/settings_dialog.h"
#include "shell/dialogs/small_dialogs.h"
#include "shell/dialogs/sound_page.h"
#include "shell/game_settings.h"
#include "shell/volume_levels.h"

namespace shell {

using namespace win;

namespace {

std::string VoiceJp(const char* utf8) { return text::Utf8ToCp932(utf8); }

// A state word holds the volume in percent in its low 16 bits, the character's own off switch in
// bit 16 and the group's in bit 17. For example, 0x10050 is volume 80, switched off by the
// character's own box.
constexpr uint32_t kWordVolume = 0xFFFFu, kWordOff = 1u << 16, kWordGroupOff = 1u << 17;
constexpr int kVolumeSlider = 1045, kVolumeBox = 1046, kVoicePathKey = 16;

const PageHelp kVoicePageHelp[] = {
    {1107, "男性陣全ての音声をON/OFFします。"},
    {1108, "女性陣全ての音声をON/OFFします。"},
    {1109, "シナリオパートで次のメッセージへ進めるときに、\r\n再生中の音声を止め、次の音声を聞き取りやすくします。"},
    {1110, ""},
};

// Without a hook the table is empty, and the loops over the rows do nothing.
std::vector<VoicePageRow> Rows() {
    auto hook = settings_page_hooks().voice_rows;
    return hook ? hook() : std::vector<VoicePageRow>{};
}

// Returns whether a four-byte value is stored; otherwise *word is 100, which means full volume
// with neither off bit set. Callers need the result, since a stored 100 and a missing value read
// alike.
bool ReadWord(const std::string& name, uint32_t* word) {
    DWORD v = 100, got = 0;
    const bool exists = read_setting(kVoiceSettingsSection, name.c_str(), &v, 4, &got) && got == 4;
    *word = exists ? v : 100;
    return exists;
}

// A group with no stored switch counts as on.
bool ReadGroup(const char* name) { return read_setting_dword_or(kVoiceSettingsSection, name, 1) != 0; }

uint32_t StateWord(int row) {
    auto hook = settings_page_hooks().character_voice_state;
    return hook ? hook(row) : 100;
}

// The hook is given the row's check box id here, whereas StateWord takes the row's index; the two
// must not be mixed up.
void SetVoice(int id, int volume, bool on) {
    if (auto hook = settings_page_hooks().set_character_voice) hook(id, volume, on);
}

void ShowAllRows(Dialog& page) {
    const bool male = ReadGroup("male"), female = ReadGroup("female");
    const size_t n = Rows().size();
    for (size_t row = 0; row < n; ++row) show_voice_row(page, int(row), male, female);
}

}  // namespace

void show_voice_row(Dialog& page, int row, bool male_on, bool female_on) {
    const std::vector<VoicePageRow> rows = Rows();
    if (row < 0 || row >= int(rows.size())) return;
    const VoicePageRow& r = rows[size_t(row)];
    uint32_t word = 100;
    const bool exists = ReadWord(r.value_name, &word);
    const int button = kVoiceVolumeButtonBase + row;
    page.SetItemText(button, std::to_string(word & kWordVolume) + " %");
    // A secret row shows its name as soon as a value is stored for it. That is why the group
    // switches and the reset rewrite only values that exist already: writing one for every row
    // would reveal them all.
    if (exists || !r.secret) {
        const bool group = r.female ? female_on : male_on;
        page.SetItemText(r.id, r.value_name);
        // The check box depends on the group alone, so a character who is off can be switched on
        // again; the volume button also needs the character to be on.
        page.EnableItem(r.id, group);
        page.EnableItem(button, group && !(word & kWordOff));
        page.CheckItem(r.id, !(word & kWordOff));
    } else {
        page.SetItemText(r.id, VoiceJp("？？？"));
        // With both controls disabled the player cannot store a value for a hidden row from this
        // page.
        page.EnableItem(r.id, false);
        page.EnableItem(button, false);
        page.CheckItem(r.id, true);
    }
}

void VoicePageController::OnInit(Dialog& page, LPARAM) {
    page.CheckItem(kVoiceSkipBox, game_settings().VoiceSkip != 0);
    page.CheckItem(kVoiceMaleBox, ReadGroup("male"));
    page.CheckItem(kVoiceFemaleBox, ReadGroup("female"));
    const std::vector<VoicePageRow> rows = Rows();
    // Check boxes the table has no row for are not shown.
    for (int id = 1301; id <= 1322; ++id) {
        const bool used = std::any_of(rows.begin(), rows.end(), [&](const VoicePageRow& r) { return r.id == id; });
        if (!used) page.DestroyItem(id);
    }
    constexpr short kButtonWidth = 48, kGap = 4;
    for (size_t row = 0; row < rows.size(); ++row) {
        const VoicePageRow& r = rows[row];
        DialogControl* box = page.Item(r.id);
        if (!box) continue;
        // The caption first: the help texts name the character.
        page.SetItemText(r.id, r.value_name);
        DialogControl button;
        button.id = kVoiceVolumeButtonBase + int(row);
        button.kind = ControlKind::Button;
        // The button is cut from the right end of the check box, so its place is worked out before
        // the box is narrowed. A box at x 10 and 200 wide gives a button at 162 and a box width of
        // 148, ending at 158 with the gap of 4 between them.
        button.x = short(box->x + box->w - kButtonWidth);
        button.y = box->y;
        button.w = kButtonWidth;
        button.h = box->h;
        box->w = short(std::max(0, box->w - kGap - kButtonWidth));
        attach_tooltip(page, r.id, VoiceJp("") + r.value_name + VoiceJp("の音声をON/OFFします。"));
        page.AddControl(std::move(button), r.id);
        attach_tooltip(page, kVoiceVolumeButtonBase + int(row), r.value_name + VoiceJp("の音量を調整します。"));
    }
    // Runs once the buttons exist, as it sets their captions; it also replaces the names of hidden
    // rows, set in the loop above, with question marks.
    ShowAllRows(page);
    attach_page_help(page, kVoicePageHelp, std::size(kVoicePageHelp));
}

void VoicePageController::OnCommand(Dialog& page, int id, int notify) {
    const std::vector<VoicePageRow> rows = Rows();
    if (id == kVoiceMaleBox || id == kVoiceFemaleBox) {
        const bool male = page.IsItemChecked(kVoiceMaleBox), female = page.IsItemChecked(kVoiceFemaleBox);
        // Both switches are stored before any row is touched, because SetVoice makes the engine
        // look them up in the store.
        store_setting_dword(kVoiceSettingsSection, "male", male ? 1 : 0, 1);
        store_setting_dword(kVoiceSettingsSection, "female", female ? 1 : 0, 1);
        const bool female_group = id == kVoiceFemaleBox;
        for (size_t row = 0; row < rows.size(); ++row) {
            const VoicePageRow& r = rows[row];
            if (r.female != female_group) continue;
            // The engine takes the group switch from the store: the word's bit 17 follows it.
            const uint32_t before = StateWord(int(row));
            // Hands back the volume and switch the character already has; the call is made only so
            // that the engine takes up the new group switch.
            SetVoice(r.id, int(before & kWordVolume), !(before & kWordOff));
            uint32_t stored = 0;
            if (ReadWord(r.value_name, &stored)) {
                uint32_t word = StateWord(int(row));
                // Bit 17 is set from the check box whatever the engine reports: switching the men
                // off turns a word of 100 (0x64) into 0x20064.
                word = (word & ~kWordGroupOff) | ((female_group ? !female : !male) ? kWordGroupOff : 0);
                write_setting_dword(kVoiceSettingsSection, r.value_name.c_str(), word);
            }
            show_voice_row(page, int(row), male, female);
        }
        return;
    }
    for (size_t row = 0; row < rows.size(); ++row) {
        const VoicePageRow& r = rows[row];
        if (id == r.id) {
            const uint32_t before = StateWord(int(row));
            const bool on = page.IsItemChecked(r.id);
            SetVoice(r.id, int(before & kWordVolume), on);
            // Volume and group bit come from the engine after the change; bit 16 is set from the
            // check box itself.
            const uint32_t word = (StateWord(int(row)) & ~kWordOff) | (on ? 0 : kWordOff);
            write_setting_dword(kVoiceSettingsSection, r.value_name.c_str(), word);
            show_voice_row(page, int(row), ReadGroup("male"), ReadGroup("female"));
            return;
        }
        if (id == kVoiceVolumeButtonBase + int(row)) {
            const uint32_t before = StateWord(int(row));
            // The parameter is passed by address and can live on the stack because the dialog is
            // modal and ends before this block does.
            CharacterVolumeParam param{&page, int(row), int(before & kWordVolume), !(before & kWordOff)};
            CharacterVolumeController controller;
            if (DialogBoxParamA(nullptr, kCharacterVolumeDialog, page.handle(), controller,
                                reinterpret_cast<LPARAM>(&param)) == 1) {
                // Reached only when the dialog was accepted; cancelling or closing it ends with 0
                // and changes nothing. The on/off state passes through as it was.
                SetVoice(r.id, controller.volume(), param.enabled);
                write_setting_dword(kVoiceSettingsSection, r.value_name.c_str(), StateWord(int(row)));
                show_voice_row(page, int(row), ReadGroup("male"), ReadGroup("female"));
            }
            return;
        }
    }
    if (id == kVoiceResetButton && notify == BN_CLICKED) {
        if (!confirm_page_reset(page)) return;
        game_settings().VoiceSkip = 0;
        page.CheckItem(kVoiceSkipBox, false);
        for (const char* name : {"VoiceSkip"}) delete_setting(kMainSection, name);
        // Deleted before the rows are walked, since a missing group switch reads as on and the
        // engine takes it from the store.
        delete_setting(kVoiceSettingsSection, "male");
        delete_setting(kVoiceSettingsSection, "female");
        page.CheckItem(kVoiceMaleBox, true);
        page.CheckItem(kVoiceFemaleBox, true);
        for (size_t row = 0; row < rows.size(); ++row) {
            const VoicePageRow& r = rows[row];
            const uint32_t before = StateWord(int(row));
            // The reset brings volumes back to 100 but keeps each character's own on/off switch.
            SetVoice(r.id, 100, !(before & kWordOff));
            uint32_t stored = 0;
            if (ReadWord(r.value_name, &stored))
                write_setting_dword(kVoiceSettingsSection, r.value_name.c_str(), StateWord(int(row)));
            show_voice_row(page, int(row), true, true);
        }
    }
}

void VoicePageController::OnDestroy(Dialog& page) {
    GameSettings& g = game_settings();
    // VoiceSkip is not followed while the page is open; its box is read once, here.
    g.VoiceSkip = page.IsItemChecked(kVoiceSkipBox) ? 1 : 0;
    store_main_value("VoiceSkip", g.VoiceSkip, 0);
}

// ---- the volume dialog

void CharacterVolumeController::OnInit(Dialog& d, LPARAM param) {
    param_ = reinterpret_cast<CharacterVolumeParam*>(param);
    volume_ = param_ ? param_->volume : 100;
    if (DialogControl* s = d.Item(kVolumeSlider)) s->range_min = 0, s->range_max = 100, s->position = volume_;
    d.SetItemText(kVolumeBox, std::to_string(volume_));
    std::string help = VoiceJp("音声の音量を調整します。");
    if (param_ && param_->page) {
        const std::vector<VoicePageRow> rows = Rows();
        if (param_->row >= 0 && param_->row < int(rows.size()) && param_->page->Item(rows[size_t(param_->row)].id)) {
            // The caption comes from the page's check box and not from the table, so the title
            // matches what the page shows for the row.
            const std::string caption = param_->page->ItemText(rows[size_t(param_->row)].id);
            d.SetTitle(caption);
            help = caption + VoiceJp("の音量を調整します。");
        }
    }
    attach_tooltip(d, kVolumeSlider, help);
    attach_tooltip(d, kVolumeBox, help);
}

void CharacterVolumeController::OnCommand(Dialog& d, int id, int notify) {
    if (id == kVolumeBox && notify == EN_CHANGE) {
        int v = 0;
        box_number(d.ItemText(kVolumeBox), &v);
        set_colour_component(d, kVolumeSlider, kVolumeBox, &volume_, v, 100);
    } else if (id == 1) {
        // The page reads volume() after this result.
        d.End(1);
    } else if (id == 2) {
        d.End(0);
    }
}

void CharacterVolumeController::StopPreview() {
    std::lock_guard<std::recursive_mutex> lock(sound_lock());
    // The sound may have been released elsewhere in the meantime; it is released here only if the
    // sound system still holds it. Otherwise the pointer is just dropped.
    if (preview_ && g_directSound && g_directSound->Contains(preview_)) ReleaseSound(preview_);
    preview_ = nullptr;
}

void CharacterVolumeController::OnScroll(Dialog& d, int id, int code, int pos) {
    if (id != kVolumeSlider) return;
    set_colour_component(d, kVolumeSlider, kVolumeBox, &volume_, pos, 100);
    // The drag has ended: the loop stops, and the next drag creates a new one.
    if (code == SB_THUMBPOSITION) {
        StopPreview();
        return;
    }
    std::lock_guard<std::recursive_mutex> lock(sound_lock());
    // Without a sound system the slider still changes the volume, silently.
    if (!g_directSound) return;
    // The first tracking message of a drag creates the sample; later ones find preview_ set and
    // only change its volume.
    if (code == SB_THUMBTRACK && !preview_ && param_) {
        std::string name;
        auto last = settings_page_hooks().last_voice_of_character;
        const std::vector<VoicePageRow> rows = Rows();
        // The sample is the character's last voice if the hook knows one, else the row's own
        // sample, else a fixed name.
        if (!(last && last(param_->row, &name))) {
            name = param_->row >= 0 && param_->row < int(rows.size()) ? rows[size_t(param_->row)].sample : "";
            if (name.empty()) name = "Pw00023";
        }
        const float gain = game_settings().VoicePower ? voice_gain() : 1.0f;
        DSSound* sound = nullptr;
        // DSBCAPS_CTRLVOLUME is required, because DirectSound refuses SetVolume on a buffer
        // created without it.
        if (SUCCEEDED(DS_CreateWaveBuffer(resource_path_t::from_key(kVoicePathKey, name.c_str()), &sound,
                                          DSBCAPS_CTRLVOLUME, 0, gain)) &&
            sound) {
            preview_ = sound;
            preview_->Play(DSBPLAY_LOOPING);
        }
    }
    if (preview_) {
        const int v = voice_volume_level();
        // DirectSound takes hundredths of a decibel from -10000 (silence) to 0 (full), so a level
        // of 10000 becomes 0.
        int32_t volume = v - 10000;
        // The percentage scales the amplitude, not the decibels: half of full amplitude is about
        // -602, where halving the decibel scale would give -5000. At 100 the conversion is skipped
        // and the level is used exactly.
        if (volume_ < 100) volume = LinearToMillibel(MillibelToLinear(v - 10000) * volume_ / 100.0);
        preview_->SetVolume(volume);
    }
}

void CharacterVolumeController::OnClose(Dialog& d) { d.End(0); }
// Covers a dialog that ends in the middle of a drag, which would otherwise leave the sample
// looping.
void CharacterVolumeController::OnDestroy(Dialog&) { StopPreview(); }

}  // namespace shell
