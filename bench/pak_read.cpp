// Reading every entry of a 64 MB archive through the archive file system,
// against plain zlib raw inflate of the same packed bytes from memory in the
// same run. The counter "speed_vs_raw_inflate" is raw inflate time / archive
// read time (the target is 0.8 or more). BM_FourThreadsReadDistinctEntries
// reads the same entries split between four threads against one thread; its
// counter "speedup_4_threads" is one thread's time / four threads' time (the
// target is 3 or more). "raw_inflate_speedup_4_threads" is the same ratio
// for plain zlib inflate from memory: the ceiling the machine allows (on a
// loaded machine both fall).
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "foundation/files/archive.h"
#include "foundation/files/pak_format.h"
#include "foundation/system/log.h"
#include "platform/win32/files.h"
#include "platform/win32/real/native_path.h"

namespace {

// The 256 entries of 262,144 bytes make 67,108,864 bytes, the figure each benchmark multiplies by
// its iterations for the throughput. kEntrySize is also the size of each output buffer below, so
// an entry may not unpack to more than that.
constexpr size_t kEntries = 256;
constexpr size_t kEntrySize = 256 * 1024;  // 64 MB unpacked in all

// The archive and its expected contents, shared by the benchmarks. names and sizes are filled
// together, so index i means the same entry in both; packed follows the order of the archive's
// index instead.
struct Fixture {
    std::string folder;
    std::vector<std::string> names;
    std::vector<std::string> packed;  // each entry's deflate bytes, for the raw comparison
    std::vector<size_t> sizes;

