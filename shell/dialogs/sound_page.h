// The sound page of the settings dialog (page 137): master, music, sound
// effect and voice volumes, each a slider, a number box, a mute box and a
// "％" label bound to two game settings; the sound-effect and voice channels
// loop a sample while their slider is dragged.
#pragma once
#include <functional>
#include <string>

#include "platform/dialogs/dialog.h"

class DSSound;

namespace shell {

class volume_t {
public:
    enum notify_t : int { attached = 0, apply = 1, refresh_others = 2, reset_default = 3, query_muted = 4, query_volume = 5 };
    using callback_t = std::function<int32_t(notify_t)>;

    volume_t(int slider, int box, int mute, int label, int32_t* volume, int32_t* muted, callback_t callback);
    virtual ~volume_t() = default;
    virtual void begin_preview() {}
    virtual void end_preview() {}

    void attach(win::Dialog& dialog);
    // The page is gone: the channel no longer shows anything.
    void detach() { dialog_ = nullptr; }
    bool on_command(int id, int notify);
    bool on_scroll(int id, int code, int position);
    void reset();
    void show_value();
    void show_mute();
    int32_t notify(notify_t what) { return callback_ ? callback_(what) : 0; }

    int slider() const { return slider_; }

protected:
    win::Dialog* dialog_ = nullptr;

private:
    int slider_, box_, mute_, label_;
    int32_t* volume_;
    int32_t* muted_;
    callback_t callback_;
};

// A channel with a looping sample while its slider is dragged: kind 1 sound
// effects ("sound" folder), 2 voices ("voice" folder).
class se_volume_t final : public volume_t {
public:
    se_volume_t(int slider, int box, int mute, int label, int32_t* volume, int32_t* muted, callback_t callback,
                int kind, std::string sample);
    ~se_volume_t() override;
    void begin_preview() override;
    void end_preview() override;
    bool previewing() const { return sample_ != nullptr; }

private:
    void apply_channel_volume();
    int kind_;
    std::string sample_name_;
    DSSound* sample_ = nullptr;
};

// The four process-wide channels: master, music, sound effects, voices.
volume_t& master_volume_channel();
volume_t& music_volume_channel();
se_volume_t& sound_volume_channel();
se_volume_t& voice_volume_channel();

// The factor voices are decoded with while "VoicePower" is on (2.0 at start).
float& voice_gain();

class SoundPageController final : public win::DialogController {
public:
    void OnInit(win::Dialog& page, win::LPARAM) override;
    void OnCommand(win::Dialog& page, int id, int notify) override;
    void OnScroll(win::Dialog& page, int id, int code, int pos) override;
    void OnDestroy(win::Dialog& page) override;
};

}  // namespace shell
