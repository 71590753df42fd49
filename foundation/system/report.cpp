/*
 * Gathers the machine's facts once, logs them as a block of text and keeps most of them in one
 * static record that callers read through a pointer. get_system_info drives the work: it clears
 * the record, collects the facts, then fills and logs processor, system, language, memory and
 * folders in that order, with graphics going to the log alone. The processor counts must be in the
 * record before report_processor runs, because it reads them from there and not from the collected
 * facts. Texts pass through copy_field, which fits them to the record's fixed arrays.
 */
#include "foundation/system/report.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <string>

#include "foundation/system/checksums.h"
#include "foundation/system/log.h"
#include "foundation/system/state_reset.h"
#include "platform/win32/sysinfo.h"
#include "platform/win32/text.h"

namespace {

// True from the start of a collection, not from its end; while it is set, get_system_info hands
// out g_info as it stands.
bool g_collected = false;
system_info_t g_info;

struct VendorRow {
    const char* id;
    const char* display;
};
// A row's position is the vendor number used as the key in kModels and in the vendor tests of
// report_processor (0 Intel, 1 AMD), so new rows belong at the end. Each display name ends in a
// space because the model name is joined straight onto it.
const VendorRow kVendors[] = {
    {"GenuineIntel", "Intel "},  {"AuthenticAMD", "AMD "},      {"CyrixInstead", "Cyrix "},
    {"CentaurHauls", "IDT/Centaur "}, {"RiseRiseRise", "Rise "}, {"NexGenDriven", "NexGen "},
    {"GenuineTMx86", "Transmeta "}, {"UMC UMC UMC ", "UMC "},   {"SiS SiS SiS ", "SiS "},
    {"Geode by NSC", "National Semiconductor "}, {"VIA VIA VIA ", "VIA Technologies "},
};
// One past the last row of kVendors, which has rows 0 to 10. Adding a vendor means raising this
// number and the last row of kModels with it.
constexpr int kUnknownVendor = 11;
const char* const kUnknownVendorName = "Unknown ";

// Indexed by the two-bit type field of the signature, so four entries cover every value.
const char* const kTypeNames[4] = {"", " OverDrive", " Dual", " ???"};

// Indexed by the brand index, 1 to 15. A null entry leads to the "Unknown Processor" wording, even
// when kModels had a match.
const char* const kBrandNames[16] = {
    nullptr,         "Celeron",  "PentiumIII", "PentiumIII Xeon or Celeron", "PentiumIII", nullptr,
    "PentiumIII mobile", "Celeron mobile", "Pentium4", "Pentium4", "Pentium4", "Pentium4 Xeon",
    nullptr,         nullptr,    "Pentium4 Xeon", nullptr,
};

struct ModelRow {
    int vendor, family, model;
    const char* name;
};
// Within one vendor and family the rows must rise by model, since the search takes the first row
// whose model is not below the processor's. Vendor 0, family 6, model 9 has no row of its own and
// gets the one for 10, "PentiumIII Xeon"; model 12 is past the last row and gets none.
const ModelRow kModels[] = {
    {0, 4, 1, "Intel486(tm) DX"}, {0, 4, 2, "Intel486 SX"}, {0, 4, 3, "IntelDX2"}, {0, 4, 4, "Intel486SL"},
    {0, 4, 5, "IntelSX2"}, {0, 4, 7, "Write-Back Enhanced IntelDX2"}, {0, 4, 8, "IntelDX4"},
    {0, 5, 3, "Pentium"}, {0, 5, 4, "Pentium with MMX technology"},
    {0, 6, 1, "Pentium Pro"}, {0, 6, 3, "PentiumII"}, {0, 6, 5, "PentiumII or Celeron or Xeon"},
    {0, 6, 6, "Celeron w/128KB L2"}, {0, 6, 7, "PentiumIII or Xeon"}, {0, 6, 8, "PentiumIII or Xeon or Celeron"},
    {0, 6, 10, "PentiumIII Xeon"}, {0, 6, 11, "PentiumIII"}, {0, 15, 2, "Pentium4"},
    {1, 4, 0, "Am486 or Am5x86"}, {1, 5, 3, "K5"}, {1, 5, 7, "K6"}, {1, 5, 8, "K6-2"}, {1, 5, 9, "K6-III"},
    {1, 6, 0, "K7 ES"}, {1, 6, 2, "Athlon"}, {1, 6, 3, "Dulon"}, {1, 6, 6, "Athlon"}, {1, 6, 7, "Dulon"},
    {2, 4, 4, "MediaGX"}, {2, 5, 2, "6x86"}, {2, 5, 4, "GXm"}, {2, 6, 0, "6x86MX or MII"}, {2, 6, 6, "III"},
    {3, 5, 4, "WinChip C6"}, {3, 5, 8, "WinChip 2"}, {3, 5, 9, "WinChip 3"},
    {4, 5, 2, "mP6"}, {4, 5, 9, "mP6-II"},
    {5, 5, 0, "Nx586"},
    {6, 5, 4, "Crusoe"}, {6, 15, 2, "Efficeon"}, {6, 15, 3, "Efficeon"},
    {11, 0, 0, "Unknown"},
};

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// Leading and trailing white space removed; every inner run shortened to its last character.
std::string tidy_brand(const std::string& s) {
    size_t a = 0, b = s.size();
    while (a < b && is_space(s[a])) ++a;
    while (b > a && is_space(s[b - 1])) --b;
    std::string out;
    for (size_t i = a; i < b; ++i) {
        // Skipping a white-space character when another follows leaves the last of each run. The
        // trim above guarantees that the final character is not white space.
        if (is_space(s[i]) && i + 1 < b && is_space(s[i + 1])) continue;
        out += s[i];
    }
    return out;
}

template <size_t N>
void copy_field(char (&field)[N], const std::string& text) {
    // One byte stays free for the terminator, so longer text is cut and the field always ends in a
    // zero.
    size_t n = std::min(text.size(), N - 1);
    // Do not cut a double-byte character in half.
    size_t i = 0;
    while (i < n) {
        size_t step = win::text::IsLeadByte(static_cast<unsigned char>(text[i])) ? 2 : 1;
        // A lead byte whose partner would fall outside the limit is dropped. In a 16-byte field n
        // is at most 15; a pair starting at offset 14 would need 16 bytes, so the copy stops at
        // 14.
        if (i + step > n) break;
        i += step;
    }
    std::memcpy(field, text.data(), i);
    field[i] = '\0';
}

bool bit(uint32_t v, int n) { return (v >> n) & 1u; }

void report_processor(const win::sysinfo::Facts& f, system_info_t& info) {
    info.cpu_features = f.leaf1_edx;
    info.cpu_features2 = f.leaf1_ecx;
    info.cpu_features7 = f.leaf7_ebx;
    // Below this leaf the extended words keep the zero they got when the record was cleared, and
    // the tests on them further down simply fail.
    if (f.max_extended_leaf >= 0x80000001u) {
        info.cpu_ext_features = f.ext_edx;
        info.cpu_ext_features2 = f.ext_ecx;
    }
    // The low byte of this register is the brand index; it later overrides the model table when it
    // lies between 1 and 15.
    info.cpu_brand_index = f.leaf1_ebx & 0xFF;
    copy_field(info.cpu_name, tidy_brand(f.brand));

    int vendor = kUnknownVendor;
    for (int i = 0; i < int(std::size(kVendors)); ++i) {
        if (f.vendor == kVendors[i].id) {
            vendor = i;
            break;
        }
    }
    const char* vendor_name = vendor == kUnknownVendor ? kUnknownVendorName : kVendors[vendor].display;
    copy_field(info.cpu_vendor, f.vendor);
    log_printf("CPU Vendor:      %s", info.cpu_vendor);

    std::string line = "CPU Feature:     ";
    uint32_t d = info.cpu_features, c = info.cpu_features2, ed = info.cpu_ext_features, ec = info.cpu_ext_features2;
    if (bit(d, 0)) line += "FPU ";
    if (bit(d, 4)) line += "TimeStamp ";
    if (vendor == 1 && bit(ed, 22)) line += "MMX(AMD) ";
    else if (bit(d, 23)) line += "MMX ";
    // The chain runs from the newest level down and names only the first that matches, so a
    // processor with SSE4.2 does not also list SSE2. SSE4A is tested for AMD only.
    if (bit(c, 20)) line += "SSE4.2 ";
    else if (bit(c, 19)) line += "SSE4.1 ";
    else if (vendor == 1 && bit(ec, 6)) line += "SSE4A ";
    else if (bit(c, 9)) line += "SSSE3 ";
    else if (bit(c, 0)) line += "SSE3 ";
    else if (bit(d, 26)) line += "SSE2 ";
    else if (bit(d, 25)) line += "SSE ";
    if (bit(info.cpu_features7, 5)) line += "AVX2 ";
    else if (bit(c, 28)) line += "AVX ";
    if (bit(c, 12)) line += "FMA ";
    if (vendor == 1 && bit(ec, 16)) line += "FMA4 ";
    // Bit 29 is the same 64-bit capability in all three branches; only its printed name depends on
    // the vendor.
    if (vendor == 0) {
        if (bit(ed, 29)) line += "Intel64 ";
    } else if (vendor == 1) {
        if (bit(ed, 30)) line += "3DNow!(Ex) ";
        else if (bit(ed, 31)) line += "3DNow! ";
        if (bit(ec, 8)) line += "3DNowPrefetch ";
        if (bit(ed, 29)) line += "AMD64 ";
    } else if (bit(ed, 29)) {
        line += "x86-64 ";
    }
    log_printf("%s", line.c_str());

    // The signature packs stepping, model and family in four bits each from the bottom, then two
    // bits of type. For example 0xF29 gives type 0, family 15, model 2, stepping 9, which for
    // vendor 0 finds "Pentium4".
    int type = int((f.signature >> 12) & 3), family = int((f.signature >> 8) & 15);
    int model = int((f.signature >> 4) & 15), stepping = int(f.signature & 15);
    log_printf("CPU ID:          Type:%02x Family:%02x Model:%02x Stepping:%02x", type, family, model, stepping);

    const char* table_name = nullptr;
    for (const ModelRow& r : kModels) {
        if (r.vendor == vendor && r.family == family && r.model >= model) {
            table_name = r.name;
            break;
        }
    }
    if (info.cpu_brand_index >= 1 && info.cpu_brand_index <= 15) table_name = kBrandNames[info.cpu_brand_index];

    // A name is composed only when the processor supplied no brand text. Vendor 0 with "Pentium4"
    // and type 0 becomes "Intel Pentium4 Processor".
    if (info.cpu_name[0] == '\0') {
        char name[160];
        if (table_name)
            std::snprintf(name, sizeof name, "%s%s%s Processor", vendor_name, table_name, kTypeNames[type]);
        else
            std::snprintf(name, sizeof name, "%s Unknown Processor (Type:%02d Family:%d, Model:%d)", vendor_name, type,
                          family, model);
        copy_field(info.cpu_name, name);
    }
    log_printf("CPU Detected:    %s", info.cpu_name);

    // The clock is recorded only when the time stamp counter bit is set; otherwise the field stays
    // 0 and no frequency line appears.
    if (bit(d, 4) && f.cpu_clock > 0) {
        info.cpu_clock = f.cpu_clock;
        // The unit is a hundredth of a MHz, so 100000 is 1 GHz. 99950 prints as 999.50MHz, and
        // 345600 as 3.45GHz, with further digits cut and not rounded.
        if (info.cpu_clock < 100000)
            log_printf("CPU Frequency:   %d.%02dMHz", int(info.cpu_clock / 100), int(info.cpu_clock % 100));
        else
            log_printf("CPU Frequency:   %d.%02dGHz", int(info.cpu_clock / 100000), int((info.cpu_clock / 1000) % 100));
    }

    if (info.logical_processors > 1 || info.physical_cores > 1 || info.processor_count > 1) {
        log_printf_raw("CPU Number of    ");
        const char* blank17 = "                 ";
        // The first count printed follows the heading directly; later ones are indented by the
        // heading's 17 characters. Each count is shown only when above 1.
        const char* prefix = "";
        if (info.physical_cores > 1) {
            log_printf("%sPhysical cores:     %d", prefix, int(info.physical_cores));
            prefix = blank17;
        }
        if (info.processor_count > 1) {
            log_printf("%sLogical threads:    %d", prefix, int(info.processor_count));
            prefix = blank17;
        }
        if (info.logical_processors > 1) log_printf("%sLogical processors: %d", prefix, int(info.logical_processors));
    }
}

std::string os_text(const win::sysinfo::Facts& f) {
    // The system's name, its architecture in brackets and its version, each
    // with the text around it; empty ones are left out.
    struct os_text_piece_t {
        std::string value;
        const char* open;
        const char* close;
    } parts[] = {
        {f.os_pretty_name.empty() ? f.kernel_name : f.os_pretty_name, "", ""},
        {f.machine, "(", ")"},
        {f.os_pretty_name.empty() ? f.kernel_release
                                  : (f.kernel_name + (f.kernel_release.empty() ? "" : " " + f.kernel_release)),
         "", ""},
    };
    std::string out;
    for (const os_text_piece_t& p : parts) {
        std::string v = tidy_brand(p.value);
        if (v.empty()) continue;
        if (!out.empty()) out += ' ';
        out += p.open + v + p.close;
    }
    if (out.empty()) out = "Unknown OS";
    // The pieces are trimmed and joined as UTF-8 and converted once, so the record and the log
    // hold CP932.
    return win::text::Utf8ToCp932(out);
}

void report_folders(const win::sysinfo::Facts& f, system_info_t& info) {
    log_printf_raw("Drive List:     ");
    // The order must match the folder indices in the header, because i also selects the entry in
    // info.folders. An absent volume leaves its entry zeroed.
    const win::sysinfo::Volume* vols[kReportFolderCount] = {&f.program, &f.user, &f.temporary};
    const char* labels[kReportFolderCount] = {"Program", "User", "Temporary"};
    const char* prefix = "";
    bool any = false;
    for (int i = 0; i < kReportFolderCount; ++i) {
        if (!vols[i]->present) continue;
        folder_entry_t& e = info.folders[i];
        e.present = 1;
        e.type = 3;
        e.total_bytes = vols[i]->total_bytes;
        e.free_bytes = vols[i]->free_bytes;
        // Both sizes are copied into strings because format_byte_size returns the same static
        // buffer each time; with bare pointers the line would show the free size twice.
        std::string total = format_byte_size(int64_t(e.total_bytes));
        std::string free = format_byte_size(int64_t(e.free_bytes));
        log_printf("%s %s: HDD %s(free: %s)", prefix, labels[i], total.c_str(), free.c_str());
        prefix = "                ";
        any = true;
    }
    if (!any) log_printf("%s", "");
}

}  // namespace

