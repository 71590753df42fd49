// Decoding sound files: WAVE chunks with hostile lengths, Ogg Vorbis from
// memory, MPEG audio between ID3 tags, gain.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "media/sound/sound_decode.h"
#include "platform/dsound/acm.h"
#include "platform/dsound/decoders.h"
#include "platform/dsound/fake/fake_dsound.h"
#include "platform/win32/fake/memory_files.h"
#include "tests/media/sound/fixtures.h"
#include "tests/support/fake_platform.h"

namespace {

using namespace soundtest;

class SoundDecode : public testsupport::FakePlatformTest {
protected:
    void SetUp() override {
        FakePlatformTest::SetUp();
        testsupport::MakeUserFolder();
    }
    void Put(const std::string& name, const std::string& bytes) {
        platform::fake::Files().WriteFile("\\game\\" + name, bytes);
    }
    // Decodes into a new block; the bytes in out.
    DWORD Decode(const std::string& name, WAVEFORMATEX* f, std::string* out, DWORD maxBytes = 0, float gain = 1) {
        // Starts null because a refused file leaves it so; out then becomes empty instead of
        // keeping the bytes of an earlier call.
        BYTE* data = nullptr;
        DWORD n = DecodeSoundFile(resource_path_t::program_built(("\\game\\" + name).c_str()), f, &data, maxBytes, gain);
        // The bytes are copied out before the block is given back below, since the caller owns it.
        if (out) out->assign(reinterpret_cast<char*>(data), data ? n : 0);
        FreeSoundData(data);
        return n;
    }
};

TEST_F(SoundDecode, WaveWithExtraChunksAndShortMaxBytesPadding) {
    std::string pcm(1000, '\x11');
    // The LIST chunk comes first and the format body has two bytes more than the plain one, so the
    // reader must step by the chunk lengths; fixed offsets would miss the data.
    Put("a.wav", MakeRiff({{"LIST", std::string(7, 'x')},  // odd length: padded
                           {"fmt ", FmtBody(WAVE_FORMAT_PCM, 2, 22050, 16) + std::string(2, '\0')},
                           {"data", pcm}}));
    WAVEFORMATEX f{};
    std::string out;
    EXPECT_EQ(Decode("a.wav", &f, &out), 1000u);
    EXPECT_EQ(out, pcm);
    EXPECT_EQ(f.wFormatTag, WAVE_FORMAT_PCM);
    EXPECT_EQ(f.nChannels, 2);
    EXPECT_EQ(f.nSamplesPerSec, 22050u);
    // 22050 samples of 2 channels at 2 bytes each: 88200.
    EXPECT_EQ(f.nAvgBytesPerSec, 88200u);
    // maxBytes above the data size: exactly maxBytes, the rest zero.
    EXPECT_EQ(Decode("a.wav", &f, &out, 4096), 4096u);
    EXPECT_EQ(out.substr(0, 1000), pcm);
    // 4096 - 1000 leaves 3096 bytes of padding.
    EXPECT_EQ(out.substr(1000), std::string(3096, '\0'));
    // Size only.
    EXPECT_EQ(DecodeSoundFile(resource_path_t::program_built("\\game\\a.wav"), &f, nullptr, 0, 1), 1000u);
}

TEST_F(SoundDecode, BrokenWaveFilesAreRefusedWithALogLine) {
    const std::string fmt16 = FmtBody(WAVE_FORMAT_PCM, 1, 8000, 16);
    std::string cut = MakeWave(1, 8000, 16, std::string(400, 'a'));
    // The last two rows pass an explicit length of 20 because their literals hold zero bytes,
    // which would otherwise end the string early. They differ in outcome: a huge length with a
    // whole format body behind it is read, and the search then finds no data chunk, while a length
    // of 16 with only 8 bytes left is past the end.
    struct Case {
        const char* what;
        std::string bytes;
        const char* reason;
    } cases[] = {
        {"empty", "", "not a RIFF/WAVE file."},
        {"short", "RIFF\x04\0\0\0WA", "not a RIFF/WAVE file."},
        {"not riff", std::string(64, 'z'), "not a RIFF/WAVE file."},
        {"no data", MakeRiff({{"fmt ", fmt16}}), "no data chunk."},
        {"no fmt", MakeRiff({{"data", "abcd"}}), "data chunk before the format chunk."},
        {"fmt short", MakeRiff({{"fmt ", fmt16.substr(0, 12)}, {"data", "ab"}}), "format chunk too short."},
        {"float", MakeRiff({{"fmt ", FmtBody(3, 1, 8000, 32)}, {"data", "abcd"}}), "unsupported format (not PCM)."},
        {"extensible", MakeRiff({{"fmt ", FmtBody(0xFFFE, 2, 8000, 16)}, {"data", "abcd"}}),
         "unsupported format (not PCM)."},
        {"zero block", MakeRiff({{"fmt ", FmtBody(WAVE_FORMAT_PCM, 0, 8000, 16)}, {"data", "abcd"}}),
         "bad PCM format."},
        {"huge fmt length", std::string("RIFF\x20\0\0\0WAVEfmt \xFF\xFF\xFF\x7F", 20) + fmt16, "no data chunk."},
        {"fmt cut", std::string("RIFF\x20\0\0\0WAVEfmt \x10\0\0\0", 20) + fmt16.substr(0, 8),
         "format chunk past the end of the file."},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.what);
        Put("bad.wav", c.bytes);
        WAVEFORMATEX f{};
        BYTE* data = nullptr;
        // A refusal has three signs: 0 bytes, no block to free, and one line with the path and the
        // reason.
        EXPECT_EQ(DecodeSoundFile(resource_path_t::program_built("\\game\\bad.wav"), &f, &data, 0, 1), 0u);
        EXPECT_EQ(data, nullptr);
        EXPECT_NE(ReadLog().find(std::string("dslib:WAVE Error(\\game\\bad.wav): ") + c.reason), std::string::npos)
            << ReadLog();
    }
}

