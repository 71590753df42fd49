// The allocator's settings of the program, made once at its start before
// any other thread runs.
#pragma once

#include <cstddef>
#include <memory>
#include <vector>

namespace app {

void SetAllocatorLimits();

// Heap written ahead, for a frame that would otherwise take fresh pages.
// Every page the program first writes costs a fault, and where the page
// tables are kept twice (a virtual machine without nested paging) a fault
// costs 10 µs and more: the title's first frame took about 1,300 of them
// (its pictures, the layer's copies of them, the driver's storage), which
// made it come a refresh or two after the first frame.
// The constructing thread takes `bytes` of heap in blocks of a mebibyte,
// and a thread of its own writes a byte of each page, with processor time
// no other thread wants (at the start the main thread, the driver's and the
// sound's threads all run). The blocks are held, so that nothing else takes
// them, until Release() stops the writing where it is and frees them: the
// allocations that follow on the releasing thread then find the pages
// written so far already written. What they do not use goes back to the
// system with the next give-back of the heap (GiveBackHeapAside), as any
// freed memory does. Nothing is taken when the blocks would not come from
// the heap (MALLOC_MMAP_THRESHOLD_ at or below a block's size).
class HeapWrittenAhead {
public:
    explicit HeapWrittenAhead(size_t bytes);
    ~HeapWrittenAhead() { Release(); }
    HeapWrittenAhead(const HeapWrittenAhead&) = delete;
    HeapWrittenAhead& operator=(const HeapWrittenAhead&) = delete;
    // Stops the writing and frees the blocks; once only. It never waits for
    // the writing thread: while that thread is still at a page (it may not
    // have run for a while) the blocks are freed by it when it next runs.
    void Release();
    std::vector<const char*> held() const;  // the blocks taken and not yet freed
    size_t written() const;                 // blocks written whole
    // A block and the allocator's header fill a mebibyte, so that freed
    // neighbours join into one free run.
    static constexpr size_t kBlockBytes = (size_t(1) << 20) - 64;

private:
    struct Shared;
    std::shared_ptr<Shared> shared_;
};

// The title's first frame: written ahead from the start (once the main
// window is made) and released once the first frame is presented.
inline constexpr size_t kTitleHeapWrittenAhead = size_t(8) << 20;
void WriteTitleHeapAhead();
void ReleaseTitleHeap();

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
