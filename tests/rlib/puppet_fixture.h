// Puppet tests: "btPuppet" files written with the value-tree writer into the
// fake game folder, the timing table forgotten around each test, and a
// puppet over a fake animation whose motions are a table of lengths.
#pragma once
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "foundation/values/value_tree.h"
#include "platform/win32/fake/memory_files.h"
#include "rlib/puppet.h"
#include "rlib/puppet_timing.h"
#include "tests/foundation/values/log_capture.h"

namespace puppettest {

using ronsel::packed_writer_t;
using ronsel::puppet::string_t;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
// Infinity equals itself, so step times can be compared with it directly; a NaN time has to be
// tested with std::isnan.
constexpr double kInf = std::numeric_limits<double>::infinity();

// Writes the value of one member or element.
using write_fn = std::function<void(packed_writer_t&)>;

// The text is captured by copy because the function runs later, when the tree is written, and the
// caller's temporary is gone by then.
inline write_fn Str(const std::string& s) {
    return [s](packed_writer_t& w) { w.write_string(s.c_str(), ptrdiff_t(s.size())); };
}
// The helper picks the stored number type: Int(0) writes a 32-bit integer and Real(0) a double,
// even though both are given the same literal.
inline write_fn Int(int32_t v) {
    return [v](packed_writer_t& w) { w.write_int32(v); };
}
inline write_fn Int64(int64_t v) {
    return [v](packed_writer_t& w) { w.write_int64(v); };
}
inline write_fn UInt(uint32_t v) {
    return [v](packed_writer_t& w) { w.write_uint32(v); };
}
inline write_fn Real(double v) {
    return [v](packed_writer_t& w) { w.write_double(v); };
}
inline write_fn Bool(bool v) {
    return [v](packed_writer_t& w) { w.write_bool(v); };
}
// The elements go to the nested writer, which must be ended before the outer one is used again. An
// empty list writes an empty array, which the playback tests use as a range without steps.
inline write_fn Arr(std::vector<write_fn> items) {
    return [items](packed_writer_t& w) {
        packed_writer_t a = w.begin_element_array();
        for (const write_fn& f : items) f(a);
        a.end();
    };
}
// Members are kept in a vector and not in a map, so they are written in the given order and a
// repeated key would be written twice. Each key goes out as a string directly before its value.
inline write_fn Obj(std::vector<std::pair<std::string, write_fn>> members) {
    return [members](packed_writer_t& w) {
        packed_writer_t o = w.begin_element_object();
        for (const auto& [key, f] : members) {
            o.write_string(key.c_str(), ptrdiff_t(key.size()));
            f(o);
        }
        o.end();
    };
}

// The bytes of a tree whose root is the value that root writes.
inline std::string TreeBytes(const write_fn& root) {
    // The root function has to write its one value before finish collects the bytes. The string is
    // built from iterators, so zero bytes inside the tree are kept.
    packed_writer_t w;
    root(w);
    std::vector<uint8_t> out;
    w.finish(out, true);
    return std::string(out.begin(), out.end());
}

// Call this before making the puppet that needs it: a puppet has its timing record as soon as it
// is constructed.
inline void WritePuppetFile(const write_fn& root) {
    platform::fake::Files().WriteFile("\\game\\data\\btPuppet.dat", TreeBytes(root));
}

// The table outlives a single puppet, so it is emptied on both sides of a test: neither records
// left from before nor those made here can leak into another test.
class PuppetDataTest : public valuestest::LogTest {
protected:
    void SetUp() override {
        LogTest::SetUp();
        ronsel::puppet::reset_timing_table_for_tests();
    }
    void TearDown() override {
        ronsel::puppet::reset_timing_table_for_tests();
        LogTest::TearDown();
    }
};

// A puppet over a fake animation: motions are (name -> length in seconds,
// frame count); the animation runs only while the puppet lets it advance,
// and notifies its end like the real ones.
class fake_puppet_t : public ronsel::puppet::puppet_t, public std::enable_shared_from_this<fake_puppet_t> {
public:
    // The length decides when step reports the end of the animation; the frame count matters only
    // to query, which calls anything below two frames still.
    struct motion_t {
        double length = 1.0;
        int frames = 10;
    };
    using ronsel::puppet::puppet_t::cached_info;

    // Kind 'S' goes with the "S" object at the root of the files the tests write. The passive
    // motion is only named here and starts with the first advance. Passing false for loaded
    // imitates a puppet whose data did not load.
    fake_puppet_t(const std::string& name, std::map<std::string, motion_t> motions_, const std::string& passive = "",
                  bool loaded = true)
        : puppet_t('S', string_t(name.c_str())), motions(std::move(motions_)), loaded_(loaded) {
        set_default_passive(string_t(passive.c_str()), false);
    }