TEST_F(SoundDecode, DataLengthIsBoundedByTheFile) {
    // The data chunk claims 1 MiB; the file holds 100 bytes of it.
    std::string file = MakeWave(1, 8000, 16, std::string(100, 'q'));
    // Bytes 40 to 43 are the data chunk's length, low byte first: 00 00 10 00 reads as 0x100000,
    // which is 1048576.
    file[40] = 0;
    file[41] = 0;
    file[42] = 0x10;
    file[43] = 0;
    Put("long.wav", file);
    std::string out;
    // The format pointer may be null when only the bytes matter.
    EXPECT_EQ(Decode("long.wav", nullptr, &out), 100u);
    EXPECT_EQ(out, std::string(100, 'q'));
}

TEST_F(SoundDecode, Gain) {
    // Results are clamped, not wrapped: 20000 * 2 stops at 32767. Fractions are cut toward zero,
    // so 101 * 0.5 gives 50 and -101 gives -50. 8-bit samples are unsigned around 128, so 130 is 2
    // above silence and becomes 132, while 200 would reach 272 and stops at 255.
    struct Case {
        WORD bits;
        std::string in;
        float gain;
        std::string out;
    } cases[] = {
        {16, Pcm16({20000, -20000, 1000, -3}), 2.0f, Pcm16({32767, -32768, 2000, -6})},
        {16, Pcm16({101, -101}), 0.5f, Pcm16({50, -50})},
        {8, std::string{char(128), char(200), char(20), char(130)}, 2.0f,
         std::string{char(128), char(255), char(0), char(132)}},
    };
    for (auto& c : cases) {
        Put("g.wav", MakeWave(1, 8000, c.bits, c.in));
        std::string out;
        Decode("g.wav", nullptr, &out, 0, c.gain);
        EXPECT_EQ(out, c.out) << c.bits << " bits, gain " << c.gain;
    }
}

TEST_F(SoundDecode, OggVorbisFromMemory) {
    // One second of interleaved stereo; the loop steps by two and gives both channels the same
    // sine.
    std::vector<float> samples(2 * 22050);
    for (size_t i = 0; i < samples.size(); i += 2)
        samples[i] = samples[i + 1] = 0.5f * float(std::sin(2 * M_PI * 440.0 * double(i / 2) / 22050.0));
    Put("s.ogg", MakeOgg(2, 22050, samples));
    WAVEFORMATEX f{};
    // Asked without data: the full PCM size, nothing decoded.
    EXPECT_EQ(DecodeSoundFile(resource_path_t::program_built("\\game\\s.ogg"), &f, nullptr, 0, 1), 22050u * 4);
    EXPECT_EQ(f.nChannels, 2);
    EXPECT_EQ(f.nSamplesPerSec, 22050u);
    EXPECT_EQ(f.wBitsPerSample, 16);
    EXPECT_EQ(f.nBlockAlign, 4);
    std::string out;
    // 22050 frames of two 16-bit samples make 88200 bytes, the same number the size query gave.
    ASSERT_EQ(Decode("s.ogg", &f, &out), 22050u * 4);
    // The decoded sine is close to the original in the middle.
    int16_t s[2];
    // Byte 4 * 1000 is the start of frame 1000, whose left sample is samples[2000] in the
    // interleaved source. Vorbis is lossy, so the match is only within 0.05.
    std::memcpy(s, out.data() + 4 * 1000, 4);
    EXPECT_NEAR(s[0] / 32767.0, samples[2000], 0.05);
    // A prefix limit.
    EXPECT_EQ(Decode("s.ogg", &f, &out, 4000), 4000u);
}

