// The puppet timing file "btPuppet": per kind letter and animation name, the
// step sequences of its motions, their short values, action timings and hm
// entries, with per-kind defaults. Read once per process into a table whose
// records never move, so puppets keep plain pointers to them.
#pragma once
#include <cstdint>
#include <limits>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

#include "foundation/values/shared_string.h"

namespace ronsel::puppet {

using string_t = basic_string_t<char>;

// One step of a motion sequence. A step without a name is a wait step.
struct step_t {
    string_t name;
    // Seconds; NaN: one run of the animation; +infinity: until something
    // else is played.
    double time = std::numeric_limits<double>::quiet_NaN();
    bool interruptible = false;
    int32_t resolution = 0;  // the step resolution's state
    uint32_t repeat = 0;     // 0: none
};
using step_list_t = std::vector<step_t>;

// When the battle presentation acts within a motion.
struct motion_timing_t {
    double launch = 0.0;
    std::vector<double> hits;  // ascending
    double end = std::numeric_limits<double>::quiet_NaN();  // NaN: not yet known
    bool interruptible_at_start = false;
    bool interruptible_at_end = false;
};

struct hm_entry_t {
    int32_t number = 0;
    float first = 1.0f;
    string_t text;
    float second = 1.0f;
};

// What the animation tells of one motion.
struct motion_query_t {
    double length = 0.0;  // seconds
    bool still = true;    // fewer than 2 frames
    bool valid = false;   // the motion exists
};
struct motion_info_t : motion_query_t {
    int32_t marker = 0;  // -1: computed from the animation
};

// Motion names match without regard to the case of single-byte letters; the
// trail byte of a double-byte character is compared as it stands. The file's
// names are upper-cased when read, while the battle's motion sets name their
// motions in lower case and the animations find theirs in any case.
struct motion_name_hash {
    size_t operator()(const string_t& name) const noexcept;
};
struct motion_name_equal {
    bool operator()(const string_t& a, const string_t& b) const noexcept;
};

template <class V>
using by_name_t = std::unordered_map<string_t, V, motion_name_hash, motion_name_equal>;

struct timing_record_t {
    by_name_t<step_list_t> steps;
    by_name_t<float> short_values;
    by_name_t<motion_timing_t> timings;
    by_name_t<hm_entry_t> hm_entries;
    float default_short = std::numeric_limits<float>::quiet_NaN();
    by_name_t<motion_info_t> info_cache;
    bool fresh = true;  // its step lists are not resolved yet
};

// A motion's steps in short: the flags of its first and last step and the
// sum of its step times.
struct motion_summary_t {
    bool interruptible_at_end = false;
    bool interruptible_at_start = false;
    double total = 0.0;
};

// The record of (kind letter, name); never null. The first call loads the
// file; a name the file lacks gets a copy of its kind's defaults.
timing_record_t* timing_record_for(int32_t kind, const string_t& name);

// Sets the two flags and the end from a summary by the end rule.
void complete_timing(motion_timing_t& timing, const motion_summary_t& summary);
// The end rule: the end of a motion of total seconds with the given hits.
double end_from_total(double total, const std::vector<double>& hits);

// The table, for tests: the kind defaults filed under the letter, and a way
// back to the state at program start (nothing loaded, loading pending).
const std::map<signed char, timing_record_t>& timing_kind_defaults();
void reset_timing_table_for_tests();

}  // namespace ronsel::puppet
