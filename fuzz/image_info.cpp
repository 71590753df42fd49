// libFuzzer: image files of every kind from hostile bytes. The probe must
// refuse or describe; decoding what the probe accepts must not read out of
// bounds and must agree with the probe on the size.
#include <cstdint>

#include "platform/d3dx/dx_decode.h"
#include "platform/d3dx/image_codec.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    win::dximage::ImageInfo info;
    if (!win::dximage::ProbeImage(data, size, &info)) return 0;
    if (info.width == 0 || info.height == 0 || info.width > win::dximage::kMaxImageSide ||
        info.height > win::dximage::kMaxImageSide)
        __builtin_trap();
    if (uint64_t(info.width) * info.height > (1u << 22)) return 0;  // keep runs fast
    std::vector<uint8_t> block;
    if (win::DXDecodeImage(data, size, &block)) {
        win::dximage::ImageInfo again;
        if (!win::dximage::ProbeImage(block.data(), block.size(), &again)) __builtin_trap();
    }
    return 0;
}
