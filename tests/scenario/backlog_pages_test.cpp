// The backlog's page store: the newest pages in memory, the older ones in a
// temporary file and read back as they were.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/win32/fake/memory_files.h"
#include "scenario/backlog.h"
#include "tests/scenario/message_fixture.h"
#include "tests/support/fake_platform.h"

namespace {

using scenario::BacklogPage;
using scenario::BacklogPages;
using platform::fake::Files;
using Op = platform::fake::MemoryFiles::Op;

// Page i: a name on two of three, a voice on every other one, a font of its
// own, a line of Shift-JIS text beside a plain one.
BacklogPage PageNumbered(int i) {
    // The remainders repeat at different intervals, so neighbouring pages differ in which fields
    // are empty and a page returned in place of another is noticed. The result depends only on i,
    // which lets a test build the expected page again instead of keeping a copy.
    BacklogPage p;
    if (i % 3) p.name = "Ilse " + std::to_string(i);
    p.face = i % 4 ? "face" + std::to_string(i % 4) : "";
    if (i % 2) p.voices = {"v" + std::to_string(i), "w"};
    p.fontDesc.logfont.lfHeight = 10 + i % 7;
    std::strcpy(p.fontDesc.logfont.lfFaceName, i % 5 ? "MS Gothic" : "\x82\x6c\x82\x72 mincho");
    // Multiples of an eighth (0, 0.125, 0.25) are exact in a float, so the byte comparison in
    // SamePage has no rounding to allow for.
    p.fontDesc.shift = 0.125f * float(i % 3);
    p.fontDesc.flags = uint32_t(i % 8);
    // The second line ends in 0 to 49 letters, so records differ in length and a wrong offset into
    // the file would show up as a wrong page.
    p.lines = {"line " + std::to_string(i), std::string("\x82\xa0\x82\xa2 ") + std::string(size_t(i % 50), 'x')};
    p.continuesText = i % 6 == 5;
    // Page 5, for example, continues text and starts with colour 0xFF00FF05; a page that does not
    // continue has colour 0.
    p.startColour = p.continuesText ? 0xFF00FF00u + uint32_t(i) : 0;
    return p;
}

// The font description is compared byte by byte, which also covers the bytes of the face name
// after its terminator. A copy that kept only the visible name could fail here.
bool SamePage(const BacklogPage& a, const BacklogPage& b) {
    return a.name == b.name && a.face == b.face && a.voices == b.voices && a.lines == b.lines &&
           std::memcmp(&a.fontDesc, &b.fontDesc, sizeof a.fontDesc) == 0 && a.continuesText == b.continuesText &&
           a.startColour == b.startColour;
}

std::vector<std::string> TemporaryFiles() {
    std::vector<std::string> out;
    for (const std::string& f : Files().List())
        if (f.rfind("\\tmp\\", 0) == 0) out.push_back(f);
    return out;
}

class BacklogPagesTest : public testsupport::FakePlatformTest {
protected:
    void SetUp() override {
        FakePlatformTest::SetUp();
        testsupport::MakeUserFolder();
    }
    // The upper bound is left out. ExpectEveryPage takes a page's index for its number, so a test
    // that uses it has to push from 0 into an empty store.
    void Push(int from, int to) {
        for (int i = from; i < to; ++i) pages.push_back(std::make_unique<BacklogPage>(PageNumbered(i)));
    }
    // Reads from the oldest page up, so pages in the file are fetched before those still in
    // memory. A failed ASSERT leaves only this helper; the calling test goes on.
    void ExpectEveryPage(int count) {
        ASSERT_EQ(pages.size(), size_t(count));
        for (int i = 0; i < count; ++i) {
            const BacklogPage* p = pages[size_t(i)];
            ASSERT_NE(p, nullptr) << i;
            EXPECT_TRUE(SamePage(*p, PageNumbered(i))) << "page " << i;
        }
    }
    BacklogPages pages;
};

TEST(BacklogPageRecord, APageComesBackAsItWasAndAnyOtherLengthIsRefused) {
    // The four cover an entirely empty page, one with a name and voices (1), one with a Shift-JIS
    // font name and continued text (5), and one with the longest line, 49 letters (49).
    for (const BacklogPage& page : {BacklogPage{}, PageNumbered(1), PageNumbered(5), PageNumbered(49)}) {
        const std::string record = scenario::EncodeBacklogPage(page);
        BacklogPage back;
        ASSERT_TRUE(scenario::DecodeBacklogPage(record, &back));
        EXPECT_TRUE(SamePage(back, page));
        // Cuts the record at every length from nothing to one byte short, so each field is at some
        // point the one that breaks off.
        for (size_t n = 0; n < record.size(); ++n)
            EXPECT_FALSE(scenario::DecodeBacklogPage(record.substr(0, n), &back)) << n << " of " << record.size();
        // One byte too many is refused as well: the decoder has to use up the record exactly.
        EXPECT_FALSE(scenario::DecodeBacklogPage(record + "x", &back));
    }
}

TEST(BacklogPageRecord, ACountBeyondTheRecordIsRefusedWithoutReadingPastIt) {
    // Name and face empty, then a voice count of four billion.
    std::string record(8, '\0');
    // Nothing follows the count, so the decoder must check it against the bytes that are left
    // before it loops or reserves memory by it.
    record += std::string("\xff\xff\xff\xff", 4);
    BacklogPage back;
    EXPECT_FALSE(scenario::DecodeBacklogPage(record, &back));
}

TEST_F(BacklogPagesTest, OnlyTheNewestPagesStayInMemoryAndEveryPageReadsBack) {
    Push(0, 1000);
    // With a limit of 100 pages in memory, 900 of the 1000 go to the file.
    EXPECT_EQ(pages.OnDisk(), 1000u - BacklogPages::kPagesInMemory);
    EXPECT_EQ(pages.InMemory(), BacklogPages::kPagesInMemory);
    ExpectEveryPage(1000);
    // Pages read back count as in memory too, but their number has its own limit, so walking
    // through the whole backlog does not load it all again.
    EXPECT_LE(pages.InMemory(), BacklogPages::kPagesInMemory + BacklogPages::kPagesReadBack);
    EXPECT_TRUE(SamePage(*pages.front(), PageNumbered(0)));
    EXPECT_TRUE(SamePage(*pages.back(), PageNumbered(999)));
    int seen = 0;
    for (const BacklogPage* p : pages) EXPECT_TRUE(SamePage(*p, PageNumbered(seen++)));
    EXPECT_EQ(seen, 1000);
}

TEST_F(BacklogPagesTest, APageReadBackStaysWhileTheViewsRowsAreReadAgain) {
    // Of 300 pages the oldest 200 are in the file, so all eight pages read below have to come from
    // there.
    Push(0, 300);
    // The four rows of one fill, then the next four: the first fill's pages
    // are still where they were.
    const BacklogPage* first[4];
    for (int i = 0; i < 4; ++i) first[i] = pages[size_t(i)];
    // These reads matter for what they might push out: if fewer than eight read-back pages were
    // kept, the pointers in first would no longer be valid.
    for (int i = 4; i < 8; ++i) ASSERT_NE(pages[size_t(i)], nullptr);
    for (int i = 0; i < 4; ++i) EXPECT_TRUE(SamePage(*first[i], PageNumbered(i)));
}

TEST_F(BacklogPagesTest, TheTemporaryFilesLeaveNoNameBehindAndStartAgainAfterAClear) {
    Push(0, 250);
    EXPECT_EQ(pages.OnDisk(), 150u);
    // 150 pages are in the file by now, yet no name is listed; the check of all 250 pages that
    // follows shows the contents can still be read.
    EXPECT_TRUE(TemporaryFiles().empty());
    ExpectEveryPage(250);
    pages.clear();
    EXPECT_TRUE(pages.empty());
    // The numbers start at 0 again, so anything kept from the 150 earlier records would return
    // wrong pages for the first 20.
    Push(0, 120);
    EXPECT_EQ(pages.OnDisk(), 20u);
    ExpectEveryPage(120);
    EXPECT_TRUE(TemporaryFiles().empty());
}

TEST_F(BacklogPagesTest, PagesStayInMemoryWhenTheFileCannotBeMadeOrWritten) {
    for (Op op : {Op::TempName, Op::Write}) {
        // Empties the store between the rounds; otherwise the second would hold 600 pages and the
        // indexes would no longer match the page numbers.
        pages.clear();
        Files().Fail(op, 1);
        Push(0, 300);
        // All 300 pages stay in memory, past the usual limit: when the file fails, keeping the
        // text comes before saving memory.
        EXPECT_EQ(pages.OnDisk(), 0u) << int(op);
        ExpectEveryPage(300);
        EXPECT_NE(testsupport::LogText().find("they stay in memory"), std::string::npos) << int(op);
    }
}

TEST_F(BacklogPagesTest, APageThatCannotBeReadBackComesEmpty) {
    Push(0, 150);
    // Set only after the pushes, so the 50 oldest pages are already written and the failure hits
    // the reading of page 0.
    Files().Fail(Op::Read, 1);
    const BacklogPage* lost = pages[0];
    // The caller gets an empty page instead of null, so one lost page does not have to be handled
    // as a missing one.
    ASSERT_NE(lost, nullptr);
    EXPECT_TRUE(lost->lines.empty());
    EXPECT_NE(testsupport::LogText().find("page 0 could not be read back"), std::string::npos);
    // One failed read does not give up the file: the next page still comes back whole.
    EXPECT_TRUE(SamePage(*pages[1], PageNumbered(1)));
}

// The view of the backlog over pages of which most lie in the file: its
// oldest rows and its newest.
class BacklogOnDiskTest : public messagetest::MessageTest {
protected:
    void SetUp() override {
        MessageTest::SetUp();
        testsupport::MakeUserFolder();
    }
    void TearDown() override {
        // The backlog is global and outlives the fixture, so its pages and open view are dropped
        // before the base class takes down what they rest on.
        scenario::ResetBacklog();
        MessageTest::TearDown();
    }
    // Reads the first line of each row's page, so each page shown needs at least one line; the
    // test below gives every page exactly one.
    static std::vector<std::string> Rows() {
        std::vector<std::string> out;
        for (const BacklogPage* page : scenario::GetBacklog().view->rows)
            out.push_back(page ? page->lines.front() : "-");
        return out;
    }
};

TEST_F(BacklogOnDiskTest, TheViewShowsTheOldestPagesFromTheFile) {
    for (int i = 0; i < 1000; ++i) {
        scenario::AddBacklogLine(("p" + std::to_string(i)).c_str());
        scenario::CommitBacklogPage();
    }
    ASSERT_EQ(scenario::GetBacklog().pages.size(), 1000u);
    EXPECT_EQ(scenario::GetBacklog().pages.InMemory(), BacklogPages::kPagesInMemory);
    scenario::OpenBacklogView(false);
    ASSERT_TRUE(scenario::IsBacklogViewOpen());
    // The view opens at the newest pages: 1000 - 4 = 996 is the top row. These four are still in
    // memory.
    EXPECT_EQ(Rows(), (std::vector<std::string>{"p996", "p997", "p998", "p999"}));
    // The argument is the index of the page in the top row. Pages 0 to 3, and 500 to 503 further
    // down, lie among the 900 in the file, so both jumps have to read back.
    ASSERT_TRUE(scenario::ScrollBacklogTo(0));
    EXPECT_EQ(Rows(), (std::vector<std::string>{"p0", "p1", "p2", "p3"}));
    ASSERT_TRUE(scenario::ScrollBacklogTo(500));
    EXPECT_EQ(Rows(), (std::vector<std::string>{"p500", "p501", "p502", "p503"}));
    EXPECT_LE(scenario::GetBacklog().pages.InMemory(),
              BacklogPages::kPagesInMemory + BacklogPages::kPagesReadBack);
}

}  // namespace