TEST_F(SoundDecode, BrokenOggIsLogged) {
    // Only the four-byte page mark is right. The check stops at the colon, as the reason after it
    // comes from the decoder and is not pinned down.
    Put("b.ogg", "OggS" + std::string(200, '\x01'));
    EXPECT_EQ(Decode("b.ogg", nullptr, nullptr), 0u);
    EXPECT_NE(ReadLog().find("dslib:Ogg/Vorbis Error(\\game\\b.ogg): "), std::string::npos) << ReadLog();
}

TEST_F(SoundDecode, MpegBetweenId3Tags) {
    // An ID3v2 length has seven bits to a byte, so 00 00 01 00 means 128, not 256. It leaves out
    // the ten-byte header.
    std::string id3 = std::string("ID3\x03\x00\x00\x00\x00\x01\x00", 10) + std::string(128, 'i');  // 128-byte tag
    // The old tag at the end has a fixed size of 128 bytes: the three letters and 125 more.
    std::string tag1 = "TAG" + std::string(125, 't');
    Put("m.mp3", id3 + MpegSilence(20) + tag1);
    WAVEFORMATEX f{};
    std::string out;
    DWORD n = Decode("m.mp3", &f, &out);
    EXPECT_EQ(f.wFormatTag, WAVE_FORMAT_PCM) << ReadLog();
    EXPECT_EQ(f.nChannels, 2);
    EXPECT_EQ(f.nSamplesPerSec, 44100u);
    EXPECT_EQ(f.wBitsPerSample, 16);
    // A frame decodes to 1152 samples of 4 bytes, 4608 in all. The lower bound lets the decoder
    // hold back up to three of the twenty frames.
    EXPECT_GE(n, 17u * 4608);
    EXPECT_LE(n, 20u * 4608);
    // The output ends on a whole stereo sample.
    EXPECT_EQ(n % 4, 0u);
    EXPECT_EQ(out, std::string(n, '\0'));
}

TEST_F(SoundDecode, VariableBitRateMpegDecodesWhole) {
    // A first frame at 320 kbit/s makes the size estimate far too small for
    // the 50 frames at 32 kbit/s after it.
    std::string fast(1044, '\0'), slow(104, '\0');
    fast[0] = slow[0] = char(0xFF);
    fast[1] = slow[1] = char(0xFB);
    fast[2] = char(0xE0);
    slow[2] = char(0x10);
    std::string file = fast;
    for (int i = 0; i < 50; ++i) file += slow;
    Put("vbr.mp3", file);
    std::string out;
    DWORD n = Decode("vbr.mp3", nullptr, &out);
    EXPECT_GE(n, 49u * 4608);
    EXPECT_LE(n, 51u * 4608);
    EXPECT_EQ(out.size(), n);
    // The size query must agree with the full decode, so a guess from the first header will not
    // do; callers may size a buffer by it.
    EXPECT_EQ(DecodeSoundFile(resource_path_t::program_built("\\game\\vbr.mp3"), nullptr, nullptr, 0, 1), n);
    // The limit is exact even in the middle of a frame, since 10000 is not a multiple of 4608.
    EXPECT_EQ(Decode("vbr.mp3", nullptr, &out, 10000), 10000u);
}

