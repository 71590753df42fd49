/*
 * Packs the build's version numbers into one record and derives the integer, script and text forms
 * from it. The deriving functions in version_detail take the record as a parameter and accept
 * null; the public ones pass them the single record that get_program_version builds on its first
 * call.
 */
#include "foundation/system/version.h"

#include <algorithm>
#include <cstdio>

#include "foundation/system/encoding.h"
#include "platform/win32/windows.h"

#ifndef ORVEN4_VERSION_MAJOR
// Each part falls back to 0 when the build does not define it.
#define ORVEN4_VERSION_MAJOR 0
#endif
#ifndef ORVEN4_VERSION_MINOR
#define ORVEN4_VERSION_MINOR 0
#endif
#ifndef ORVEN4_VERSION_PATCH
#define ORVEN4_VERSION_PATCH 0
#endif

namespace {

constexpr const char* kProductDescription = "orven4";
constexpr const char* kLegalCopyright = "Quellmoor";
// The about text of the message table.
constexpr const char* kAboutFormat = "%s Ver.%d.%02d%s%sCopyright %s";

}  // namespace

namespace foundation::version_detail {

fixed_version_info_t make_record(uint16_t major, uint16_t minor, uint16_t third, uint16_t fourth) {
    fixed_version_info_t v;
    // Two 16-bit parts share a word, the first in the high half: 1.2 gives 0x00010002. File and
    // product versions are equal.
    v.file_version_ms = v.product_version_ms = (uint32_t(major) << 16) | minor;
    v.file_version_ls = v.product_version_ls = (uint32_t(third) << 16) | fourth;
    return v;
}

uint32_t version_number(const fixed_version_info_t* v) {
    if (!v) return 0;
    uint32_t major = v->product_version_ms >> 16, minor = v->product_version_ms & 0xFFFF;
    uint32_t third = v->product_version_ls >> 16;
    // Version 1.2.3 gives 0x01020003. Major and minor keep to separate bits only while minor is
    // below 256.
    return (((major << 8) | minor) << 16) | third;
}

uint16_t script_version(const fixed_version_info_t* v) {
    // The same value as version 1.0.0 gives.
    if (!v) return 256;
    uint32_t major = v->product_version_ms >> 16, minor = v->product_version_ms & 0xFFFF;
    uint32_t third = v->product_version_ls >> 16;
    // Version 1.2.3 gives 256 + 23 = 279. The cap keeps the low part from spilling into major:
    // 1.30.0 gives 256 + 255 = 511.
    return uint16_t(std::min<uint32_t>(major, 255) * 256 + std::min<uint32_t>(minor * 10 + third, 255));
}

std::u16string about_text(const std::string& description, const fixed_version_info_t* v,
                          const std::string& copyright, bool two_lines) {
    int major = 0, minor = 0, third = 0;
    if (v) {
        major = int(v->product_version_ms >> 16);
        minor = int(v->product_version_ms & 0xFFFF);
        third = int(v->product_version_ls >> 16);
    }
    // A third part of 0 gives an empty string, 1 gives "a" and 3 gives "c", so 1.2.3 reads
    // "Ver.1.02c". The letters run out after 26.
    char letter[2] = {third ? char('a' - 1 + third) : '\0', '\0'};
    char buffer[4096];
    std::snprintf(buffer, sizeof buffer, kAboutFormat, description.c_str(), major, minor, letter,
                  two_lines ? "\r\n" : " ", copyright.c_str());
    return to_wide_string(CP_THREAD_ACP, buffer, -1);
}

}  // namespace foundation::version_detail

const std::string& get_exe_path() {
    // Asked for once, on the first call; later calls return the same string.
    static const std::string path = backend::files().ProgramFile();
    return path;
}

const std::string& get_product_description() {
    static const std::string description = kProductDescription;
    return description;
}

const fixed_version_info_t* get_program_version() {
    static const fixed_version_info_t record = foundation::version_detail::make_record(
        ORVEN4_VERSION_MAJOR, ORVEN4_VERSION_MINOR, ORVEN4_VERSION_PATCH, 0);
    return &record;
}

uint32_t get_version_number() { return foundation::version_detail::version_number(get_program_version()); }

uint16_t get_script_version() { return foundation::version_detail::script_version(get_program_version()); }

std::u16string build_about_text(bool two_lines) {
    return foundation::version_detail::about_text(get_product_description(), get_program_version(), kLegalCopyright,
                                                  two_lines);
}
