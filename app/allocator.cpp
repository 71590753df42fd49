#include "app/allocator.h"

#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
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
//
// While the program starts, nearly everything it allocates is touched for
// the first time (the driver's storage, the title's pictures and their
// copies), and each 4 KiB page of fresh memory costs a page fault when first
// touched: on the title's first frame the faults took more time than the
// drawing. So the heap grows once, at the start, by kStartHeap, and asks the
// kernel for 2 MiB pages in that range (where the system grants them on
// request): one fault per 2 MiB. The growth step is the allocator's own
// again right after, so that the other arena is not made larger. Once the
// second frame is presented (the title's pictures made: EndTheStartPages),
// or at the first give-back if that comes first, the range goes back to
// small pages: what is allocated later is paid for page by page, as
// everywhere else, so that a large page taken for a few live bytes does not
// keep the rest of its 2 MiB resident; what a trim frees inside the range
// then leaves page by page, and the kernel does not gather what stays into
// large pages again. With MALLOC_TOP_PAD_ given in the environment the heap
// grows as it says.
namespace {

constexpr size_t kStartHeap = size_t(64) << 20;
constexpr size_t kUsualTopPad = size_t(128) << 10;  // the allocator's own

struct StartPages {
    uintptr_t from = 0, to = 0;    // the range the heap grew by (page-aligned)
    std::atomic<bool> on{false};   // large pages are asked for in it
};
StartPages& Start() {
    static StartPages s;
    return s;
}

uintptr_t HeapEnd() { return reinterpret_cast<uintptr_t>(sbrk(0)); }

void GrowTheStartHeapInLargePages() {
    const uintptr_t page = uintptr_t(sysconf(_SC_PAGESIZE));
    const uintptr_t before = HeapEnd();
    if (before == uintptr_t(-1) || page == 0 || (page & (page - 1)) != 0) return;
    // A block larger than the heap's free top (keepcost) makes it grow now,
    // by the pad, in one step; freed, it is part of the top again.
    mallopt(M_TOP_PAD, int(kStartHeap));
    void* volatile grow = std::malloc(mallinfo2().keepcost + (size_t(1) << 20));
    std::free(grow);
    mallopt(M_TOP_PAD, int(kUsualTopPad));
    const uintptr_t from = (before + page - 1) & ~(page - 1), to = HeapEnd() & ~(page - 1);
    if (to <= from || madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE) != 0) return;
    Start().from = from, Start().to = to;
    Start().on.store(true);
}

}  // namespace

void EndTheStartPages() {
    StartPages& s = Start();
    if (!s.on.exchange(false)) return;
    // Only what is still mapped of the range (a trim may have shortened it).
    const uintptr_t page = uintptr_t(sysconf(_SC_PAGESIZE));
    const uintptr_t to = std::min(s.to, HeapEnd() & ~(page - 1));
    if (to > s.from) madvise(reinterpret_cast<void*>(s.from), to - s.from, MADV_NOHUGEPAGE);
}

void SetAllocatorLimits() {
    if (!std::getenv("MALLOC_ARENA_MAX")) mallopt(M_ARENA_MAX, 2);
    if (!std::getenv("MALLOC_MMAP_THRESHOLD_")) mallopt(M_MMAP_THRESHOLD, 32 << 20);
    if (!std::getenv("MALLOC_TRIM_THRESHOLD_")) mallopt(M_TRIM_THRESHOLD, 256 << 20);
    if (!std::getenv("MALLOC_TOP_PAD_")) GrowTheStartHeapInLargePages();
}

bool StartHeapInLargePages() { return Start().on.load(); }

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
    EndTheStartPages();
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
