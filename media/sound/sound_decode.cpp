/*
 * Turns a sound file held in memory into one block of PCM, or reports the size that block would
 * have when no block is asked for. DecodeSoundFile fetches bytes through a replaceable reader and
 * passes them to DecodeSoundData, which picks the MPEG, Ogg or WAVE decoder from the leading bytes
 * and applies the gain last. A result of 0 means failure throughout, and the decoders share one
 * rule for the output pointer: a null *data gets a fresh block that the caller releases with
 * FreeSoundData, while a non-null *data is filled in place.
 */
#include "media/sound/sound_decode.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "foundation/files/file_io.h"
#include "foundation/files/path_keys.h"
#include "foundation/system/log.h"
#include "platform/dsound/decoders.h"
#include "platform/win32/files.h"

namespace {

// No sound file of the program decodes to more than this.
constexpr uint64_t kMaxPcmBytes = 0x10000000;  // 256 MiB
// Room for the chunks in front of the data of a WAVE file read as a prefix.
constexpr size_t kHeaderRoom = 0x10000;

// Sound files come through the file layer: loose files, then archive entries.
bool DefaultReader(const char* fileName, size_t maxBytes, std::vector<BYTE>& bytes, uint64_t* fileSize) {
    file_info_t info;
    // The reader hook hands on the path it was given, checked by DecodeSoundFile's caller.
    const resource_path_t path = resource_path_t::program_built(fileName);
    if (!locate_file(path, &info)) {
        log_printf("%s is not found.", win::ForwardSlashes(fileName).c_str());
        return false;
    }
    // The cap on the encoded file is twice the PCM cap, 512 MiB, which also guarantees that the
    // sizes below fit a DWORD.
    if (info.size > kMaxPcmBytes * 2) {
        log_printf("%s: %s \"%s\"", "DecodeSoundFile", "file too large", win::ForwardSlashes(fileName).c_str());
        return false;
    }
    DWORD got = 0;
    if (info.size == 0) {  // an empty file is read as such (and refused by the decoders)
        bytes.clear();
        *fileSize = 0;
        return true;
    }
    // A limit of 0 loads the whole file, so a prefix request at or beyond the file's size becomes
    // a plain full read.
    DWORD limit = maxBytes && maxBytes < info.size ? DWORD(maxBytes) : 0;
    owned_file_buffer_t file = load_file_owned(path, limit);
    if (!file) return false;
    got = file.size();
    const BYTE* p = static_cast<const BYTE*>(file.data());
    bytes.assign(p, p + got);
    *fileSize = std::max<uint64_t>(info.size, got);
    return true;
}

// Null selects DefaultReader. It is atomic so that the hook can be replaced while another thread
// is decoding.
std::atomic<SoundFileReader> g_reader{nullptr};

void LogError(const char* kind, const char* name, const char* text) {
    log_printf("%s:%s Error(%s): %s", "dslib", kind, name ? name : "", text);
}

// A block supplied by the caller is returned without any size check, so it must already hold
// everything the decoder will write. A new block comes zeroed from LPTR, and a size of 0 still
// allocates one byte so that success is never null.
BYTE* AllocateBlock(BYTE** data, uint64_t size) {
    if (*data) return *data;
    if (size > kMaxPcmBytes) return nullptr;
    *data = static_cast<BYTE*>(LocalAlloc(LPTR, SIZE_T(size ? size : 1)));
    return *data;
}

// Converts through an ACM stream into a temporary vector and copies to *data only at the end,
// because the final size is known only after conversion. A size query with null data therefore
// does the full decoding work too.
DWORD DecodeMpeg(const char* name, const BYTE* p, size_t n, WAVEFORMATEX* format, BYTE** data, DWORD maxBytes) {
    MPEGLAYER3WAVEFORMAT src;
    if (!ReadMpegFrameHeader(p, n, &src)) {
        LogError("ACM", name, AcmErrorText(ACMERR_NOTPOSSIBLE));
        return 0;
    }
    // An ID3v1 block at the end is not audio.
    if (n >= 128 && std::memcmp(p + n - 128, "TAG", 3) == 0) n -= 128;
    if (n > 0x7FFFFFFF) n = 0x7FFFFFFF;
    WAVEFORMATEX pcm{};
    pcm.wFormatTag = WAVE_FORMAT_PCM;
    MMRESULT r = acmFormatSuggest(nullptr, &src.wfx, &pcm, sizeof(pcm), ACM_FORMATSUGGESTF_WFORMATTAG);
    HACMSTREAM stream = nullptr;
    if (r == MMSYSERR_NOERROR)
        r = acmStreamOpen(&stream, nullptr, &src.wfx, &pcm, nullptr, 0, 0, ACM_STREAMOPENF_NONREALTIME);
    DWORD dstSize = 0;
    if (r == MMSYSERR_NOERROR) r = acmStreamSize(stream, DWORD(n), &dstSize, ACM_STREAMSIZEF_SOURCE);
    if (r != MMSYSERR_NOERROR) {
        if (stream) acmStreamClose(stream, 0);
        LogError("ACM", name, AcmErrorText(r));
        return 0;
    }
    // The size from the first frame's bit rate is only an estimate (a variable
    // bit rate can need more): conversion goes on into further blocks while
    // the stream still gives samples, up to maxBytes.
    const uint64_t limit = maxBytes ? maxBytes : kMaxPcmBytes;
    std::vector<BYTE> pcmBytes;
    size_t used = 0;
    // The block is at least 4608 bytes even if the estimate is tiny, and the last one is cut to
    // the limit: with 4608-byte blocks and a limit of 10000, the rooms are 4608, 4608 and 784.
    DWORD block = std::max<DWORD>(std::min<uint64_t>(dstSize, limit), 4608);
    bool first = true;
    while (r == MMSYSERR_NOERROR && used < limit) {
        DWORD room = DWORD(std::min<uint64_t>(block, limit - used));
        pcmBytes.resize(used + room);
        ACMSTREAMHEADER header;
        header.pbSrc = const_cast<BYTE*>(p);
        header.cbSrcLength = first ? DWORD(n) : 0;  // later blocks drain what the stream holds
        header.pbDst = pcmBytes.data() + used;
        header.cbDstLength = room;
        r = acmStreamPrepareHeader(stream, &header, 0);
        if (r == MMSYSERR_NOERROR) {
            r = acmStreamConvert(stream, &header, 0);
            MMRESULT u = acmStreamUnprepareHeader(stream, &header, 0);
            if (r == MMSYSERR_NOERROR) r = u;
        }
        first = false;
        used += header.cbDstLengthUsed;
        // A block left partly empty means the stream had no more to give; a completely full one
        // may have more waiting, so the loop goes round again.
        if (header.cbDstLengthUsed < room) break;  // the stream is drained
    }
    acmStreamClose(stream, 0);
    if (used == 0) {
        LogError("ACM", name, AcmErrorText(r != MMSYSERR_NOERROR ? r : ACMERR_NOTPOSSIBLE));
        return 0;
    }
    // Drops a trailing partial sample frame, which a limit can cut through: with 4-byte frames,
    // 4610 bytes become 4608.
    used -= used % pcm.nBlockAlign;
    if (format) *format = pcm;
    if (data) {
        BYTE* out = AllocateBlock(data, used);
        if (!out) return 0;
        std::memcpy(out, pcmBytes.data(), used);
    }
    return DWORD(used);
}

DWORD DecodeOgg(const char* name, const BYTE* p, size_t n, WAVEFORMATEX* format, BYTE** data, DWORD maxBytes) {
    OggVorbisStream ogg;
    int err = ogg.Open(p, n);
    if (err != 0) {
        LogError("Ogg/Vorbis", name, OggErrorText(err));
        return 0;
    }
    // A size query returns maxBytes unchanged when one is given, even if the stream is shorter; an
    // actual decode returns the bytes really read.
    uint64_t size = maxBytes ? maxBytes : ogg.total_bytes();
    if (size > kMaxPcmBytes) {
        LogError("Ogg/Vorbis", name, "stream too long.");
        return 0;
    }
    if (format) *format = ogg.format();
    if (!data) return DWORD(size);
    // Must be noted before AllocateBlock fills *data: only a block made here is freed when nothing
    // could be read, never the caller's.
    const bool own = !*data;
    BYTE* out = AllocateBlock(data, size);
    if (!out) return 0;
    size_t got = ogg.Read(out, size_t(size));
    if (got == 0 && own) {
        FreeSoundData(*data);
        *data = nullptr;
    }
    return DWORD(got);
}

// Unlike the Ogg path, this returns the full requested size even when the file holds less, and
// pads the remainder. MPEG audio wrapped in a WAVE file is handed to DecodeMpeg.
DWORD DecodeWave(const char* name, const BYTE* p, size_t n, uint64_t fileSize, WAVEFORMATEX* format, BYTE** data,
                 DWORD maxBytes) {
    WaveFileInfo info;
    std::string why;
    if (backend::dsound().TakeDecodeFault()) why = "decoder failure.";
    else if (ParseWaveFile(p, n, fileSize, &info, &why)) why.clear();
    if (!why.empty()) {
        LogError("WAVE", name, why.c_str());
        return 0;
    }
    if (info.format.wFormatTag == WAVE_FORMAT_MPEGLAYER3) {
        // The chunk's stated size may reach past the bytes in memory, as with a prefix read, so
        // the end is clamped to n.
        uint64_t end = std::min<uint64_t>(info.data_offset + info.data_size, n);
        if (info.data_offset >= end) {
            LogError("WAVE", name, "no MPEG data.");
            return 0;
        }
        const BYTE* q = p + info.data_offset;
        size_t len = size_t(end - info.data_offset);
        // A tag can also sit inside the data chunk, where the skip in DecodeSoundData does not
        // reach.
        size_t tag = Id3v2TagLength(q, len);
        return DecodeMpeg(name, q + tag, len - tag, format, data, maxBytes);
    }
    uint64_t size = maxBytes ? maxBytes : info.data_size;
    if (size > kMaxPcmBytes) {
        LogError("WAVE", name, "data too long.");
        return 0;
    }
    if (format) *format = info.format;
    if (!data) return DWORD(size);
    BYTE* out = AllocateBlock(data, size);
    if (!out) return 0;
    // Only bytes that were read are copied; the rest of the block is zero.
    uint64_t present = info.data_offset < n ? n - info.data_offset : 0;
    // For example, with data_size 1000, a request for 1500 and 800 bytes present, 800 are copied
    // and 700 zeroed. The explicit clearing matters for a caller's block, which may hold old
    // contents.
    uint64_t copy = std::min<uint64_t>({info.data_size, size, present});
    if (copy) std::memcpy(out, p + info.data_offset, size_t(copy));
    if (copy < size) std::memset(out + copy, 0, size_t(size - copy));
    return DWORD(size);
}

}  // namespace

