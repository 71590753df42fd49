// Turning a sound file (RIFF/WAVE PCM, MPEG audio, Ogg Vorbis) into PCM.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "foundation/files/resource_path.h"
#include "platform/win32/windows.h"

// Decodes fileName. format (may be null) receives the PCM format. data: null =
// only size and format; *data null = a block is allocated (LocalAlloc; release it
// with FreeSoundData); else the caller's block with room for the result. maxBytes
// 0 = everything, else at most that many bytes (WAVE: exactly, zero padded).
// gain != 1 scales the samples. The number of PCM bytes; 0 on failure.
DWORD DecodeSoundFile(const resource_path_t& fileName, WAVEFORMATEX* format, BYTE** data, DWORD maxBytes, float gain);

// The same over bytes in memory. bytes may be a prefix of a file of fileSize
// bytes (fileSize >= size); name is only used in log lines.
DWORD DecodeSoundData(const char* name, const BYTE* bytes, size_t size, uint64_t fileSize, WAVEFORMATEX* format,
                      BYTE** data, DWORD maxBytes, float gain);

void FreeSoundData(BYTE* data);

// Scales PCM samples: 16-bit signed and 8-bit unsigned (about 128), clamped.
void ApplySoundGain(const WAVEFORMATEX& format, BYTE* data, size_t size, float gain);

// Where sound files come from: fills bytes with at most maxBytes (0 = all) of
// the file and its full size; false when it cannot be read (logged).
using SoundFileReader = bool (*)(const char* fileName, size_t maxBytes, std::vector<BYTE>& bytes,
                                 uint64_t* fileSize);
void set_sound_file_reader(SoundFileReader reader);  // nullptr = the default
bool ReadSoundFile(const char* fileName, size_t maxBytes, std::vector<BYTE>& bytes, uint64_t* fileSize);
