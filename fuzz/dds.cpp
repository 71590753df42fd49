// libFuzzer: DDS files from hostile bytes. The reader must refuse or decode
// without reading out of bounds; every compressed level it reports must lie
// inside the input.
#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/d3dx/image_codec.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Start every input as a DDS file so the fuzzer spends its time on the header fields.
    std::vector<uint8_t> file(size + 4);
    std::memcpy(file.data(), "DDS ", 4);
    if (size) std::memcpy(file.data() + 4, data, size);
    win::dximage::ImageInfo info;
    if (!win::dximage::ProbeImage(file.data(), file.size(), &info)) return 0;
    if (uint64_t(info.width) * info.height > (1u << 22)) return 0;  // keep runs fast
    win::dximage::DecodedImage image;
    win::dximage::DecodeImage(file.data(), file.size(), &image);
    for (uint32_t level = 0; level < info.mip_levels; ++level) {
        const uint8_t* blocks = nullptr;
        size_t bytes = 0;
        uint32_t w = 0, h = 0;
        if (!win::dximage::DdsCompressedLevel(file.data(), file.size(), 0, level, &blocks, &bytes, &w, &h)) break;
        if (blocks < file.data() || blocks + bytes > file.data() + file.size()) __builtin_trap();
    }
    return 0;
}
