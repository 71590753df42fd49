/*
 * Resolves what an image record leaves open, namely NaN offsets and an unchecked file name, and
 * passes cell lookups on to the battle contract.
 */
#include "rlib/image_cells.h"

#include <cmath>
#include <cstring>

#include "contracts/battle.h"
#include "foundation/files/path_keys.h"
#include "foundation/files/resource_path.h"
#include "foundation/system/log.h"

namespace ronsel::shape {

// NaN marks an unset value, since zero is a valid offset. A cell 30 wide then starts at -15.
float image_record_t::x_origin() const noexcept { return std::isnan(x_offset) ? -cell_width() / 2 : x_offset; }
float image_record_t::y_origin() const noexcept { return std::isnan(y_offset) ? -cell_height() / 2 : y_offset; }
float image_record_t::glyph_advance() const noexcept { return std::isnan(advance) ? cell_width() : advance; }

std::string image_record_t::file_name() const {
    // A name filling all 64 bytes has no terminator, so the search must stop at the field's end.
    std::string name(file, strnlen(file, sizeof file));
    if (const char* problem = resource_name_problem(name, true)) {
        log_printf("%s", resource_name_refusal("btImage", name, problem).c_str());
        return {};
    }
    return name;
}

std::string system_image_name(const std::string& name) {
    return key_path_below_program(22, name.c_str());
}

const image_cell_t* find_image_cell(int32_t id) { return contracts::battle().FindImageCell(id); }
uint32_t image_cell_generation() { return contracts::battle().ImageCellGeneration(); }

}  // namespace ronsel::shape
