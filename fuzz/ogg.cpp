// Ogg Vorbis decoding over hostile bytes: the memory stream read to its end,
// and the decoder entry for files that start with "Ogg".
#include <cstddef>
#include <cstdint>
#include <vector>

#include "foundation/system/log.h"
#include "media/sound/sound_decode.h"
#include "platform/dsound/decoders.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool quiet = [] {
        set_logging_enabled(0);
        return true;
    }();
    (void)quiet;

    {
        win::OggVorbisStream stream;
        if (stream.Open(data, size) == 0) {
            const win::WAVEFORMATEX& f = stream.format();
            if (f.nChannels < 1 || f.nChannels > 8 || f.nBlockAlign != f.nChannels * 2) __builtin_trap();
            // Read in pieces, at most 16 MiB in all.
            std::vector<win::BYTE> piece(4093);
            size_t total = 0;
            while (total < (16u << 20)) {
                size_t n = stream.Read(piece.data(), piece.size());
                if (n > piece.size()) __builtin_trap();
                if (n == 0) break;
                total += n;
            }
        }
    }

    if (size >= 3 && data[0] == 'O' && data[1] == 'g' && data[2] == 'g') {
        win::WAVEFORMATEX f{};
        // The size alone, then the whole stream when it is small, else a prefix.
        win::DWORD whole = DecodeSoundData("fuzz", data, size, size, &f, nullptr, 0, 1.0f);
        win::DWORD max_bytes = whole <= (4u << 20) ? 0 : (1u << 20);
        win::BYTE* out = nullptr;
        win::DWORD n = DecodeSoundData("fuzz", data, size, size, &f, &out, max_bytes, size % 2 ? 1.0f : 0.5f);
        if (n && !out) __builtin_trap();
        if (n > (max_bytes ? max_bytes : whole)) __builtin_trap();
        FreeSoundData(out);
    }
    return 0;
}
