// The allocator's settings of the program, made once at its start before
// any other thread runs.
#pragma once

namespace app {

void SetAllocatorLimits();

// Gives what is free inside the heap back to the system (malloc_trim) on a
// thread of its own, so that no frame waits for it; a request made while one
// runs is carried out once it ends.
void GiveBackHeapAside();

// When a settled scene's freed memory goes back: after it has stayed
// settled for kSettledFramesBeforeGivingBack presented frames (half a second
// at 60 Hz), once per settled scene. Right after a scene is first drawn the
// frames that follow still allocate and the driver's threads still draw:
// the trim then holds the heap's lock that those frames wait for (16 to 34
// ms at the start, which put the title's answering frames one or two frames
// later), and each page it gives back flushes the address caches of busy
// cores. A scene left before then leaves its memory to the next one's trim.
inline constexpr int kSettledFramesBeforeGivingBack = 30;
class SettledSceneGiveBack {
public:
    // One presented frame; true when the heap is to be given back now.
    bool Presented(bool settled) {
        frames_ = settled ? frames_ + 1 : 0;
        return frames_ == kSettledFramesBeforeGivingBack;
    }

private:
    int frames_ = 0;
};

}  // namespace app