void set_sound_file_reader(SoundFileReader reader) { g_reader.store(reader); }

bool ReadSoundFile(const char* fileName, size_t maxBytes, std::vector<BYTE>& bytes, uint64_t* fileSize) {
    SoundFileReader r = g_reader.load();
    return (r ? r : DefaultReader)(fileName, maxBytes, bytes, fileSize);
}

void FreeSoundData(BYTE* data) {
    if (data) LocalFree(data);
}

// Scales samples in place, truncating toward zero and clamping instead of wrapping: at gain 2, a
// 16-bit 20000 gives 32767, not an overflowed value. Other bit depths and non-PCM formats are left
// unchanged.
void ApplySoundGain(const WAVEFORMATEX& format, BYTE* data, size_t size, float gain) {
    if (gain == 1.0f || format.wFormatTag != WAVE_FORMAT_PCM || !data) return;
    if (format.wBitsPerSample == 16) {
        for (size_t i = 0; i + 1 < size; i += 2) {
            int16_t s;
            std::memcpy(&s, data + i, 2);
            float v = std::trunc(float(s) * gain);
            int16_t o = v >= 32767.0f ? int16_t(32767) : v <= -32768.0f ? int16_t(-32768) : int16_t(v);
            std::memcpy(data + i, &o, 2);
        }
    } else if (format.wBitsPerSample == 8) {
        for (size_t i = 0; i < size; ++i) {
            // 8-bit samples are unsigned around 128, so the offset is removed before scaling: at
            // gain 2, 100 becomes -28, then -56, then 72.
            float v = std::trunc(float(int(data[i]) - 128) * gain) + 128.0f;
            data[i] = v >= 255.0f ? BYTE(255) : v <= 0.0f ? BYTE(0) : BYTE(v);
        }
    }
}

