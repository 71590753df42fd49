/*
 * Packs bytes into a blob and unpacks them again, on top of a wrapper around a zlib stream. A blob
 * is a 12-byte header ('Z', 'F', 1, 0, then the unpacked and packed sizes in little-endian order)
 * followed by raw deflate data. The stream must be started with start_inflate or start_deflate and
 * then works in one of two ways: set_buffers and finish run straight between the caller's buffers,
 * as the blob functions do, while feed, finish and take go through its own buffer. In the second
 * way pending_input_ holds input not yet consumed, and pending_ bytes from out_begin_ on in
 * output_ wait to be taken.
 */
#include "foundation/files/packed.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <new>

#include "foundation/system/log.h"
#include "platform/win32/little_endian.h"
#include "platform/win32/windows.h"

namespace {

// The zlib version text the codec set-ups pass (only its major number is checked).
constexpr const char* kZlibVersion = "1.2.5";


}  // namespace

struct deflate_stream_t::impl {
    z_stream s;
};

// Deflate cannot expand beyond about 1032 to 1, so 10 packed bytes can give at most 10 * 1032 +
// 258 = 10,578. A header claiming more is refused before memory is allocated for it.
uint64_t max_inflated_size(uint64_t packed) { return packed * 1032 + 258; }

// pack_blob reserves (size + 12) * 1.001, or zlib's bound + 64, whichever is
// more; this is above both.
uint64_t max_packed_blob_size(uint64_t unpacked) {
    // For 1,048,576 unpacked bytes the allowance on top of data and header is 2,048 + 1,024 bytes.
    return packed_blob_header_size + unpacked + unpacked / 512 + 1024;
}

deflate_stream_t::deflate_stream_t(int output_buffer_size) : z_(new impl{}) {
    // A negative size selects 32768 bytes. Size 0 gives no own buffer, which is enough when
    // set_buffers supplies the output.
    output_.resize(output_buffer_size < 0 ? 32768 : size_t(output_buffer_size));
    reset();
}

deflate_stream_t::~deflate_stream_t() {
    // The codec's inner memory must be released while z_ still exists, so reset comes before the
    // delete.
    reset();
    delete z_;
}

void deflate_stream_t::reset() {
    // mode_ records which set-up succeeded and so which end call matches it. The stream is zeroed
    // only after that, as clearing it first would lose the codec's memory.
    if (mode_ == inflating) inflateEnd(&z_->s);
    if (mode_ == deflating) deflateEnd(&z_->s);
    // Zeroed allocator fields make zlib use its own allocation functions at the next set-up.
    std::memset(&z_->s, 0, sizeof z_->s);
    mode_ = none;
    flush_ = 0;
    ended_ = false;
    external_output_ = false;
    pending_input_.clear();
    pending_ = 0;
    out_begin_ = 0;
    message_ = nullptr;
    z_->s.next_out = output_.data();
    z_->s.avail_out = uInt(output_.size());
}

int deflate_stream_t::start_inflate(int window_bits) {
    reset();
    int r = inflateInit2_(&z_->s, window_bits, kZlibVersion, int(sizeof(z_stream)));
    // Set only on success: after a failed set-up the mode stays none, run refuses to work, and
    // reset has nothing to end.
    if (r == Z_OK) mode_ = inflating;
    z_->s.next_out = output_.data();
    z_->s.avail_out = uInt(output_.size());
    return r;
}

int deflate_stream_t::start_deflate(int level, int window_bits) {
    reset();
    int r = deflateInit2_(&z_->s, level, Z_DEFLATED, window_bits, 8, Z_DEFAULT_STRATEGY, kZlibVersion,
                          int(sizeof(z_stream)));
    if (r == Z_OK) mode_ = deflating;
    z_->s.next_out = output_.data();
    z_->s.avail_out = uInt(output_.size());
    return r;
}

// Only the addresses are kept, so both buffers must outlive the following finish. The counts are
// narrowed to uInt and must fit it. The cast drops const because next_in may be declared without
// it; the input is only read.
void deflate_stream_t::set_buffers(const void* input, size_t input_count, void* output, size_t output_count) {
    z_->s.next_in = static_cast<Bytef*>(const_cast<void*>(input));
    z_->s.avail_in = uInt(input_count);
    z_->s.next_out = static_cast<Bytef*>(output);
    z_->s.avail_out = uInt(output_count);
    external_output_ = true;
}

