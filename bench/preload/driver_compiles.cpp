// A library the stage benchmarks preload into the program they run: it
// counts the software rasteriser's shader compiles. Mesa's llvmpipe makes
// machine code for each new combination of shader and drawing states the
// first time it is drawn, optimising each module with LLVM's pass pipeline
// once; this library stands in front of that call (LLVMRunPasses, and the
// older pass manager's LLVMRunPassManager), counts it for the calling
// thread and the process, and hands it on. The program finds the count
// through orven4_driver_compile_count when this library is loaded
// (ORVEN4_FRAME_TIMES writes it beside each frame); without a driver that
// calls LLVM nothing is counted. With ORVEN4_COMPILE_STACKS=FILE each
// compile's call stack (each return address as its object's file and the
// offset in it) is appended to FILE, to find which draw asked for it. With
// ORVEN4_COMPILE_IR=DIR each compiled module's name and its IR as handed to
// the optimiser are written to DIR/compile-PID-NNNNNN.ll (NNNNNN the
// compile's number in the process, as the stack file and the frame times
// count it), so that a late compile's code can be compared with the nearest
// one made before it.
#include <dlfcn.h>
#include <execinfo.h>
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace {

std::atomic<uint64_t> g_all{0};
thread_local uint64_t t_mine = 0;

void WriteStack(uint64_t number) {
    static const char* const path = std::getenv("ORVEN4_COMPILE_STACKS");
    if (!path || !*path) return;
    static std::mutex lock;
    std::lock_guard<std::mutex> g(lock);
    std::FILE* out = std::fopen(path, "a");
    if (!out) return;
    void* frames[48];
    const int n = backtrace(frames, 48);
    std::fprintf(out, "compile %llu process %d thread %d on-thread %llu\n", (unsigned long long)number, int(getpid()),
                 int(gettid()), (unsigned long long)t_mine);
    // Each return address as its object's file and the offset from where
    // that object was loaded (what addr2line takes for a position-independent
    // file).
    for (int i = 0; i < n; ++i) {
        Dl_info info{};
        if (dladdr(frames[i], &info) && info.dli_fname)
            std::fprintf(out, "  %s 0x%llx\n", info.dli_fname,
                         (unsigned long long)(reinterpret_cast<uintptr_t>(frames[i]) -
                                              reinterpret_cast<uintptr_t>(info.dli_fbase)));
        else
            std::fprintf(out, "  ? %p\n", frames[i]);
    }
    std::fclose(out);
}

// The module's name and IR, through LLVM's C interface as the driver loaded
// it (looked up once; nothing is written where the driver's LLVM lacks them).
void WriteModule(uint64_t number, void* module) {
    static const char* const dir = std::getenv("ORVEN4_COMPILE_IR");
    if (!dir || !*dir || !module) return;
    using NameFn = const char* (*)(void*, size_t*);
    using PrintFn = char* (*)(void*);
    using DisposeFn = void (*)(char*);
    static const NameFn name_of = reinterpret_cast<NameFn>(dlsym(RTLD_NEXT, "LLVMGetModuleIdentifier"));
    static const PrintFn print = reinterpret_cast<PrintFn>(dlsym(RTLD_NEXT, "LLVMPrintModuleToString"));
    static const DisposeFn dispose = reinterpret_cast<DisposeFn>(dlsym(RTLD_NEXT, "LLVMDisposeMessage"));
    if (!print || !dispose) return;
    char path[4096];
    std::snprintf(path, sizeof path, "%s/compile-%d-%06llu.ll", dir, int(getpid()), (unsigned long long)number);
    std::FILE* out = std::fopen(path, "w");
    if (!out) return;
    size_t length = 0;
    const char* name = name_of ? name_of(module, &length) : nullptr;
    std::fprintf(out, "; compile %llu process %d thread %d on-thread %llu module %.*s\n",
                 (unsigned long long)number, int(getpid()), int(gettid()), (unsigned long long)t_mine,
                 name ? int(length) : 0, name ? name : "");
    if (char* text = print(module)) {
        std::fputs(text, out);
        dispose(text);
    }
    std::fclose(out);
}

void Count(void* module) {
    ++t_mine;
    const uint64_t number = g_all.fetch_add(1, std::memory_order_relaxed) + 1;
    WriteStack(number);
    WriteModule(number, module);
}

template <class F>
F Next(const char* name) {
    return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

}  // namespace

extern "C" {

// The compiles on the calling thread, or on every thread with `all` set.
__attribute__((visibility("default"))) uint64_t orven4_driver_compile_count(int all) {
    return all ? g_all.load(std::memory_order_relaxed) : t_mine;
}

// LLVM's C interface, as the driver calls it (the handles are opaque here).
__attribute__((visibility("default"))) void* LLVMRunPasses(void* module, const char* passes, void* machine,
                                                           void* options) {
    using Fn = void* (*)(void*, const char*, void*, void*);
    static Fn next = Next<Fn>("LLVMRunPasses");
    Count(module);
    return next ? next(module, passes, machine, options) : nullptr;
}

__attribute__((visibility("default"))) int LLVMRunPassManager(void* manager, void* module) {
    using Fn = int (*)(void*, void*);
    static Fn next = Next<Fn>("LLVMRunPassManager");
    Count(module);
    return next ? next(manager, module) : 0;
}

}  // extern "C"
