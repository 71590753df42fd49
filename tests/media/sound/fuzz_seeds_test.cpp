// The seeds of the Ogg Vorbis fuzz target (fuzz/corpus/ogg/) come from the
// fixture writer. Run with ORVEN4_WRITE_FUZZ_SEEDS=1 this test writes them
// anew; otherwise it checks that every committed seed still decodes, so the
// fuzzer starts from streams that reach the sample decoder.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "media/sound/sound_decode.h"
#include "tests/media/sound/fixtures.h"
#include "tests/support/fake_platform.h"

namespace {

namespace fs = std::filesystem;

struct Seed {
    const char* file;
    int channels, rate, frames;
    bool headers_only;  // only the pages of the three headers: nothing to decode
};
constexpr Seed kSeeds[] = {
    {"mono_8000.ogg", 1, 8000, 800, false},
    {"stereo_22050.ogg", 2, 22050, 2205, false},
    {"short_44100.ogg", 2, 44100, 100, false},
    {"headers_only.ogg", 1, 8000, 800, true},
};

std::string MakeSeed(const Seed& s) {
    std::vector<float> samples(size_t(s.frames) * size_t(s.channels));
    for (int i = 0; i < s.frames; ++i)
        for (int c = 0; c < s.channels; ++c)
            samples[size_t(i * s.channels + c)] = float(0.5 * std::sin(i * (c + 1) * 0.07));
    std::string ogg = soundtest::MakeOgg(s.channels, s.rate, samples);
    if (s.headers_only) {
        // Keep the pages of the three headers: those before the first page
        // with a granule position (the first that carries samples).
        size_t end = 0;
        while (end + 27 <= ogg.size()) {
            const auto* p = reinterpret_cast<const unsigned char*>(ogg.data() + end);
            uint64_t granule = 0;
            for (int k = 7; k >= 0; --k) granule = granule << 8 | p[6 + k];
            if (granule != 0) break;
            size_t segments = p[26], body = 0;
            for (size_t k = 0; k < segments; ++k) body += p[27 + k];
            end += 27 + segments + body;
        }
        ogg.resize(end);
    }
    return ogg;
}

fs::path SeedFolder() { return fs::path(ORVEN4_SOURCE_DIR) / "fuzz" / "corpus" / "ogg"; }

class OggFuzzSeeds : public testsupport::FakePlatformTest {};

TEST_F(OggFuzzSeeds, DecodeAsTheirNamesSay) {
    const bool write = std::getenv("ORVEN4_WRITE_FUZZ_SEEDS") != nullptr;
    if (write) fs::create_directories(SeedFolder());
    for (const Seed& s : kSeeds) {
        const fs::path path = SeedFolder() / s.file;
        if (write) {
            std::ofstream(path, std::ios::binary) << MakeSeed(s);
        }
        std::ifstream in(path, std::ios::binary);
        ASSERT_TRUE(in) << path;
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_LT(bytes.size(), 8192u) << s.file << ": seeds stay small";
        WAVEFORMATEX f{};
        BYTE* data = nullptr;
        DWORD n = DecodeSoundData(s.file, reinterpret_cast<const BYTE*>(bytes.data()), bytes.size(), bytes.size(),
                                  &f, &data, 0, 1.0f);
        FreeSoundData(data);
        EXPECT_EQ(n, s.headers_only ? 0u : DWORD(s.frames * s.channels * 2)) << s.file;
        if (n) {
            EXPECT_EQ(f.nChannels, s.channels) << s.file;
            EXPECT_EQ(f.nSamplesPerSec, DWORD(s.rate)) << s.file;
        }
    }
}

}  // namespace
