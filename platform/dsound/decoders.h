// Shared sound decoders: RIFF/WAVE chunks, MPEG audio frame headers with ID3
// skipping, Ogg Vorbis over memory. Every length is bounded by the data given.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/dsound/dsound.h"

namespace win {

// ---- RIFF/WAVE ------------------------------------------------------------

struct WaveFileInfo {
    WAVEFORMATEX format{};      // from the "fmt " chunk
    uint64_t data_offset = 0;   // file offset of the "data" bytes
    uint64_t data_size = 0;     // bounded by the file size
};

// Reads the chunks of a RIFF/WAVE file. bytes holds the first `available`
// bytes of a file of `file_size` bytes (available <= file_size). Accepts PCM
// (8, 16, 24 or 32 bits) and MPEG layer 3; anything else fails with a reason.
bool ParseWaveFile(const BYTE* bytes, size_t available, uint64_t file_size, WaveFileInfo* info, std::string* error);

// ---- MPEG audio -----------------------------------------------------------

// Length of a leading ID3v2 tag (10 + synchsafe size) when the data is at
// least that long; 0 otherwise.
size_t Id3v2TagLength(const BYTE* bytes, size_t size);

// True when bytes start with an MPEG audio frame sync (0xFF, >= 0xE0).
bool IsMpegFrameSync(const BYTE* bytes, size_t size);

// The MPEG layer-3 wave format of the frame header at bytes (4 bytes needed).
// False for a reserved layer, a free or bad bit rate.
bool ReadMpegFrameHeader(const BYTE* bytes, size_t size, MPEGLAYER3WAVEFORMAT* format);

// ---- Ogg Vorbis over memory ----------------------------------------------

// The memory source served to vorbisfile.
struct OggMemSource {
    const BYTE* data = nullptr;
    size_t size = 0;
    size_t position = 0;
};
size_t OggMemRead(void* buffer, size_t size, size_t count, void* source);
int OggMemSeek(void* source, int64_t offset, int whence);
int OggMemClose(void* source);
long OggMemTell(void* source);

// Error texts of the opening errors (-134 .. -128), else "unknown error.".
const char* OggErrorText(int code);

// One Ogg Vorbis stream in memory, decoded to little-endian signed 16 bits.
class OggVorbisStream {
public:
    OggVorbisStream();
    ~OggVorbisStream();
    OggVorbisStream(const OggVorbisStream&) = delete;
    OggVorbisStream& operator=(const OggVorbisStream&) = delete;

    // 0 or the vorbisfile error code. The data must outlive the stream.
    int Open(const BYTE* data, size_t size);
    const WAVEFORMATEX& format() const { return format_; }
    // Total samples x channels x 2; 0 when unknown.
    uint64_t total_bytes() const { return total_bytes_; }
    // Fills up to size bytes; returns the bytes written (0 at the end or on error).
    size_t Read(BYTE* out, size_t size);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
    WAVEFORMATEX format_{};
    uint64_t total_bytes_ = 0;
};

}  // namespace win
