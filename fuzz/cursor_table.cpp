// Fuzz target: the cursor description file ("mainCursor.dat", a loose file a
// user can replace): its records, the image clamp and the animation frames of
// every shape, whatever the stored values.
#include <cstddef>
#include <cstdint>

#include "foundation/system/log.h"
#include "shell/cursor.h"
#include "shell/game_settings.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    set_logging_enabled(0);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    shell::game_settings().CursorImage = size ? int8_t(data[0]) : 2;
    shell::set_cursor_table_bytes(data, size);
    const auto& table = shell::cursor_table();
    if (table.size() != size / shell::kCursorRecordSize) __builtin_trap();
    const int image = shell::game_settings().CursorImage;
    if (image < 0 || (!table.empty() && size_t(image) >= table.size())) __builtin_trap();
    for (const shell::CursorRecord& r : table) {
        if (r.name.size() > 64 || r.image.size() > 32) __builtin_trap();
        for (const auto& a : r.animations) {
            for (double clock : {0.0, 0.001, 0.5, 1e6}) {
                const int frame = shell::cursor_frame(a, clock);
                if (frame < 0 || (frame > 0 && frame >= a.frames)) __builtin_trap();
            }
        }
        for (const auto& hot : r.hot_spots) (void)shell::cursor_glide_step(double(hot.x), int(hot.y), r.cell_width);
    }
    return 0;
}
