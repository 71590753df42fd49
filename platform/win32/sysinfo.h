// Facts about the machine for the start-up report: processor, memory,
// operating system, language and the volumes of the program's folders.
#pragma once
#include <cstdint>
#include <string>

namespace win::sysinfo {

struct Volume {
    bool present = false;
    std::string folder;  // native (UTF-8) path that was asked
    uint64_t total_bytes = 0;
    uint64_t free_bytes = 0;  // available to the user
};

struct Facts {
    // Processor identification (x86 cpuid); all zero when not available.
    bool has_cpuid = false;
    std::string vendor;  // 12 characters of leaf 0
    uint32_t signature = 0;  // leaf 1 EAX
    uint32_t leaf1_ebx = 0, leaf1_ecx = 0, leaf1_edx = 0;
    uint32_t leaf7_ebx = 0;
    uint32_t max_extended_leaf = 0;
    uint32_t ext_ecx = 0, ext_edx = 0;  // leaf 0x80000001
    std::string brand;  // leaves 0x80000002-4, as given (not tidied)
    // Clock in units of 10 kHz (MHz x 100), 0 when not known.
    uint32_t cpu_clock = 0;
    uint32_t logical_processors = 1;  // in the process's affinity mask
    uint32_t physical_cores = 1;
    uint32_t processor_count = 1;     // online processors
    // Operating system: /etc/os-release PRETTY_NAME, uname machine, sysname and release.
    std::string os_pretty_name;
    std::string machine;
    std::string kernel_name;
    std::string kernel_release;
    std::string language;  // LC_ALL, LC_MESSAGES or LANG; "C" when none is set
    // Memory (sysinfo(2)).
    uint32_t memory_load = 0;
    uint64_t total_physical = 0, available_physical = 0;
    uint64_t total_swap = 0, available_swap = 0;
    uint64_t total_virtual = 0, available_virtual = 0;
    // Volumes of the program, user and temporary folders.
    Volume program, user, temporary;
    // Graphics strings, when the device layer has told them.
    std::string gl_vendor, gl_renderer, gl_version;
};

// Collects the facts from the current source (the system, or a scripted fake).
Facts Collect();
uint64_t TotalPhysicalMemory();

// The Direct3D layer tells the GL strings once it has a context.
void SetGraphicsStrings(const std::string& vendor, const std::string& renderer, const std::string& version);

}  // namespace win::sysinfo

namespace win::backend {

struct SystemInfoSource {
    virtual ~SystemInfoSource() = default;
    virtual sysinfo::Facts Collect() = 0;
};

SystemInfoSource& system_info();
void set_system_info(SystemInfoSource* s);  // nullptr restores the system
SystemInfoSource& real_system_info();

}  // namespace win::backend
