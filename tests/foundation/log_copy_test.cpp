// The copy of the log on standard error, written by a background writer.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <string>
#include <thread>
#include <vector>

#include "foundation/system/log.h"
#include "foundation/system/state_reset.h"
#include "platform/win32/debug.h"
#include "tests/support/fake_platform.h"

namespace {

// Standard error goes to `fd` with the copy on, and comes back (flushed, copy
// off) when the object goes.
class StderrTo {
public:
    explicit StderrTo(int fd) : saved_(dup(STDERR_FILENO)) {
        std::fflush(stderr);
        dup2(fd, STDERR_FILENO);
        win::SetDebugOutputEnabled(true);
    }
    ~StderrTo() {
        win::SetDebugOutputEnabled(false);
        win::FlushDebugOutput();
        dup2(saved_, STDERR_FILENO);
        close(saved_);
    }

private:
    int saved_;
};

std::string ReadFrom(int fd) {
    std::string text;
    char buf[65536];
    for (off_t at = 0;;) {
        ssize_t n = pread(fd, buf, sizeof buf, at);
        if (n <= 0) return text;
        text.append(buf, size_t(n));
        at += n;
    }
}

class LogCopy : public testsupport::FakePlatformTest {
protected:
    void SetUp() override {
        FakePlatformTest::SetUp();
        testsupport::MakeUserFolder();
        file_ = std::tmpfile();
        ASSERT_NE(file_, nullptr);
    }
    void TearDown() override {
        std::fclose(file_);
        FakePlatformTest::TearDown();
    }
    int fd() const { return fileno(file_); }
    std::string Copied() const { return ReadFrom(fd()); }

    FILE* file_ = nullptr;
};

TEST_F(LogCopy, LinesFromManyThreadsArriveWholeAndInTheOrderOfTheLogFile) {
    constexpr int kThreads = 4, kLines = 3000;
    {
        StderrTo to(fd());
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t)
            threads.emplace_back([t] {
                for (int i = 0; i < kLines; ++i) log_printf("thread %d line %05d of the copy", t, i);
            });
        for (auto& th : threads) th.join();
    }
    const std::string copied = Copied();
    // The log file takes the lines in the order they were logged.
    EXPECT_EQ(copied, testsupport::LogText());
    int next[kThreads] = {};
    size_t lines = 0;
    for (size_t at = 0; at < copied.size(); ++lines) {
        size_t end = copied.find('\n', at);
        ASSERT_NE(end, std::string::npos);
        int t = -1, i = -1;
        char tail[32] = {};
        ASSERT_EQ(std::sscanf(copied.substr(at, end - at).c_str(), "thread %d line %d of the %31s", &t, &i, tail), 3)
            << copied.substr(at, end - at);
        ASSERT_TRUE(t >= 0 && t < kThreads);
        EXPECT_EQ(i, next[t]++);
        EXPECT_STREQ(tail, "copy");
        at = end + 1;
    }
    EXPECT_EQ(lines, size_t(kThreads * kLines));
}

TEST_F(LogCopy, EarlierLinesComeBeforeWhatIsWrittenDirectlyAfterAFlush) {
    // Each of these leaves the copy written out.
    const std::pair<const char*, std::function<void()>> flushes[] = {
        {"FlushDebugOutput", [] { win::FlushDebugOutput(); }},
        {"start_log", [] { foundation::start_log(); }},
        {"drop_held_log_lines", [] { foundation::drop_held_log_lines(); }},
    };
    for (const auto& [name, flush] : flushes) {
        SCOPED_TRACE(name);
        ASSERT_EQ(ftruncate(fd(), 0), 0);
        ASSERT_EQ(lseek(fd(), 0, SEEK_SET), 0);
        std::string expected;
        {
            StderrTo to(fd());
            for (int i = 0; i < 500; ++i) {
                log_printf("before the message %d", i);
                expected += "before the message " + std::to_string(i) + "\n";
            }
            flush();
            ASSERT_EQ(write(STDERR_FILENO, "direct\n", 7), 7);
        }
        EXPECT_EQ(Copied(), expected + "direct\n");
        foundation::reset_state("foundation.log");
    }
}

TEST_F(LogCopy, WithTheCopyOffNoWriterIsStartedAndAForkedChildStartsItsOwn) {
    {
        StderrTo to(fd());
        log_printf("parent");  // the parent's writer runs from here on
    }
    ASSERT_TRUE(win::debug_detail::DebugCopyWriterStarted());
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        win::SetDebugOutputEnabled(false);
        for (int i = 0; i < 100; ++i) log_printf("not copied %d", i);
        if (win::debug_detail::DebugCopyWriterStarted()) _exit(2);
        dup2(fd(), STDERR_FILENO);
        win::SetDebugOutputEnabled(true);
        log_printf("child");
        win::FlushDebugOutput();
        _exit(win::debug_detail::DebugCopyWriterStarted() ? 0 : 3);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(Copied(), "parent\nchild\n");
}

