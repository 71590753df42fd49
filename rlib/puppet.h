// Puppets: the animated characters of a framework mode. A puppet plays named
// motions on one 2-D animation object as sequences of timed steps from the
// timing file, falls back to a looping passive motion whenever no explicit
// motion runs, and is tinted, dimmed, greyed and faded by factor tokens that
// act only while some holder keeps them.
//
// This header holds the root class with the whole motion playback and the
// factors; puppet2d.h holds the two concrete puppets and their makers.
#pragma once
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "rlib/families.h"
#include "rlib/puppet_timing.h"
#include "rlib/virtual.h"

namespace ronsel::graphic {
class monochrome_t;
}

namespace ronsel::puppet {

// One animation of the underlying object, as find gives it and play takes it.
struct motion_ref_t {
    const void* first = nullptr;
    const void* second = nullptr;
};

// A colour factor: each channel multiplies the puppet's colour.
struct colour_factor_t {
    float red = 1.0f, green = 1.0f, blue = 1.0f, alpha = 1.0f;
};

class puppet_t {
public:
    struct passive_t {
        // One passive-motion request: it lasts while some holder keeps it.
        class source_t : public virtual_t {
        public:
            source_t(const std::shared_ptr<puppet_t>& owner, string_t name, bool randomize);
            // Makes a living owner choose its passive motion again.
            ~source_t() override;

            std::weak_ptr<puppet_t> owner;
            string_t name;
            bool randomize = false;
        };
    };
    using source_t = passive_t::source_t;

    struct passive_entry_t {
        std::weak_ptr<source_t> source;
        int32_t priority = 0;
    };

    struct motion_state_t {
        timing_record_t* record = nullptr;
        int32_t mode = 0;  // 0 nothing yet, 1 passive, 2 explicit
        string_t name;
        step_t* first = nullptr;
        step_t* current = nullptr;  // none: no step runs
        step_t* next = nullptr;
        step_t* end = nullptr;
        step_t inline_step{string_t(), std::numeric_limits<double>::quiet_NaN(), true, 0, 0};
        double carry = 0.0;    // seconds left over, to be spent in the same advance
        double elapsed = 0.0;  // seconds in the current step
        int32_t end_count = 0;
        bool randomize = false;
        bool finished = false;
        const hm_entry_t* current_hm = nullptr;
        bool changed = false;
    };

    puppet_t(int32_t kind, string_t name);
    // Kind 0 and no name: only for a 2-D part that would build its virtual
    // base itself, which a complete puppet never does.
    puppet_t();
    virtual ~puppet_t();
    puppet_t(const puppet_t&) = delete;
    puppet_t& operator=(const puppet_t&) = delete;

    // ---- the animation object (the holders and 2-D puppets)
    virtual bool is_loaded() const = 0;
    virtual void on_motion_started(float short_value);
    virtual std::shared_ptr<source_t> add_passive(const string_t& name, bool randomize, int32_t priority) = 0;
    // True when started with an end notification.
    virtual bool play(const motion_ref_t& motion, bool randomize, bool notify) = 0;
    // Clears the notify flag and removes the end notification.
    virtual void unhook() = 0;
    virtual double current_time() = 0;
    virtual motion_ref_t find(const string_t& name) = 0;
    // length -1: the text runs to its terminating zero.
    virtual motion_query_t query(const char* text, int length) = 0;
    virtual bool has(const std::string& name) = 0;
    virtual bool has(const string_t& name) = 0;
    virtual bool play_named(const string_t& name, bool randomize) = 0;
    virtual void release_step();
    // The motion's query, cached in the timing record.
    virtual motion_info_t info(const string_t& name) = 0;
    virtual bool contains(const string_t& name) = 0;
    // Once a frame: spends the frame's time on as many steps as it covers.
    virtual void advance(inputter::state_t& arg);
    // One timing step; true when no time is left over.
    virtual bool step(inputter::state_t& arg);

    // ---- motion playback
    void set_motion(int32_t mode, const string_t& name, bool randomize, step_list_t* list);
    bool play_motion(const string_t& name);
    // Ends an explicit motion at an interruptible step; true when no explicit
    // motion runs afterwards.
    bool finish_motion();
    bool next_step();
    void refresh_passive();
    void set_default_passive(const string_t& name, bool randomize);
    step_list_t& steps_for(const string_t& name, bool looping);
    // Whether a passive motion of the name shows something: a motion the
    // puppet has, or a step list of its timing record that holds one (or a
    // wait, which holds the pose shown).
    bool shows_passive(const string_t& name);
    motion_timing_t& motion_timing(const string_t& name, bool looping);
    motion_summary_t motion_summary(const string_t& name, bool looping);
    const hm_entry_t* hm(const string_t& name) const;
    const hm_entry_t* current_hm();
    // The end notification of the animation: overrun seconds past its end.
    void on_animation_end(double overrun);

    // ---- factors
    std::shared_ptr<double> add_factor(double value, bool evaluate_now);
    std::shared_ptr<float> add_brightness(float value);
    std::shared_ptr<float> add_saturation(float value);
    std::shared_ptr<colour_factor_t> add_colour(const colour_factor_t& value);
    double evaluate_opacity();
    float evaluate_brightness();
    float evaluate_saturation();
    // The combined colour (cached), then dimmed by the brightness.
    uint32_t evaluate_colour();
    void swap_factors(puppet_t& other);
    // Takes the grey level 1 - saturation; true when the puppet is drawn grey
    // (through the one grey-scale shader all grey puppets share).
    bool update_monochrome();

    // ---- fields
    int32_t kind = 0;
    string_t name;
    std::vector<passive_entry_t> passive_entries;  // ascending priority
    string_t default_passive_name;
    bool default_passive_randomize = false;
    string_t passive_name;
    step_list_t* passive_steps = nullptr;
    float passive_short = 0.0f;
    bool passive_dirty = false;
    bool passive_randomize = false;
    motion_state_t motion;
    motion_ref_t last_motion;
    bool last_randomize = false;
    bool notify = false;
    bool waiting = false;
    std::shared_ptr<graphic::monochrome_t> monochrome;
    std::vector<std::weak_ptr<colour_factor_t>> colour_factors;
    std::vector<std::weak_ptr<float>> brightness_factors;
    std::vector<std::weak_ptr<float>> saturation_factors;
    std::vector<std::weak_ptr<double>> opacity_factors;
    uint32_t colour = 0xFFFFFFFFu;
    float brightness = 1.0f;
    float saturation = 1.0f;
    double opacity = 1.0;

protected:
    // The add-passive body, for an owner that the caller locked.
    std::shared_ptr<source_t> add_passive_for(const std::shared_ptr<puppet_t>& owner, const string_t& name,
                                              bool randomize, int32_t priority);
    // The motion-information cache of the timing record, filled by query.
    motion_info_t cached_info(const string_t& name);
    // Fits a step list to the motion lengths (repeats, still motions, the
    // interruptible tail).
    void resolve_steps(step_list_t& list);

private:
    float short_value_for(const string_t& name) const;
    void return_to_passive();

    uint32_t range_restarts_ = 0;  // step ranges started over or fallen back to passive
};

}  // namespace ronsel::puppet
