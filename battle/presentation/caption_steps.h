// Caption, counter, popup and voice steps: they put words, numbers and
// voices on an action. Each does its work when it starts and finishes in the
// same call.
// - popup_value_t pops a damage or recovery number (or the miss popup) at the
//   top of a unit, never more than 10 units above its feet;
// - show_caption_t shows the action's caption in the lower message list when
//   its channel-5 ticket is not older than the last one applied, and leaves a
//   watcher that takes the message away when the kept object goes or the
//   configured time (battle configuration entry 4) runs out;
// - show_counter_t shows the action's counters at the left edge while the kept
//   object lives;
// - speak_voice_t, speak_voices_t and speak_names_voice_t play battle voices
//   (a unit's own when it may speak the kind now, one of several candidates,
//   or a voice by its bare name).
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "battle/presentation/buttons.h"
#include "battle/system/unit_steps.h"
#include "platform/d3dx/d3dx9math.h"
#include "rlib/suicidable.h"

namespace ronsel {
class modeless_message_t;
}

namespace ronsel::battle::unit::detail {

class popup_value_t : public unit_drivable_t {
public:
    using popup_t = std::function<void(const win::D3DXVECTOR3&)>;
    static constexpr float kHighest = 10.0f;  // above the unit's feet

    // The miss popup.
    explicit popup_value_t(const unit_t& unit);
    // Value kind 1 or 2 (any other pops nothing); a decrease and the
    // emphasis choose the number's look.
    popup_value_t(const unit_t& unit, int32_t kind, bool decrease, bool emphasis, int32_t value);
    void on_open(const std::shared_ptr<unit_t>& unit) override;

    // Where the popup of a unit standing at `position` with its top at `top` shows.
    static win::D3DXVECTOR3 popup_point(const win::D3DXVECTOR3& position, const win::D3DXVECTOR3& top);

    popup_t popup;
};

class show_caption_t : public has_global_t<driver::drivable_t, serial::no<5>> {
public:
    // Keeps the message while the kept object lives and the time lasts.
    class watcher_t : public advancer::node_t, public suicidable_t {
    public:
        watcher_t(std::shared_ptr<modeless_message_t> message, std::weak_ptr<void> keep);
        void advance(inputter::state_t& state) override;

        std::shared_ptr<modeless_message_t> message;
        std::weak_ptr<void> keep;
        double remaining;  // seconds
    };

    show_caption_t(core::core_t& battle, uint64_t ticket, std::string text, std::weak_ptr<void> keep);
    void on_start() override;

    std::weak_ptr<core::core_t> battle;
    std::string text;
    std::weak_ptr<void> keep;
};

class show_counter_t : public driver::drivable_t {
public:
    // The counters of one action while the kept object lives.
    class keep_t : public advancer::node_t, public suicidable_t {
    public:
        keep_t(core::core_t& battle, int32_t first, int32_t second, float ratio, std::weak_ptr<void> keep);
        void advance(inputter::state_t& state) override;

        std::weak_ptr<void> keep;
        std::shared_ptr<delay_killer_t> second_counter, first_counter, bonus_counter;
    };

    // The bonus percentage shown for a ratio: (ratio + 1) x 100, halves to even.
    static uint32_t bonus_percent(float ratio);

    show_counter_t(core::core_t& battle, int32_t first, int32_t second, float ratio, std::weak_ptr<void> keep);
    void on_start() override;

    std::weak_ptr<core::core_t> battle;
    int32_t first;
    int32_t second;
    float ratio;
    std::weak_ptr<void> keep;
};

class speak_voice_t : public unit_drivable_t {
public:
    speak_voice_t(const unit_t& unit, int32_t kind) : unit_drivable_t(unit), kind(kind) {}
    void on_open(const std::shared_ptr<unit_t>& unit) override;

    int32_t kind;
};

// (voice kind, unit) pairs, ordered by kind.
using speakers_t = std::vector<std::pair<int32_t, std::weak_ptr<unit_t>>>;

class speak_voices_t : public driver::drivable_t {
public:
    explicit speak_voices_t(speakers_t speakers);
    void on_start() override;

    speakers_t speakers;
};

class speak_names_voice_t : public driver::drivable_t {
public:
    explicit speak_names_voice_t(std::string name) : name(std::move(name)) {}
    void on_start() override;

    std::string name;
};

}  // namespace ronsel::battle::unit::detail

namespace ronsel::battle {

// ---- commands (each returns the step unstarted)
std::shared_ptr<driver::drivable_t> make_popup_value(const unit::unit_t& unit);
std::shared_ptr<driver::drivable_t> make_popup_value(const unit::unit_t& unit, int32_t kind, bool decrease,
                                                     bool emphasis, int32_t value);
// The ticket is one of the caption channel's (serial::take_ticket<5>).
std::shared_ptr<driver::drivable_t> make_show_caption(core::core_t& battle, uint64_t ticket, std::string text,
                                                      std::weak_ptr<void> keep);
std::shared_ptr<driver::drivable_t> make_show_counter(core::core_t& battle, int32_t first, int32_t second,
                                                      float ratio, std::weak_ptr<void> keep);
std::shared_ptr<driver::drivable_t> make_speak_voice(const unit::unit_t& unit, int32_t kind);
std::shared_ptr<driver::drivable_t> make_speak_voices(unit::detail::speakers_t speakers);
std::shared_ptr<driver::drivable_t> make_speak_names_voice(std::string name);

}  // namespace ronsel::battle
