/*
 * Ties the volume controls of the sound page to the game settings and lets the player hear a
 * change at once. Each channel joins a slider, number box, mute box and label to two settings
 * fields, and reports changes through `notify` to its callback, which recomputes the levels. The
 * master channel acts by passing the request on to the other three. The channels are function
 * statics that outlive the page: the controller attaches them in OnInit, offers them commands and
 * scrolls in turn, and in OnDestroy stops previews, detaches them and stores the values.
 */
#include "shell/dialogs/sound_page.h"

#include <algorithm>
#include <cctype>
#include <mutex>

#include "foundation/files/resource_path.h"
#include "foundation/system/settings.h"
#include "media/movie/ds_movie9.h"
#include "media/sound/direct_sound.h"
#include "platform/dsound/dsound.h"
#include "platform/win32/text.h"
#include "shell/dialogs/settings_dialog.h"
#include "shell/game_settings.h"
#include "shell/volume_levels.h"

namespace shell {

using namespace win;

namespace {

// Path keys for resource_path_t::from_key: begin_preview picks one by the channel's kind, and the
// voice key also serves the 1048 check box.
constexpr int kVoiceSampleKey = 16, kSoundSampleKey = 14;
constexpr const char* kVoiceSample = "Pw00023";

const PageHelp kSoundPageHelp[] = {
    {1033, "全体の音量を調整します。"},   {1034, "全体の音量を調整します。"},
    {1037, "音楽の音量を調整します。"},   {1038, "音楽の音量を調整します。"},
    {1041, "効果音の音量を調整します。"}, {1042, "効果音の音量を調整します。"},
    {1045, "音声の音量を調整します。"},   {1046, "音声の音量を調整します。"},
    {1032, "音を鳴らさないようにします。"}, {1036, "音楽を鳴らさないようにします。"},
    {1040, "効果音を鳴らさないようにします。"}, {1044, "音声を鳴らさないようにします。"},
    {1048, "音声の音量を増幅します。"},   {1049, ""},
};

// The master volume has no level of its own to set: `apply` makes the other channels recompute
// theirs, and `refresh_others` redraws their mute state because their query_muted answers include
// MasterMute. `query_volume` falls to the default and gives 0.
int32_t MasterCallback(volume_t::notify_t what) {
    GameSettings& g = game_settings();
    switch (what) {
        case volume_t::apply:
            music_volume_channel().notify(volume_t::apply);
            sound_volume_channel().notify(volume_t::apply);
            voice_volume_channel().notify(volume_t::apply);
            return 0;
        case volume_t::refresh_others:
            music_volume_channel().show_mute();
            sound_volume_channel().show_mute();
            voice_volume_channel().show_mute();
            return 0;
        // Only the fields change here; volume_t::reset applies and shows them afterwards. The
        // default numbers in these callbacks must agree with the ones OnDestroy passes to
        // store_main_value.
        case volume_t::reset_default: g.MasterVolume = 100, g.MasterMute = 0; return 0;
        case volume_t::query_muted: return g.MasterMute;
        default: return 0;
    }
}

int32_t MusicCallback(volume_t::notify_t what) {
    GameSettings& g = game_settings();
    switch (what) {
        case volume_t::apply:
            apply_volume_levels();
            // A movie's sound follows the music setting, so it has to be told separately of each
            // change.
            DSMovie9::SetVolume(music_volume_millibels());
            return 0;
        case volume_t::reset_default: g.MusicVolume = 35, g.MusicMute = 0; return 0;
        case volume_t::query_muted: return g.MasterMute || g.MusicMute;
        case volume_t::query_volume: return music_volume_level();
        default: return 0;
    }
}

int32_t SoundCallback(volume_t::notify_t what) {
    GameSettings& g = game_settings();
    switch (what) {
        case volume_t::apply: apply_volume_levels(); return 0;
        case volume_t::reset_default: g.SoundVolume = 95, g.SoundMute = 0; return 0;
        case volume_t::query_muted: return g.MasterMute || g.SoundMute;
        case volume_t::query_volume: return sound_volume_level();
        default: return 0;
    }
}

int32_t VoiceCallback(volume_t::notify_t what) {
    GameSettings& g = game_settings();
    switch (what) {
        case volume_t::apply: apply_volume_levels(); return 0;
        case volume_t::reset_default: g.VoiceVolume = 100, g.VoiceMute = 0; return 0;
        case volume_t::query_muted: return g.MasterMute || g.VoiceMute;
        case volume_t::query_volume: return voice_volume_level();
        default: return 0;
    }
}

// The loops over this array count to a fixed 4, so a channel added here needs them changed too.
volume_t* const* Channels() {
    static volume_t* const channels[] = {&master_volume_channel(), &music_volume_channel(), &sound_volume_channel(),
                                         &voice_volume_channel()};
    return channels;
}

}  // namespace

// Keeps pointers to the settings fields, not copies, so an edit is in the game settings at once;
// the fields must outlive the channel.
volume_t::volume_t(int slider, int box, int mute, int label, int32_t* volume, int32_t* muted, callback_t callback)
    : slider_(slider), box_(box), mute_(mute), label_(label), volume_(volume), muted_(muted),
      callback_(std::move(callback)) {}

void volume_t::attach(Dialog& dialog) {
    dialog_ = &dialog;
    // The range is set before show_value places the slider, as volumes run from 0 to 100.
    if (DialogControl* s = dialog.Item(slider_)) s->range_min = 0, s->range_max = 100;
    show_value();
    show_mute();
    notify(attached);
}

void volume_t::show_value() {
    if (!dialog_) return;
    if (DialogControl* s = dialog_->Item(slider_); s && s->position != *volume_) s->position = *volume_;
    int shown = 0;
    // The box is rewritten only when it does not already read as the stored number. Text such as
    // "07" for 7 therefore stays as typed, and the player's typing is not disturbed by a needless
    // change.
    if (!box_number(dialog_->ItemText(box_), &shown) || shown != *volume_)
        dialog_->SetItemText(box_, std::to_string(*volume_));
}

void volume_t::show_mute() {
    if (!dialog_) return;
    if (dialog_->IsItemChecked(mute_) != (*muted_ != 0)) dialog_->CheckItem(mute_, *muted_ != 0);
    // The check mark shows the channel's own flag, while the greying follows query_muted, which
    // counts the master too. With MasterMute 1 and MusicMute 0 the music box stays unchecked, yet
    // its slider, number and label are greyed. The mute box itself is not greyed, so the flag can
    // still be changed.
    const bool on = notify(query_muted) == 0;
    dialog_->EnableItem(slider_, on);
    dialog_->EnableItem(box_, on);
    dialog_->EnableItem(label_, on);
}

bool volume_t::on_command(int id, int code) {
    if (!dialog_) return false;
    if (id == box_ && code == EN_CHANGE) {
        int v = 0;
        if (box_number(dialog_->ItemText(box_), &v)) {
            v = std::min(v, 100);
            // Ends the round trip: a change notice raised by show_value's own write finds the
            // number already stored and goes no further.
            if (v == *volume_) return true;
            *volume_ = v;
            notify(apply);
        }
        // Reached with a new number, to move the slider along, or with text that starts with no
        // number, such as an emptied box, where the stored value is put back.
        show_value();
        return true;
    }
    if (id == mute_ && code == BN_CLICKED) {
        const int32_t checked = dialog_->IsItemChecked(mute_) ? 1 : 0;
        if (*muted_ != checked) {
            *muted_ = checked;
            notify(apply);
            // Only the master's callback acts on this; for the other channels the show_mute below
            // is enough.
            notify(refresh_others);
            show_mute();
        }
        return true;
    }
    return false;
}

bool volume_t::on_scroll(int id, int code, int position) {
    if (!dialog_ || id != slider_) return false;
    const int v = std::clamp(position, 0, 100);
    if (v != *volume_) {
        *volume_ = v;
        notify(apply);
        show_value();
    }
    // Dragging sends SB_THUMBTRACK repeatedly and letting go sends SB_THUMBPOSITION, so the sample
    // sounds only during the drag. The volume is stored first, so the preview starts from the new
    // level.
    if (code == SB_THUMBPOSITION) end_preview();
    else if (code == SB_THUMBTRACK) begin_preview();
    return true;
}

void volume_t::reset() {
    // The sample is stopped first; then the defaults must be in the fields before `apply` computes
    // levels from them and the controls are redrawn.
    end_preview();
    notify(reset_default);
    notify(apply);
    notify(refresh_others);
    show_value();
    show_mute();
}

se_volume_t::se_volume_t(int slider, int box, int mute, int label, int32_t* volume, int32_t* muted,
                         callback_t callback, int kind, std::string sample)
    : volume_t(slider, box, mute, label, volume, muted, std::move(callback)), kind_(kind),
      sample_name_(std::move(sample)) {}

se_volume_t::~se_volume_t() {
    // Program exit: the device may be gone already; a sound it still lists is released.
    std::lock_guard<std::recursive_mutex> lock(sound_lock());
    if (sample_ && g_directSound && g_directSound->Contains(sample_)) ReleaseSound(sample_);
    sample_ = nullptr;
}

// Starts the looping sample once per drag: later calls return while sample_ is set. Without a
// sound device, or when the sample cannot be loaded, sample_ stays null and the slider works
// without a preview. The inner scope releases the lock before apply_channel_volume, which asks the
// callback for the level before taking the lock itself.
void se_volume_t::begin_preview() {
    {
        std::lock_guard<std::recursive_mutex> lock(sound_lock());
        if (sample_ || !g_directSound) return;
        DSSound* sound = nullptr;
        const int key = kind_ == 2 ? kVoiceSampleKey : kSoundSampleKey;
        if (FAILED(DS_CreateWaveBuffer(resource_path_t::from_key(key, sample_name_.c_str()), &sound,
                                       DSBCAPS_CTRLVOLUME, 0, 1.0f)) ||
            !sound)
            return;
        sample_ = sound;
        // The tag puts the sample among the sounds that apply_channel_volume goes through for this
        // kind, so it follows the slider like the game's own sounds.
        sample_->userFlag = kind_;
        sample_->userVolume = 100;
        sample_->Play(DSBPLAY_LOOPING);
    }
    apply_channel_volume();
}

void se_volume_t::end_preview() {
    {
        std::lock_guard<std::recursive_mutex> lock(sound_lock());
        // The device may have dropped the sound meanwhile, so the pointer is released only while
        // the device still lists it; it is cleared in either case, so the next drag can start a
        // new preview.
        if (sample_ && g_directSound && g_directSound->Contains(sample_)) ReleaseSound(sample_);
        sample_ = nullptr;
    }
    apply_channel_volume();
}

void se_volume_t::apply_channel_volume() {
    const int32_t v = notify(query_volume);
    std::lock_guard<std::recursive_mutex> lock(sound_lock());
    if (!g_directSound) return;
    // Scales each sound's own volume by the channel level and shifts it to DirectSound's range,
    // where 0 is full and -10000 silent. With userVolume 80 and a level of 9000, 80 * 9000 / 100
    // is 7200, giving -2800. Multiplying first keeps the integer division from losing the
    // fraction.
    for (DSSound* s : g_directSound->sounds)
        if (s->userFlag == kind_) s->SetVolume(s->userVolume * v / 100 - 10000);
}

volume_t& master_volume_channel() {
    // The ids are in the order slider, number box, mute box, label. The channel is built on first
    // use and holds addresses inside game_settings(), which must therefore keep returning the same
    // object.
    static volume_t c(1033, 1034, 1032, 1035, &game_settings().MasterVolume, &game_settings().MasterMute,
                      MasterCallback);
    return c;
}
volume_t& music_volume_channel() {
    static volume_t c(1037, 1038, 1036, 1039, &game_settings().MusicVolume, &game_settings().MusicMute,
                      MusicCallback);
    return c;
}
se_volume_t& sound_volume_channel() {
    static se_volume_t c(1041, 1042, 1040, 1043, &game_settings().SoundVolume, &game_settings().SoundMute,
                         SoundCallback, 1, "se109");
    return c;
}
se_volume_t& voice_volume_channel() {
    static se_volume_t c(1045, 1046, 1044, 1047, &game_settings().VoiceVolume, &game_settings().VoiceMute,
                         VoiceCallback, 2, kVoiceSample);
    return c;
}

// The factor used while VoicePower is on. It is handed out by reference and is not among the
// values OnDestroy stores; a page reset puts it back to 2.0.
float& voice_gain() {
    static float gain = 2.0f;
    return gain;
}

void SoundPageController::OnInit(Dialog& page, LPARAM) {
    voice_volume_channel().attach(page);
    sound_volume_channel().attach(page);
    music_volume_channel().attach(page);
    master_volume_channel().attach(page);
    page.CheckItem(1048, game_settings().VoicePower != 0);
    attach_page_help(page, kSoundPageHelp, std::size(kSoundPageHelp));
}

void SoundPageController::OnCommand(Dialog& page, int id, int notify) {
    volume_t* const* channels = Channels();
    // The first channel that owns the control ends the search; only ids no channel claims reach
    // the code below.
    for (int i = 0; i < 4; ++i)
        if (channels[i]->on_command(id, notify)) return;
    GameSettings& g = game_settings();
    if (id == 1048) {
        g.VoicePower = page.IsItemChecked(1048) ? 1 : 0;
        std::lock_guard<std::recursive_mutex> lock(sound_lock());
        // Plays the voice sample at the current level so the player hears the choice: with
        // voice_gain() when the box is checked, at 1.0 when not. A level of 10000 gives volume 0,
        // which is full.
        if (g_directSound)
            DS_PlaySound(resource_path_t::from_key(kVoiceSampleKey, kVoiceSample), voice_volume_level() - 10000,
                         nullptr, 0, g.VoicePower ? voice_gain() : 1.0f);
    } else if (id == 1049 && notify == BN_CLICKED) {
        if (!confirm_page_reset(page)) return;
        g.MusicDevice = 1;
        for (int i = 0; i < 4; ++i) channels[i]->reset();
        g.VoicePower = 0;
        voice_gain() = 2.0f;
        if (page.IsItemEnabled(1048)) page.CheckItem(1048, false);
        // The stored values go as well as those in memory. MusicDevice is included although no
        // control handled here edits it.
        for (const char* name : {"MusicDevice", "MasterVolume", "SoundVolume", "MusicVolume", "VoiceVolume",
                                 "MasterMute", "SoundMute", "MusicMute", "VoiceMute", "VoicePower"})
            delete_setting(kMainSection, name);
    }
}

void SoundPageController::OnScroll(Dialog&, int id, int code, int pos) {
    volume_t* const* channels = Channels();
    for (int i = 0; i < 4; ++i)
        if (channels[i]->on_scroll(id, code, pos)) return;
}

void SoundPageController::OnDestroy(Dialog&) {
    // Previews loop until stopped and the channels outlive the page, so a sample still sounding
    // would play on after it closes. Detaching follows, so that the static channels no longer
    // reach for the destroyed dialog.
    voice_volume_channel().end_preview();
    sound_volume_channel().end_preview();
    music_volume_channel().end_preview();
    master_volume_channel().end_preview();
    for (int i = 0; i < 4; ++i) Channels()[i]->detach();
    const GameSettings& g = game_settings();
    // The last argument is each setting's default, the same number its reset_default case assigns.
    store_main_value("MasterVolume", g.MasterVolume, 100);
    store_main_value("SoundVolume", g.SoundVolume, 95);
    store_main_value("MusicVolume", g.MusicVolume, 35);
    store_main_value("VoiceVolume", g.VoiceVolume, 100);
    store_main_value("MasterMute", g.MasterMute, 0);
    store_main_value("SoundMute", g.SoundMute, 0);
    store_main_value("MusicMute", g.MusicMute, 0);
    store_main_value("VoiceMute", g.VoiceMute, 0);
    store_main_value("VoicePower", g.VoicePower, 0);
}

}  // namespace shell
