// How evenly a loop's frames came: each frame's span (from the end of one
// frame to the end of the next, as a player sees them follow each other)
// against the display's period. Shared by the idle-loop baselines and the
// frame-pacing benchmark, which reads a baseline's summary line.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

namespace pacing {

struct summary_t {
    int frames = 0;            // spans counted
    double fps = 0;            // frames a second over the spans
    double worst_ms_off = 0;   // the span farthest from the period, in ms
    double within_1ms = 0;     // share of spans within 1 ms of the period
    double within_2ms = 0;     // within 2 ms
    double cores = 0;          // CPU time / wall time over the loop (every thread)
};

// The spans between consecutive frame ends (milliseconds), against `period_ms`.
inline summary_t Summarize(const std::vector<double>& ends_ms, double period_ms) {
    summary_t s;
    double sum = 0;
    int within1 = 0, within2 = 0;
    for (size_t i = 1; i < ends_ms.size(); ++i) {
        const double span = ends_ms[i] - ends_ms[i - 1];
        const double off = std::fabs(span - period_ms);
        s.worst_ms_off = std::max(s.worst_ms_off, off);
        within1 += off <= 1.0;
        within2 += off <= 2.0;
        sum += span;
        ++s.frames;
    }
    if (s.frames) {
        s.fps = 1000.0 * s.frames / sum;
        s.within_1ms = double(within1) / s.frames;
        s.within_2ms = double(within2) / s.frames;
    }
    return s;
}

// One line a benchmark reads back from a baseline's standard output.
inline void Print(std::FILE* out, const summary_t& s) {
    std::fprintf(out, "pacing frames %d fps %.3f worst_ms_off %.3f within_1ms %.4f within_2ms %.4f cores %.5f\n",
                 s.frames, s.fps, s.worst_ms_off, s.within_1ms, s.within_2ms, s.cores);
}

inline bool Parse(const char* line, summary_t* s) {
    return std::sscanf(line, "pacing frames %d fps %lf worst_ms_off %lf within_1ms %lf within_2ms %lf cores %lf",
                       &s->frames, &s->fps, &s->worst_ms_off, &s->within_1ms, &s->within_2ms, &s->cores) == 6;
}

}  // namespace pacing
