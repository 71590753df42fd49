// RIFF/WAVE chunks and the decoder entry over hostile bytes.
#include <cstddef>
#include <cstdint>
#include <string>

#include "foundation/system/log.h"
#include "media/sound/sound_decode.h"
#include "platform/dsound/decoders.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool quiet = [] {
        set_logging_enabled(0);
        return true;
    }();
    (void)quiet;
    win::WaveFileInfo info;
    std::string why;
    // As a whole file, and as a prefix of a longer one.
    if (win::ParseWaveFile(data, size, size, &info, &why)) {
        if (info.data_offset + info.data_size > size) __builtin_trap();
    }
    win::ParseWaveFile(data, size / 2, size, &info, &why);
    if (size >= 4 && data[0] == 'R') {
        win::WAVEFORMATEX f{};
        win::BYTE* out = nullptr;
        win::DWORD n = DecodeSoundData("fuzz", data, size, size, &f, &out, size % 2 ? 0 : 65536, 2.0f);
        if (n && !out) __builtin_trap();
        FreeSoundData(out);
        DecodeSoundData("fuzz", data, size, size, &f, nullptr, 0, 1.0f);
    }
    return 0;
}
