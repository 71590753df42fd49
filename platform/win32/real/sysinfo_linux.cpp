// Machine facts from Linux: cpuid, /proc/cpuinfo, /proc/meminfo, sysinfo(2),
// /etc/os-release, uname, the locale variables and statvfs.
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sched.h>
#include <set>
#include <sstream>
#include <sys/statvfs.h>
#include <sys/sysinfo.h>
#include <sys/utsname.h>
#include <unistd.h>
#include <utility>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

#include "platform/win32/files.h"
#include "platform/win32/real/native_path.h"
#include "platform/win32/sysinfo.h"

namespace win::backend {
namespace {

// Text of nothing but blanks gives an empty string; inner blanks are kept, so " a b\n" becomes "a
// b".
std::string Trim(const std::string& s) {
    size_t a = s.find_first_not_of(" \t\r\n");
    if (a == std::string::npos) return {};
    size_t b = s.find_last_not_of(" \t\r\n");
    return s.substr(a, b - a + 1);
}

// Fills nothing on other processors or when cpuid is unavailable. Vendor and brand then stay
// empty, which is what lets ReadCpuinfo supply them.
void ReadCpuid(sysinfo::Facts& f) {
#if defined(__x86_64__) || defined(__i386__)
    unsigned a = 0, b = 0, c = 0, d = 0;
    if (!__get_cpuid(0, &a, &b, &c, &d)) return;
    f.has_cpuid = true;
    char vendor[13] = {};
    // The twelve vendor letters come in the register order ebx, edx, ecx: "Genu", "ineI", "ntel".
    // The thirteenth byte stays zero and ends the string.
    std::memcpy(vendor, &b, 4);
    std::memcpy(vendor + 4, &d, 4);
    std::memcpy(vendor + 8, &c, 4);
    f.vendor = vendor;
    // Saved now because the leaf 1 query below overwrites a.
    unsigned max_leaf = a;
    if (__get_cpuid(1, &a, &b, &c, &d)) {
        f.signature = a;
        f.leaf1_ebx = b;
        f.leaf1_ecx = c;
        f.leaf1_edx = d;
    }
    // The __cpuid_count macro does not check that the leaf exists, unlike __get_cpuid, so the
    // highest leaf is tested first.
    if (max_leaf >= 7) {
        __cpuid_count(7, 0, a, b, c, d);
        f.leaf7_ebx = b;
    }
    // Gives 0 when there are no extended leaves, which makes both range tests below fail.
    f.max_extended_leaf = __get_cpuid_max(0x80000000u, nullptr);
    if (f.max_extended_leaf >= 0x80000001u && __get_cpuid(0x80000001u, &a, &b, &c, &d)) {
        f.ext_ecx = c;
        f.ext_edx = d;
    }
    if (f.max_extended_leaf >= 0x80000004u) {
        // Three leaves of 16 bytes each make 48 characters, plus a terminating zero. For i = 2 the
        // copies fill bytes 32 to 47.
        char brand[49] = {};
        for (unsigned i = 0; i < 3; ++i) {
            __get_cpuid(0x80000002u + i, &a, &b, &c, &d);
            std::memcpy(brand + i * 16, &a, 4);
            std::memcpy(brand + i * 16 + 4, &b, 4);
            std::memcpy(brand + i * 16 + 8, &c, 4);
            std::memcpy(brand + i * 16 + 12, &d, 4);
        }
        f.brand = brand;
    }
#else
    (void)f;
#endif
}

// Must run after ReadCpuid: vendor and brand are taken from here only while they are still empty.
void ReadCpuinfo(sysinfo::Facts& f) {
    std::ifstream in("/proc/cpuinfo");
    std::string line;
    // Hardware threads of one core repeat the same pair and collapse in the set: 8 logical
    // processors on 4 cores leave 4 entries. The package is part of the pair because core numbers
    // may repeat in a second package.
    std::set<std::pair<std::string, std::string>> cores;
    std::string physical, cpu_cores;
    double mhz = 0;
    while (std::getline(in, line)) {
        auto colon = line.find(':');
        if (colon == std::string::npos) continue;
        std::string key = Trim(line.substr(0, colon)), value = Trim(line.substr(colon + 1));
        // The package is remembered for the "core id" line that follows it in the same processor's
        // block, so the order of the lines matters.
        if (key == "physical id") physical = value;
        else if (key == "core id") cores.insert({physical, value});
        else if (key == "cpu cores" && cpu_cores.empty()) cpu_cores = value;
        else if (key == "cpu MHz" && mhz == 0) mhz = std::atof(value.c_str());
        else if (key == "vendor_id" && f.vendor.empty()) f.vendor = value;
        else if (key == "model name" && f.brand.empty()) f.brand = value;
    }
    // Counted pairs are preferred. The "cpu cores" value is the fallback, raised to at least 1 if
    // it does not parse.
    if (!cores.empty()) f.physical_cores = uint32_t(cores.size());
    else if (!cpu_cores.empty()) f.physical_cores = uint32_t(std::max(1, std::atoi(cpu_cores.c_str())));
    // The clock is kept in hundredths of a MHz, rounded: 3600.5 MHz becomes 360050.
    if (mhz > 0) f.cpu_clock = uint32_t(mhz * 100.0 + 0.5);
    if (f.cpu_clock == 0) {
        std::ifstream freq("/sys/devices/system/cpu/cpu0/cpufreq/cpuinfo_max_freq");
        unsigned long khz = 0;
        // The kernel gives kHz here, so dividing by 10 yields the same unit: 3600000 becomes
        // 360000.
        if (freq >> khz) f.cpu_clock = uint32_t(khz / 10);
    }
}

void ReadOs(sysinfo::Facts& f) {
    std::ifstream in("/etc/os-release");
    std::string line;
    while (std::getline(in, line)) {
        // Searching backwards from position 0 can match only at the start of the line, so this is
        // a prefix test; the prefix is 12 characters long.
        if (line.rfind("PRETTY_NAME=", 0) != 0) continue;
        std::string v = Trim(line.substr(12));
        // Quotes are removed only as a matching pair. The length test keeps a lone quote from
        // being taken as both ends.
        if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
            v = v.substr(1, v.size() - 2);
        f.os_pretty_name = v;
    }
    utsname u{};
    if (uname(&u) == 0) {
        f.machine = u.machine;
        f.kernel_name = u.sysname;
        f.kernel_release = u.release;
    }
}

void ReadMemory(sysinfo::Facts& f) {
    struct sysinfo si{};
    if (::sysinfo(&si) != 0) return;
    // The sysinfo counts are multiples of mem_unit; a unit of 0 is treated as single bytes.
    uint64_t unit = si.mem_unit ? si.mem_unit : 1;
    f.total_physical = uint64_t(si.totalram) * unit;
    f.available_physical = uint64_t(si.freeram + si.bufferram) * unit;
    std::ifstream in("/proc/meminfo");
    std::string key;
    uint64_t kb = 0;
    std::string rest;
    // Each pass reads a name and a number, then getline drops the rest, such as " kB". The loop
    // ends at the first line that does not fit this form.
    while (in >> key >> kb) {
        std::getline(in, rest);
        // Replaces the first estimate, which leaves out page cache the kernel could reclaim.
        // Without this line in the file, the free plus buffer figure stands.
        if (key == "MemAvailable:") f.available_physical = kb * 1024;
    }
    f.total_swap = uint64_t(si.totalswap) * unit;
    f.available_swap = uint64_t(si.freeswap) * unit;
    // A share in whole percent: with 4 GiB available of 16 GiB, 100 - 25 gives 75. The test avoids
    // dividing by zero.
    if (f.total_physical)
        f.memory_load = uint32_t(100 - (f.available_physical * 100 / f.total_physical));
}

// The result keeps the folder asked for, even when the sizes come from an ancestor. An empty
// folder skips the loop and is never marked present.
sysinfo::Volume VolumeOf(std::string folder) {
    sysinfo::Volume v;
    v.folder = folder;
    // A folder that does not exist yet lives on the volume of its nearest ancestor.
    struct statvfs st{};
    while (!folder.empty()) {
        if (::statvfs(folder.c_str(), &st) == 0) {
            v.present = true;
            // Block counts are in units of f_frsize, not f_bsize. The free figure uses f_bavail,
            // which leaves out blocks reserved for privileged users.
            v.total_bytes = uint64_t(st.f_blocks) * st.f_frsize;
            v.free_bytes = uint64_t(st.f_bavail) * st.f_frsize;
            return v;
        }
        auto slash = folder.find_last_of('/');
        if (slash == std::string::npos) break;
        // Climbs one level a pass: "/a/b", then "/a", then "/". A relative name with no slash left
        // ends the search above.
        folder = slash == 0 ? std::string("/") : folder.substr(0, slash);
        // The parent of "/" is "/" again, so without this exit a failing root would loop forever.
        if (folder == "/" && ::statvfs("/", &st) != 0) break;
    }
    return v;
}

// The part below is appended before the translation, so it is written with backslashes like the
// engine's paths. A path that cannot be translated gives an empty string, which VolumeOf accepts.
std::string NativeRoot(Root root, const char* below = nullptr) {
    std::string engine = real_files().RootFolder(root);
    if (below) engine += below;
    std::string native;
    if (!NativePath(engine, &native)) return {};
    return native;
}

class LinuxSystemInfo final : public SystemInfoSource {
public:
    sysinfo::Facts Collect() override {
        sysinfo::Facts f;
        ReadCpuid(f);
        ReadCpuinfo(f);
        cpu_set_t set;
        CPU_ZERO(&set);
        // Counts the processors this process may run on, which can be fewer than those online:
        // pinned to 2 of 8, it gives 2 here and 8 for processor_count.
        if (sched_getaffinity(0, sizeof set, &set) == 0) f.logical_processors = uint32_t(std::max(1, CPU_COUNT(&set)));
        long online = sysconf(_SC_NPROCESSORS_ONLN);
        f.processor_count = online > 0 ? uint32_t(online) : 1;
        ReadOs(f);
        const char* lang = nullptr;
        // The first variable that is set and not empty wins, in the usual locale precedence; with
        // none, the language is "C".
        for (const char* var : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
            const char* v = std::getenv(var);
            if (v && *v) {
                lang = v;
                break;
            }
        }
        f.language = lang ? lang : "C";
        ReadMemory(f);
        f.program = VolumeOf(NativeRoot(Root::Program));
        f.user = VolumeOf(NativeRoot(Root::Documents, "\\Quellmoor\\orven4"));
        f.temporary = VolumeOf(NativeRoot(Root::Temporary));
        return f;
    }
};

}  // namespace

SystemInfoSource& real_system_info() {
    static LinuxSystemInfo s;
    return s;
}

}  // namespace win::backend
