// MPEG audio frame headers, ID3v2 skipping and the conversion of what follows.
#include <cstddef>
#include <cstdint>

#include "foundation/system/log.h"
#include "media/sound/sound_decode.h"
#include "platform/dsound/decoders.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool quiet = [] {
        set_logging_enabled(0);
        return true;
    }();
    (void)quiet;
    size_t tag = win::Id3v2TagLength(data, size);
    if (tag > size) __builtin_trap();
    win::MPEGLAYER3WAVEFORMAT f;
    if (win::ReadMpegFrameHeader(data + tag, size - tag, &f)) {
        if (f.wfx.nAvgBytesPerSec == 0 || f.wfx.nSamplesPerSec == 0) __builtin_trap();
    }
    // The whole decoder path of an MPEG file (bounded output).
    if (win::IsMpegFrameSync(data + tag, size - tag)) {
        win::BYTE* out = nullptr;
        DecodeSoundData("fuzz", data, size, size, nullptr, &out, 1 << 16, 1.0f);
        FreeSoundData(out);
    }
    return 0;
}