size_t deflate_stream_t::input_left() const { return z_->s.avail_in; }
size_t deflate_stream_t::output_left() const { return z_->s.avail_out; }
uint64_t deflate_stream_t::total_out() const { return z_->s.total_out; }
const char* deflate_stream_t::message() const { return message_ ? message_ : z_->s.msg; }

int deflate_stream_t::run(int flush, size_t* produced) {
    if (mode_ == none) {
        message_ = "Call deflate/inflate first.";
        if (produced) *produced = 0;
        return -1;
    }
    uInt before = z_->s.avail_out;
    // Once the end was reached the codec is not called again; later calls repeat Z_STREAM_END and
    // produce 0 bytes.
    int r = ended_ ? Z_STREAM_END : mode_ == inflating ? inflate(&z_->s, flush) : deflate(&z_->s, flush);
    if (produced) *produced = before - z_->s.avail_out;
    if (r == Z_STREAM_END) ended_ = true;
    return r;
}

// Runs the codec over the held input into the free part of the own buffer.
int deflate_stream_t::run_into_own(int flush) {
    // Writing starts behind the bytes not yet taken: with out_begin_ 10, pending_ 20 and a buffer
    // of 100, output goes to offset 30 and has 70 bytes of room.
    z_->s.next_out = output_.data() + out_begin_ + pending_;
    z_->s.avail_out = uInt(output_.size() - out_begin_ - pending_);
    size_t produced = 0;
    int r = run(flush, &produced);
    pending_ += produced;
    return r;
}

int deflate_stream_t::feed(const void* input, size_t count) {
    // Without a started codec, run sets the message and gives the error code.
    if (mode_ == none) return run(flush_, nullptr);
    external_output_ = false;
    // Input held from earlier calls has to go through first, or the stream would see its bytes out
    // of order.
    if (!pending_input_.empty()) {
        z_->s.next_in = pending_input_.data();
        z_->s.avail_in = uInt(pending_input_.size());
        int r = run_into_own(flush_);
        // Z_BUF_ERROR only means that no progress was possible, usually for lack of output room,
        // so it does not end the call like other negative codes.
        if (r < 0 && r != Z_BUF_ERROR) return r;
        if (r == Z_STREAM_END) {
            pending_input_.clear();
            z_->s.avail_in = 0;
            return r;
        }
        if (z_->s.avail_in > 0) {
            // With 500 bytes held and 200 left over, 300 were taken and are erased; the new input
            // is then queued behind the remaining 200.
            size_t taken = pending_input_.size() - z_->s.avail_in;
            try {
                pending_input_.erase(pending_input_.begin(), pending_input_.begin() + ptrdiff_t(taken));
                auto* p = static_cast<const uint8_t*>(input);
                if (count) pending_input_.insert(pending_input_.end(), p, p + count);
            } catch (const std::bad_alloc&) {
                return Z_MEM_ERROR;
            }
            // Erasing and inserting may move the vector's storage, so the stream's pointer is set
            // afresh.
            z_->s.next_in = pending_input_.data();
            z_->s.avail_in = uInt(pending_input_.size());
            return r == Z_OK ? Z_BUF_ERROR : r;
        }
        pending_input_.clear();
    }
    z_->s.next_in = static_cast<Bytef*>(const_cast<void*>(input));
    z_->s.avail_in = uInt(count);
    int r = run_into_own(flush_);
    if (r < 0 && r != Z_BUF_ERROR) return r;
    if (r == Z_STREAM_END || z_->s.avail_in == 0) {
        z_->s.avail_in = 0;  // bytes after the end of the stream are not kept
        return r;
    }
    try {
        // The rest is copied because the caller's buffer need not exist after this call returns.
        pending_input_.assign(z_->s.next_in, z_->s.next_in + z_->s.avail_in);
    } catch (const std::bad_alloc&) {
        return Z_MEM_ERROR;
    }
    z_->s.next_in = pending_input_.data();
    // Z_OK becomes Z_BUF_ERROR to tell the caller that input is still waiting and output should be
    // taken.
    return r == Z_OK ? Z_BUF_ERROR : r;
}