// Fills a pipe as standard error (the writer's first write blocks), logs
// through `log_lines` with the copy's queue held to 1000 bytes, then reads the
// pipe empty; gives what came after the filler ("<...>" when it went wrong).
std::string CopyThroughABlockedPipe(const std::function<void()>& log_lines) {
    int p[2];
    if (pipe2(p, O_CLOEXEC) != 0) return "<no pipe>";
    fcntl(p[1], F_SETFL, O_NONBLOCK);
    const std::string filler(65536, 'f');
    size_t filled = 0;
    for (size_t size : {size_t(65536), size_t(4096), size_t(1)})
        for (ssize_t n; (n = write(p[1], filler.data(), size)) > 0;) filled += size_t(n);
    fcntl(p[1], F_SETFL, 0);
    win::debug_detail::SetDebugCopyLimit(1000);
    std::string read;
    std::thread reader;
    {
        StderrTo to(p[1]);
        log_lines();
        reader = std::thread([&] {
            char buf[4096];
            for (ssize_t n; (n = ::read(p[0], buf, sizeof buf)) > 0;) read.append(buf, size_t(n));
        });
    }
    close(p[1]);  // the reader sees the end of the pipe
    reader.join();
    close(p[0]);
    win::debug_detail::SetDebugCopyLimit(0);
    if (read.size() < filled || read.compare(0, filled, std::string(filled, 'f')) != 0) return "<filler lost>";
    return read.substr(filled);
}

// Checks that `copied` holds the lines expected(0), expected(1), ... in order,
// each whole, with count lines in the place of those left out, adding up to
// `lines` in all; gives the number of count lines.
int ExpectLinesAndCounts(const std::string& copied, int lines, const std::function<std::string(int)>& expected) {
    int next = 0, counts = 0;
    for (size_t at = 0; at < copied.size();) {
        const size_t end = copied.find('\n', at);
        if (end == std::string::npos) {
            ADD_FAILURE() << "a line without its end: " << copied.substr(at);
            break;
        }
        const std::string line = copied.substr(at, end - at);
        int left_out = 0, used = 0;
        if (line == expected(next)) {
            ++next;
        } else if (std::sscanf(line.c_str(), "%d lines not copied to standard error%n", &left_out, &used) == 1 &&
                   size_t(used) == line.size() && left_out > 0) {
            next += left_out;
            ++counts;
        } else {
            ADD_FAILURE() << "line " << next << ": " << line;
            break;
        }
        at = end + 1;
    }
    EXPECT_EQ(next, lines);
    return counts;
}

TEST_F(LogCopy, LinesWrittenInPiecesAreCountedAsLinesWhenLeftOut) {
    // As print writes a line: each argument, the tabs between, then the end.
    const std::string copied = CopyThroughABlockedPipe([] {
        for (int i = 0; i < 100; ++i) {
            char number[16];
            std::snprintf(number, sizeof number, "%03d", i);
            for (const char* piece : std::initializer_list<const char*>{
                     "piece line ", number, "\t", "of the copy ......................", "\t",
                     "...................................", "\r\n"})
                append_to_log(piece);
        }
    });
    // Whole lines only, and the counts add up to the lines left out (not their pieces).
    EXPECT_GE(ExpectLinesAndCounts(copied, 100,
                                   [](int i) {
                                       char line[128];
                                       std::snprintf(line, sizeof line,
                                                     "piece line %03d\tof the copy ......................\t"
                                                     "...................................",
                                                     i);
                                       return std::string(line);
                                   }),
              1);
}

TEST_F(LogCopy, BlockedStandardErrorLeavesLinesOutAndCountsThem) {
    const std::string dots(80, '.');
    const std::string copied = CopyThroughABlockedPipe([&] {
        for (int i = 0; i < 100; ++i) log_printf("blocked line %03d %s", i, dots.c_str());
    });
    // The lines in order, each whole, with counts in the place of those left out.
    EXPECT_GE(ExpectLinesAndCounts(copied, 100,
                                   [&](int i) {
                                       char line[128];
                                       std::snprintf(line, sizeof line, "blocked line %03d %s", i, dots.c_str());
                                       return std::string(line);
                                   }),
              1);
    // The log file has them all.
    EXPECT_NE(testsupport::LogText().find("blocked line 099"), std::string::npos);
}

}  // namespace
