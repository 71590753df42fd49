#include "rlib/image_cells.h"

#include <cmath>
#include <cstring>

#include "foundation/files/path_keys.h"
#include "foundation/files/resource_path.h"
#include "foundation/system/log.h"
#include "foundation/system/seam_log.h"

namespace ronsel::shape {

float image_record_t::x_origin() const noexcept { return std::isnan(x_offset) ? -cell_width() / 2 : x_offset; }
float image_record_t::y_origin() const noexcept { return std::isnan(y_offset) ? -cell_height() / 2 : y_offset; }
float image_record_t::glyph_advance() const noexcept { return std::isnan(advance) ? cell_width() : advance; }

std::string image_record_t::file_name() const {
    std::string name(file, strnlen(file, sizeof file));
    if (const char* problem = resource_name_problem(name, true)) {
        log_printf("%s", resource_name_refusal("btImage", name, problem).c_str());
        return {};
    }
    return name;
}

std::string system_image_name(const std::string& name) {
    if (name.empty()) return {};
    const std::string path = make_path(22, name.c_str());
    const std::string folder = program_folder_path();
    if (path.size() <= folder.size() || path.compare(0, folder.size(), folder) != 0) return {};
    return path.substr(folder.size());
}

namespace {

const image_cell_t* no_cell(int32_t) {
    foundation::seam_called("btImage table");
    return nullptr;
}
uint32_t no_generation() { return 0; }

image_cell_source_t& installed() {
    static image_cell_source_t s{no_cell, no_generation};
    return s;
}

}  // namespace

void install_image_cell_source(const image_cell_source_t& source) {
    installed().find = source.find ? source.find : no_cell;
    installed().generation = source.generation ? source.generation : no_generation;
}

const image_cell_t* find_image_cell(int32_t id) { return installed().find(id); }
uint32_t image_cell_generation() { return installed().generation(); }

}  // namespace ronsel::shape