int deflate_stream_t::finish(int flush, size_t* produced) {
    // Remembered, because later feed and take calls run the codec with the same flush mode.
    flush_ = flush;
    if (external_output_) return run(flush, produced);
    z_->s.next_in = pending_input_.data();
    z_->s.avail_in = uInt(pending_input_.size());
    size_t before = pending_;
    int r = run_into_own(flush);
    // Counts only this call's output, not the bytes that were already waiting.
    if (produced) *produced = pending_ - before;
    size_t taken = pending_input_.size() - z_->s.avail_in;
    pending_input_.erase(pending_input_.begin(), pending_input_.begin() + ptrdiff_t(taken));
    z_->s.next_in = pending_input_.data();
    return r;
}

size_t deflate_stream_t::take(void* destination, size_t count) {
    auto* dst = static_cast<uint8_t*>(destination);
    size_t given = 0;
    if (pending_) {
        given = std::min(count, pending_);
        std::memcpy(dst, output_.data() + out_begin_, given);
        pending_ -= given;
        // Taking 20 of 50 waiting bytes moves the start to 20 and leaves 30. Once all are gone the
        // start returns to 0, so the whole buffer is free again.
        out_begin_ = pending_ ? out_begin_ + given : 0;
        if (pending_) return given;
    }
    // When the waiting bytes did not fill the request, the codec writes the rest directly into the
    // destination, without a detour through output_.
    if (given < count && mode_ != none && !ended_) {
        z_->s.next_in = pending_input_.data();
        z_->s.avail_in = uInt(pending_input_.size());
        z_->s.next_out = dst + given;
        z_->s.avail_out = uInt(std::min<size_t>(count - given, 0xFFFFFFFFu));
        size_t produced = 0;
        // The return value is a byte count, so the codec's result is kept in last_.
        last_ = run(flush_, &produced);
        given += produced;
        size_t taken = pending_input_.size() - z_->s.avail_in;
        pending_input_.erase(pending_input_.begin(), pending_input_.begin() + ptrdiff_t(taken));
    }
    // The stream is pointed back at its own buffers, so no address inside the caller's destination
    // stays behind.
    z_->s.next_in = pending_input_.data();
    z_->s.avail_in = uInt(pending_input_.size());
    z_->s.next_out = output_.data();
    z_->s.avail_out = uInt(output_.size());
    return given;
}

void* pack_blob(int level, const void* data, DWORD size, DWORD* blob_size) {
    if (blob_size) *blob_size = 0;
    if (!data && size) return nullptr;
    // Levels outside -1 to 9 fall back to -1, zlib's default.
    if (level < -1 || level > 9) level = -1;
    double by_rule = (double(size) + 12.0) * 1.001;
    // The output must fit in one run, so the larger of two bounds is reserved. For 1,000,000 bytes
    // the first rule gives 1,001,012.
    uint64_t capacity = std::max<uint64_t>(uint64_t(by_rule), compressBound(uLong(size)) + 64);
    // Keeps header plus packed data within the 32-bit sizes used by the header and by blob_size.
    if (capacity > 0xFFFFFFFFull - 16) return nullptr;
    auto* blob = static_cast<uint8_t*>(LocalAlloc(LMEM_FIXED, SIZE_T(12 + capacity)));
    if (!blob) return nullptr;
    blob[0] = 'Z';
    blob[1] = 'F';
    blob[2] = 1;
    blob[3] = 0;
    le::store32(blob + 4, size);
    deflate_stream_t z(0);
    // Negative window bits select raw deflate without zlib's own header and checksum; unpack_blob
    // must use the same -15.
    if (z.start_deflate(level, -15) != Z_OK) {
        LocalFree(blob);
        return nullptr;
    }
    // data may be null when size is 0, so the codec gets the address of a real byte with a count
    // of 0.
    static const uint8_t empty = 0;
    z.set_buffers(size ? data : &empty, size, blob + 12, size_t(capacity));
    int r = z.finish(Z_FINISH);
    // Only the end of the stream means that every byte went in.
    if (r != Z_STREAM_END) {
        log_printf("pack_blob: deflate failed (%d)", r);
        LocalFree(blob);
        return nullptr;
    }
    // What was reserved minus what is left: 1,077 reserved with 700 left gives 377 packed bytes
    // and a blob of 389.
    uint32_t packed = uint32_t(capacity - z.output_left());
    le::store32(blob + 8, packed);
    if (blob_size) *blob_size = 12 + packed;
    return blob;
}

