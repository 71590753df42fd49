// The start-up system report: the "[Information]" block of the log and the
// one process-wide record of the machine's facts that other parts query.
#pragma once
#include <cstdint>

// os_flags bits; each implies the ones below it.
inline constexpr uint32_t OS_VISTA_OR_LATER = 1u << 0;
inline constexpr uint32_t OS_7_OR_LATER = 1u << 1;
inline constexpr uint32_t OS_8_OR_LATER = 1u << 2;
inline constexpr uint32_t OS_8_1_OR_LATER = 1u << 3;
inline constexpr uint32_t OS_10_OR_LATER = 1u << 4;

struct memory_status_t {
    uint32_t length = 0;
    uint32_t memory_load = 0;  // percent in use
    uint64_t total_physical = 0;
    uint64_t available_physical = 0;
    uint64_t total_page_file = 0;
    uint64_t available_page_file = 0;
    uint64_t total_virtual = 0;
    uint64_t available_virtual = 0;
    uint64_t available_extended_virtual = 0;
};

// One folder the program uses, with the size of the volume it lives on.
struct folder_entry_t {
    uint32_t present = 0;
    uint32_t type = 0;  // 3 = fixed disk (the only type reported here)
    uint64_t free_bytes = 0;
    uint64_t total_bytes = 0;
};
enum : int { kReportProgramFolder = 0, kReportUserFolder = 1, kReportTemporaryFolder = 2, kReportFolderCount = 3 };

struct system_info_t {
    uint32_t size = 0;
    uint32_t cpu_features = 0;
    uint32_t cpu_features2 = 0;
    uint32_t cpu_features7 = 0;
    uint32_t cpu_ext_features = 0;
    uint32_t cpu_ext_features2 = 0;
    uint32_t cpu_clock = 0;  // MHz x 100
    uint32_t cpu_brand_index = 0;
    char cpu_vendor[16] = {};
    char cpu_name[64] = {};
    uint32_t logical_processors = 0;
    uint32_t physical_cores = 0;
    uint32_t processor_count = 0;
    uint32_t os_flags = 0;
    char os_name[256] = {};
    char language[32] = {};
    memory_status_t memory;
    folder_entry_t folders[kReportFolderCount];
};

// First call: collects the facts, writes the report to the log and fills the
// record; later calls return the same record and write nothing.
const system_info_t* get_system_info();
// The size text of the report: "512byte", "1KB", "1.50MB". One static buffer
// that the next call overwrites.
const char* format_byte_size(int64_t count);

namespace foundation::report_detail {
// The os_flags of a Windows-style version number.
uint32_t os_flags_for_version(uint32_t major, uint32_t minor);
}  // namespace foundation::report_detail
