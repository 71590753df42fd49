// The machine facts of this computer: present and plausible.
#include <gtest/gtest.h>

#include "platform/win32/sysinfo.h"
#include "tests/support/fake_platform.h"

namespace {

TEST(SystemInfoReal, FactsArePlausible) {
    testsupport::ScratchDir scratch;
    win::sysinfo::Facts f = win::backend::real_system_info().Collect();
    EXPECT_GE(f.logical_processors, 1u);
    EXPECT_GE(f.physical_cores, 1u);
    EXPECT_GE(f.processor_count, f.physical_cores);
    EXPECT_GT(f.total_physical, 16ull << 20);
    EXPECT_LE(f.available_physical, f.total_physical);
    EXPECT_FALSE(f.kernel_name.empty());
    EXPECT_FALSE(f.language.empty());
    // The user folder does not exist yet: its volume is that of the nearest folder above it.
    EXPECT_TRUE(f.user.present);
    EXPECT_TRUE(f.temporary.present);
    EXPECT_GT(f.temporary.total_bytes, 0u);
    EXPECT_LE(f.temporary.free_bytes, f.temporary.total_bytes);
#if defined(__x86_64__) || defined(__i386__)
    EXPECT_TRUE(f.has_cpuid);
    EXPECT_EQ(f.vendor.size(), 12u);
#endif
}

TEST(SystemInfoReal, GraphicsStringsFromTheDeviceLayer) {
    win::sysinfo::SetGraphicsStrings("Mesa", "llvmpipe", "4.5");
    EXPECT_EQ(win::sysinfo::Collect().gl_renderer, "llvmpipe");
    win::sysinfo::SetGraphicsStrings("", "", "");
}

}  // namespace
