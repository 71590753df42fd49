// OpenAL Soft 1.19 makes 256 voices for every context, in one zeroed block
// of about 7 MiB, whatever the context's attributes ask for; a voice's body is
// written only once a source plays on it. Until then most of the block's
// pages hold nothing but the zeros they were cleared to, yet they count as
// the program's memory. Giving those pages back to the system changes no
// byte: a private page given back reads as zeros again, and becomes memory
// again only when something writes to it.
#pragma once

#include <cstddef>

namespace win::backend::voice_pages {

// Looks through the first `bytes` of a context object for its voice table: a
// pointer to an array of N voice pointers (16 <= N <= 4096), followed at once
// by the N voices themselves at one stride. Gives back the voices' pages that
// hold only zeros and returns how many bytes that was; 0 when no such table is
// there. Every address taken from the object is read through
// process_vm_readv, so a stray one is a miss, not a fault.
//
// Call it right after the context is made, before any source plays on it:
// no other thread writes to an unused voice, so no write can fall between
// finding a page all zeros and giving it back.
size_t GiveBackUnusedVoicePages(const void* context, size_t bytes);

}  // namespace win::backend::voice_pages
