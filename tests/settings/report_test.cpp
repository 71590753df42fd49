// The start-up report with scripted machine facts.
#include <gtest/gtest.h>

#include "foundation/system/log.h"
#include "foundation/system/report.h"
#include "platform/win32/fake/memory_files.h"
#include "platform/win32/fake/scripted_sysinfo.h"
#include "tests/support/fake_platform.h"

namespace {

// The report is made once and then kept for the whole process, so it is reset before each test and
// again afterwards. Otherwise a test would get the record of the one before it.
class ReportTest : public testsupport::FakePlatformTest {
protected:
    void SetUp() override {
        FakePlatformTest::SetUp();
        foundation::report_detail::reset_for_tests();
        platform::fake::Files().WriteFile("\\documents\\Quellmoor\\orven4\\keep", "");
    }
    void TearDown() override {
        foundation::report_detail::reset_for_tests();
        FakePlatformTest::TearDown();
    }
    // Changes made here count only before the first get_system_info, or after another reset.
    win::sysinfo::Facts& facts() { return platform::fake::SystemInfo().facts; }
    std::string Log() { return testsupport::LogText(); }
};

TEST_F(ReportTest, WritesTheInformationBlock) {
    // The first call gathers the facts, fills the record and writes the block to the log.
    const system_info_t* info = get_system_info();
    EXPECT_EQ(Log(),
              "\r\n[Information]\r\n"
              "CPU Vendor:      GenuineIntel\r\n"
              "CPU Feature:     FPU TimeStamp MMX SSE4.2 AVX2 FMA Intel64 \r\n"
              "CPU ID:          Type:00 Family:06 Model:0e Stepping:0a\r\n"
              "CPU Detected:    Test(R) CPU @ 3.50GHz\r\n"
              "CPU Frequency:   3.50GHz\r\n"
              "CPU Number of    Physical cores:     4\r\n"
              "                 Logical threads:    8\r\n"
              "                 Logical processors: 8\r\n"
              "OS:              Debian GNU/Linux 12 (bookworm) (x86_64) Linux 6.1.0\r\n"
              "Language:        ja_JP.UTF-8\r\n"
              "Memory:          8.00GB\r\n"
              "Drive List:      Program: HDD 100.00GB(free: 50.00GB)\r\n"
              "                 User: HDD 200.00GB(free: 150.00GB)\r\n"
              "                 Temporary: HDD 4.00GB(free: 3.00GB)\r\n");
    EXPECT_EQ(info->size, sizeof(system_info_t));
    EXPECT_EQ(info->physical_cores, 4u);
    // The clock is kept in hundredths of a megahertz: 350000 is 3500.00 MHz, printed as 3.50GHz.
    EXPECT_EQ(info->cpu_clock, 350000u);
    EXPECT_EQ(info->os_flags, 0x1Fu);
    EXPECT_EQ(info->memory.total_physical, 8ull << 30);
    EXPECT_EQ(info->folders[kReportTemporaryFolder].free_bytes, 3ull << 30);

    // A second call gives the same record and writes nothing.
    EXPECT_EQ(get_system_info(), info);
    EXPECT_EQ(Log().size(), Log().size());
    std::string before = Log();
    get_system_info();
    EXPECT_EQ(Log(), before);
}

// What is not known is left out. The processor lines vanish, the drive heading stays without
// entries, and the graphics line appears only because the three gl facts are set.
TEST_F(ReportTest, SingleProcessorNoCpuidNoFoldersGraphicsKnown) {
    facts().has_cpuid = false;
    facts().logical_processors = facts().physical_cores = facts().processor_count = 1;
    // Without a distribution name the OS line falls back to the plain system name, machine and
    // kernel version.
    facts().os_pretty_name.clear();
    facts().program.present = facts().user.present = facts().temporary.present = false;
    facts().gl_vendor = "Mesa";
    facts().gl_renderer = "llvmpipe";
    facts().gl_version = "4.5";
    const system_info_t* info = get_system_info();
    EXPECT_EQ(Log(),
              "\r\n[Information]\r\n"
              "OS:              Linux (x86_64) 6.1.0\r\n"
              "Language:        ja_JP.UTF-8\r\n"
              "Memory:          8.00GB\r\n"
              "Drive List:     \r\n"
              "Graphics:        llvmpipe (Mesa) 4.5\r\n");
    EXPECT_EQ(info->physical_cores, 1u);
    EXPECT_EQ(info->cpu_name[0], '\0');
}

TEST_F(ReportTest, ProcessorNamesFromTables) {
    struct Case {
        std::string vendor;
        // The signature packs type, family, model and stepping, one hex digit each: 0x0690 is type
        // 0, family 6, model 9. In 0x1690 the type is 1, which adds OverDrive to the name. A brand
        // index other than 0 is looked up instead of the model: 1 gives Celeron, while 5 has no
        // entry here and gives the unknown name.
        uint32_t signature, brand_index;
        // A brand text from the processor wins over the tables; outer spaces are dropped and inner
        // runs become one.
        std::string brand, expect;
    } cases[] = {
        {"GenuineIntel", 0x0690, 0, "", "Intel PentiumIII Xeon Processor"},
        {"GenuineIntel", 0x06C0, 0, "", "Intel  Unknown Processor (Type:00 Family:6, Model:12)"},
        {"GenuineIntel", 0x1690, 0, "", "Intel PentiumIII Xeon OverDrive Processor"},
        {"GenuineIntel", 0x0690, 1, "", "Intel Celeron Processor"},
        {"GenuineIntel", 0x0690, 5, "", "Intel  Unknown Processor (Type:00 Family:6, Model:9)"},
        {"AuthenticAMD", 0x0620, 0, "", "AMD Athlon Processor"},
        {"SomethingNew", 0x0000, 0, "", "Unknown Unknown Processor"},
        {"GenuineIntel", 0x0690, 0, "  Fast   CPU  ", "Fast CPU"},
    };
    for (const Case& c : cases) {
        // Without this every case would get the name found in the first one.
        foundation::report_detail::reset_for_tests();
        facts().vendor = c.vendor;
        facts().signature = c.signature;
        // The brand index is the low byte of this register.
        facts().leaf1_ebx = c.brand_index;
        facts().brand = c.brand;
        EXPECT_EQ(std::string(get_system_info()->cpu_name), c.expect) << c.signature;
    }
}

TEST_F(ReportTest, ClockLinesAndFeatureWordsOfOtherVendors) {
    facts().vendor = "AuthenticAMD";
    // Bits 0, 4 and 26 are FPU, time stamp counter and SSE2. SSE2 is missing from the expected
    // line because only the highest SSE level is named, here SSE4A.
    facts().leaf1_edx = (1u << 0) | (1u << 4) | (1u << 26);
    facts().leaf1_ecx = 0;
    facts().leaf7_ebx = 0;
    facts().ext_edx = (1u << 22) | (1u << 31) | (1u << 29);
    facts().ext_ecx = (1u << 6) | (1u << 16) | (1u << 8);
    // Below 1000 MHz the line stays in megahertz: 86650 prints as 866.50MHz.
    facts().cpu_clock = 86650;
    get_system_info();
    std::string log = Log();
    EXPECT_NE(log.find("CPU Feature:     FPU TimeStamp MMX(AMD) SSE4A FMA4 3DNow! 3DNowPrefetch AMD64 \r\n"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("CPU Frequency:   866.50MHz\r\n"), std::string::npos) << log;
}

TEST_F(ReportTest, NoTimeStampCounterNoClockLine) {
    // Only the FPU bit is left. Without the time stamp counter no clock is taken, whatever the
    // facts say, so the record holds 0 and the line is left out.
    facts().leaf1_edx = 1;
    EXPECT_EQ(get_system_info()->cpu_clock, 0u);
    EXPECT_EQ(Log().find("CPU Frequency"), std::string::npos);
}

// Values are cut, not rounded: 1536 gives 1KB, and the largest int64 gives 7.99EB though it is one
// byte short of 8. Decimals start at megabytes, and negative numbers stay in bytes.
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

// Each later version adds one bit and keeps the lower ones, from 0x01 for 6.0 to 0x1F for 10.0, so
// a single bit answers "this version or newer".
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
