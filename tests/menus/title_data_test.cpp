// The title data: the flag file's own number, its scrambling, the seen names
// with the eight-name limit, the flag file round trip and the page steps.
#include <cstring>
#include <string>
#include <vector>

#include "contracts/menus.h"
#include "foundation/files/path_keys.h"
#include "foundation/files/save_slots.h"
#include "foundation/system/log.h"
#include "menus/menus_contract.h"
#include "menus/title_data.h"
#include "platform/win32/fake/memory_files.h"
#include "tests/support/fake_platform.h"
#include "tests/support/resident_memory.h"

namespace {

using menus::STitleData;

class TitleData : public testsupport::FakePlatformTest {
protected:
    void SetUp() override {
        FakePlatformTest::SetUp();
        testsupport::MakeUserFolder();
    }
    void TearDown() override {
        contracts::install_menus(nullptr);
        FakePlatformTest::TearDown();
    }
    static void WriteData(const char* name, const std::string& bytes) {
        platform::fake::Files().WriteFile(make_path(10, name), bytes);
    }
    static std::string Records(const std::vector<std::string>& texts) {
        std::string out;
        for (const std::string& t : texts) {
            std::string r(64, '\0');
            r.replace(0, t.size(), t);
            out += r;
        }
        return out;
    }
    static std::string Word(uint32_t v) { return std::string(reinterpret_cast<const char*>(&v), 4); }
};

TEST_F(TitleData, TheFlagFileNeverLandsOnASlotFile) {
    std::vector<std::string> slot_files;
    for (int slot = 0; slot < kSlotCount; ++slot) slot_files.push_back(slot_data_path(slot));
    slot_files.push_back(slot_file_path(kSavePathKey, kSlotWorkFileNumber, ".dat"));
    for (int requested : {-1, 0, 1, 98, 99, 100, 110, 111, 112, 900, 901, 980, 990, 1 << 30}) {
        const int n = menus::TitleFlagFileNumber(requested);
        EXPECT_TRUE(n > kSlotWorkFileNumber && n != 900 && n != 901 && n != kGlobalGameDataNumber) << requested;
        const std::string path = make_path(kSavePathKey, n);
        for (const std::string& slot_file : slot_files) EXPECT_NE(path, slot_file) << requested;
    }
    // What the scripts ask for (99) is slot 98's file; the flags go elsewhere.
    STitleData d;
    d.names = {"a"};
    d.scrambleCode = 7;
    ASSERT_TRUE(d.LoadFlag(99));
    EXPECT_NE(d.flagPath, slot_data_path(98));
    EXPECT_EQ(d.flagPath, std::string(make_path(kSavePathKey, 990)));
}

TEST_F(TitleData, ScramblingRefreshesItsValueEverySixteenWords) {
    // Method 2, start 0, code 1: r is complemented at words 0 and 16, then
    // the code is added before every word.
    std::vector<uint8_t> body(17 * 4 + 3, 0);
    ASSERT_TRUE(menus::ScrambleTitleFlags(2, 0, body.data(), body.size(), 1));
    auto word = [&](size_t i) {
        uint32_t w;
        std::memcpy(&w, body.data() + i * 4, 4);
        return w;
    };
    EXPECT_EQ(word(0), 0u);       // ~0 + 1
    EXPECT_EQ(word(1), 1u);
    EXPECT_EQ(word(15), 15u);
    EXPECT_EQ(word(16), 0xFFFFFFF1u);  // ~15 + 1
    // The trailing bytes that make no word stay.
    EXPECT_EQ(body[68], 0);
    EXPECT_EQ(body[70], 0);
    // Method 1 negates logically: start 5 gives 0, plus the code.
    std::vector<uint8_t> one(4, 0);
    ASSERT_TRUE(menus::ScrambleTitleFlags(1, 5, one.data(), one.size(), 1));
    EXPECT_EQ(one[0], 1);
    // Scrambling twice gives the bytes back; an unknown method fails.
    std::vector<uint8_t> text(100);
    for (size_t i = 0; i < text.size(); ++i) text[i] = uint8_t(i * 7);
    std::vector<uint8_t> copy = text;
    ASSERT_TRUE(menus::ScrambleTitleFlags(2, 0x1234, copy.data(), copy.size(), 0xBEEF));
    EXPECT_NE(copy, text);
    ASSERT_TRUE(menus::ScrambleTitleFlags(2, 0x1234, copy.data(), copy.size(), 0xBEEF));
    EXPECT_EQ(copy, text);
    EXPECT_FALSE(menus::ScrambleTitleFlags(3, 0, copy.data(), copy.size(), 1));
}

TEST_F(TitleData, SeenNamesSetTheirEntrysBitUpToEightNames) {
    STitleData d;
    d.names = {"cg01+cg02", "*placeholder", "n0+n1+n2+n3+n4+n5+n6+n7+n8", "last"};
    d.flags.assign(4, 0);
    EXPECT_TRUE(d.SetMeFlag("CG02", false));
    EXPECT_EQ(d.flags[0], 2);
    EXPECT_TRUE(d.FindFlag("cg02"));
    EXPECT_FALSE(d.FindFlag("cg01"));
    // The eighth name works; the ninth is past the limit and logs.
    EXPECT_TRUE(d.SetMeFlag("n7", false));
    EXPECT_EQ(d.flags[2], 0x80);
    EXPECT_FALSE(d.SetMeFlag("n8", false));
    EXPECT_NE(testsupport::LogText().find("Title: SetMeFlag error: item(\"n0+n1+n2+n3+n4+n5+n6+n7+n8\") fname(\"n8\")"),
              std::string::npos);
    EXPECT_FALSE(d.FindFlag("n8"));
    EXPECT_NE(testsupport::LogText().find("Title: FindFlag error: item("), std::string::npos);
    // Names after the long entry are still found; empty and "*" names never.
    EXPECT_TRUE(d.SetMeFlag("last", false));
    EXPECT_FALSE(d.SetMeFlag("", false));
    EXPECT_FALSE(d.SetMeFlag("*placeholder", false));
    EXPECT_FALSE(d.SetMeFlag("unknown", false));
    // A name seen twice is recorded once.
    EXPECT_TRUE(d.SetMeFlag("cg02", false));
    EXPECT_EQ(std::string(d.seenNames.begin(), d.seenNames.end()), std::string("CG02\0n7\0last\0", 13));
}

TEST_F(TitleData, FlagFileRoundTrip) {
    WriteData("tname", Records({"cg01+cg02", "cg03", "cg04"}));
    WriteData("tcode", Word(0x9E3779B9u));
    STitleData d;
    ASSERT_TRUE(d.LoadName("tname"));
    ASSERT_FALSE(d.LoadFlag(99)) << "no scramble code yet";
    EXPECT_TRUE(d.flags.empty());
    ASSERT_TRUE(d.LoadScrambleCode("tcode"));
    ASSERT_TRUE(d.LoadFlag(99));
    EXPECT_EQ(d.flags, (std::vector<uint8_t>{0, 0, 0}));
    EXPECT_TRUE(d.SetMeFlag("cg02", true));
    EXPECT_TRUE(d.SetMeFlag("cg04", true));
    const std::optional<std::string> file = platform::fake::Files().ReadFile(d.flagPath);
    ASSERT_TRUE(file.has_value());
    ASSERT_EQ(file->size(), 8u + 10u);
    EXPECT_EQ(file->substr(0, 4), Word(2));
    EXPECT_EQ(file->find("cg02"), std::string::npos) << "the names are stored scrambled";

    STitleData again;
    again.names = d.names;
    again.scrambleCode = d.scrambleCode;
    ASSERT_TRUE(again.LoadFlag(99));
    EXPECT_EQ(again.flags, (std::vector<uint8_t>{2, 0, 1}));
    EXPECT_TRUE(again.FindFlag("cg04"));
    // A file shorter than 10 bytes loads with nothing seen.
    platform::fake::Files().WriteFile(d.flagPath, std::string(9, '\x01'));
    ASSERT_TRUE(again.LoadFlag(99));
    EXPECT_EQ(again.flags, (std::vector<uint8_t>{0, 0, 0}));
    // An unknown method fails with every flag clear.
    platform::fake::Files().WriteFile(d.flagPath, Word(7) + Word(0) + "abcd");
    EXPECT_FALSE(again.LoadFlag(99));
    EXPECT_EQ(again.flags, (std::vector<uint8_t>{0, 0, 0}));
}

TEST_F(TitleData, TheInstalledMenusMarkSeenNames) {
    contracts::install_menus(&menus::services());
    STitleData& d = menus::title_data();
    d.names = {"pic1+pic2"};
    d.flags = {0};
    contracts::menus().SetMeFlag("pic2", false);
    EXPECT_EQ(d.flags[0], 2);
}

TEST_F(TitleData, ModesPastTheLastAreRefusedInLittleMemory) {
    // Mode 2^31 - 1 would make page tables of 2^31 entries (8 GB).
    STitleData d;
    const long before = testsupport::PeakResidentKb(true);
    d.mode = INT32_MAX;
    d.SetPageMax(1);
    d.SetPage(1);
    d.StepPage(+1);
    const long peak = testsupport::PeakResidentKb(false);
    if (before > 0 && peak > 0) {
        EXPECT_LT(peak - before, 16 * 1024) << "KB resident past the start";
    }
    EXPECT_TRUE(d.pages.empty());
    EXPECT_TRUE(d.pageMax.empty());
    EXPECT_EQ(d.GetPage(), -1);
    const std::string log = testsupport::LogText();
    EXPECT_NE(log.find("Title: the page count of mode 2147483647 is refused: a title has modes 0 to 255"),
              std::string::npos) << log;
    EXPECT_NE(log.find("Title: the page of mode 2147483647 is refused"), std::string::npos) << log;
    // The last mode a title has still keeps its pages.
    d.mode = menus::kMaxTitleModes - 1;
    d.SetPageMax(4);
    d.SetPage(2);
    EXPECT_EQ(d.GetPage(), 2);
    EXPECT_EQ(d.pageMax.size(), size_t(menus::kMaxTitleModes));
    // A page data file of more modes is not loaded; one of 256 is.
    WriteData("pages", std::string(size_t(menus::kMaxTitleModes + 1) * 4, '\1'));
    EXPECT_FALSE(d.LoadPage("pages"));
    EXPECT_NE(testsupport::LogText().find("Title: the page data hold 257 modes, more than a title has (256)"),
              std::string::npos);
    WriteData("pages", std::string(size_t(menus::kMaxTitleModes) * 4, '\0'));
    EXPECT_TRUE(d.LoadPage("pages"));
}

TEST_F(TitleData, PagesWrapAtBothEnds) {
    STitleData d;
    d.SetPage(3);
    EXPECT_TRUE(d.pages.empty()) << "nothing is stored while the mode is negative";
    EXPECT_EQ(d.GetPage(), -1);
    d.mode = 1;
    d.SetPageMax(3);
    d.SetPage(3);
    d.StepPage(+1);
    EXPECT_EQ(d.GetPage(), 1);
    d.StepPage(-1);
    EXPECT_EQ(d.GetPage(), 3);
    d.StepPage(-1);
    EXPECT_EQ(d.GetPage(), 2);
    d.SetPageMax(-1);
    d.StepPage(+1);
    EXPECT_EQ(d.GetPage(), 2);
    EXPECT_EQ(d.GetSave99Flag(5), 0);
}

}  // namespace
