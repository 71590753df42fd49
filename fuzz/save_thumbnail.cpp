// libFuzzer: a save-slot thumbnail (a BMP picture with the "SVIB" block) from
// hostile bytes: finding and checking the block, taking the picture back out,
// stripping the description's markup and inserting a block anew.
#include <cstdint>

#include "foundation/files/save_slots.h"
#include "foundation/system/log.h"
#include "platform/win32/debug.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool once = [] {
        win::SetDebugOutputEnabled(false);
        set_logging_enabled(0);
        return true;
    }();
    (void)once;
    size_t at = 0;
    if (find_thumbnail_block(data, size, &at)) {
        std::vector<uint8_t> picture = thumbnail_picture(data, size, at);
        if (picture.size() + kThumbnailBlockSize != size) __builtin_trap();
    }
    int slot = size > 0 ? data[0] % kSlotCount : 0;
    save_thumbnail_block_t block;
    if (validate_thumbnail_block(data, size, slot, &block, &at)) {
        std::string text = strip_message_markup(std::string_view(block.description, __builtin_strlen(block.description)));
        (void)text;
    }
    // The bytes as a description, and as a picture to label.
    strip_message_markup(std::string_view(reinterpret_cast<const char*>(data), size));
    std::vector<uint8_t> file = make_thumbnail_file(data, size, slot, true, "text");
    // (A picture whose pixel offset is not where its headers end gets a block the reader does not find.)
    validate_thumbnail_block(file.data(), file.size(), slot, nullptr, nullptr);
    return 0;
}
