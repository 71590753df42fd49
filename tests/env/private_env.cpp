// Linked into every test program: before any test runs, the program gets a
// private HOME, TMPDIR and XDG folders (the cache's too: the GL driver finds
// its shader cache through XDG_CACHE_HOME, else the user's home from the
// password database, not HOME) under the build tree, the headless video
// and sound drivers, and the source and build folders. No test can reach the
// user's own settings, saves or log this way, whatever it forgets to fake.
#include <sys/stat.h>

#include <cstdlib>
#include <string>

namespace {

void make_folder(const std::string& path, ::mode_t mode) {
    mkdir(path.c_str(), mode);
    chmod(path.c_str(), mode);
}

struct PrivateEnvironment {
    PrivateEnvironment() {
        const std::string root = std::string(ORVEN4_BINARY_DIR) + "/test-home";
        make_folder(root, 0700);
        const struct {
            const char* var;
            const char* sub;
        } folders[] = {{"HOME", "home"},
                       {"TMPDIR", "tmp"},
                       {"XDG_DATA_HOME", "data"},
                       {"XDG_CONFIG_HOME", "config"},
                       {"XDG_CACHE_HOME", "cache"},
                       {"XDG_RUNTIME_DIR", "run"}};
        for (const auto& f : folders) {
            const std::string path = root + "/" + f.sub;
            make_folder(path, 0700);
            setenv(f.var, path.c_str(), 1);
        }
        // A test that starts itself again with another driver keeps its choice.
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        setenv("ALSOFT_DRIVERS", "null", 0);
        // The software rasteriser draws with one worker thread: one per core
        // nearly doubles the CPU a frame costs (their hand-offs cost more than
        // the small frames gain), and the tests run side by side. None at all
        // (drawing on the calling thread) costs a little less still, but then
        // LeakSanitizer's tracer crashes at the exit of programs that draw.
        setenv("LP_NUM_THREADS", "1", 0);
        // The driver's on-disk shader cache stays off, so that each run meets
        // the driver as a fresh machine does: a program an earlier test or run
        // left in the cache would be loaded, not compiled, and a test of what
        // follows a compile (the compiler let go after a pause) would see none.
        setenv("MESA_SHADER_CACHE_DISABLE", "true", 0);
        setenv("ORVEN4_TEST_SOURCE_DIR", ORVEN4_SOURCE_DIR, 1);
        setenv("ORVEN4_TEST_BINARY_DIR", ORVEN4_BINARY_DIR, 1);
    }
};

const PrivateEnvironment private_environment;

}  // namespace
