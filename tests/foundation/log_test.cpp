#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "foundation/system/clock.h"
#include "foundation/system/log.h"
#include "foundation/system/state_reset.h"
#include "platform/win32/fake/memory_files.h"
#include "platform/win32/fake/virtual_clock.h"
#include "platform/win32/windows.h"
#include "tests/support/fake_platform.h"

namespace {

class Log : public testsupport::FakePlatformTest {
protected:
    void SetUp() override {
        FakePlatformTest::SetUp();
        testsupport::MakeUserFolder();
    }
    std::string Content() { return platform::fake::Files().ReadFile(get_log_path()).value_or("<none>"); }
};

TEST_F(Log, FirstWriteEmptiesThePreviousRunAndLaterWritesAppend) {
    platform::fake::Files().WriteFile(get_log_path(), "old run\n");
    log_printf("one %d", 1);
    log_printf("two");
    EXPECT_EQ(Content(), "one 1\ntwo\n");
    EXPECT_STREQ(get_log_path(), "\\documents\\Quellmoor\\orven4\\orven4.log");
}

TEST_F(Log, TheFileHoldsUtf8WithLineFeeds) {
    // The engine's CP932 text ("\x82\xa0" is HIRAGANA A) and its "\r\n" line ends.
    log_printf("\x82\xa0 %s", "x");
    append_to_log("a\r\nb\r\n");
    EXPECT_EQ(Content(), "\xe3\x81\x82 x\na\nb\n");
}

TEST_F(Log, TheFileIsOpenedOnceAndReopenedOnlyWhenStartedAnew) {
    auto& fs = platform::fake::Files();
    const int opens = fs.Calls(platform::fake::MemoryFiles::Op::Open);
    for (int i = 0; i < 50; ++i) log_printf("line %d", i);
    EXPECT_EQ(fs.Calls(platform::fake::MemoryFiles::Op::Open), opens + 1);
    // Emptied in place by someone else: the next line goes to the new end.
    fs.WriteFile(get_log_path(), "");
    log_printf("after the clear");
    EXPECT_EQ(Content(), "after the clear\n");
    foundation::start_log();
    EXPECT_EQ(fs.Calls(platform::fake::MemoryFiles::Op::Open), opens + 2);
    EXPECT_EQ(Content(), "");
    log_printf("new run");
    EXPECT_EQ(Content(), "new run\n");
}

TEST_F(Log, LoggingOffWritesNothingAndDoesNotTruncate) {
    platform::fake::Files().WriteFile(get_log_path(), "old");
    set_logging_enabled(0);
    log_printf("x");
    log_write("y");
    log_printf_raw("z");
    EXPECT_EQ(Content(), "old");
    append_to_log("print\n");  // the script print function ignores the switch
    EXPECT_EQ(Content(), "print\n");
}

TEST_F(Log, LongLinesAreCutAndEmptyTextsAreSkipped) {
    std::string big(5000, 'x');
    log_printf("%s", big.c_str());
    EXPECT_EQ(Content(), std::string(4091, 'x') + "\n");
    foundation::reset_state("foundation.log");
    log_printf("%s", "");
    log_write("");
    EXPECT_EQ(Content(), "\n");
}

TEST_F(Log, ALineInPiecesIsCappedAndTheRestOfItLeftOut) {
    const size_t cap = foundation::kMaxLogLineBytes;
    const std::string note = " ... (the line is cut at " + std::to_string(cap) + " bytes)\n";
    // As print writes it: pieces, then the line end.
    append_to_log(std::string(cap - 10, 'a').c_str());
    append_to_log("\t");
    append_to_log(std::string(100000, 'b').c_str());
    append_to_log("\t");
    append_to_log("more of the same line");
    append_to_log("\r\n");
    append_to_log("next\r\n");
    // One piece with the line end inside, and a double-byte character at the cut.
    append_to_log((std::string(cap - 1, 'c') + "\x82\xa0" + "tail\r\nafter\r\n").c_str());
    EXPECT_EQ(Content(), std::string(cap - 10, 'a') + "\t" + std::string(9, 'b') + note + "next\n" +
                             std::string(cap - 1, 'c') + note + "after\n");
}

TEST_F(Log, TheFileIsKeptAsTheOldOneWhenItGrowsPastItsLimit) {
    foundation::set_log_file_limit(1000);
    const std::string line(99, 'x');  // 100 bytes with its line end
    for (int i = 0; i < 25; ++i) log_printf("%02d%s", i, line.substr(2).c_str());
    const std::string old = platform::fake::Files().ReadFile(std::string(get_log_path()) + ".1").value_or("<none>");
    const std::string now = Content();
    EXPECT_LE(old.size(), 1000u);
    EXPECT_LE(now.size(), 1000u);
    // The newest lines are in the file, the ones before in the old one.
    // Lines of 100 bytes, and the note of 71: 00-09, then 10-18, then 19-24.
    EXPECT_NE(now.find("19xxx"), std::string::npos) << now;
    EXPECT_NE(now.find("24xxx"), std::string::npos) << now;
    EXPECT_EQ(now.find("(the log went past 1000 bytes; the earlier lines are in orven4.log.1)\n"), 0u) << now;
    EXPECT_NE(old.find("10xxx"), std::string::npos) << old;
    EXPECT_NE(old.find("18xxx"), std::string::npos) << old;
    EXPECT_EQ(old.find("09xxx"), std::string::npos) << old;  // one old file only
    foundation::set_log_file_limit(0);
}

TEST_F(Log, MissingUserFolderLosesTheTextQuietly) {
    platform::fake::Files().Clear();
    log_printf("lost");
    EXPECT_FALSE(platform::fake::Files().Exists(get_log_path()));
}

// A link in place of the log file is not written through: standard error
// says so once, and the file says so in the first line it takes later.
TEST_F(Log, ALinkInPlaceOfTheFileIsToldOnStandardErrorAndInTheNextLineItTakes) {
    auto& fs = platform::fake::Files();
    // The first line opens the file twice (to empty it, then to write), the second once.
    fs.Fail(platform::fake::MemoryFiles::Op::Open, 3, win::ERROR_CANT_RESOLVE_FILENAME, "orven4.log");
    std::fflush(stderr);
    char captured[] = "/tmp/orven4-log-stderr-XXXXXX";
    const int file = mkstemp(captured);
    ASSERT_GE(file, 0);
    const int saved = dup(2);
    dup2(file, 2);
    log_printf("first");
    log_printf("second");
    std::fflush(stderr);
    dup2(saved, 2);
    close(saved);
    close(file);
    std::ifstream in(captured);
    const std::string told((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    unlink(captured);
    EXPECT_EQ(told, "orven4: the log file /documents/Quellmoor/orven4/orven4.log is a link to another place; the log "
                    "is not written there\n");
    EXPECT_EQ(Content(), "<none>") << "nothing written through the link";
    log_printf("third");
    EXPECT_EQ(Content(), "(a link to another place stood in place of this log file; the lines logged meanwhile are "
                         "not in it)\nthird\n");
    log_printf("fourth");
    EXPECT_EQ(Content().substr(Content().size() - 13), "third\nfourth\n");
}

TEST_F(Log, HeldLinesWaitForTheStartAndComeFirst) {
    platform::fake::Files().WriteFile(get_log_path(), "old run\n");
    foundation::hold_log_lines();
    log_printf("settings damaged");
    append_to_log("print\n");
    EXPECT_EQ(Content(), "old run\n");  // nothing is written before the start
    foundation::start_log();
    log_printf("after");
    EXPECT_EQ(Content(), "settings damaged\nprint\nafter\n");
}

TEST_F(Log, StartingWithoutHeldLinesEmptiesTheFile) {
    platform::fake::Files().WriteFile(get_log_path(), "old run\n");
    foundation::hold_log_lines();
    foundation::start_log();
    EXPECT_EQ(Content(), "");
}

TEST_F(Log, DroppedLinesLeaveTheFileOfAnotherRunAlone) {
    platform::fake::Files().WriteFile(get_log_path(), "running game\n");
    foundation::hold_log_lines();
    log_printf("second start");
    foundation::drop_held_log_lines();
    log_printf("on its way out");
    append_to_log("print\n");
    EXPECT_EQ(Content(), "running game\n");
}

TEST_F(Log, ClockNeverGoesBackwards) {
    double a = get_time_seconds();
    platform::fake::Clock().Advance(2500000);
    double b = get_time_seconds();
    EXPECT_GE(b - a, 0.0025 - 1e-9);
    platform::fake::Clock().Set(0, 0);  // a counter jump backwards
    EXPECT_GE(get_time_seconds(), b);
}

}  // namespace
