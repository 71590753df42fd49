// Raw deflate (window bits -15) through zlib: the packed blob ("ZF", version 1,
// unpacked size, packed size, deflate data) and the deflate stream wrapper.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/win32/types.h"

inline constexpr size_t packed_blob_header_size = 12;

// Deflates `size` bytes into a new LocalAlloc blob; `blob_size` gets 12 +
// packed size. Level 0..9, or -1 for zlib's default. nullptr on failure.
void* pack_blob(int level, const void* data, win::DWORD size, win::DWORD* blob_size);

// The most bytes a packed blob unpacks to unless its reader names a smaller
// cap: 64 MiB. Saves and record files are the only packed files; a save of a
// long game holds a few hundred KB, so this only stops a file made to exhaust
// memory (deflate turns 64 KB of input into 64 MB of zeros).
inline constexpr uint32_t kMaxUnpackedBlobSize = 64u << 20;

// Inflates a blob of `blob_length` bytes into a new LocalAlloc buffer of its
// unpacked size (plus 4 zero bytes behind it). The header's packed size must fit
// the blob, the stated unpacked size must be one that the packed bytes can
// hold and not above `max_unpacked`, and the deflate stream must end after
// exactly that many bytes; otherwise nullptr, size 0 and a log line (also when
// memory runs out).
void* unpack_blob(const void* blob, size_t blob_length, win::DWORD* size_out,
                  uint32_t max_unpacked = kMaxUnpackedBlobSize);

// The largest blob that pack_blob makes of `unpacked` bytes (header included):
// a packed file longer than this cannot hold a size under the cap.
uint64_t max_packed_blob_size(uint64_t unpacked);

// The most bytes `packed` deflate bytes can inflate to (deflate's best ratio
// is below 1032:1).
uint64_t max_inflated_size(uint64_t packed);

// One zlib raw-deflate codec with an output buffer of its own.
class deflate_stream_t {
public:
    enum mode_t { none, deflating, inflating };

    // -1 gives a 32,768-byte output buffer, 0 none.
    explicit deflate_stream_t(int output_buffer_size = -1);
    ~deflate_stream_t();
    deflate_stream_t(const deflate_stream_t&) = delete;
    deflate_stream_t& operator=(const deflate_stream_t&) = delete;

    int start_inflate(int window_bits);
    int start_deflate(int level, int window_bits);
    // Points the codec straight at caller buffers (one-pass use).
    void set_buffers(const void* input, size_t input_count, void* output, size_t output_count);
    // Gives input to the codec; -5 (Z_BUF_ERROR) when the output buffer is full
    // and input is kept: drain with take() before feeding more.
    int feed(const void* input, size_t count);
    // Runs the codec once with `flush` over the input it holds.
    int finish(int flush, size_t* produced = nullptr);
    // Moves up to `count` bytes of output to `destination`.
    size_t take(void* destination, size_t count);
    void reset();

    mode_t mode() const { return mode_; }
    bool ended() const { return ended_; }       // the codec reported the end of the stream
    size_t pending_output() const { return pending_; }
    size_t input_left() const;                   // input the codec has not taken
    size_t output_left() const;                  // room left where the codec writes
    uint64_t total_out() const;
    const char* message() const;
    int last_take_status() const { return last_; }  // the codec status of the last take() that ran it

private:
    int run(int flush, size_t* produced);
    int run_into_own(int flush);

    struct impl;
    impl* z_;
    mode_t mode_ = none;
    int flush_ = 0;
    bool ended_ = false;
    bool external_output_ = false;
    std::vector<uint8_t> pending_input_;
    std::vector<uint8_t> output_;
    size_t pending_ = 0;
    size_t out_begin_ = 0;  // pending output starts here in output_
    int last_ = 0;
    const char* message_ = nullptr;
};
