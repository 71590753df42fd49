/*
 * Plays a puppet's motions as lists of timed steps and combines the factors that fade, darken,
 * desaturate and tint it. advance() is the frame's entry: it refreshes the passive motion when its
 * sources changed, then calls step() as long as time is left over or a step has ended. step()
 * moves on through next_step(); when an explicit motion (mode 2) runs out, return_to_passive()
 * starts the passive one (mode 1), which rewinds at its end. Playback keeps raw pointers into the
 * step lists of the timing record, so a list must not be reallocated while it plays.
 */
#include "rlib/puppet.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "media/d3d/graphic_objects.h"
#include "rlib/puppet_numbers.h"

namespace ronsel::puppet {

namespace {

// The longest step list that resolving may grow.
constexpr size_t kMaxSteps = 134217727;

template <class T>
void remove_dead(std::vector<std::weak_ptr<T>>& list) {
    list.erase(std::remove_if(list.begin(), list.end(), [](const std::weak_ptr<T>& w) { return w.expired(); }),
               list.end());
}

// The smallest live value, base 1. A single token counts unclamped; a token
// not above 0 ends the visit, and is moved to the front so that the next
// evaluation stops at once.
template <class T>
T smallest(std::vector<std::weak_ptr<T>>& list) {
    const T base = T(1);
    if (list.empty()) return base;
    // A lone 1.5 gives 1.5, but 1.5 and 1.2 together give 1, because the fold below starts at the
    // base.
    if (list.size() == 1) {
        if (std::shared_ptr<T> only = list.front().lock()) return *only;
        list.clear();
        return base;
    }
    T result = base;
    bool dead = false;
    for (size_t i = 0; i < list.size(); ++i) {
        std::shared_ptr<T> token = list[i].lock();
        if (!token) {
            dead = true;
            continue;
        }
        result = std::min(result, *token);
        if (!(*token > T(0))) {
            if (i != 0)
                std::partition(list.begin(), list.end(), [](const std::weak_ptr<T>& w) {
                    // Expired entries count as front ones too; the next visit passes over them and
                    // still meets the token that ends it. The partition reorders the list under
                    // the loop's index, so the loop has to end right after it.
                    std::shared_ptr<T> t = w.lock();
                    return !t || !(*t > T(0));
                });
            break;
        }
    }
    // Removal waits until the loop is over, so the indexes stay valid during the visit.
    if (dead) remove_dead(list);
    return result;
}

// Rounds to the nearest byte: 0.5 gives 127.5 + 0.5, so 128. The two tests first keep the
// conversion within 0 to 255.
uint32_t channel_byte(float v) {
    if (v >= 1.0f) return 255;
    if (v <= 0.0f) return 0;
    return uint32_t(std::trunc(double(v) * 255.0 + 0.5));
}

// Alpha takes the top byte, then red, green and blue: alpha 1 and red 0.5 with no green or blue
// give 0xFF800000.
uint32_t pack(const colour_factor_t& c) {
    return channel_byte(c.alpha) << 24 | channel_byte(c.red) << 16 | channel_byte(c.green) << 8 |
           channel_byte(c.blue);
}

// Held weakly, so the one monochrome object goes when the last puppet using it lets go and is made
// anew on the next need.
std::weak_ptr<graphic::monochrome_t>& shared_monochrome() {
    static std::weak_ptr<graphic::monochrome_t> shared;
    return shared;
}

}  // namespace

// ---- passive sources --------------------------------------------------------

puppet_t::passive_t::source_t::source_t(const std::shared_ptr<puppet_t>& owner_, string_t name_, bool randomize_)
    : owner(owner_), name(std::move(name_)), randomize(randomize_) {}

puppet_t::passive_t::source_t::~source_t() {
    // Only raises the flag; the expired entry itself is removed by refresh_passive() in the next
    // advance(). The owner is held weakly, so a source may outlive its puppet.
    if (std::shared_ptr<puppet_t> p = owner.lock()) p->passive_dirty = true;
}

// ---- construction -----------------------------------------------------------

puppet_t::puppet_t(int32_t kind_, string_t name_) : kind(kind_), name(std::move(name_)) {
    // The other methods dereference the record without a test, so it has to be there from
    // construction on.
    motion.record = timing_record_for(kind, name);
}

puppet_t::puppet_t() : puppet_t(0, string_t()) {}

puppet_t::~puppet_t() = default;

// Does nothing here. play_motion() and return_to_passive() call it with the motion's short value
// after the state is set and before the first step starts.
void puppet_t::on_motion_started(float) {}

void puppet_t::release_step() { unhook(); }

// ---- motion playback --------------------------------------------------------

void puppet_t::set_motion(int32_t mode, const string_t& motion_name, bool randomize, step_list_t* list) {
    // Prepares the state without starting anything; the caller follows with next_step(), which
    // also resets the elapsed time.
    motion_state_t& m = motion;
    m.mode = mode;
    m.name = motion_name;
    m.randomize = randomize;
    m.current = nullptr;
    m.carry = 0.0;
    m.changed = true;
    // The range points into the caller's list, which must outlive the playback. An empty list
    // gives two null ends, so next_step() finds nothing at once.
    if (list) {
        m.first = m.next = list->empty() ? nullptr : list->data();
        m.end = list->empty() ? nullptr : list->data() + list->size();
    } else {
        // Without a list a single step inside the state serves as the range: endless and
        // interruptible for mode 1, otherwise with a NaN time, which no elapsed time ever reaches,
        // so the end of the animation finishes it.
        m.inline_step = mode == 1 ? step_t{motion_name, kInfinity, true, 0, 0} : step_t{motion_name, kNaN, false, 0, 0};
        m.first = m.next = &m.inline_step;
        m.end = m.first + 1;
    }
}

bool puppet_t::next_step() {
    motion_state_t& m = motion;
    m.elapsed = 0.0;
    m.end_count = 0;
    waiting = false;
    while (m.next != m.end) {
        step_t* s = m.next;
        // An empty name with a real time is a wait: nothing is played and the step ends by the
        // clock alone.
        if (s->name.empty() && !std::isnan(s->time)) {
            release_step();
            waiting = true;
            m.current = s;
            ++m.next;
            return true;
        }
        if (play_named(s->name, m.randomize)) {
            m.current = s;
            ++m.next;
            return true;
        }
        // A step that cannot be played is skipped, so the range goes on with the next one that
        // can.
        ++m.next;
    }
    // The range is used up. `current` becomes null, which finish_motion() and step() test for.
    m.current = nullptr;
    waiting = false;
    release_step();
    return false;
}

void puppet_t::return_to_passive() {
    // passive_steps is null until a passive motion has been chosen; set_motion() then falls back
    // on its inline step.
    set_motion(1, passive_name, passive_randomize, passive_steps);
    on_motion_started(passive_short);
    next_step();
}

bool puppet_t::step(inputter::state_t& arg) {
    motion_state_t& m = motion;
    if (arg.running) {
        m.elapsed += arg.elapsed;
        // False for NaN and for infinity, so such steps end only through on_animation_end().
        if (m.current && m.elapsed >= m.current->time) {
            m.finished = true;
            // The surplus goes to the next step: a step of 0.5 s found at 0.7 s passes on 0.2 s.
            m.carry += m.elapsed - m.current->time;
        }
    }
    if (!m.finished) return true;
    m.finished = false;
    bool moved_on = false;
    // A finished wait goes straight on to the next step. Otherwise the step's time decides:
    // infinity is above any elapsed time, so a passive motion loops, while NaN compares false, so
    // one run completes the step.
    if (waiting) {
        waiting = false;
    } else if (m.current && m.current->time > m.elapsed) {
        // The animation ended before the step's time: run it again.
        moved_on = play(last_motion, last_randomize, true);
    }
    if (!moved_on && !next_step()) {
        // Lets advance() notice that a range has begun again.
        ++range_restarts_;
        // A passive range rewinds and keeps its surplus time; an explicit one drops it, so the
        // passive motion starts from its beginning.
        if (m.mode == 1) {
            m.current = nullptr;
            m.next = m.first;
            next_step();
        } else {
            m.carry = 0.0;
            return_to_passive();
        }
    }
    return !(m.carry > 0.0);
}

void puppet_t::advance(inputter::state_t& arg) {
    motion_state_t& m = motion;
    if (passive_dirty) refresh_passive();
    // Added to what is already there, since on_animation_end() may have left an overrun since the
    // last frame.
    m.carry += arg.elapsed;
    // A range whose steps take no time (or less than none) would hand the
    // same carry round for ever: a whole pass from one restart of a range to
    // the next that spent nothing ends the frame's loop.
    uint32_t restarts = range_restarts_;
    bool marked = false;
    double carry_at_restart = 0.0;
    do {
        inputter::state_t copy = arg;
        copy.elapsed = m.carry;
        // Time counts only while an animation reports its end or a wait runs. Otherwise step()
        // hands nothing back and the offered time is dropped.
        copy.running = arg.running && (notify || waiting);
        copy.on_top = arg.on_top && copy.running;
        // Cleared before the call because step() adds the unspent part back; keeping it would
        // count the same time twice.
        m.carry = 0.0;
        step(copy);
        if (range_restarts_ != restarts) {
            restarts = range_restarts_;
            // The first restart only sets the mark. If 0.3 s is left there and 0.3 s at the next
            // restart, the pass spent nothing and the rest is dropped; with 0.1 s left the loop
            // goes on.
            if (marked && !(m.carry < carry_at_restart)) {
                m.carry = 0.0;
                break;
            }
            marked = true;
            carry_at_restart = m.carry;
        }
    } while (m.carry > 0.0 || m.finished);
}

void puppet_t::on_animation_end(double overrun) {
    // Without notify the end is not passed to step() and the overrun is not kept; the animation is
    // unhooked either way.
    if (notify) {
        motion.carry += overrun;
        motion.end_count += 1;
        motion.finished = true;
    }
    unhook();
}

float puppet_t::short_value_for(const string_t& motion_name) const {
    const timing_record_t& r = *motion.record;
    if (auto it = r.short_values.find(motion_name); it != r.short_values.end()) return it->second;
    // A NaN default means that the record sets none, which counts as 0.
    return std::isnan(r.default_short) ? 0.0f : r.default_short;
}

bool puppet_t::play_motion(const string_t& motion_name) {
    set_motion(2, motion_name, false, &steps_for(motion_name, false));
    on_motion_started(short_value_for(motion_name));
    // A range whose steps all fail would leave the puppet in explicit mode
    // with nothing to finish: the next step returns it to its passive motion.
    if (!next_step()) motion.finished = true;
    // Returned even when no step could start; that case is left to the next step().
    return true;
}

bool puppet_t::finish_motion() {
    motion_state_t& m = motion;
    // True means the puppet is out of explicit mode. During a step that is not interruptible
    // nothing changes and the answer is false, so a caller has to ask again later.
    if (m.mode == 2) {
        if (!m.current)
            m.finished = true;
        else if (m.current->interruptible)
            return_to_passive();
    }
    return m.mode != 2;
}

void puppet_t::refresh_passive() {
    passive_dirty = false;
    passive_entries.erase(std::remove_if(passive_entries.begin(), passive_entries.end(),
                                         [](const passive_entry_t& e) { return e.source.expired(); }),
                          passive_entries.end());
    string_t chosen = default_passive_name;
    bool chosen_randomize = default_passive_randomize;
    // The entry of the highest priority whose motion the puppet has: one it
    // lacks (a picture without a "DOWN" motion) would leave it showing
    // nothing, so the next one, or the default, is shown instead.
    const bool loaded = is_loaded();
    // Entries are sorted by rising priority, so the search runs from the back.
    for (auto it = passive_entries.rbegin(); it != passive_entries.rend(); ++it) {
        std::shared_ptr<source_t> s = it->source.lock();
        // Before loading, the motions cannot be checked, so the top live entry is taken as it is.
        if (!s || (loaded && !shows_passive(s->name))) continue;
        chosen = s->name;
        chosen_randomize = s->randomize;
        break;
    }
    // An unchanged choice returns here, so the passive motion that is playing is not restarted.
    if (chosen_randomize == passive_randomize && chosen == passive_name) return;
    passive_randomize = chosen_randomize;
    passive_name = chosen;
    // The address is kept across frames, so the record has to leave this list where it is.
    passive_steps = &steps_for(chosen, true);
    passive_short = short_value_for(chosen);
    // An explicit motion plays on; the new passive one starts when return_to_passive() runs after
    // it.
    if (motion.mode < 2) return_to_passive();
}

std::shared_ptr<puppet_t::source_t> puppet_t::add_passive_for(const std::shared_ptr<puppet_t>& owner,
                                                              const string_t& passive, bool randomize,
                                                              int32_t priority) {
    auto source = std::make_shared<source_t>(owner, passive, randomize);
    // Equal priorities go behind the existing ones: a new 2 among 1, 2, 2, 3 lands just before the
    // 3. As refresh_passive() reads from the back, the latest of equals wins.
    auto at = std::upper_bound(passive_entries.begin(), passive_entries.end(), priority,
                               [](int32_t p, const passive_entry_t& e) { return p < e.priority; });
    passive_entries.insert(at, passive_entry_t{source, priority});
    passive_dirty = true;
    // The entry holds the source weakly, so the caller's pointer keeps the passive motion in force
    // and dropping it ends that.
    return source;
}

void puppet_t::set_default_passive(const string_t& passive, bool randomize) {
    timing_record_t& r = *motion.record;
    if (r.fresh) {
        // Cleared first, so the lists already in the record are resolved here at most once; lists
        // added later are resolved in steps_for().
        r.fresh = false;
        if (is_loaded())
            for (auto& [motion_name, list] : r.steps) resolve_steps(list);
    }
    default_passive_name = passive;
    default_passive_randomize = randomize;
    passive_dirty = true;
}

bool puppet_t::shows_passive(const string_t& motion_name) {
    if (has(motion_name)) return true;
    // Looks the list up directly instead of through steps_for(), which would add a list for an
    // unknown motion.
    const timing_record_t& r = *motion.record;
    auto it = r.steps.find(motion_name);
    if (it == r.steps.end()) return false;
    // One showable step is enough, and a nameless step counts as showable.
    for (const step_t& s : it->second)
        if (s.name.empty() || has(s.name)) return true;
    return false;
}

step_list_t& puppet_t::steps_for(const string_t& motion_name, bool looping) {
    timing_record_t& r = *motion.record;
    // Lists are stored by name alone, so `looping` shapes only a list made here and has no effect
    // on an existing one.
    if (auto it = r.steps.find(motion_name); it != r.steps.end()) return it->second;
    step_list_t list{looping ? step_t{motion_name, kInfinity, true, 0, 0} : step_t{motion_name, kNaN, false, 0, 0}};
    step_list_t& stored = r.steps.emplace(motion_name, std::move(list)).first->second;
    resolve_steps(stored);
    return stored;
}

motion_summary_t puppet_t::motion_summary(const string_t& motion_name, bool looping) {
    const step_list_t& list = steps_for(motion_name, looping);
    motion_summary_t s;
    if (list.empty()) return s;
    s.interruptible_at_start = list.front().interruptible;
    s.interruptible_at_end = list.back().interruptible;
    // A NaN time stands for the motion's own length: a motion of 0.8 s and a wait of 0.5 s give
    // 1.3. An endless step makes the total infinite.
    for (const step_t& step : list) s.total += std::isnan(step.time) ? info(step.name).length : step.time;
    return s;
}

motion_timing_t& puppet_t::motion_timing(const string_t& motion_name, bool looping) {
    timing_record_t& r = *motion.record;
    auto it = r.timings.find(motion_name);
    if (it == r.timings.end()) {
        motion_timing_t t;
        complete_timing(t, motion_summary(motion_name, looping));
        return r.timings.emplace(motion_name, std::move(t)).first->second;
    }
    // A NaN end marks a stored timing as incomplete; it is filled in on first use and kept.
    if (std::isnan(it->second.end)) complete_timing(it->second, motion_summary(motion_name, looping));
    return it->second;
}

const hm_entry_t* puppet_t::hm(const string_t& motion_name) const {
    const timing_record_t& r = *motion.record;
    auto it = r.hm_entries.find(motion_name);
    return it == r.hm_entries.end() ? nullptr : &it->second;
}

const hm_entry_t* puppet_t::current_hm() {
    // The lookup runs once after each set_motion(). A null result is kept as well, so a motion
    // without an entry is not searched for again.
    if (motion.changed) {
        motion.changed = false;
        motion.current_hm = hm(motion.name);
    }
    return motion.current_hm;
}

// ---- motion information and step resolution --------------------------------

motion_info_t puppet_t::cached_info(const string_t& motion_name) {
    // Whatever query() answers is kept, also an invalid answer, so each name is queried once per
    // record.
    by_name_t<motion_info_t>& cache = motion.record->info_cache;
    if (auto it = cache.find(motion_name); it != cache.end()) return it->second;
    motion_info_t i;
    static_cast<motion_query_t&>(i) = query(motion_name.c_str(), int(motion_name.size()));
    i.marker = -1;
    cache.emplace(motion_name, i);
    return i;
}

void puppet_t::resolve_steps(step_list_t& list) {
    size_t still = 0;
    for (step_t& s : list) {
        if (!s.name.empty()) {
            motion_info_t i = info(s.name);
            if (i.valid) {
                // Zero means undecided. Here -1 marks a still motion to be split below, which then
                // turns it into 1; 2 marks the rest, including motions without valid information.
                if (s.resolution == 0) s.resolution = i.still ? -1 : 2;
                // A repeat of 3 over a length of 0.5 s becomes just_below(1.5).
                if (s.repeat != 0) s.time = just_below(double(s.repeat) * i.length);
            } else {
                s.resolution = 2;
            }
        }
        // The count has been turned into a time, so resolving the list again does not recompute
        // it.
        s.repeat = 0;
        if (s.resolution == -1) ++still;
    }
    // Each still step adds at most one wait, so this bounds the final size, and the reserve keeps
    // the inserts below from reallocating.
    if (list.size() + still > kMaxSteps) throw std::length_error("vector<T> too long");
    list.reserve(list.size() + still);
    // A still motion shows for about 0.0001 s; a wait step holds its pose
    // for the rest of the step's time.
    for (size_t i = list.size(); i-- > 0;) {
        // Going backwards, a wait inserted behind step i shifts only steps already visited.
        step_t& s = list[i];
        if (s.resolution != -1) continue;
        s.resolution = 1;
        // A step of 1 s keeps about 0.0001 s and the new wait takes the other 0.9999 s. Times up
        // to 0.0005 s, and NaN, stay whole.
        if (s.time > 0.0005) {
            const double w = just_below(s.time - 0.0001);
            s.time -= w;
            list.insert(list.begin() + std::ptrdiff_t(i + 1), step_t{string_t(), w, false, 0, 0});
        }
    }
    // From the first interruptible step on, all are: no, yes, no becomes no, yes, yes. It runs
    // after the split so that inserted waits are covered too.
    auto first = std::find_if(list.begin(), list.end(), [](const step_t& s) { return s.interruptible; });
    for (auto it = first; it != list.end(); ++it) it->interruptible = true;
}

// ---- factors ----------------------------------------------------------------

std::shared_ptr<double> puppet_t::add_factor(double value, bool evaluate_now) {
    // The list holds the token weakly: the factor lasts as long as the caller keeps the pointer,
    // and a value written through it counts from the next evaluation.
    auto token = std::make_shared<double>(value);
    opacity_factors.push_back(token);
    // Otherwise `opacity` keeps its old value until someone evaluates it.
    if (evaluate_now) evaluate_opacity();
    return token;
}

std::shared_ptr<float> puppet_t::add_brightness(float value) {
    auto token = std::make_shared<float>(value);
    brightness_factors.push_back(token);
    return token;
}

std::shared_ptr<float> puppet_t::add_saturation(float value) {
    auto token = std::make_shared<float>(value);
    saturation_factors.push_back(token);
    return token;
}

std::shared_ptr<colour_factor_t> puppet_t::add_colour(const colour_factor_t& value) {
    auto token = std::make_shared<colour_factor_t>(value);
    colour_factors.push_back(token);
    return token;
}

double puppet_t::evaluate_opacity() { return opacity = smallest(opacity_factors); }
float puppet_t::evaluate_brightness() { return brightness = smallest(brightness_factors); }
float puppet_t::evaluate_saturation() { return saturation = smallest(saturation_factors); }

uint32_t puppet_t::evaluate_colour() {
    uint32_t c = 0xFFFFFFFFu;
    if (colour_factors.size() == 1) {
        if (std::shared_ptr<colour_factor_t> only = colour_factors.front().lock())
            c = pack(*only);
        else
            colour_factors.clear();
    } else if (colour_factors.size() > 1) {
        colour_factor_t product;
        bool dead = false;
        for (const std::weak_ptr<colour_factor_t>& w : colour_factors) {
            std::shared_ptr<colour_factor_t> t = w.lock();
            if (!t) {
                dead = true;
                continue;
            }
            // Colours multiply instead of taking the smallest: two reds of 0.5 give 0.25, which
            // packs to 64. The product starts from a default colour_factor_t, which therefore has
            // to be neutral.
            product.red *= t->red;
            product.green *= t->green;
            product.blue *= t->blue;
            product.alpha *= t->alpha;
        }
        if (dead) remove_dead(colour_factors);
        c = pack(product);
    }
    // Stored before the darkening, so `colour` holds the plain tint while the returned value
    // includes brightness.
    colour = c;
    const float b = evaluate_brightness();
    if (b < 1.0f) {
        // Brightness scales red, green and blue but leaves alpha alone: a channel of 255 at 0.5
        // becomes 128.
        uint32_t out = c & 0xFF000000u;
        for (int shift = 0; shift <= 16; shift += 8) {
            double v = std::trunc(double((c >> shift) & 0xFF) * double(b) + 0.5);
            out |= uint32_t(std::clamp(v, 0.0, 255.0)) << shift;
        }
        c = out;
    }
    return c;
}

void puppet_t::swap_factors(puppet_t& other) {
    // Lists and evaluated values move together, so both puppets stay consistent without a new
    // evaluation. Tokens held by callers now act on the other puppet.
    std::swap(colour_factors, other.colour_factors);
    std::swap(brightness_factors, other.brightness_factors);
    std::swap(saturation_factors, other.saturation_factors);
    std::swap(opacity_factors, other.opacity_factors);
    std::swap(colour, other.colour);
    std::swap(brightness, other.brightness);
    std::swap(saturation, other.saturation);
    std::swap(opacity, other.opacity);
}

bool puppet_t::update_monochrome() {
    const float level = 1.0f - evaluate_saturation();
    // Written as a negation so that a NaN level also lets go of the effect. A saturation of 0.25
    // gives a level of 0.75.
    if (!(level > 0.0f)) {
        monochrome.reset();
        return false;
    }
    if (!monochrome) {
        std::weak_ptr<graphic::monochrome_t>& shared = shared_monochrome();
        monochrome = shared.lock();
        if (!monochrome) {
            monochrome = std::make_shared<graphic::monochrome_t>(level);
            shared = monochrome;
        }
    }
    // The object is common to the desaturated puppets and carries the level of the last one
    // updated, so update and drawing of a puppet belong together.
    monochrome->set_level(level);
    return true;
}

}  // namespace ronsel::puppet