TEST_F(SoundDecode, BrokenMpegHeadersAreRefused) {
    // Explicit lengths keep the zero bytes in the headers. The last row has a well-formed header,
    // so there it is the garbage behind it that must be turned down.
    struct Case {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"reserved layer", std::string("\xFF\xF9\x90\x00", 4) + std::string(400, '\0')},
        {"bad bit rate", std::string("\xFF\xFB\xF0\x00", 4) + std::string(400, '\0')},
        {"free format", std::string("\xFF\xFB\x00\x00", 4) + std::string(400, '\0')},
        {"sync only", std::string("\xFF\xFB", 2)},
        {"garbage frames", std::string("\xFF\xFB\x90\x00", 4) + std::string(2000, '\xA5')},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.what);
        Put("x.mp3", c.bytes);
        BYTE* data = nullptr;
        EXPECT_EQ(DecodeSoundFile(resource_path_t::program_built("\\game\\x.mp3"), nullptr, &data, 0, 1), 0u);
        EXPECT_EQ(data, nullptr);
        EXPECT_NE(ReadLog().find("dslib:ACM Error(\\game\\x.mp3): "), std::string::npos);
    }
}

TEST_F(SoundDecode, MissingFileAndScriptedDecodeFailure) {
    EXPECT_EQ(Decode("none.wav", nullptr, nullptr), 0u);
    // This message shows the path with forward slashes, unlike the decoder errors above.
    EXPECT_NE(ReadLog().find("/game/none.wav is not found."), std::string::npos) << ReadLog();
    Put("ok.wav", MakeWave(1, 8000, 16, std::string(10, 'a')));
    // One scripted failure is used up by the first Decode; the second reads the same file and gets
    // its 10 bytes.
    platform::fake::DSound().FailDecode(1);
    EXPECT_EQ(Decode("ok.wav", nullptr, nullptr), 0u);
    EXPECT_EQ(Decode("ok.wav", nullptr, nullptr), 10u);
}

TEST(AcmErrorTexts, EveryCodeAndTheRest) {
    // Codes 1 to 21 and 512 to 515 have texts of their own. The last rows probe just outside both
    // ranges, and the largest value, where the fallback text is expected.
    struct Case {
        win::MMRESULT code;
        const char* text;
    } cases[] = {
        {1, "unspecified error."},
        {2, "device ID out of range."},
        {3, "driver failed enable."},
        {4, "device already allocated."},
        {5, "device handle is invalid."},
        {6, "no device driver present."},
        {7, "memory allocation error."},
        {8, "function isn't supported."},
        {9, "error value out of range."},
        {10, "invalid flag passed."},
        {11, "invalid parameter passed."},
        {12, "handle being used."},
        {13, "specified alias not found."},
        {14, "bad registry database."},
        {15, "registry key not found."},
        {16, "registry read error."},
        {17, "registry write error."},
        {18, "registry delete error."},
        {19, "registry value not found."},
        {20, "driver does not call DriverCallback."},
        {21, "more data to be returned."},
        {512, "The requested operation cannot be performed."},
        {513, "busy."},
        {514, "The stream header specified in pash is currently not prepared."},
        {515, "The user chose the Cancel button or the Close command on the System menu to close the dialog box."},
        {0, "unknown error."},
        {22, "unknown error."},
        {511, "unknown error."},
        {516, "unknown error."},
        {0xFFFFFFFFu, "unknown error."},
    };
    for (const Case& c : cases) EXPECT_STREQ(win::AcmErrorText(c.code), c.text) << c.code;
}

TEST(OggMem, Callbacks) {
    const BYTE bytes[10] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    // The bytes, their count and the read position; the calls below share this position, so their
    // order matters.
    OggMemSource s{bytes, 10, 0};
    BYTE out[10] = {};
    // Five elements of 3 bytes would need 15, but 10 are there: three fit, and the position stops
    // at 9, leaving the last byte unread.
    EXPECT_EQ(OggMemRead(out, 3, 5, &s), 3u);  // only whole elements
    EXPECT_EQ(OggMemTell(&s), 9);
    EXPECT_EQ(OggMemSeek(&s, -2, SEEK_END), 8);
    // A seek past the end stops at the end, 10, while one before the start is refused with -1: 10
    // - 11 is below zero.
    EXPECT_EQ(OggMemSeek(&s, 100, SEEK_SET), 10);
    EXPECT_EQ(OggMemSeek(&s, -11, SEEK_CUR), -1);
    // Without a source the read gives size_t(-1) and not 0, which would look like the end of the
    // data.
    EXPECT_EQ(OggMemRead(out, 1, 4, nullptr), size_t(-1));
    EXPECT_EQ(OggMemClose(nullptr), -1);
    EXPECT_EQ(OggMemTell(nullptr), -1);
}

}  // namespace