    bool is_loaded() const override { return loaded_; }
    void on_motion_started(float short_value) override { started.push_back(short_value); }
    // Needs a puppet owned by a shared_ptr, since shared_from_this throws otherwise; make it with
    // std::make_shared.
    std::shared_ptr<source_t> add_passive(const string_t& n, bool randomize, int32_t priority) override {
        return add_passive_for(shared_from_this(), n, randomize, priority);
    }
    // Stands in for starting an animation. A null motion, as find gives for an unknown name, stops
    // the notification and is not logged. With with_notify false the motion is logged and current,
    // but its time stays at zero because step moves it only while notify is set.
    bool play(const ronsel::puppet::motion_ref_t& m, bool randomize, bool with_notify) override {
        last_motion = m;
        last_randomize = randomize;
        // The pointer has lost its type on the way, so this cast must name exactly the map entry
        // type that find took the address of.
        playing_ = static_cast<const std::pair<const std::string, motion_t>*>(m.first);
        // Starting the same motion again also begins at zero; that is how a loop restarts.
        time_ = 0.0;
        if (!playing_) {
            notify = false;
            return false;
        }
        plays.push_back(playing_->first);
        notify = with_notify;
        return with_notify;
    }
    void unhook() override { notify = false; }
    double current_time() override { return time_; }
    // Hands out the address of the map entry. It stays good while the entry is in the map, as map
    // entries do not move when others are added.
    ronsel::puppet::motion_ref_t find(const string_t& n) override {
        auto it = motions.find(std::string(n.view()));
        return {it == motions.end() ? nullptr : &*it, nullptr};
    }
    ronsel::puppet::motion_query_t query(const char* text, int length) override {
        // Counted before the look-up, so unknown names count as well. The tests use the number to
        // tell whether an answer came from the cache.
        ++queries;
        ronsel::puppet::motion_query_t q;
        auto it = motions.find(length < 0 ? std::string(text) : std::string(text, size_t(length)));
        if (it == motions.end()) return q;
        q.length = it->second.length;
        q.still = it->second.frames < 2;
        q.valid = true;
        return q;
    }
    bool has(const std::string& n) override { return motions.count(n) != 0; }
    bool has(const string_t& n) override { return has(std::string(n.view())); }
    bool play_named(const string_t& n, bool randomize) override { return play(find(n), randomize, true); }
    ronsel::puppet::motion_info_t info(const string_t& n) override { return cached_info(n); }
    bool contains(const string_t& n) override { return has(n); }
    bool step(ronsel::inputter::state_t& arg) override {
        // The base goes first and may change or end the motion. If it returns false, the animation
        // is left alone for this step.
        if (!puppet_t::step(arg)) return false;
        if (arg.running && notify && playing_) {
            time_ += arg.elapsed;
            // Reaching the length exactly is already the end. The surplus is worked out before the
            // call, which may start another motion and reset the time: 0.6 s into a 0.5 s motion
            // passes on 0.1.
            if (time_ >= playing_->second.length) on_animation_end(time_ - playing_->second.length);
        }
        return true;
    }

    // One frame of seconds with time running.
    void Frame(double seconds) {
        ronsel::inputter::state_t s;
        s.frame_elapsed = s.elapsed = seconds;
        s.running = s.on_top = true;
        advance(s);
    }
    // Gives the name of the current step, which is not there when a range has nothing to play.
    std::string Current() const {
        return motion.current ? std::string(motion.current->name.view()) : std::string("(none)");
    }

    // The playing motion points into this map, so do not erase an entry while it is in use.
    std::map<std::string, motion_t> motions;
    // One entry for each successful start, restarts of the same motion included; its order is what
    // the playback tests compare.
    std::vector<std::string> plays;
    std::vector<float> started;
    int queries = 0;

private:
    bool loaded_;
    const std::pair<const std::string, motion_t>* playing_ = nullptr;
    double time_ = 0.0;
};

// The passive requests of the puppet that are still held, as "NAME@priority"
// in the puppet's order.
inline std::vector<std::string> held_passives(const ronsel::puppet::puppet_t& puppet) {
    std::vector<std::string> out;
    // Entries whose request was released may still be in the list until the next evaluation, so
    // each is locked and the dead ones are skipped.
    for (const auto& e : puppet.passive_entries)
        if (auto s = e.source.lock()) out.push_back(std::string(s->name.view()) + "@" + std::to_string(e.priority));
    return out;
}

}  // namespace puppettest
