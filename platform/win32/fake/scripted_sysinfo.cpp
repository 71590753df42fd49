/*
 * Sets up one fixed test machine. Reset, which the constructor also calls, fills a fresh Facts and
 * assigns it to facts whole, so no field changed by an earlier test survives; Collect then hands
 * out a copy of it.
 */
#include "platform/win32/fake/scripted_sysinfo.h"

namespace platform::fake {

void ScriptedSystemInfo::Reset() {
    win::sysinfo::Facts f;
    f.has_cpuid = true;
    f.vendor = "GenuineIntel";
    f.signature = 0x000906EA;  // family 6, model 14, stepping 10
    f.leaf1_ebx = 0x00100800;
    f.leaf1_edx = (1u << 0) | (1u << 4) | (1u << 23) | (1u << 25) | (1u << 26);
    f.leaf1_ecx = (1u << 0) | (1u << 9) | (1u << 12) | (1u << 19) | (1u << 20) | (1u << 28);
    f.leaf7_ebx = 1u << 5;
    f.max_extended_leaf = 0x80000008u;
    f.ext_edx = 1u << 29;
    f.brand = "Test(R) CPU @ 3.50GHz";
    f.cpu_clock = 350000;
    f.logical_processors = 8;
    f.physical_cores = 4;
    f.processor_count = 8;
    f.os_pretty_name = "Debian GNU/Linux 12 (bookworm)";
    f.machine = "x86_64";
    f.kernel_name = "Linux";
    f.kernel_release = "6.1.0";
    f.language = "ja_JP.UTF-8";
    // 25 agrees with the two sizes below: of 8 GiB, 6 are free, and the 2 in use are a quarter.
    f.memory_load = 25;
    f.total_physical = 8ull << 30;
    f.available_physical = 6ull << 30;
    f.program = {true, "/game", 100ull << 30, 50ull << 30};
    f.user = {true, "/home/user/.local/share/Quellmoor/orven4", 200ull << 30, 150ull << 30};
    f.temporary = {true, "/tmp", 4ull << 30, 3ull << 30};
    facts = f;
}

ScriptedSystemInfo& SystemInfo() {
    static ScriptedSystemInfo s;
    return s;
}

}  // namespace platform::fake
