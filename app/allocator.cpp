#include "app/allocator.h"

#include <malloc.h>

#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <thread>

#include "platform/win32/background_task.h"

namespace app {

// At most two allocator arenas: every thread beyond the first would
// otherwise get one of its own, each keeping freed memory resident.
// Large blocks get fixed thresholds: with the allocator's own, moving ones,
// the driver's large temporary blocks (the vertices of each draw, a frame's
// pictures) end up mapped and unmapped again on every draw and present, each
// unmapping a flush of every core's mappings and each new mapping a run of
// page faults. Blocks up to 32 MiB come from the heap, and the heap's free
// top goes back to the system only beyond 256 MiB; what is freed inside it
// goes back when a scene settles and when the driver's compiler goes (each
// a trim, off the frames that draw). A setting given in the environment
// (MALLOC_ARENA_MAX, MALLOC_MMAP_THRESHOLD_, MALLOC_TRIM_THRESHOLD_) is left
// as given.
void SetAllocatorLimits() {
    if (!std::getenv("MALLOC_ARENA_MAX")) mallopt(M_ARENA_MAX, 2);
    if (!std::getenv("MALLOC_MMAP_THRESHOLD_")) mallopt(M_MMAP_THRESHOLD, 32 << 20);
    if (!std::getenv("MALLOC_TRIM_THRESHOLD_")) mallopt(M_TRIM_THRESHOLD, 256 << 20);
}

namespace {

struct HeapGiver {
    std::mutex lock;
    std::condition_variable wake;
    bool asked = false;    // under lock
    bool started = false;  // under lock
};

// Never destroyed: the thread waits for requests for the life of the process.
HeapGiver& Giver() {
    static HeapGiver* const g = new HeapGiver;
    return *g;
}

void GiveBackLoop() {
    // The trim runs while the frames go on: a frame waking on its core goes
    // first.
    win::RunAsBackgroundWork();
    HeapGiver& g = Giver();
    for (;;) {
        {
            std::unique_lock<std::mutex> l(g.lock);
            g.wake.wait(l, [&] { return g.asked; });
            g.asked = false;
        }
        malloc_trim(0);
    }
}

}  // namespace

void GiveBackHeapAside() {
    HeapGiver& g = Giver();
    {
        std::lock_guard<std::mutex> l(g.lock);
        g.asked = true;
        if (!g.started) {
            g.started = true;
            std::thread(GiveBackLoop).detach();
        }
    }
    g.wake.notify_one();
}

}  // namespace app