    Fixture() {
        set_logging_enabled(0);
        // mkdtemp replaces the X characters in place, so it needs the writable buffer that data()
        // gives, and tmpl then holds the finished name.
        std::string tmpl = (std::filesystem::temp_directory_path() / "orven4-bench-XXXXXX").string();
        folder = mkdtemp(tmpl.data()) ? tmpl : std::string("/tmp");
        // Text-like data: words from a small vocabulary in a random order,
        // which deflates about 3:1 like typical game data tables and scripts.
        static const char* words[] = {"battle", "unit", "skill", "0x1F", "\t", "\r\n", "effect", "name",
                                      "level", "42", "gem", "=", "camp", "map", "sound", ",", "-7"};
        // A fixed seed gives the same archive contents on each run, so figures from different runs
        // compare the same work.
        uint32_t seed = 12345;
        std::vector<pak::input_t> inputs;
        for (size_t i = 0; i < kEntries; ++i) {
            pak::input_t in;
            in.path = "data\\sub" + std::to_string(i % 8) + "\\entry" + std::to_string(i) + ".dat";
            while (in.data.size() < kEntrySize) {
                seed = seed * 1664525u + 1013904223u;
                // The word is picked from bits 16 and up because the low bits of a generator that
                // wraps at 32 bits repeat after short cycles.
                const char* w = words[(seed >> 16) % (sizeof words / sizeof *words)];
                in.data.insert(in.data.end(), w, w + std::strlen(w));
                // Bit 8 is set for about half the words; these are followed by one byte from the
                // generator's top bits, noise between the repeated words.
                if (seed & 0x100) in.data.push_back(uint8_t(seed >> 24));
            }
            // The loop stops at or just past the limit, so the last word may overshoot; cutting
            // here makes each entry exactly kEntrySize.
            in.data.resize(kEntrySize);
            names.push_back(in.path);
            sizes.push_back(in.data.size());
            // The path and size are copied out above because this move leaves `in` without its
            // contents.
            inputs.push_back(std::move(in));
        }
        std::vector<uint8_t> bytes;
        std::string error;
        if (!pak::build(inputs, &bytes, &error, 6)) {
            std::fprintf(stderr, "bench: %s\n", error.c_str());
            std::exit(1);
        }
        // The stream is a temporary, so it is flushed and closed at the end of this statement,
        // before the file is opened again below.
        std::ofstream(folder + "/bench.pak", std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                                     std::streamsize(bytes.size()));
        // Split the packed entries out again with the index reader.
        win::backend::SetProgramFolderNative(folder);
        std::string pak_path = win::backend::EngineFromNative(folder + "/bench.pak");
        win::HANDLE h = win::CreateFileA(pak_path.c_str(), win::GENERIC_READ, win::FILE_SHARE_READ, nullptr,
                                         win::OPEN_EXISTING, 0, nullptr);
        pak::index_t index;
        if (h == win::INVALID_HANDLE_VALUE || !pak::read_index(h, &index, &error)) {
            std::fprintf(stderr, "bench: %s\n", error.c_str());
            std::exit(1);
        }
        win::CloseHandle(h);
        // An entry's offset counts from data_start: with data_start 1,000 and data_offset 200 its
        // bytes begin at 1,200 of the archive. They are copied because `bytes` ends with the
        // constructor. Directories are left out so that only files are inflated.
        for (const pak::entry_t& e : index.entries)
            if (!e.is_directory())
                packed.emplace_back(reinterpret_cast<const char*>(bytes.data() + index.data_start + e.data_offset),
                                    e.packed_size);
        std::fprintf(stderr, "bench: archive of %zu bytes, %zu entries, %zu bytes unpacked\n", bytes.size(),
                     packed.size(), kEntries * kEntrySize);
        // Waiting here until the archive is ready keeps the mounting out of the timed loops.
        if (!mount_archive(pak_path.c_str(), merge_newer_wins) || !wait_archives_ready(60000)) {
            std::fprintf(stderr, "bench: cannot mount the archive\n");
            std::exit(1);
        }
    }
    ~Fixture() {
        unmount_archives();
        // The error_code overload reports a failed removal through ec instead of throwing, which
        // in a destructor would end the program.
        std::error_code ec;
        std::filesystem::remove_all(folder, ec);
    }
};

// Built on the first call and kept until exit, so the archive is made once although the library
// may call a benchmark function several times. Callers fetch it before their timed loop.
Fixture& fixture() {
    static Fixture f;
    return f;
}

// Inflates entries first, first + step, ... one after the other into `out`, overwriting it each
// time, and returns the seconds taken. Setting up and ending the zlib stream for each entry is
// part of that time.
double RawInflateEvery(Fixture& f, std::vector<uint8_t>& out, size_t first, size_t step) {
    auto start = std::chrono::steady_clock::now();
    for (size_t i = first; i < f.packed.size(); i += step) {
        z_stream s{};
        // Negative window bits mean raw deflate with no zlib header or checksum, with a window of
        // 2^15 = 32 KB. The stream is zeroed above because zlib reads its allocator fields here,
        // and null selects the default ones.
        inflateInit2(&s, -15);
        s.next_in = reinterpret_cast<Bytef*>(f.packed[i].data());
        s.avail_in = uInt(f.packed[i].size());
        s.next_out = out.data();
        s.avail_out = uInt(out.size());
        // All input and the whole output buffer are given at once, so one call must finish the
        // entry. Any result but Z_STREAM_END means damaged data or too small a buffer, and a time
        // from it would be meaningless.
        int r = inflate(&s, Z_FINISH);
        inflateEnd(&s);
        if (r != Z_STREAM_END) std::abort();
        benchmark::DoNotOptimize(out.data());
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double RawInflateAll(Fixture& f, std::vector<uint8_t>& out) { return RawInflateEvery(f, out, 0, 1); }

// Each iteration reads every entry through the archive, then inflates the same entries with zlib,
// so both sums meet similar machine load. Separate clocks are kept for the ratio because the
// library's timer covers only the archive half.
void BM_ReadEveryArchiveEntry(benchmark::State& state) {
    Fixture& f = fixture();
    std::vector<uint8_t> out(kEntrySize);
    double ours = 0, raw = 0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        for (size_t i = 0; i < f.names.size(); ++i) {
            uint32_t count = 0;
            if (!read_archive_file(resource_path_t::program_built(f.names[i]), out.data(), uint32_t(out.size()), &count) ||
                count != f.sizes[i])
                state.SkipWithError("read failed");
            benchmark::DoNotOptimize(out.data());
        }
        ours += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.PauseTiming();
        raw += RawInflateAll(f, out);
        state.ResumeTiming();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kEntries * kEntrySize));
    // Above 1 the archive is faster: 0.30 s raw against 0.36 s through the archive gives 0.83.
    state.counters["speed_vs_raw_inflate"] = ours > 0 ? raw / ours : 0;
}
BENCHMARK(BM_ReadEveryArchiveEntry)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_RawInflateOnly(benchmark::State& state) {
    Fixture& f = fixture();
    std::vector<uint8_t> out(kEntrySize);
    for (auto _ : state) RawInflateAll(f, out);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kEntries * kEntrySize));
}
BENCHMARK(BM_RawInflateOnly)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// Reads entries first, first + step, ... of the fixture; false on a failure.
bool ReadEvery(Fixture& f, size_t first, size_t step) {
    // Each call has its own buffer, so threads running this side by side never write to the same
    // memory.
    std::vector<uint8_t> out(kEntrySize);
    for (size_t i = first; i < f.names.size(); i += step) {
        uint32_t count = 0;
        if (!read_archive_file(resource_path_t::program_built(f.names[i]), out.data(), uint32_t(out.size()), &count) ||
            count != f.sizes[i])
            return false;
        benchmark::DoNotOptimize(out.data());
    }
    return true;
}

