// The ACM shape over libmpg123 in feed mode, 16-bit signed output.
#include "platform/dsound/acm.h"

#include <mpg123.h>

#include <cstring>
#include <mutex>

namespace win {

// State behind a stream handle. It owns the decoder, which acmStreamClose deletes, and keeps both
// formats because acmStreamSize needs their byte rates.
struct HACMSTREAM__ {
    mpg123_handle* handle = nullptr;
    WAVEFORMATEX src{};
    WAVEFORMATEX dst{};
};

namespace {

// The static local runs mpg123_init once, even with several threads, and keeps its result, so a
// failure is not retried.
bool InitMpg123() {
    static const bool ok = mpg123_init() == MPG123_OK;
    return ok;
}

// Accepts null and answers false. The byte rate must be above zero because acmStreamSize divides
// by it.
bool IsMp3(const WAVEFORMATEX* f) {
    return f && f->wFormatTag == WAVE_FORMAT_MPEGLAYER3 && (f->nChannels == 1 || f->nChannels == 2) &&
           f->nSamplesPerSec >= 8000 && f->nSamplesPerSec <= 48000 && f->nAvgBytesPerSec > 0;
}

// Keeps the channels and rate and fixes 16 bits. Stereo at 44100 Hz gives a block of 4 bytes and
// 176400 bytes per second.
WAVEFORMATEX PcmFor(const WAVEFORMATEX& src) {
    WAVEFORMATEX d{};
    d.wFormatTag = WAVE_FORMAT_PCM;
    d.nChannels = src.nChannels;
    d.nSamplesPerSec = src.nSamplesPerSec;
    d.wBitsPerSample = 16;
    d.nBlockAlign = WORD(src.nChannels * 2);
    d.nAvgBytesPerSec = d.nBlockAlign * d.nSamplesPerSec;
    return d;
}

}  // namespace

MMRESULT acmFormatSuggest(HACMDRIVER, const WAVEFORMATEX* src, WAVEFORMATEX* dst, DWORD dst_size, DWORD flags) {
    if (!src || !dst || dst_size < 16) return MMSYSERR_INVALPARAM;
    // With this flag the caller's format tag is a request, so it is checked before the structure
    // is overwritten.
    if ((flags & ACM_FORMATSUGGESTF_WFORMATTAG) && dst->wFormatTag != WAVE_FORMAT_PCM) return ACMERR_NOTPOSSIBLE;
    if (!IsMp3(src)) return ACMERR_NOTPOSSIBLE;
    WAVEFORMATEX d = PcmFor(*src);
    if (dst_size < sizeof(WAVEFORMATEX)) d.cbSize = dst->cbSize;  // 16 bytes: no cbSize
    *dst = d;
    return MMSYSERR_NOERROR;
}

// No rate or channel conversion is offered: the target must match what PcmFor derives from the
// source. Callbacks are refused, so results come back through the header alone. The handle is set
// to null first and filled in only on success.
MMRESULT acmStreamOpen(HACMSTREAM* stream, HACMDRIVER, const WAVEFORMATEX* src, const WAVEFORMATEX* dst, void*,
                       DWORD_PTR callback, DWORD_PTR, DWORD flags) {
    if (!stream) return MMSYSERR_INVALPARAM;
    *stream = nullptr;
    if (callback) return MMSYSERR_NOTSUPPORTED;
    if (!IsMp3(src) || !dst) return ACMERR_NOTPOSSIBLE;
    WAVEFORMATEX want = PcmFor(*src);
    if (dst->wFormatTag != WAVE_FORMAT_PCM || dst->nChannels != want.nChannels ||
        dst->nSamplesPerSec != want.nSamplesPerSec || dst->wBitsPerSample != 16)
        return ACMERR_NOTPOSSIBLE;
    if (!InitMpg123()) return MMSYSERR_NODRIVER;
    int err = 0;
    mpg123_handle* h = mpg123_new(nullptr, &err);
    if (!h) return MMSYSERR_NOMEM;
    mpg123_param(h, MPG123_ADD_FLAGS, MPG123_QUIET, 0.0);
    // Clears the list of allowed output formats so that the one added next is the only choice, and
    // the decoder cannot pick another rate or encoding.
    mpg123_format_none(h);
    if (mpg123_format(h, long(want.nSamplesPerSec), want.nChannels == 1 ? MPG123_MONO : MPG123_STEREO,
                      MPG123_ENC_SIGNED_16) != MPG123_OK ||
        mpg123_open_feed(h) != MPG123_OK) {
        mpg123_delete(h);
        return ACMERR_NOTPOSSIBLE;
    }
    auto* s = new HACMSTREAM__;
    s->handle = h;
    s->src = *src;
    // Stores the derived format and not the caller's, whose block size and byte rate were not
    // checked.
    s->dst = want;
    *stream = s;
    return MMSYSERR_NOERROR;
}

MMRESULT acmStreamSize(HACMSTREAM stream, DWORD input, DWORD* output, DWORD flags) {
    if (!stream) return MMSYSERR_INVALHANDLE;
    if (!output) return MMSYSERR_INVALPARAM;
    if (flags != ACM_STREAMSIZEF_SOURCE) return MMSYSERR_NOTSUPPORTED;
    // Playing time of the input at its bit rate, as PCM, plus one frame.
    uint64_t bytes = uint64_t(input) * stream->dst.nAvgBytesPerSec / stream->src.nAvgBytesPerSec;
    // At 16000 bytes per second into 44100 Hz stereo, 4001 input bytes give 44111; the extra frame
    // adds 1152 x 4 = 4608, making 48719, and rounding down to whole blocks leaves 48716.
    bytes += 1152u * stream->dst.nBlockAlign;
    bytes -= bytes % stream->dst.nBlockAlign;
    if (bytes > 0x7FFFFFFFu) return ACMERR_NOTPOSSIBLE;
    *output = DWORD(bytes);
    return MMSYSERR_NOERROR;
}

// Only checks the header and sets the flag that acmStreamConvert demands; no memory is allocated.
MMRESULT acmStreamPrepareHeader(HACMSTREAM stream, ACMSTREAMHEADER* header, DWORD) {
    if (!stream) return MMSYSERR_INVALHANDLE;
    if (!header || header->cbStruct < sizeof(ACMSTREAMHEADER) || !header->pbSrc || !header->pbDst)
        return MMSYSERR_INVALPARAM;
    header->fdwStatus |= ACMSTREAMHEADER_STATUSF_PREPARED;
    return MMSYSERR_NOERROR;
}

// Hands the whole input to the decoder, which buffers it, then calls again without input until the
// destination is full or nothing more comes out. Input is therefore reported as fully used, and
// samples that did not fit come out in a later call.
MMRESULT acmStreamConvert(HACMSTREAM stream, ACMSTREAMHEADER* header, DWORD) {
    if (!stream) return MMSYSERR_INVALHANDLE;
    if (!header) return MMSYSERR_INVALPARAM;
    if (!(header->fdwStatus & ACMSTREAMHEADER_STATUSF_PREPARED)) return ACMERR_UNPREPARED;
    if (backend::dsound().TakeDecodeFault()) return ACMERR_NOTPOSSIBLE;
    header->cbSrcLengthUsed = header->cbSrcLength;
    header->cbDstLengthUsed = 0;
    size_t done = 0;
    int r = mpg123_decode(stream->handle, header->pbSrc, header->cbSrcLength, header->pbDst, header->cbDstLength,
                          &done);
    size_t total = done;
    while ((r == MPG123_OK || r == MPG123_NEW_FORMAT) && total < header->cbDstLength) {
        done = 0;
        r = mpg123_decode(stream->handle, nullptr, 0, header->pbDst + total, header->cbDstLength - total, &done);
        total += done;
        // A new format report can arrive without samples, so an empty result ends the loop only
        // when it is something else.
        if (done == 0 && r != MPG123_NEW_FORMAT) break;
    }
    header->cbDstLengthUsed = DWORD(total);
    header->fdwStatus |= ACMSTREAMHEADER_STATUSF_DONE;
    // An error after some output still counts as success, so the samples already decoded are not
    // lost.
    if (r == MPG123_ERR && total == 0) return ACMERR_NOTPOSSIBLE;
    return MMSYSERR_NOERROR;
}

MMRESULT acmStreamUnprepareHeader(HACMSTREAM stream, ACMSTREAMHEADER* header, DWORD) {
    if (!stream) return MMSYSERR_INVALHANDLE;
    if (!header) return MMSYSERR_INVALPARAM;
    if (!(header->fdwStatus & ACMSTREAMHEADER_STATUSF_PREPARED)) return ACMERR_UNPREPARED;
    // Clears this one flag and leaves the others, such as the done flag, as they are.
    header->fdwStatus &= ~ACMSTREAMHEADER_STATUSF_PREPARED;
    return MMSYSERR_NOERROR;
}

MMRESULT acmStreamClose(HACMSTREAM stream, DWORD) {
    if (!stream) return MMSYSERR_INVALHANDLE;
    mpg123_delete(stream->handle);
    delete stream;
    return MMSYSERR_NOERROR;
}

// Codes 1 to 21 index the table directly, with a null in slot 0 to keep the numbers aligned. Code
// 0 falls through to the default, so the result is never null. The strings are static and must not
// be freed.
const char* AcmErrorText(MMRESULT code) {
    static const char* const kTexts[] = {
        nullptr, "unspecified error.", "device ID out of range.", "driver failed enable.",
        "device already allocated.", "device handle is invalid.", "no device driver present.",
        "memory allocation error.", "function isn't supported.", "error value out of range.",
        "invalid flag passed.", "invalid parameter passed.", "handle being used.", "specified alias not found.",
        "bad registry database.", "registry key not found.", "registry read error.", "registry write error.",
        "registry delete error.", "registry value not found.", "driver does not call DriverCallback.",
        "more data to be returned."};
    if (code >= 1 && code <= 21) return kTexts[code];
    switch (code) {
    case 512: return "The requested operation cannot be performed.";
    case 513: return "busy.";
    case 514: return "The stream header specified in pash is currently not prepared.";
    case 515: return "The user chose the Cancel button or the Close command on the System menu to close the dialog box.";
    default: return "unknown error.";
    }
}

}  // namespace win
