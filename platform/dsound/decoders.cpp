/*
 * Reads sound data that is already in memory. The WAVE parser walks the chunks until it can give
 * the format and the place of the samples, and the MPEG functions measure a leading tag and turn a
 * frame header into a wave format. Ogg Vorbis goes through vorbisfile, which pulls its input from
 * a memory source by way of the OggMem callbacks. OggVorbisStream must be opened successfully
 * before Read yields anything, and it reads the caller's bytes in place without copying them.
 */
#include "platform/dsound/decoders.h"

#include <vorbis/vorbisfile.h>

#include <cstring>

#include "platform/win32/little_endian.h"

namespace win {
namespace {


}  // namespace

bool ParseWaveFile(const BYTE* bytes, size_t available, uint64_t file_size, WaveFileInfo* info, std::string* error) {
    // Gives the reason only if the caller asked for one. Every failure leaves through here before
    // info is written, so info is unchanged when the parser returns false.
    auto fail = [&](const char* why) {
        if (error) *error = why;
        return false;
    };
    if (available > file_size) available = size_t(file_size);
    if (!bytes || available < 12 || std::memcmp(bytes, "RIFF", 4) != 0 || std::memcmp(bytes + 8, "WAVE", 4) != 0)
        return fail("not a RIFF/WAVE file.");
    bool have_format = false;
    WAVEFORMATEX f{};
    uint64_t offset = 12;
    // The eight bytes are the chunk's id and length. Offsets are 64-bit, so adding a 32-bit length
    // from the file cannot wrap around and send the walk backwards.
    while (offset + 8 <= available) {
        const BYTE* chunk = bytes + offset;
        const uint64_t length = le::read32(chunk + 4);
        const uint64_t body = offset + 8;
        if (std::memcmp(chunk, "fmt ", 4) == 0) {
            if (length < 16) return fail("format chunk too short.");
            // Only the 16 common bytes have to be present. Anything further in the chunk is
            // ignored, which is why cbSize becomes 0.
            if (body + 16 > available) return fail("format chunk past the end of the file.");
            const BYTE* p = bytes + body;
            f.wFormatTag = le::read16(p);
            f.nChannels = le::read16(p + 2);
            f.nSamplesPerSec = le::read32(p + 4);
            f.nAvgBytesPerSec = le::read32(p + 8);
            f.nBlockAlign = le::read16(p + 12);
            f.wBitsPerSample = le::read16(p + 14);
            f.cbSize = 0;
            have_format = true;
        } else if (std::memcmp(chunk, "data", 4) == 0) {
            // The format decides how the data length is checked and trimmed, so it has to come
            // first.
            if (!have_format) return fail("data chunk before the format chunk.");
            if (f.wFormatTag == WAVE_FORMAT_PCM) {
                if (f.nChannels == 0 || f.nChannels > 8 || f.nSamplesPerSec == 0 ||
                    (f.wBitsPerSample != 8 && f.wBitsPerSample != 16 && f.wBitsPerSample != 24 &&
                     f.wBitsPerSample != 32) ||
                    f.nBlockAlign != f.nChannels * f.wBitsPerSample / 8)
                    return fail("bad PCM format.");
                f.nAvgBytesPerSec = f.nSamplesPerSec * f.nBlockAlign;
            } else if (f.wFormatTag != WAVE_FORMAT_MPEGLAYER3) {
                return fail("unsupported format (not PCM).");
            }
            info->format = f;
            info->data_offset = body;
            // The samples may extend past the available bytes, so the length is held to the file
            // size instead. A chunk claiming 5000 bytes at offset 44 of a 1044-byte file gives
            // 1000.
            info->data_size = body >= file_size ? 0 : std::min<uint64_t>(length, file_size - body);
            // Drops a partial last block: 1001 bytes in 4-byte blocks become 1000. nBlockAlign
            // cannot be zero here, as the PCM check above has passed.
            if (f.wFormatTag == WAVE_FORMAT_PCM) info->data_size -= info->data_size % f.nBlockAlign;
            return true;
        }
        // RIFF pads odd chunks to an even length without counting the pad byte: a 5-byte body
        // moves the walk on by 6.
        offset = body + length + (length & 1);
    }
    return fail(have_format ? "no data chunk." : "no format chunk.");
}

size_t Id3v2TagLength(const BYTE* bytes, size_t size) {
    if (size < 10 || std::memcmp(bytes, "ID3", 3) != 0) return 0;
    // Each size byte carries seven bits, so the shifts step by 7. Bytes 0, 0, 2, 1 give 2 * 128 +
    // 1 = 257, and the 10-byte tag header makes 267.
    size_t length = 10 + ((size_t(bytes[6] & 0x7F) << 21) | (size_t(bytes[7] & 0x7F) << 14) |
                          (size_t(bytes[8] & 0x7F) << 7) | size_t(bytes[9] & 0x7F));
    return length <= size ? length : 0;
}

// The sync is eleven set bits: the whole first byte and the top three of the second.
bool IsMpegFrameSync(const BYTE* bytes, size_t size) { return size >= 2 && bytes[0] == 0xFF && bytes[1] >= 0xE0; }

bool ReadMpegFrameHeader(const BYTE* bytes, size_t size, MPEGLAYER3WAVEFORMAT* format) {
    static const int kBitRates[7][16] = {
        {0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448, 0},  // MPEG-1 layer I
        {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384, 0},     // MPEG-1 layer II
        {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0},      // MPEG-1 layer III
        {0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256, 0},     // MPEG-2 layer I
        {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0},          // MPEG-2 layer II
        {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0},          // MPEG-2 layer III
        {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0},          // MPEG-2.5
    };
    static const DWORD kRates[3][3] = {{44100, 48000, 32000}, {22050, 24000, 16000}, {11025, 12000, 8000}};
    if (size < 4 || !IsMpegFrameSync(bytes, size)) return false;
    const BYTE b1 = bytes[1], b2 = bytes[2], b3 = bytes[3];
    // With FF FB 90 00, both version bits of FB are set, so the version is 0 (MPEG-1). Its layer
    // bits are 1, giving layer index 2 and table row 2.
    const int version = (b1 & 0x10) ? ((b1 & 0x08) ? 0 : 1) : 2;  // MPEG-1, MPEG-2, MPEG-2.5
    const int layer_bits = (b1 >> 1) & 3;
    if (layer_bits == 0) return false;  // reserved
    const int layer = 3 - layer_bits;
    const int row = version == 2 ? 6 : version * 3 + layer;
    // The upper four bits of the third byte pick the column: 0x90 gives column 9, which is 128
    // kbit/s in row 2. Columns 0 and 15 hold 0 and are refused below.
    const int bit_rate = kBitRates[row][b2 >> 4];
    if (bit_rate == 0) return false;  // free format or bad index
    // The remainder keeps the index within the three rates of a row; an index of 3 reads as 0.
    const DWORD rate = kRates[version][((b2 >> 2) & 3) % 3];
    MPEGLAYER3WAVEFORMAT f;
    f.wfx.wFormatTag = WAVE_FORMAT_MPEGLAYER3;
    // The top two bits of the fourth byte are the channel mode, and only 11 (192 and above) is
    // mono.
    f.wfx.nChannels = b3 >= 192 ? 1 : 2;
    f.wfx.nSamplesPerSec = rate;
    f.wfx.nAvgBytesPerSec = DWORD(bit_rate) * 1000 / 8;
    f.wfx.nBlockAlign = 1;
    f.wfx.wBitsPerSample = 0;
    f.wfx.cbSize = MPEGLAYER3_WFX_EXTRA_BYTES;
    f.wID = MPEGLAYER3_ID_MPEG;
    f.fdwFlags = MPEGLAYER3_FLAG_PADDING_OFF;
    // At 128 kbit/s and 44100 Hz this is 18432000 / 44100 = 417 bytes, rounded down, which fits
    // the padding-off flag.
    f.nBlockSize = WORD(DWORD(bit_rate) * 144000 / rate);
    f.nFramesPerBlock = 1;
    f.nCodecDelay = 1393;
    *format = f;
    return true;
}

size_t OggMemRead(void* buffer, size_t size, size_t count, void* source) {
    auto* s = static_cast<OggMemSource*>(source);
    if (!s) return size_t(-1);
    if (size == 0) return 0;
    size_t remaining = s->position < s->size ? s->size - s->position : 0;
    // Counts whole items as fread does: with 10 bytes left and items of 4, two are copied and the
    // position moves by 8. Dividing the remainder avoids a size * count product that could
    // overflow.
    count = std::min(count, remaining / size);
    if (count == 0) return 0;  // an empty source has no data pointer to copy from
    std::memcpy(buffer, s->data + s->position, size * count);
    s->position += size * count;
    return count;
}

int OggMemSeek(void* source, int64_t offset, int whence) {
    auto* s = static_cast<OggMemSource*>(source);
    if (!s) return -1;
    int64_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? int64_t(s->position) : int64_t(s->size);
    if (whence != SEEK_SET && whence != SEEK_CUR && whence != SEEK_END) return -1;
    int64_t result = base + offset;
    if (result < 0) return -1;
    // A seek past the end stops at the end, so the next read returns 0. A target before the start
    // was refused above and left the position alone.
    s->position = size_t(std::min<int64_t>(result, int64_t(s->size)));
    return int(s->position);
}

// Frees nothing, because the bytes belong to the caller.
int OggMemClose(void* source) { return source ? 0 : -1; }

long OggMemTell(void* source) {
    auto* s = static_cast<OggMemSource*>(source);
    return s ? long(s->position) : -1;
}

// The numbers are vorbisfile's OV_ codes, so a result of Open can be passed straight in.
const char* OggErrorText(int code) {
    switch (code) {
    case -134: return "Vorbis version mismatch.";
    case -133: return "Invalid Vorbis bitstream header.";
    case -132: return "Bitstream does not contain any Vorbis data.";
    case -129: return "Internal logic fault; indicates a bug or heap/stack corruption.";
    case -128: return "A read from media returned an error.";
    default: return "unknown error.";
    }
}

// Defined here so that the header needs no vorbisfile types. It lives on the heap, which keeps
// source at a fixed address while vorbisfile holds a pointer to it. open records whether ov_clear
// is owed.
struct OggVorbisStream::Impl {
    OggMemSource source;
    OggVorbis_File file{};
    bool open = false;
};

OggVorbisStream::OggVorbisStream() : impl_(new Impl) {}

OggVorbisStream::~OggVorbisStream() {
    if (impl_->open) ov_clear(&impl_->file);
}

namespace {
// vorbisfile's seek callback takes ogg_int64_t.
int SeekThunk(void* source, ogg_int64_t offset, int whence) { return OggMemSeek(source, int64_t(offset), whence); }
}  // namespace

int OggVorbisStream::Open(const BYTE* data, size_t size) {
    // A stream opens once; a second call fails without disturbing the first.
    if (impl_->open) return OV_EFAULT;
    if (backend::dsound().TakeDecodeFault()) return OV_EREAD;
    impl_->source = {data, size, 0};
    ov_callbacks callbacks{OggMemRead, SeekThunk, OggMemClose, OggMemTell};
    int r = ov_open_callbacks(&impl_->source, &impl_->file, nullptr, 0, callbacks);
    // open is still false here, so the destructor will not clear a file that never opened.
    if (r != 0) return r;
    impl_->open = true;
    vorbis_info* vi = ov_info(&impl_->file, -1);
    // The range check comes before the narrowing to WORD below. A rejected stream is cleared at
    // once and open reset, so it is not cleared again on destruction.
    if (!vi || vi->channels < 1 || vi->channels > 8 || vi->rate < 1 || vi->rate > 384000) {
        ov_clear(&impl_->file);
        impl_->open = false;
        return OV_ENOTVORBIS;
    }
    format_.wFormatTag = WAVE_FORMAT_PCM;
    format_.nChannels = WORD(vi->channels);
    format_.nSamplesPerSec = DWORD(vi->rate);
    format_.wBitsPerSample = 16;
    format_.nBlockAlign = WORD(vi->channels * 2);
    format_.nAvgBytesPerSec = format_.nBlockAlign * format_.nSamplesPerSec;
    format_.cbSize = 0;
    ogg_int64_t samples = ov_pcm_total(&impl_->file, -1);
    // A negative result means the length is unknown and becomes 0. Otherwise 44100 stereo samples
    // make 44100 * 4 = 176400 bytes.
    total_bytes_ = samples > 0 ? uint64_t(samples) * format_.nBlockAlign : 0;
    return 0;
}

size_t OggVorbisStream::Read(BYTE* out, size_t size) {
    if (!impl_->open) return 0;
    size_t done = 0;
    int section = 0;
    // ov_read usually delivers far less than asked for, so it is called until the buffer is full
    // or the stream stops.
    while (done < size) {
        // The 1 MiB cap keeps the request within the int that ov_read takes.
        size_t want = std::min<size_t>(size - done, 1 << 20);
        // The arguments 0, 2, 1 ask for little-endian, two-byte, signed samples, matching format_.
        long r = ov_read(&impl_->file, reinterpret_cast<char*>(out + done), int(want), 0, 2, 1, &section);
        if (r <= 0) break;
        done += size_t(r);
    }
    return done;
}

}  // namespace win
