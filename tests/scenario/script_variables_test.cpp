// The script and global variables, the "SCR " and replay blocks of a save,
// the read marks (file 900), the chosen options (file 901) and the choice
// window's decision, on the fake file system.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "foundation/files/file_io.h"
#include "foundation/files/packed.h"
#include "foundation/files/game_data_peers.h"
#include "foundation/files/save_slots.h"
#include "foundation/system/state_reset.h"
#include "platform/win32/fake/memory_files.h"
#include "platform/win32/files.h"
#include "platform/win32/little_endian.h"
#include "scenario/text_commands.h"
#include "scenario/message_box.h"
#include "scenario/scenario_state.h"
#include "scenario/script_stack.h"
#include "scenario/built_later_parts.h"
#include "scenario/script_variables.h"
#include "tests/support/fake_platform.h"
#include "tests/support/resident_memory.h"
#include "ui/frame_window.h"

namespace {

using namespace scenario;
using Bytes = std::vector<uint8_t>;

Bytes B(std::initializer_list<int> v) {
    Bytes b;
    for (int x : v) b.push_back(uint8_t(x));
    return b;
}

class ScriptVariables : public testsupport::FakePlatformTest {
protected:
    void SetUp() override {
        FakePlatformTest::SetUp();
        testsupport::MakeUserFolder();
    }
    static std::string FilePath(int number) { return slot_file_path(kSavePathKey, number, ".dat"); }
    // The file's bytes as they lie on disk.
    static Bytes FileBytes(int number) {
        const std::string file = platform::fake::Files().ReadFile(FilePath(number)).value_or("");
        return Bytes(file.begin(), file.end());
    }
    // A record file as earlier versions wrote it: one packed blob.
    static void PutPackedFile(int number, const Bytes& b) {
        ASSERT_TRUE(save_packed_file(FilePath(number).c_str(), b.data(), win::DWORD(b.size()), -1));
    }
};

TEST_F(ScriptVariables, CellsAreUntypedAndMissingOnesReadZero) {
    SetScriptVar("a", 1);
    double expected;
    const uint64_t bits = 1;
    std::memcpy(&expected, &bits, sizeof expected);
    EXPECT_EQ(GetScriptVarF("a"), expected);  // the bytes 01 00 .. 00, not 1.0
    SetScriptVarF("r", 2.5);
    EXPECT_EQ(GetScriptVar("r"), 0);  // 2.5 = 0x4004000000000000: low half zero
    EXPECT_EQ(GetScriptVar("missing"), 0);
    EXPECT_EQ(GetScriptVarF("missing"), 0.0);
    EXPECT_FALSE(HasScriptVar("A"));  // names are case-sensitive
    EXPECT_EQ(SetScriptVar("n", -7), -7);
    SetGlobalVar("g", 3);
    EXPECT_EQ(GetGlobalVar("g"), 3);
    EXPECT_FALSE(HasGlobalVar("a"));
    InitGlobalVar();
    EXPECT_FALSE(HasGlobalVar("g"));
    EXPECT_TRUE(HasScriptVar("a"));
}

TEST_F(ScriptVariables, GlobalWordsAreTheDecisionVariablesAsText) {
    SetScriptVar("Result", -1);
    SetScriptVar("Code", 12);
    const char* a = GetGlobalWord(0);
    const char* b = GetGlobalWord(2);
    EXPECT_STREQ(a, "-1");  // still valid: the second call used the other buffer
    EXPECT_STREQ(b, "4294967295");
    EXPECT_STREQ(GetGlobalWord(1), "12");
    EXPECT_STREQ(GetGlobalWord(3), "12");
    SetScriptVarF("Result", 2.5);
    EXPECT_STREQ(GetGlobalWord(4), "2.5");
    EXPECT_STREQ(GetGlobalWord(6), "");
    EXPECT_NE(testsupport::LogText().find("GetGlobalWord: error. no(6)"), std::string::npos);
}

TEST_F(ScriptVariables, ScriptBlockIsByteExactAndReadsBack) {
    Bytes out = {0xEE};  // the block is appended after what is there
    ASSERT_TRUE(SaveScriptData(out));
    EXPECT_EQ(out, B({0xEE, 'S', 'C', 'R', ' ', 1, 0, 0, 0, 12, 0, 0, 0}));
    SetScriptVar("b", -2);
    SetScriptVar("a", 1);
    out.clear();
    ASSERT_TRUE(SaveVar(out));
    EXPECT_EQ(out, B({'S', 'C', 'R', ' ', 1, 0, 0, 0, 32, 0, 0, 0,                    //
                      'a', 0, 1, 0, 0, 0, 0, 0, 0, 0,                                  //
                      'b', 0, 0xFE, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0}));
    out.push_back(0x55);  // the next block of the save
    ClearScriptVariableStore();
    EXPECT_EQ(LoadScriptData(out.data(), out.size()), out.data() + 32);
    EXPECT_EQ(GetScriptVar("a"), 1);
    EXPECT_EQ(GetScriptVar("b"), -2);
    EXPECT_TRUE(scenario_state().musicRestart);
}

TEST_F(ScriptVariables, BrokenScriptBlocksLeaveNoVariablesAndLog) {
    const Bytes good = B({'S', 'C', 'R', ' ', 1, 0, 0, 0, 22, 0, 0, 0, 'a', 0, 1, 0, 0, 0, 0, 0, 0, 0});
    struct Case {
        const char* what;
        Bytes bytes;
    } cases[] = {
        {"wrong magic", B({'S', 'C', 'X', ' ', 1, 0, 0, 0, 12, 0, 0, 0})},
        {"short header", B({'S', 'C', 'R', ' ', 1, 0, 0, 0})},
        {"size past the bytes", Bytes(good.begin(), good.end() - 1)},
        {"size below the header", B({'S', 'C', 'R', ' ', 1, 0, 0, 0, 11, 0, 0, 0})},
        {"name without its zero", B({'S', 'C', 'R', ' ', 1, 0, 0, 0, 14, 0, 0, 0, 'a', 'b'})},
        {"value cut short", B({'S', 'C', 'R', ' ', 1, 0, 0, 0, 16, 0, 0, 0, 'a', 0, 1, 0})},
    };
    for (const Case& c : cases) {
        SetScriptVar("old", 1);
        EXPECT_EQ(LoadScriptData(c.bytes.data(), c.bytes.size()), nullptr) << c.what;
        EXPECT_TRUE(script_variables().empty()) << c.what;
    }
    EXPECT_NE(testsupport::LogText().find("script:LoadScriptData: error. Script::SetData"), std::string::npos);
}

TEST_F(ScriptVariables, AScriptBlockHoldsAtMost65536Variables) {
    for (int i = 0; i < 65536; ++i) SetScriptVar(("v" + std::to_string(i)).c_str(), i);
    Bytes block;
    ASSERT_TRUE(SaveVar(block));
    VariableMap read;
    ASSERT_TRUE(SetScriptData(read, block.data(), block.size()));
    EXPECT_EQ(read.size(), 65536u);
    // One more: not written, and a block that holds it is refused.
    SetScriptVar("one_more", 1);
    Bytes refused;
    EXPECT_FALSE(SaveVar(refused));
    const Bytes extra = {'x', 0, 1, 0, 0, 0, 0, 0, 0, 0};
    block.insert(block.end(), extra.begin(), extra.end());
    le::store32(block.data() + 8, uint32_t(block.size()));
    EXPECT_FALSE(SetScriptData(read, block.data(), block.size()));
    EXPECT_TRUE(read.empty());
    EXPECT_NE(testsupport::LogText().find("more than 65536 variables"), std::string::npos);
}

TEST_F(ScriptVariables, ReplayBlockIsByteExactAndBrokenOnesAreRefused) {
    ScenarioState& s = scenario_state();
    s.pagesSinceSavePoint = 3;
    s.savePointReplayable = true;
    s.choiceHistory = {{1, 5}, {-1, -1}};
    Bytes out;
    EXPECT_EQ(SaveReplayBlock(out), 28);
    EXPECT_EQ(out, B({1, 0, 0, 0, 3, 0, 0, 0, 2, 0, 0, 0, 1, 0, 0, 0, 5, 0, 0, 0,  //
                      0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}));
    s.systemFlags[11] = true;  // the page count is not kept then
    Bytes no_pages;
    SaveReplayBlock(no_pages);
    EXPECT_EQ(no_pages[4], 0);
    s.pagesSinceSavePoint = 0;
    s.choiceHistory.clear();
    EXPECT_EQ(LoadReplayBlock(out.data(), out.size()), out.data() + 28);
    EXPECT_EQ(s.pagesSinceSavePoint, 3);
    ASSERT_EQ(s.choiceHistory.size(), 2u);
    EXPECT_EQ(s.choiceHistory[1].code, -1);
    // Short, and a count running past the bytes: refused, the state stays.
    EXPECT_EQ(LoadReplayBlock(out.data(), 11), nullptr);
    EXPECT_EQ(LoadReplayBlock(out.data(), 27), nullptr);
    EXPECT_EQ(s.choiceHistory.size(), 2u);
}

TEST_F(ScriptVariables, ReplayBlocksHoldAtMostTheReplayedPages) {
    ScenarioState& s = scenario_state();
    s.savePointReplayable = true;
    s.choiceHistory.clear();
    // A save writes the pages of a replay, and none past what a load replays.
    for (const auto& [pages, written] : {std::pair{10000, 10000u}, std::pair{10001, 0u}, std::pair{INT32_MAX, 0u}}) {
        s.pagesSinceSavePoint = pages;
        Bytes out;
        SaveReplayBlock(out);
        ASSERT_EQ(out.size(), 12u);
        EXPECT_EQ(le::read32(out.data() + 4), written) << pages;
        EXPECT_TRUE(CheckReplayBlock(out.data(), out.size())) << pages;
    }
    EXPECT_NE(testsupport::LogText().find("10001 pages since the save point are more than a load replays (10000)"),
              std::string::npos);
    // A block of 2^31 - 1 pages (a load that would never end) is refused whole.
    s.pagesSinceSavePoint = 4;
    s.choiceHistory = {{1, 5}};
    const Bytes huge = B({1, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0x7F, 0, 0, 0, 0});
    EXPECT_FALSE(CheckReplayBlock(huge.data(), huge.size()));
    EXPECT_EQ(LoadReplayBlock(huge.data(), huge.size()), nullptr);
    EXPECT_EQ(s.pagesSinceSavePoint, 4);
    EXPECT_EQ(s.choiceHistory.size(), 1u);
    EXPECT_NE(testsupport::LogText().find("2147483647 pages to replay are more than a save holds (10000)"),
              std::string::npos);
    const Bytes most = B({1, 0, 0, 0, 0x10, 0x27, 0, 0, 0, 0, 0, 0});  // 10,000 pages
    EXPECT_EQ(LoadReplayBlock(most.data(), most.size()), most.data() + most.size());
    EXPECT_EQ(s.pagesSinceSavePoint, 10000);
}

// The text layout's "read before" (the "MsgAlreadyColor" colour) is the
// read mark of the page marked last, as the program's later parts answer it.
TEST_F(ScriptVariables, AMessageWasReadBeforeWhenItsPageWasMarkedAlready) {
    LaterParts& parts = built_later_parts();
    EXPECT_TRUE(MarkRead("start", 4, true));
    EXPECT_FALSE(parts.MessageReadBefore());
    EXPECT_FALSE(MarkRead("start", 4, true));
    EXPECT_TRUE(parts.MessageReadBefore());
    EXPECT_TRUE(MarkRead("start", 5, true));
    EXPECT_FALSE(parts.MessageReadBefore());
}

TEST_F(ScriptVariables, ReadMarksAreKeptInFile900) {
    EXPECT_TRUE(MarkRead("script\\Start.scb", 9, true));
    EXPECT_FALSE(MarkRead("script\\Start.scb", 9, true));
    EXPECT_FALSE(MarkRead("start", 9, false));  // names compare without regard to case
    EXPECT_TRUE(MarkRead("start", 0, false));  // asking does not mark
    EXPECT_FALSE(MarkRead("start", -1, true));
    EXPECT_TRUE(MarkRead("start", 0, true));
    EXPECT_TRUE(WriteReadMarksIfChanged());
    EXPECT_EQ(FileBytes(900), B({1, 0, 0, 0, 'S', 't', 'a', 'r', 't', 0, 2, 0, 0, 0, 0x01, 0x02}));
    // A new run reads them back.
    foundation::reset_state("scenario.script_variables");
    EXPECT_FALSE(MarkRead("START", 9, true));
    EXPECT_TRUE(MarkRead("START", 10, true));
}

TEST_F(ScriptVariables, ReadMarksNotWrittenAreRetriedAndFlushed) {
    platform::fake::Files().Fail(platform::fake::MemoryFiles::Op::Open, 100, 0, "save900");
    EXPECT_TRUE(MarkRead("a", 0, true));
    EXPECT_FALSE(WriteReadMarksIfChanged());
    EXPECT_FALSE(MarkRead("a", 0, true));  // no new text, still dirty
    platform::fake::Files().Clear();
    testsupport::MakeUserFolder();
    FlushReadMarks();
    EXPECT_EQ(FileBytes(900), B({1, 0, 0, 0, 'a', 0, 1, 0, 0, 0, 0x01}));
}

TEST_F(ScriptVariables, RecordFilesOfTheEarlierPackedFormStillLoad) {
    PutPackedFile(900, B({1, 0, 0, 0, 'a', 0, 1, 0, 0, 0, 0x08}));
    PutPackedFile(901, B({1, 0, 0, 0, 'c', 0, 1, 0, 0, 0, 1, 0, 0, 0, 7, 0, 0, 0}));
    EXPECT_FALSE(MarkRead("a", 3, false));  // bit 3 was set
    EXPECT_TRUE(RecordChosenOption("c", 0, 7, false));
    // The next write puts down the plain table.
    EXPECT_TRUE(MarkRead("a", 0, true));
    EXPECT_TRUE(WriteReadMarksIfChanged());
    EXPECT_EQ(FileBytes(900), B({1, 0, 0, 0, 'a', 0, 1, 0, 0, 0, 0x09}));
}

TEST_F(ScriptVariables, AnUnreadableRecordFileFailsTheCallAndIsKeptAside) {
    platform::fake::Files().WriteFile(FilePath(900), "garbage");
    platform::fake::Files().WriteFile(FilePath(901), "rubbish");
    EXPECT_FALSE(MarkRead("a", 3, true));
    EXPECT_FALSE(RecordChosenOption("c", 0, 2, true));
    EXPECT_EQ(platform::fake::Files().ReadFile(FilePath(900) + ".bad"), std::string("garbage"));
    EXPECT_EQ(platform::fake::Files().ReadFile(FilePath(901) + ".bad"), std::string("rubbish"));
    EXPECT_NE(testsupport::LogText().find("save900 is unreadable"), std::string::npos);
    EXPECT_NE(testsupport::LogText().find("save901 is unreadable"), std::string::npos);
    // The next call tries again and starts a new record.
    EXPECT_TRUE(MarkRead("a", 3, true));  // no old mark counts as read
    EXPECT_TRUE(RecordChosenOption("c", 0, 2, true));
    EXPECT_EQ(FileBytes(901), B({1, 0, 0, 0, 'c', 0, 1, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0}));
}

TEST_F(ScriptVariables, BrokenRecordFilesAreRefused) {
    struct Case {
        const char* what;
        Bytes bytes;
    } cases[] = {
        {"empty", {}},
        {"count past the bytes", B({9, 0, 0, 0, 'a', 0, 0, 0, 0, 0})},
        {"name without its zero", B({1, 0, 0, 0, 'a', 'b'})},
        {"bits past the bytes", B({1, 0, 0, 0, 'a', 0, 5, 0, 0, 0, 1})},
        {"huge count", B({0xFF, 0xFF, 0xFF, 0xFF})},
    };
    for (const Case& c : cases) {
        std::vector<ReadMarkEntry> marks;
        std::vector<ChoiceRecordEntry> choices;
        EXPECT_FALSE(ParseReadMarks(c.bytes.data(), c.bytes.size(), &marks)) << c.what;
        EXPECT_FALSE(ParseChosenOptions(c.bytes.data(), c.bytes.size(), &choices)) << c.what;
    }
    const Bytes lists_past = B({1, 0, 0, 0, 'a', 0, 1, 0, 0, 0, 2, 0, 0, 0, 7, 0, 0, 0});
    std::vector<ChoiceRecordEntry> choices;
    EXPECT_FALSE(ParseChosenOptions(lists_past.data(), lists_past.size(), &choices));
}

// A record file as a packed blob: the entry count, then `zeros` zero bytes,
// deflated a megabyte at a time (the test never holds the unpacked bytes).
std::string DeflatedZeroRecord(uint32_t count, size_t zeros) {
    deflate_stream_t z(0);
    EXPECT_EQ(z.start_deflate(9, -15), 0);
    Bytes out(packed_blob_header_size + zeros / 256 + 65536);
    Bytes chunk(size_t(1) << 20, 0);
    le::store32(chunk.data(), count);
    size_t left = 4 + zeros;
    while (left > 0) {
        const size_t n = std::min(left, chunk.size());
        left -= n;
        const size_t at = packed_blob_header_size + size_t(z.total_out());
        z.set_buffers(chunk.data(), n, out.data() + at, out.size() - at);
        z.finish(left ? 0 : 4);  // no flush, then the end of the stream
        std::fill_n(chunk.data(), 4, 0);
    }
    out.resize(packed_blob_header_size + size_t(z.total_out()));
    std::memcpy(out.data(), "ZF\1\0", 4);
    le::store32(out.data() + 4, uint32_t(4 + zeros));
    le::store32(out.data() + 8, uint32_t(z.total_out()));
    return std::string(out.begin(), out.end());
}

TEST_F(ScriptVariables, RecordFilesPastTheirCapsAreKeptAsideInLittleMemory) {
    struct Case {
        const char* what;
        int file;
        size_t zeros;
        const char* logged;
        const char* aside;  // where the file is kept (an earlier copy is never replaced)
    } cases[] = {
        // 20 M entries over 100 MB of zeros: a 97 KB file past the 4 MiB unpacked cap.
        {"read marks past the byte cap", 900, 100000000, "past the cap of 4194304 bytes", ".bad"},
        {"chosen options past the byte cap", 901, 100000000, "past the cap of 4194304 bytes", ".bad"},
        // Within the byte cap, but 20 M entries cannot fit in it.
        {"read marks of 20 M entries", 900, 1 << 20, "save900 is unreadable", ".bad2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        foundation::reset_state("scenario.script_variables");
        const std::string file = DeflatedZeroRecord(20000000, c.zeros);
        platform::fake::Files().WriteFile(FilePath(c.file), file);
        const long before = testsupport::PeakResidentKb(true);
        if (c.file == 900) {
            EXPECT_FALSE(MarkRead("a", 3, true));  // the call that met the file fails
            EXPECT_TRUE(MarkRead("a", 3, true));   // no old mark counts as read
            EXPECT_TRUE(WriteReadMarksIfChanged());
        } else {
            EXPECT_FALSE(RecordChosenOption("a", 0, 2, true));
            EXPECT_TRUE(RecordChosenOption("a", 0, 2, true));
        }
        const long peak = testsupport::PeakResidentKb(false);
        if (before > 0 && peak > 0) {
            EXPECT_LT(peak - before, 64 * 1024) << "KB resident past the start";
        }
        EXPECT_EQ(platform::fake::Files().ReadFile(FilePath(c.file) + c.aside), file);
        EXPECT_NE(testsupport::LogText().find(c.logged), std::string::npos) << testsupport::LogText();
    }
    // The new records were written and read back.
    foundation::reset_state("scenario.script_variables");
    EXPECT_FALSE(MarkRead("a", 3, false));
    EXPECT_TRUE(RecordChosenOption("a", 0, 2, false));
}

TEST_F(ScriptVariables, EveryUnreadableRecordFileIsKeptAside) {
    // Three damaged read-mark files in turn (each found by a new run): each
    // is kept under its own name, none replaces the one before.
    const std::string damaged[] = {"damaged one", "damaged two", "damaged three"};
    for (const std::string& bytes : damaged) {
        foundation::reset_state("scenario.script_variables");
        platform::fake::Files().WriteFile(FilePath(900), bytes);
        EXPECT_FALSE(MarkRead("a", 3, true));
        EXPECT_TRUE(MarkRead("a", 3, true));
        EXPECT_TRUE(WriteReadMarksIfChanged());
    }
    EXPECT_EQ(platform::fake::Files().ReadFile(FilePath(900) + ".bad"), damaged[0]);
    EXPECT_EQ(platform::fake::Files().ReadFile(FilePath(900) + ".bad2"), damaged[1]);
    EXPECT_EQ(platform::fake::Files().ReadFile(FilePath(900) + ".bad3"), damaged[2]);
    // The new record was written after each and reads back.
    foundation::reset_state("scenario.script_variables");
    EXPECT_FALSE(MarkRead("a", 3, false));
    // With every name taken the damaged file stays where it is: nothing is recorded over it.
    for (int copy = 4; copy <= 100; ++copy)
        platform::fake::Files().WriteFile(FilePath(900) + ".bad" + std::to_string(copy), "older");
    foundation::reset_state("scenario.script_variables");
    platform::fake::Files().WriteFile(FilePath(900), "damaged four");
    EXPECT_FALSE(MarkRead("a", 3, true));
    EXPECT_EQ(platform::fake::Files().ReadFile(FilePath(900)), "damaged four");
    EXPECT_NE(testsupport::LogText().find("save900 stays: 100 copies are kept aside already"), std::string::npos)
        << testsupport::LogText();
}

TEST_F(ScriptVariables, RecordsPastTheirCapsAreNotWritten) {
    // Text 524,288 of a script needs mark byte 65,536: one past the cap.
    EXPECT_TRUE(MarkRead("a", 524287, true));
    EXPECT_TRUE(MarkRead("a", 524288, true));
    EXPECT_TRUE(MarkRead("a", 524288, true));  // never recorded, so still unread
    EXPECT_NE(testsupport::LogText().find("text 524288 of a is past what save900 holds"), std::string::npos);
    EXPECT_TRUE(RecordChosenOption("b", 4095, 1, true));
    EXPECT_FALSE(RecordChosenOption("b", 4096, 1, true));
    EXPECT_NE(testsupport::LogText().find("choice 4096 of b is past what save901 holds"), std::string::npos);
}

TEST_F(ScriptVariables, ChosenOptionsRecordEachCodeOnceInFile901) {
    EXPECT_FALSE(RecordChosenOption("script\\ch1.scb", 1, 4, false));
    EXPECT_TRUE(RecordChosenOption("script\\ch1.scb", 1, 4, true));
    EXPECT_TRUE(RecordChosenOption("CH1", 1, 4, true));  // already there
    EXPECT_TRUE(RecordChosenOption("ch1", 1, 4, false));
    EXPECT_FALSE(RecordChosenOption("ch1", -1, 4, true));
    EXPECT_EQ(FileBytes(901), B({1, 0, 0, 0, 'c', 'h', '1', 0, 2, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 4, 0, 0, 0}));
    std::vector<ChoiceRecordEntry> read;
    const Bytes bytes = FileBytes(901);
    ASSERT_TRUE(ParseChosenOptions(bytes.data(), bytes.size(), &read));
    EXPECT_EQ(ChosenOptionsBytes(read), bytes);
}

TEST_F(ScriptVariables, AFailedWriteOfTheChosenOptionsIsReported) {
    platform::fake::Files().Fail(platform::fake::MemoryFiles::Op::Open, 100, 0, "save901");
    EXPECT_FALSE(RecordChosenOption("ch1", 0, 2, true));
    EXPECT_NE(testsupport::LogText().find("save901 could not be written"), std::string::npos);
}

// The choice window's decision takes the item named by its argument.
class ChoiceDecision : public ScriptVariables {
protected:
    CFrameWindow* Window() {
        CFrameWindow* w = CFrameWindow::Create(0, 0, 100, 100, 20, nullptr, nullptr, 0);
        FrameWindowItem item;
        item.text = " Go ";
        item.id = 10;
        w->AddItem(item);
        item.text = " Stay ";
        item.id = 20;
        w->AddItem(item);
        return w;
    }
};

TEST_F(ChoiceDecision, DecisionSetsResultAndCodeFromTheArgumentAndRemembersTheOption) {
    ScenarioState& s = scenario_state();
    s.choiceId = 2;
    CFrameWindow* w = Window();
    w->cursor = 0;  // the selection is not what was decided
    EXPECT_EQ(ChoiceWindowEvent(w, CFrameWindow::kEvDecide, 1), 1);
    EXPECT_EQ(GetScriptVar("Result"), 1);
    EXPECT_EQ(GetScriptVar("Code"), 20);
    ASSERT_EQ(s.choiceHistory.size(), 1u);
    EXPECT_EQ(s.choiceHistory[0].code, 20);
    EXPECT_FALSE(CFrameWindow::Exists(w));
}

TEST_F(ChoiceDecision, OutOfRangeDecisionsAndRefusedCancelsChangeNothing) {
    ScenarioState& s = scenario_state();
    s.choiceCancelable = false;
    CFrameWindow* w = Window();
    EXPECT_EQ(ChoiceWindowEvent(w, CFrameWindow::kEvDecide, 2), 0);
    EXPECT_EQ(ChoiceWindowEvent(w, CFrameWindow::kEvCancel, 0), 0);
    EXPECT_TRUE(CFrameWindow::Exists(w));
    EXPECT_TRUE(s.choiceHistory.empty());
    s.choiceCancelable = true;
    EXPECT_EQ(ChoiceWindowEvent(w, CFrameWindow::kEvCancel, 0), 1);
    EXPECT_EQ(GetScriptVar("Result"), -1);
    EXPECT_EQ(GetScriptVar("Code"), -1);
    EXPECT_FALSE(CFrameWindow::Exists(w));
}

}  // namespace

namespace {

using namespace scenario;

class MessageBox : public testsupport::FakePlatformTest {};

TEST_F(MessageBox, ClosesOnDecisionUnlessInputIsLockedAndOnDownPastTheLastLine) {
    CFrameWindow* box = CFrameWindow::Create(0, 0, 100, 100, 20, nullptr, nullptr, 0);
    FrameWindowItem item;
    box->AddItem(item);
    box->AddItem(item);
    scenario_state().inputLockTime = 1;
    EXPECT_EQ(MessageBoxCallback(box, CFrameWindow::kEvDecide, 0, nullptr), 0);
    EXPECT_TRUE(CFrameWindow::Exists(box));
    scenario_state().inputLockTime = 0;
    EXPECT_EQ(MessageBoxCallback(box, CFrameWindow::kEvDown, 0, nullptr), 0);  // not on the last line
    EXPECT_EQ(MessageBoxCallback(box, CFrameWindow::kEvWheel, -1, nullptr), 0);  // up: the backlog
    EXPECT_TRUE(CFrameWindow::Exists(box));
    EXPECT_EQ(MessageBoxCallback(box, CFrameWindow::kEvDown, 1, nullptr), 1);
    EXPECT_FALSE(CFrameWindow::Exists(box));
}

}  // namespace

namespace {

using namespace scenario;

class SavePeers : public testsupport::FakePlatformTest {
protected:
    void TearDown() override {
        foundation::reset_state("foundation.game_data_peers");
        FakePlatformTest::TearDown();
    }
};

TEST_F(SavePeers, TheGameDataLayerSavesAndRestoresTheVariablesAndTheReplay) {
    install_scenario_save_peer(ScenarioSavePeer());
    SetScriptVar("Flag", 4);
    std::vector<uint8_t> section;
    ASSERT_TRUE(scenario_save_peer().write_script_data(section));
    section.push_back(0x77);  // the party data that follows
    std::map<std::string, uint64_t> parsed;
    ASSERT_TRUE(scenario_save_peer().parse_variables(section.data(), section.size(), &parsed));
    EXPECT_EQ(parsed["Flag"], 4u);
    ClearScriptVariableStore();
    const uint8_t* next = nullptr;
    ASSERT_TRUE(scenario_save_peer().load_script_data(section.data(), section.data() + section.size(), &next));
    EXPECT_EQ(next, section.data() + section.size() - 1);
    EXPECT_EQ(GetScriptVar("Flag"), 4);
    // A broken block is a failed load, not a silent success.
    section[0] = 'X';
    EXPECT_FALSE(scenario_save_peer().load_script_data(section.data(), section.data() + section.size(), &next));
    scenario_save_peer().set_variable("SystemFlag", 9);
    EXPECT_EQ(GetScriptVar("SystemFlag"), 9);

    ScenarioState& s = scenario_state();
    s.choiceHistory = {{0, 3}};
    s.pagesSinceSavePoint = 0;
    std::vector<uint8_t> resume;
    scenario_save_peer().write_resume_data(resume);
    s.choiceHistory.clear();
    scenario_save_peer().resume(resume.data(), resume.size());
    ASSERT_EQ(s.choiceHistory.size(), 1u);
    EXPECT_EQ(s.choiceHistory[0].code, 3);
}

TEST_F(SavePeers, AStartableScriptDefinesItsEntryFunctions) {
    // The scenario's answer to "can a load start this script": its entry
    // functions are defined in its text (it is not run to find out).
    struct Case {
        const char* file;
        const char* text;
        bool startable;
    } cases[] = {
        {"main", "function _main_jump_(label) end\nfunction _main_loop_(label) return nil end\n", true},
        {"chapter_2", "_chapter_2_jump_ = function(l) end\n_chapter_2_loop_\t= function(l) end\n", true},
        {"_global", "function reload() end\nfunction init() end\nfunction initialized(full) end\n", false},
        {"half", "function _half_jump_(label) end\n", false},
        {"mention", "-- calls _mention_jump_ and _mention_loop_\nif _mention_loop_ == nil then end\n"
                    "x = _mention_jump_\n", false},
        {"other", "function _main_jump_(l) end\nfunction _main_loop_(l) end\n", false},
        {"longer", "function _longer_jump_x(l) end\nfunction x_longer_loop_(l) end\n", false},
    };
    install_scenario_save_peer(ScenarioSavePeer());
    for (const Case& c : cases) {
        const std::string path = "\\game\\script\\" + std::string(c.file) + ".scb";
        platform::fake::Files().WriteFile(path, c.text);
        EXPECT_EQ(scenario_save_peer().script_can_start(path.c_str()), c.startable) << c.file;
    }
    EXPECT_FALSE(scenario_save_peer().script_can_start("\\game\\script\\missing.scb"));
}

TEST_F(SavePeers, TheResetBeforeALoadAndTheScriptOnTopAreTheScenarios) {
    install_scenario_save_peer(ScenarioSavePeer());
    SetScriptVar("Flag", 4);
    scenario_state().skipMode = true;
    scenario_save_peer().reset_state();
    EXPECT_EQ(GetScriptVar("Flag"), 0);
    EXPECT_FALSE(scenario_state().skipMode);
    // No script runs: no name, no label, and a script that is not there does not start.
    std::string name = "x", label = "y";
    scenario_save_peer().top_script(&name, &label);
    EXPECT_EQ(name, "");
    EXPECT_EQ(label, "");
    EXPECT_FALSE(scenario_save_peer().start_script("missing", "top"));
}

TEST_F(SavePeers, ANewRunOfTheVariablesTakesTheFlagsOfTheSystemSave) {
    testsupport::MakeUserFolder();
    win::MakeSureDirectoryPathExists("\\documents\\Quellmoor\\orven4\\save\\");
    reset_save_slots_for_tests();
    install_scenario_save_peer(ScenarioSavePeer());
    SetScriptVar("SystemFlag", 9);
    SetScriptVar("MovieFlag", 5);
    SetScriptVar("Other", 3);
    // An auto save also becomes the system save (980).
    ASSERT_EQ(PushGameData("auto", nullptr, true, false, false), 0);
    ClearScriptVariableStore();
    InitScriptVariables(false);
    EXPECT_EQ(GetScriptVar("SystemFlag"), 9);
    EXPECT_EQ(GetScriptVar("MovieFlag"), 5);
    EXPECT_EQ(GetScriptVar("Other"), 0);
    reset_save_slots_for_tests();
}

}  // namespace
