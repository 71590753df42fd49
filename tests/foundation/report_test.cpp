// The start-up report with scripted machine facts.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "foundation/system/log.h"
#include "foundation/system/report.h"
#include "foundation/system/state_reset.h"
#include "platform/win32/fake/memory_files.h"
#include "platform/win32/fake/scripted_sysinfo.h"
#include "tests/support/fake_platform.h"

namespace {

// These tests script the facts of a fake machine, let get_system_info build its record and write
// the start-up report, then compare the log text and the record's fields. Facts must be set before
// the call that reads them, because the record is built once and kept. A test that tries several
// machines in one body therefore resets the "foundation.report" state between them. The last two
// tests check a formatter and a version table directly and need no fake machine.
class ReportTest : public testsupport::FakePlatformTest {
protected:
    // The log file lives in this folder, and log text is lost when the folder is missing. An empty
    // file placed there makes the folder exist, so the tests can read the report back.
    void SetUp() override {
        FakePlatformTest::SetUp();
        platform::fake::Files().WriteFile("\\documents\\Quellmoor\\orven4\\keep", "");
    }
    // Gives a reference, so an assignment through it changes what the next report is built from.
    win::sysinfo::Facts& facts() { return platform::fake::SystemInfo().facts; }
    std::string Log() { return testsupport::LogText(); }
};

TEST_F(ReportTest, WritesTheInformationBlock) {
    const system_info_t* info = get_system_info();
    // The whole log is compared, so the order of the lines, the padding and the space after the
    // last feature word all count.
    EXPECT_EQ(Log(),
              "\n[Information]\n"
              "CPU Vendor:      GenuineIntel\n"
              "CPU Feature:     FPU TimeStamp MMX SSE4.2 AVX2 FMA Intel64 \n"
              "CPU ID:          Type:00 Family:06 Model:0e Stepping:0a\n"
              "CPU Detected:    Test(R) CPU @ 3.50GHz\n"
              "CPU Frequency:   3.50GHz\n"
              "CPU Number of    Physical cores:     4\n"
              "                 Logical threads:    8\n"
              "                 Logical processors: 8\n"
              "OS:              Debian GNU/Linux 12 (bookworm) (x86_64) Linux 6.1.0\n"
              "Language:        ja_JP.UTF-8\n"
              "Memory:          8.00GB\n"
              "Drive List:      Program: HDD 100.00GB(free: 50.00GB)\n"
              "                 User: HDD 200.00GB(free: 150.00GB)\n"
              "                 Temporary: HDD 4.00GB(free: 3.00GB)\n");
    EXPECT_EQ(info->size, sizeof(system_info_t));
    EXPECT_EQ(info->physical_cores, 4u);
    // The clock is held in hundredths of a MHz: 350000 is 3500 MHz, printed as 3.50GHz.
    EXPECT_EQ(info->cpu_clock, 350000u);
    EXPECT_EQ(info->os_flags, 0x1Fu);
    EXPECT_EQ(info->memory.total_physical, 8ull << 30);
    EXPECT_EQ(info->folders[kReportTemporaryFolder].free_bytes, 3ull << 30);

    // A second call gives the same record and writes nothing.
    EXPECT_EQ(get_system_info(), info);
    EXPECT_EQ(Log().size(), Log().size());
    // The text is kept before one more call; a report written again would make the log longer.
    std::string before = Log();
    get_system_info();
    EXPECT_EQ(Log(), before);
}

// Without CPUID, and with a single processor, the block has no CPU lines at all. An empty
// distribution name gives the plain "Linux (x86_64)" form, absent folders leave the "Drive List:"
// heading alone with its padding, and the graphics line closes the block.
TEST_F(ReportTest, SingleProcessorNoCpuidNoFoldersGraphicsKnown) {
    facts().has_cpuid = false;
    facts().logical_processors = facts().physical_cores = facts().processor_count = 1;
    facts().os_pretty_name.clear();
    facts().program.present = facts().user.present = facts().temporary.present = false;
    facts().gl_vendor = "Mesa";
    facts().gl_renderer = "llvmpipe";
    facts().gl_version = "4.5";
    const system_info_t* info = get_system_info();
    EXPECT_EQ(Log(),
              "\n[Information]\n"
              "OS:              Linux (x86_64) 6.1.0\n"
              "Language:        ja_JP.UTF-8\n"
              "Memory:          8.00GB\n"
              "Drive List:     \n"
              "Graphics:        llvmpipe (Mesa) 4.5\n");
    // The core count is still in the record although no line shows it.
    EXPECT_EQ(info->physical_cores, 1u);
    EXPECT_EQ(info->cpu_name[0], '\0');
}

TEST_F(ReportTest, ProcessorTypesAndBrandText) {
    // The signature holds the type in bits 12-13, the family in bits 8-11 and the model in bits
    // 4-7. 0x1690 is type 1, family 6, model 9: the model gives "PentiumIII Xeon" and the type
    // adds "OverDrive". 0x36C0 is model 12, above the last family 6 row, so the unknown form is
    // used. Brand text wins over all of this, with its spaces trimmed and runs of them made one.
    struct Case {
        std::string vendor;
        uint32_t signature, brand_index;
        std::string brand, expect;
    } cases[] = {
        {"GenuineIntel", 0x1690, 0, "", "Intel PentiumIII Xeon OverDrive Processor"},
        {"GenuineIntel", 0x2690, 0, "", "Intel PentiumIII Xeon Dual Processor"},
        {"GenuineIntel", 0x3690, 1, "", "Intel Celeron ??? Processor"},
        {"GenuineIntel", 0x36C0, 0, "", "Intel  Unknown Processor (Type:03 Family:6, Model:12)"},
        {"GenuineIntel", 0x0690, 0, "  Fast   CPU  ", "Fast CPU"},
    };
    for (const Case& c : cases) {
        // Without the reset, each later case would get the name built for the first one.
        foundation::reset_state("foundation.report");
        facts().vendor = c.vendor;
        facts().signature = c.signature;
        facts().leaf1_ebx = c.brand_index;
        facts().brand = c.brand;
        EXPECT_EQ(std::string(get_system_info()->cpu_name), c.expect) << c.signature;
    }
}

// Every vendor, family and model against the vendor and model tables: a
// processor without brand text is named after the first row of its vendor and
// family whose model is not below its own, else by the unknown-processor form.
TEST_F(ReportTest, ProcessorNamesFollowTheVendorAndModelTables) {
    // A vendor's position here is the number used in the rows below. The last id is one the report
    // does not know, which gives "Unknown ".
    struct Vendor {
        const char* id;
        const char* display;
    } vendors[] = {
        {"GenuineIntel", "Intel "}, {"AuthenticAMD", "AMD "},    {"CyrixInstead", "Cyrix "},
        {"CentaurHauls", "IDT/Centaur "}, {"RiseRiseRise", "Rise "}, {"NexGenDriven", "NexGen "},
        {"GenuineTMx86", "Transmeta "}, {"UMC UMC UMC ", "UMC "}, {"SiS SiS SiS ", "SiS "},
        {"Geode by NSC", "National Semiconductor "}, {"VIA VIA VIA ", "VIA Technologies "},
        {"SomethingNew", "Unknown "},
    };
    // Models must rise within a vendor and family, since the first row that fits wins. Intel
    // family 4, model 6 has no row of its own and takes the one for model 7; model 9 is past the
    // last row and gets the unknown form.
    struct Row {
        int vendor, family, model;
        const char* name;
    } rows[] = {
        {0, 4, 1, "Intel486(tm) DX"}, {0, 4, 2, "Intel486 SX"}, {0, 4, 3, "IntelDX2"}, {0, 4, 4, "Intel486SL"},
        {0, 4, 5, "IntelSX2"}, {0, 4, 7, "Write-Back Enhanced IntelDX2"}, {0, 4, 8, "IntelDX4"},
        {0, 5, 3, "Pentium"}, {0, 5, 4, "Pentium with MMX technology"},
        {0, 6, 1, "Pentium Pro"}, {0, 6, 3, "PentiumII"}, {0, 6, 5, "PentiumII or Celeron or Xeon"},
        {0, 6, 6, "Celeron w/128KB L2"}, {0, 6, 7, "PentiumIII or Xeon"},
        {0, 6, 8, "PentiumIII or Xeon or Celeron"}, {0, 6, 10, "PentiumIII Xeon"}, {0, 6, 11, "PentiumIII"},
        {0, 15, 2, "Pentium4"},
        {1, 4, 0, "Am486 or Am5x86"}, {1, 5, 3, "K5"}, {1, 5, 7, "K6"}, {1, 5, 8, "K6-2"}, {1, 5, 9, "K6-III"},
        {1, 6, 0, "K7 ES"}, {1, 6, 2, "Athlon"}, {1, 6, 3, "Dulon"}, {1, 6, 6, "Athlon"}, {1, 6, 7, "Dulon"},
        {2, 4, 4, "MediaGX"}, {2, 5, 2, "6x86"}, {2, 5, 4, "GXm"}, {2, 6, 0, "6x86MX or MII"}, {2, 6, 6, "III"},
        {3, 5, 4, "WinChip C6"}, {3, 5, 8, "WinChip 2"}, {3, 5, 9, "WinChip 3"},
        {4, 5, 2, "mP6"}, {4, 5, 9, "mP6-II"},
        {5, 5, 0, "Nx586"},
        {6, 5, 4, "Crusoe"}, {6, 15, 2, "Efficeon"}, {6, 15, 3, "Efficeon"},
        {11, 0, 0, "Unknown"},
    };
    ASSERT_EQ(std::size(rows), 43u);
    // Brand text or a brand index would name the processor before the model table is asked.
    facts().brand.clear();
    facts().leaf1_ebx = 0;
    for (int v = 0; v < int(std::size(vendors)); ++v) {
        for (int family : {0, 4, 5, 6, 15}) {
            for (int model = 0; model < 16; ++model) {
                // The unknown form is the default until a row matches. It has two spaces after the
                // vendor, one from the display name and one from this text.
                std::string expect = std::string(vendors[v].display) + " Unknown Processor (Type:00 Family:" +
                                     std::to_string(family) + ", Model:" + std::to_string(model) + ")";
                for (const Row& r : rows) {
                    if (r.vendor == v && r.family == family && r.model >= model) {
                        expect = std::string(vendors[v].display) + r.name + " Processor";
                        break;
                    }
                }
                // One byte of cpu_name is kept for the ending zero.
                expect.resize(std::min<size_t>(expect.size(), sizeof(system_info_t::cpu_name) - 1));  // cut to fit
                foundation::reset_state("foundation.report");
                facts().vendor = vendors[v].id;
                // Type and stepping stay zero; family 6, model 9 gives 0x690.
                facts().signature = uint32_t(family) << 8 | uint32_t(model) << 4;
                ASSERT_EQ(std::string(get_system_info()->cpu_name), expect)
                    << vendors[v].id << " family " << family << " model " << model;
            }
        }
    }
}

// A brand index from 1 to 15 names the processor instead of the model table;
// 5, 12, 13 and 15 have no name, which leaves the unknown-processor form.
TEST_F(ReportTest, ProcessorNamesFromTheBrandIndex) {
    const char* names[16] = {
        nullptr,           "Celeron",        "PentiumIII", "PentiumIII Xeon or Celeron",
        "PentiumIII",      nullptr,          "PentiumIII mobile", "Celeron mobile",
        "Pentium4",        "Pentium4",       "Pentium4",   "Pentium4 Xeon",
        nullptr,           nullptr,          "Pentium4 Xeon", nullptr,
    };
    facts().brand.clear();
    facts().vendor = "GenuineIntel";
    facts().signature = 0x0690;  // family 6, model 9: "PentiumIII Xeon" by the model table
    // Runs one past the names array to try 16; the range check below keeps that index from being
    // read.
    for (uint32_t index = 0; index < 17; ++index) {
        std::string expect = "Intel PentiumIII Xeon Processor";  // 0 and 16: the model table's name
        if (index >= 1 && index <= 15)
            expect = names[index] ? std::string("Intel ") + names[index] + " Processor"
                                  : "Intel  Unknown Processor (Type:00 Family:6, Model:9)";
        foundation::reset_state("foundation.report");
        // Index 0 thus has a register that is not zero, yet must still count as no brand index.
        facts().leaf1_ebx = 0x12345600u | index;  // only the low byte is the index
        EXPECT_EQ(std::string(get_system_info()->cpu_name), expect) << index;
    }
}

TEST_F(ReportTest, ClockLinesAndFeatureWordsOfOtherVendors) {
    facts().vendor = "AuthenticAMD";
    // Bits 0 and 4 are FPU and the time stamp counter. Bit 26 is SSE2, which the expected line
    // does not show beside SSE4A.
    facts().leaf1_edx = (1u << 0) | (1u << 4) | (1u << 26);
    facts().leaf1_ecx = 0;
    facts().leaf7_ebx = 0;
    // The extended bits give the AMD words: 22 MMX(AMD), 31 3DNow! and 29 AMD64 here, then 6
    // SSE4A, 16 FMA4 and 8 3DNowPrefetch in the next register.
    facts().ext_edx = (1u << 22) | (1u << 31) | (1u << 29);
    facts().ext_ecx = (1u << 6) | (1u << 16) | (1u << 8);
    facts().cpu_clock = 86650;
    get_system_info();
    std::string log = Log();
    EXPECT_NE(log.find("CPU Feature:     FPU TimeStamp MMX(AMD) SSE4A FMA4 3DNow! 3DNowPrefetch AMD64 \n"),
              std::string::npos)
        << log;
    // 86650 hundredths are 866.50 MHz; below 1000 MHz the line stays in MHz.
    EXPECT_NE(log.find("CPU Frequency:   866.50MHz\n"), std::string::npos) << log;
}

TEST_F(ReportTest, NoTimeStampCounterNoClockLine) {
    // Only the FPU bit is left. With the time stamp bit clear, the clock is recorded as 0 and its
    // line is left out.
    facts().leaf1_edx = 1;
    EXPECT_EQ(get_system_info()->cpu_clock, 0u);
    EXPECT_EQ(Log().find("CPU Frequency"), std::string::npos);
}

// Bytes and KB are whole numbers, larger units have two decimals, and both are cut, not rounded:
// 1536 is 1.5 KB and gives "1KB", and INT64_MAX, one byte short of 8 EB, gives "7.99EB". Negative
// counts stay in bytes.
TEST(FormatByteSize, Examples) {
    struct Case {
        int64_t n;
        const char* text;
    } cases[] = {
        {512, "512byte"},      {1536, "1KB"},           {1572864, "1.50MB"}, {8589934592LL, "8.00GB"},
        {-5, "-5byte"},        {1023, "1023byte"},      {1048575, "1023KB"}, {1024, "1KB"},
        {INT64_MAX, "7.99EB"},
    };
    for (const Case& c : cases) EXPECT_STREQ(format_byte_size(c.n), c.text) << c.n;
}

// Each later version keeps the bits of the earlier ones and adds the next: 6.0 gives 1, 6.1 gives
// 3, up to 0x1F for 10.0. Version 5.1 has none.
TEST(OsFlags, ByVersion) {
    using foundation::report_detail::os_flags_for_version;
    EXPECT_EQ(os_flags_for_version(10, 0), 0x1Fu);
    EXPECT_EQ(os_flags_for_version(6, 3), 0x0Fu);
    EXPECT_EQ(os_flags_for_version(6, 2), 0x07u);
    EXPECT_EQ(os_flags_for_version(6, 1), 0x03u);
    EXPECT_EQ(os_flags_for_version(6, 0), 0x01u);
    EXPECT_EQ(os_flags_for_version(5, 1), 0x00u);
}

}  // namespace