namespace {

void* unpack_blob_checked(const uint8_t* b, size_t blob_length, DWORD* size_out, uint32_t max_unpacked) {
    if (!b || blob_length < packed_blob_header_size) {
        log_printf("unpack_blob: %u bytes are no packed blob", unsigned(blob_length));
        return nullptr;
    }
    if (b[0] != 'Z' || b[1] != 'F' || b[2] != 1 || b[3] != 0) {
        log_printf("unpack_blob: not a packed blob (magic or version)");
        return nullptr;
    }
    uint32_t unpacked = le::read32(b + 4), packed = le::read32(b + 8);
    // The length was checked above, so the subtraction cannot wrap. In 100 bytes at most 88 may be
    // packed data; bytes beyond the packed size are ignored.
    if (uint64_t(packed) > blob_length - packed_blob_header_size) {
        log_printf("unpack_blob: packed size %u is beyond the %u bytes given", packed, unsigned(blob_length));
        return nullptr;
    }
    // The second test leaves room for the four zero bytes added behind the data.
    if (uint64_t(unpacked) > max_inflated_size(packed) || unpacked > 0xFFFFFFFFu - 4) {
        log_printf("unpack_blob: unpacked size %u cannot come from %u packed bytes", unpacked, packed);
        return nullptr;
    }
    if (unpacked > max_unpacked) {
        log_printf("unpack_blob: unpacked size %u is past the cap of %u bytes", unpacked, max_unpacked);
        return nullptr;
    }
    auto* out = static_cast<uint8_t*>(LocalAlloc(LMEM_FIXED, SIZE_T(unpacked) + 4));
    if (!out) {
        log_printf("unpack_blob: no memory for %u bytes", unpacked);
        return nullptr;
    }
    std::memset(out + unpacked, 0, 4);
    int r = Z_MEM_ERROR;
    uint64_t total = 0;
    // The stream's constructor allocates memory. Catching the failure here lets the shared check
    // below free the output buffer.
    try {
        deflate_stream_t z(0);
        if (z.start_inflate(-15) != Z_OK) {
            LocalFree(out);
            return nullptr;
        }
        z.set_buffers(b + 12, packed, out, unpacked);
        r = z.finish(Z_FINISH);
        total = z.total_out();
    } catch (const std::bad_alloc&) {
        r = Z_MEM_ERROR;
    }
    // Both conditions are needed: a stream may end properly yet hold fewer bytes than the header
    // promised, and one that holds more does not reach its end in this buffer.
    if (r != Z_STREAM_END || total != unpacked) {
        log_printf("unpack_blob: damaged data (%s after %u of %u bytes)",
                   r == Z_STREAM_END         ? "stream ended"
                   : r == Z_MEM_ERROR        ? "out of memory"
                   : r == Z_BUF_ERROR || r == Z_OK ? "more data"
                                             : "inflate error",
                   unsigned(total), unpacked);
        LocalFree(out);
        return nullptr;
    }
    if (size_out) *size_out = unpacked;
    return out;
}

}  // namespace

// The size is cleared before any check and set again only on success. Memory failures outside the
// inner try also become nullptr, so callers have a single failure result to handle.
void* unpack_blob(const void* blob, size_t blob_length, DWORD* size_out, uint32_t max_unpacked) {
    if (size_out) *size_out = 0;
    try {
        return unpack_blob_checked(static_cast<const uint8_t*>(blob), blob_length, size_out, max_unpacked);
    } catch (const std::bad_alloc&) {
        log_printf("unpack_blob: out of memory");
        return nullptr;
    }
}
