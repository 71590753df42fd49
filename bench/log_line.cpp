// One log line through the program's log: formatted, converted to UTF-8 with
// "\n" line ends, written to "orven4.log" (kept open, one write a line) and,
// when the copy is on, to standard error. Standard error goes to a file here,
// so the figure does not depend on a terminal's drawing speed. The log lives
// in a private temporary data folder. The target is 3 us a line or less,
// copy included. BM_PlainWrites gives the machine's floor beside it: the same
// bytes with one or two bare write() calls. The copy is written in batches by
// a background writer, so the logging thread pays one write a line, not two.
// Measured on a loaded machine (medians of five runs of ten repetitions,
// interleaved with the version that wrote the copy itself): ASCII 2.7 us
// without the copy, 3.1 us with it (5.0 us before); Japanese 2.9 and 3.3 us
// (5.2 before); one and two plain writes 1.8 and 3.6 us.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "foundation/system/log.h"
#include "foundation/system/state_reset.h"
#include "platform/win32/debug.h"

namespace {

std::string g_folder;

// Arguments: 0 an ASCII line, 1 a line with Japanese text; 0 without, 1 with
// the copy on standard error.
void BM_LogLine(benchmark::State& state) {
    const bool japanese = state.range(0) != 0;
    win::SetDebugOutputEnabled(state.range(1) != 0);
    set_logging_enabled(1);
    // "テクスチャ" in CP932.
    const char* name = japanese ? "\x83\x65\x83\x4E\x83\x58\x83\x60\x83\x83" : "texture";
    int n = 0;
    for (auto _ : state) {
        log_printf("D3DTexture::Load: D3DXERR_INVALIDDATA \"/game/data/%s%05d.png\" (%d x %d)", name, n, 512, 256);
        // Keep the files small: start both anew now and then, off the clock.
        if (++n % 65536 == 0) {
            state.PauseTiming();
            foundation::start_log();
            if (ftruncate(2, 0) != 0) {
            }
            state.ResumeTiming();
        }
    }
    win::SetDebugOutputEnabled(false);
    state.SetLabel(std::string(japanese ? "Japanese" : "ASCII") + (state.range(1) ? ", with stderr copy" : ""));
}
BENCHMARK(BM_LogLine)->Args({0, 0})->Args({0, 1})->Args({1, 0})->Args({1, 1})->Unit(benchmark::kMicrosecond);

// The machine's floor: the same bytes with plain write() calls, one to a file
// (a line without the copy) or one each to a file and standard error (with it).
void BM_PlainWrites(benchmark::State& state) {
    std::string file = g_folder + "/plain.log";
    int fd = open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_APPEND | O_CLOEXEC, 0600);
    const char line[] = "D3DTexture::Load: D3DXERR_INVALIDDATA \"/game/data/texture00042.png\" (512 x 256)\n";
    int n = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(write(fd, line, sizeof line - 1));
        if (state.range(0) == 2) benchmark::DoNotOptimize(write(2, line, sizeof line - 1));
        if (++n % 65536 == 0) {
            state.PauseTiming();
            if (ftruncate(fd, 0) != 0 || ftruncate(2, 0) != 0) {
            }
            state.ResumeTiming();
        }
    }
    close(fd);
    state.SetLabel(state.range(0) == 2 ? "two writes" : "one write");
}
BENCHMARK(BM_PlainWrites)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    // A private data folder for the log; standard error to a file beside it.
    std::string tmpl = (std::filesystem::temp_directory_path() / "orven4-bench-log-XXXXXX").string();
    if (!mkdtemp(tmpl.data())) return 1;
    g_folder = tmpl;
    setenv("XDG_DATA_HOME", tmpl.c_str(), 1);
    int saved_stderr = dup(2);
    int copy = open((tmpl + "/stderr.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_APPEND | O_CLOEXEC, 0600);
    if (copy >= 0) dup2(copy, 2);
    win::SetDebugOutputEnabled(false);
    foundation::hold_log_lines();
    foundation::start_log();

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    foundation::reset_state("foundation.log");  // closes the file
    if (copy >= 0) {
        dup2(saved_stderr, 2);
        close(copy);
    }
    std::error_code ec;
    std::filesystem::remove_all(tmpl, ec);
    return 0;
}