// Each iteration times four passes over the entries: four threads through the archive, one thread
// through it, four threads of plain inflate and one of plain inflate. Only the first counts in the
// benchmark's reported time.
void BM_FourThreadsReadDistinctEntries(benchmark::State& state) {
    Fixture& f = fixture();
    constexpr size_t kThreads = 4;
    double one = 0, four = 0, raw_one = 0, raw_four = 0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        // Each thread writes only its own element, and they are read after the joins, so no lock
        // is needed.
        bool ok[kThreads] = {};
        std::vector<std::thread> threads;
        // t is captured by value because the loop changes it while threads start. Thread 1 reads
        // entries 1, 5, 9, ... 253; each thread gets 64 of the 256, with none shared.
        for (size_t t = 0; t < kThreads; ++t) threads.emplace_back([&, t] { ok[t] = ReadEvery(f, t, kThreads); });
        for (auto& t : threads) t.join();
        four += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        for (bool b : ok)
            if (!b) state.SkipWithError("read failed");
        state.PauseTiming();
        start = std::chrono::steady_clock::now();
        if (!ReadEvery(f, 0, 1)) state.SkipWithError("read failed");
        one += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        start = std::chrono::steady_clock::now();
        {
            std::vector<std::thread> raw;
            for (size_t t = 0; t < kThreads; ++t)
                raw.emplace_back([&, t] {
                    std::vector<uint8_t> out(kEntrySize);
                    RawInflateEvery(f, out, t, kThreads);
                });
            for (auto& t : raw) t.join();
        }
        raw_four += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        std::vector<uint8_t> out(kEntrySize);
        // This adds only the time measured inside the call, while raw_four also spans starting and
        // joining the threads and making their buffers.
        raw_one += RawInflateEvery(f, out, 0, 1);
        state.ResumeTiming();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kEntries * kEntrySize));
    // One thread at 0.80 s against four at 0.25 s gives 3.2.
    state.counters["speedup_4_threads"] = four > 0 ? one / four : 0;
    state.counters["raw_inflate_speedup_4_threads"] = raw_four > 0 ? raw_one / raw_four : 0;
}
// The main thread mostly sleeps in join, so its CPU time would say little; UseRealTime makes wall
// time decide the iteration count and the bytes per second.
BENCHMARK(BM_FourThreadsReadDistinctEntries)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