const char* format_byte_size(int64_t count) {
    static char buffer[64];
    static const char* const units[] = {"byte", "KB", "MB", "GB", "TB", "PB", "EB"};
    // Negative counts also take this branch and print as plain bytes.
    if (count < 1024) {
        std::snprintf(buffer, sizeof buffer, "%" PRId64 "%s", count, units[0]);
        return buffer;
    }
    int unit = 0;
    int64_t fraction = 0;
    while (unit + 1 < int(std::size(units))) {
        // The remainder must be taken before the division discards it. Each round overwrites the
        // last, so only the final unit's hundredths survive: 1572864 becomes 1536 with fraction 0,
        // then 1 with 512 * 100 / 1024 = 50, giving "1.50MB".
        fraction = (count % 1024) * 100 / 1024;
        count /= 1024;
        ++unit;
        if (count < 1024) break;
    }
    // Kilobytes print without a fraction, so 1536 gives "1KB".
    if (unit == 1)
        std::snprintf(buffer, sizeof buffer, "%" PRId64 "%s", count, units[unit]);
    else
        std::snprintf(buffer, sizeof buffer, "%" PRId64 ".%02d%s", count, int(fraction), units[unit]);
    return buffer;
}

const system_info_t* get_system_info() {
    if (g_collected) return &g_info;
    g_collected = true;
    set_library_search_folder("");
    g_info = system_info_t{};
    g_info.size = sizeof(system_info_t);
    g_info.logical_processors = 1;

    win::sysinfo::Facts f = win::sysinfo::Collect();
    // A count of zero from the collection is replaced by 1, so readers of the record always find
    // at least one processor.
    g_info.logical_processors = f.logical_processors ? f.logical_processors : 1;
    // The counts hold even when the processor cannot identify itself.
    g_info.physical_cores = f.physical_cores ? f.physical_cores : 1;
    g_info.processor_count = f.processor_count ? f.processor_count : 1;

    log_printf("\r\n[Information]");
    // Without processor identification the vendor, name, feature and clock fields stay empty or
    // zero, and no CPU lines are logged.
    if (f.has_cpuid) report_processor(f, g_info);

    // The layers below stand in for a current system: every capability bit is set.
    g_info.os_flags = foundation::report_detail::os_flags_for_version(10, 0);
    copy_field(g_info.os_name, os_text(f));
    log_printf("OS:              %s", g_info.os_name);

    copy_field(g_info.language, f.language);
    log_printf("Language:        %s", g_info.language);

    memory_status_t& m = g_info.memory;
    // The size of memory_status_t in bytes: two 4-byte fields and seven 8-byte ones.
    m.length = 64;
    m.memory_load = f.memory_load;
    m.total_physical = f.total_physical;
    m.available_physical = f.available_physical;
    // The page file figures count physical memory plus swap, not swap alone.
    m.total_page_file = f.total_physical + f.total_swap;
    m.available_page_file = f.available_physical + f.available_swap;
    m.total_virtual = f.total_virtual;
    m.available_virtual = f.available_virtual;
    log_printf("Memory:          %s", format_byte_size(int64_t(m.total_physical)));

    report_folders(f, g_info);

    if (!f.gl_renderer.empty()) {
        std::string g = f.gl_renderer;
        if (!f.gl_vendor.empty()) g += " (" + f.gl_vendor + ")";
        if (!f.gl_version.empty()) g += " " + f.gl_version;
        log_printf("Graphics:        %s", win::text::Utf8ToCp932(g).c_str());
    }
    return &g_info;
}

