// A process the program forks to show something (a message box) never
// outlives it and never keeps the single-instance lock: it ends with its
// parent (parent-death signal), the parent ends it on a termination signal,
// and it lets go of its copy of the lock, so the next start is not blocked.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "platform/win32/real/instance_lock.h"
#include "platform/win32/termination.h"
#include "tests/support/run_command.h"

namespace {

using namespace win;

// Waits (a bounded number of polls) for `pid`, a child or a descendant taken
// over by this process; false when it has not ended.
bool Reap(pid_t pid, int* status) {
    for (int i = 0; i < 1000; ++i) {
        pid_t r = waitpid(pid, status, WNOHANG);
        if (r == pid) return true;
        if (r < 0) return false;
        usleep(10000);
    }
    return false;
}

class ForkGuard : public ::testing::Test {
protected:
    void SetUp() override {
        // Orphans of the processes the test starts come to this process.
        ASSERT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
        char pattern[] = "/tmp/fork-guard-XXXXXX";
        const char* dir = mkdtemp(pattern);
        ASSERT_NE(dir, nullptr);
        folders_.runtime = dir;
    }
    void TearDown() override { prctl(PR_SET_CHILD_SUBREAPER, 0); }

    // True in the fresh copy of the test program the test runs in; in the
    // first, runs that copy and checks that it passed. The forked "program"
    // starts a thread of its own, and ThreadSanitizer follows that only when
    // the process it was forked from had no other threads, while earlier tests
    // leave some (the GL driver's).
    bool InFreshProcess() {
        if (std::getenv("ORVEN4_FORK_GUARD_CHILD")) return true;
        const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
        EXPECT_TRUE(testsupport::PassesInChild(std::string(test->test_suite_name()) + "." + test->name(),
                                               {"ORVEN4_FORK_GUARD_CHILD=1"}));
        return false;
    }

    // Forks the "program": it takes the lock (with `signals`, the program's
    // termination handling), then forks its "message box" child, which waits;
    // once the child runs, the program says its id through the pipe and runs
    // `program_end`.
    pid_t StartProgram(bool signals, void (*program_end)(), pid_t* child) {
        int fds[2];
        if (pipe(fds) != 0) return -1;
        pid_t program = fork();
        if (program == 0) {
            close(fds[0]);
            if (signals) InstallTerminationSignals(300, 300);
            int fd = -1;
            std::string why;
            if (backend::TakeInstanceLock(folders_, &fd, &why) != backend::InstanceLock::taken) _exit(3);
            int ready[2];
            if (pipe(ready) != 0) _exit(5);
            pid_t c = fork();
            if (c == 0) {
                // Says it runs once fork has returned in it (its fork handlers have run).
                char one = 1;
                if (write(ready[1], &one, 1) != 1) _exit(4);
                for (;;) pause();
            }
            char one = 0;
            if (read(ready[0], &one, 1) != 1) _exit(6);
            if (write(fds[1], &c, sizeof c) != sizeof c) _exit(4);
            program_end();
            _exit(0);
        }
        close(fds[1]);
        if (read(fds[0], child, sizeof *child) != sizeof *child) *child = -1;
        close(fds[0]);
        return program;
    }

    // What a new start finds of the lock, tried in a process of its own (a
    // process that takes the lock guards its own forks from then on).
    backend::InstanceLock TryLock() {
        pid_t p = fork();
        if (p == 0) {
            int fd = -1;
            std::string why;
            _exit(int(backend::TakeInstanceLock(folders_, &fd, &why)));
        }
        int status = 0;
        if (p < 0 || !Reap(p, &status) || !WIFEXITED(status)) return backend::InstanceLock::failed;
        return backend::InstanceLock(WEXITSTATUS(status));
    }

    backend::UserFolders folders_;
};

TEST_F(ForkGuard, AForkedChildEndsWithItsProgramAndKeepsNoLock) {
    if (!InFreshProcess()) return;
    pid_t child = -1;
    pid_t program = StartProgram(false, [] { _exit(0); }, &child);
    ASSERT_GT(program, 0);
    ASSERT_GT(child, 0);
    int status = 0;
    ASSERT_TRUE(Reap(program, &status));
    ASSERT_TRUE(Reap(child, &status)) << "the child outlived its program";
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "ended by the parent-death signal";
    EXPECT_EQ(TryLock(), backend::InstanceLock::taken) << "the lock of a program that ended blocks the next start";
}

TEST_F(ForkGuard, TheProgramEndsItsChildOnATerminationSignal) {
    if (!InFreshProcess()) return;
    pid_t child = -1;
    // The program's main thread is stuck (as in a message box's wait): only
    // the termination handling can end things.
    pid_t program = StartProgram(true, [] {
        for (;;) pause();
    }, &child);
    ASSERT_GT(program, 0);
    ASSERT_GT(child, 0);
    // While the program runs, its child does not hold the lock in its stead,
    // and the lock is the program's.
    EXPECT_EQ(TryLock(), backend::InstanceLock::held_by_other);
    kill(program, SIGTERM);
    int status = 0;
    ASSERT_TRUE(Reap(program, &status));
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 128 + SIGTERM);
    // The child comes to this process once its program has ended.
    ASSERT_TRUE(Reap(child, &status)) << "the child outlived the termination";
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM)
        << "ended by its program with SIGTERM (the parent-death signal would be SIGKILL)";
    EXPECT_EQ(TryLock(), backend::InstanceLock::taken);
}

}  // namespace
