// Image cells: rectangles of image files that the image and number drawers
// show, one record of the "btImage" table each or one built from a whole
// image file. The table belongs to the battle data, asked through the
// battle's contract (contracts/battle.h); its stand-in answers that no cell
// exists.
#pragma once
#include <cstdint>
#include <string>

namespace ronsel::shape {

// One "btImage" record (100 bytes, little-endian, in file order).
struct image_record_t {
    int32_t id = 0;
    float x_offset = 0.0f;  // of the top-left corner from the anchor; NaN: -width / 2
    float y_offset = 0.0f;  // NaN: -height / 2
    float left = 0.0f, top = 0.0f, right = 0.0f, bottom = 0.0f;  // texture pixels
    float advance = 0.0f;   // as a glyph of a number; NaN: the cell's width
    int32_t marker = 0;     // -1 in cells built from files
    char file[64] = {};     // image name under the system-image path key; may fill the field

    float cell_width() const noexcept { return right - left; }
    float cell_height() const noexcept { return bottom - top; }
    // The offsets and the advance with NaN replaced by their defaults.
    float x_origin() const noexcept;
    float y_origin() const noexcept;
    float glyph_advance() const noexcept;
    // The image name read within its field; "" (and one log line) for a name
    // that is no bare resource name.
    std::string file_name() const;
};
static_assert(sizeof(image_record_t) == 100);
using image_cell_t = image_record_t;

// The name, relative to the program folder, of a bare image name placed by
// the system-image path key (its folder, default extension and fallback);
// "" for a refused name.
std::string system_image_name(const std::string& name);

// The record of that id (the table is loaded first when it must be), or null.
const image_cell_t* find_image_cell(int32_t id);
// Changes whenever the table's records were freed or loaded again, so that a
// holder of record pointers knows they are stale.
uint32_t image_cell_generation();

}  // namespace ronsel::shape
