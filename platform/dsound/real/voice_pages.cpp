// Giving back the untouched pages of an OpenAL context's voices; see voice_pages.h.
#include "platform/dsound/real/voice_pages.h"

#include <sys/mman.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

namespace win::backend::voice_pages {
namespace {

constexpr size_t kMinVoices = 16, kMaxVoices = 4096;
constexpr uintptr_t kMinStride = 256, kMaxStride = uintptr_t(1) << 20;

size_t PageSize() {
    static const size_t page = [] {
        const long p = sysconf(_SC_PAGESIZE);
        return p > 0 ? size_t(p) : size_t(4096);
    }();
    return page;
}

// Copies `size` bytes at `address` of this process; false when any of them is
// not mapped readable.
bool SafeRead(uintptr_t address, void* out, size_t size) {
    iovec local{out, size};
    iovec remote{reinterpret_cast<void*>(address), size};
    return process_vm_readv(getpid(), &local, 1, &remote, 1, 0) == ssize_t(size);
}

// True when [begin, end) lies within one mapping of this process that is
// private, readable and writable, and has no file behind it.
bool InOneAnonymousMapping(uintptr_t begin, uintptr_t end) {
    FILE* maps = std::fopen("/proc/self/maps", "r");
    if (!maps) return false;
    bool inside = false;
    char line[512];
    while (std::fgets(line, sizeof line, maps)) {
        unsigned long long from = 0, to = 0, offset = 0, inode = 0;
        char perms[8] = {}, device[16] = {};
        int name_at = 0;
        if (std::sscanf(line, "%llx-%llx %7s %llx %15s %llu %n", &from, &to, perms, &offset, device, &inode,
                        &name_at) < 6)
            continue;
        if (begin < from || begin >= to) continue;
        const char* name = line + name_at;
        const bool anonymous = inode == 0 && (*name == '\n' || *name == '\0' || std::strncmp(name, "[heap]", 6) == 0);
        inside = end <= to && perms[0] == 'r' && perms[1] == 'w' && perms[3] == 'p' && anonymous;
        break;
    }
    std::fclose(maps);
    return inside;
}

// The voices of a table at `table`, when it is one: its pointers lead, in
// order and one stride apart, to voices that begin right after the table (its
// length rounded up to 16 bytes, the slot that rounding adds left zero).
bool ReadVoiceRange(uintptr_t table, uintptr_t* first, size_t* count, uintptr_t* stride) {
    if (table == 0 || table % 16 != 0) return false;
    uintptr_t head[2];
    if (!SafeRead(table, head, sizeof head)) return false;
    const uintptr_t a0 = head[0], step = head[1] - head[0];
    if (a0 <= table || (a0 - table) % 8 != 0 || head[1] <= a0) return false;
    if (step < kMinStride || step > kMaxStride || step % 16 != 0) return false;
    const size_t slots = (a0 - table) / 8;
    if (slots < kMinVoices || slots > kMaxVoices) return false;
    std::vector<uintptr_t> entries(slots);
    if (!SafeRead(table, entries.data(), slots * 8)) return false;
    size_t n = slots;
    if (entries[n - 1] == 0 && n % 2 == 0) --n;  // the rounding's slot
    if (n < kMinVoices) return false;
    for (size_t i = 0; i < n; ++i)
        if (entries[i] != a0 + i * step) return false;
    // The table and every voice to its end lie in one private, writable
    // mapping of memory (no file behind it): one allocation's block.
    if (!InOneAnonymousMapping(table, a0 + n * step)) return false;
    *first = a0;
    *count = n;
    *stride = step;
    return true;
}

// Gives back the pages of `runs` (each a whole number of pages, in address
// order); returns the bytes given back. Where the system takes the whole list
// in one call (process_madvise on this process: Linux 6.13 and later), the
// pages go with one flush of the other processors' address caches for all
// of them. One madvise a run sends every processor running a thread of this
// process an interrupt for each of the ~250 runs, and holds the address
// space's lock 250 times, while the start-up loads the graphics driver.
size_t GiveBackRuns(const std::vector<iovec>& runs) {
    if (runs.empty()) return 0;
    size_t done = 0;  // runs wholly given back so far
    size_t given = 0;
    static const long kMaxList = [] {
        const long n = sysconf(_SC_IOV_MAX);
        return n > 0 ? n : 16;
    }();
    const int self = int(syscall(SYS_pidfd_open, getpid(), 0));
    size_t partial = 0;  // bytes of runs[done] already given back
    while (self >= 0 && done < runs.size()) {
        const size_t count = std::min(runs.size() - done, size_t(kMaxList));
        const ssize_t n = syscall(SYS_process_madvise, self, runs.data() + done, count, MADV_DONTNEED, 0u);
        if (n <= 0) break;  // not taken (an older system): one call a run below
        given += size_t(n);
        // The list is taken in order: skip what it gave back.
        for (size_t left = size_t(n); left > 0 && done < runs.size();) {
            const size_t rest = runs[done].iov_len;
            if (left < rest) {
                partial = left;
                break;
            }
            left -= rest;
            ++done;
        }
        if (partial) break;
    }
    if (self >= 0) close(self);
    for (; done < runs.size(); ++done) {
        char* from = static_cast<char*>(runs[done].iov_base) + partial;
        const size_t length = runs[done].iov_len - partial;
        partial = 0;
        if (madvise(from, length, MADV_DONTNEED) == 0) given += length;
    }
    return given;
}

// Gives back each whole page within [begin, begin + size) that holds only
// zeros; returns the bytes given back. The range must be mapped, private and
// writable, and no other thread may write to it meanwhile.
size_t GiveBackZeroPages(void* begin, size_t size) {
    const size_t page = PageSize();
    const uintptr_t start = (reinterpret_cast<uintptr_t>(begin) + page - 1) / page * page;
    const uintptr_t end = (reinterpret_cast<uintptr_t>(begin) + size) / page * page;
    std::vector<iovec> runs;
    uintptr_t run = 0;  // the start of the current run of zero pages, or 0
    auto close_run = [&](uintptr_t to) {
        if (run) runs.push_back(iovec{reinterpret_cast<void*>(run), to - run});
        run = 0;
    };
    for (uintptr_t p = start; p < end; p += page) {
        // All zeros: the first byte is, and every byte equals the one after
        // it. (No buffer of zeros to compare with: a static one would be
        // destroyed at exit while a device opened ahead may still be here.)
        const auto* bytes = reinterpret_cast<const uint8_t*>(p);
        if (bytes[0] == 0 && std::memcmp(bytes, bytes + 1, page - 1) == 0) {
            if (!run) run = p;
        } else {
            close_run(p);
        }
    }
    close_run(end);
    return GiveBackRuns(runs);
}

}  // namespace

size_t GiveBackUnusedVoicePages(const void* context, size_t bytes) {
    const uintptr_t base = reinterpret_cast<uintptr_t>(context);
    if (!base || bytes < 8) return 0;
    std::vector<uintptr_t> words(bytes / 8);
    // Read what is there: the object may end before `bytes` at a mapping's end.
    size_t readable = words.size();
    while (readable && !SafeRead(base, words.data(), readable * 8)) readable /= 2;
    for (size_t i = 0; i < readable; ++i) {
        uintptr_t first = 0, stride = 0;
        size_t count = 0;
        if (ReadVoiceRange(words[i], &first, &count, &stride))
            return GiveBackZeroPages(reinterpret_cast<void*>(first), count * stride);
    }
    return 0;
}

}  // namespace win::backend::voice_pages
