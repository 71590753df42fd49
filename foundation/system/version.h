// Program identity and version: the program path, the product description
// ("orven4") and the product version, which comes from the build.
#pragma once
#include <cstdint>
#include <string>

// The fixed version record, field for field as the version resource's.
struct fixed_version_info_t {
    uint32_t signature = 0xFEEF04BD;
    uint32_t struct_version = 0x00010000;
    uint32_t file_version_ms = 0, file_version_ls = 0;
    uint32_t product_version_ms = 0, product_version_ls = 0;
    uint32_t file_flags_mask = 0x3F, file_flags = 0;
    uint32_t file_os = 0x00040004;  // NT, 32-bit Windows
    uint32_t file_type = 1;         // application
    uint32_t file_subtype = 0;
    uint32_t file_date_ms = 0, file_date_ls = 0;
};
static_assert(sizeof(fixed_version_info_t) == 13 * 4);

// The program file's full path (engine form).
const std::string& get_exe_path();
const std::string& get_product_description();
// Never null here: the version is built in.
const fixed_version_info_t* get_program_version();
// ((major << 8) | minor) << 16 | third; 0 without a record.
uint32_t get_version_number();
// min(major, 255) * 256 + min(minor * 10 + third, 255); 256 without a record.
uint16_t get_script_version();
// "%s Ver.%d.%02d%s%sCopyright %s": description, major, minor, the letter of
// the third part, "\r\n" (two lines) or " ", copyright.
std::u16string build_about_text(bool two_lines);

namespace foundation::version_detail {
uint32_t version_number(const fixed_version_info_t* v);
uint16_t script_version(const fixed_version_info_t* v);
fixed_version_info_t make_record(uint16_t major, uint16_t minor, uint16_t third, uint16_t fourth);
std::u16string about_text(const std::string& description, const fixed_version_info_t* v,
                          const std::string& copyright, bool two_lines);
}  // namespace foundation::version_detail