// On failure *format stays as it was, since the decoders fill a local copy first. The gain is
// applied only to the bytes the decoder reported.
DWORD DecodeSoundData(const char* name, const BYTE* bytes, size_t size, uint64_t fileSize, WAVEFORMATEX* format,
                      BYTE** data, DWORD maxBytes, float gain) {
    // Gives null input a valid address with size 0, so it runs through the same checks and ends in
    // DecodeWave.
    static const BYTE kNothing[1] = {0};
    if (!bytes) {
        bytes = kNothing;
        size = 0;
    }
    if (fileSize < size) fileSize = size;
    WAVEFORMATEX f{};
    DWORD result = 0;
    size_t skip = Id3v2TagLength(bytes, size);
    const BYTE* p = bytes + skip;
    size_t n = size - skip;
    if (IsMpegFrameSync(p, n)) {
        result = DecodeMpeg(name, p, n, &f, data, maxBytes);
    } else if (n >= 3 && std::memcmp(p, "Ogg", 3) == 0) {
        result = DecodeOgg(name, p, n, &f, data, maxBytes);
    } else {
        // WAVE gets the bytes from the very start, without the tag skip, so that its offsets agree
        // with fileSize.
        result = DecodeWave(name, bytes, size, fileSize, &f, data, maxBytes);
    }
    if (result == 0) return 0;
    if (format) *format = f;
    if (gain != 1.0f && data && *data) ApplySoundGain(f, *data, result, gain);
    return result;
}

DWORD DecodeSoundFile(const resource_path_t& path, WAVEFORMATEX* format, BYTE** data, DWORD maxBytes, float gain) {
    if (path.empty()) return 0;
    const char* fileName = path.c_str();
    std::vector<BYTE> bytes;
    uint64_t fileSize = 0;
    // A prefix is enough for the size of a WAVE file or a limited decode.
    size_t prefix = (!data || maxBytes) ? size_t(maxBytes) + kHeaderRoom : 0;
    if (!ReadSoundFile(fileName, prefix, bytes, &fileSize)) return 0;
    bool riff = bytes.size() >= 4 && std::memcmp(bytes.data(), "RIFF", 4) == 0;
    // Only a RIFF file may stay a prefix; anything else that came back incomplete is read again in
    // full, replacing the first bytes.
    if (!riff && bytes.size() < fileSize) {
        // Compressed files are read whole: their length is only known at the end.
        if (!ReadSoundFile(fileName, 0, bytes, &fileSize)) return 0;
    }
    return DecodeSoundData(fileName, bytes.data(), bytes.size(), fileSize, format, data, maxBytes, gain);
}