namespace {
// Forgets the collected record so that the next call reports again.
void reset_report() {
    // Pointers returned earlier stay valid, since g_info is static, but they show an empty record
    // until the next collection.
    g_collected = false;
    g_info = system_info_t{};
}
const foundation::StateReset kReportReset("foundation.report", foundation::kFoundationLayer, reset_report);
}  // namespace

namespace foundation::report_detail {

// Worked out from the newest flag down, each feeding the next, so a set bit implies all lower
// ones. Version 6.2 fails b4 and b3 and passes b2, b1 and b0, giving 7; 5.1 gives 0.
uint32_t os_flags_for_version(uint32_t major, uint32_t minor) {
    bool b4 = major >= 10;
    bool b3 = b4 || major >= 7 || (major == 6 && minor >= 3);
    bool b2 = b3 || major >= 7 || (major == 6 && minor >= 2);
    bool b1 = b2 || major >= 7 || (major == 6 && minor >= 1);
    bool b0 = b1 || major >= 6;
    return (b0 ? OS_VISTA_OR_LATER : 0) | (b1 ? OS_7_OR_LATER : 0) | (b2 ? OS_8_OR_LATER : 0) |
           (b3 ? OS_8_1_OR_LATER : 0) | (b4 ? OS_10_OR_LATER : 0);
}

}  // namespace foundation::report_detail
