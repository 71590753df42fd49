#include "app/allocator.h"

#include <malloc.h>

#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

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

struct HeapWrittenAhead::Shared {
    std::mutex lock;
    std::vector<char*> blocks;  // under lock
    bool writing = false;       // under lock: the writing thread still runs
    bool released = false;      // under lock
    std::atomic<bool> stop{false};
    std::atomic<size_t> written{0};

    void FreeBlocks() {  // under lock
        for (char* b : blocks) std::free(b);
        blocks.clear();
    }
};

HeapWrittenAhead::HeapWrittenAhead(size_t bytes) : shared_(std::make_shared<Shared>()) {
    if (const char* v = std::getenv("MALLOC_MMAP_THRESHOLD_"); v && std::strtoull(v, nullptr, 10) <= kBlockBytes)
        return;
    std::vector<char*> blocks;
    for (size_t taken = 0; taken < bytes; taken += size_t(1) << 20) {
        if (char* b = static_cast<char*>(std::malloc(kBlockBytes))) blocks.push_back(b);
    }
    if (blocks.empty()) return;
    shared_->blocks = blocks;
    shared_->writing = true;
    try {
        // With cores nothing else wants, until it is told to stop; whichever
        // of it and Release() comes last frees the blocks.
        std::thread([shared = shared_, blocks] {
            win::RunOnlyWhenIdle();
            constexpr size_t kPage = 4096;
            for (char* b : blocks) {
                for (size_t o = 0; o < kBlockBytes && !shared->stop.load(std::memory_order_relaxed); o += kPage)
                    reinterpret_cast<volatile char*>(b)[o] = 0;
                if (shared->stop.load(std::memory_order_relaxed)) break;
                // A block need not start on a page: its last byte may lie
                // on one page more than the steps above reach.
                reinterpret_cast<volatile char*>(b)[kBlockBytes - 1] = 0;
                shared->written.fetch_add(1);
            }
            std::lock_guard<std::mutex> g(shared->lock);
            shared->writing = false;
            if (shared->released) shared->FreeBlocks();
        }).detach();
    } catch (const std::system_error&) {
        // Unwritten, they are of no use.
        std::lock_guard<std::mutex> g(shared_->lock);
        shared_->writing = false;
    }
}

void HeapWrittenAhead::Release() {
    if (!shared_) return;
    {
        std::lock_guard<std::mutex> g(shared_->lock);
        shared_->released = true;
        shared_->stop.store(true, std::memory_order_relaxed);
        if (!shared_->writing) shared_->FreeBlocks();
    }
    shared_.reset();
}

std::vector<const char*> HeapWrittenAhead::held() const {
    if (!shared_) return {};
    std::lock_guard<std::mutex> g(shared_->lock);
    return std::vector<const char*>(shared_->blocks.begin(), shared_->blocks.end());
}

size_t HeapWrittenAhead::written() const { return shared_ ? shared_->written.load() : 0; }

namespace {
HeapWrittenAhead*& TitleHeap() {
    static HeapWrittenAhead* held = nullptr;
    return held;
}
}  // namespace

void WriteTitleHeapAhead() {
    if (!TitleHeap()) TitleHeap() = new HeapWrittenAhead(kTitleHeapWrittenAhead);
}

void ReleaseTitleHeap() {
    delete TitleHeap();
    TitleHeap() = nullptr;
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
