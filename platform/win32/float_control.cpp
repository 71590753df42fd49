/*
 * Merges the masked bits of a request into a per-thread word; the processor's own stays untouched.
 */
#include "platform/win32/float_control.h"

namespace win {

namespace {
thread_local unsigned int t_word = CW_DEFAULT_WORD;
}

int _controlfp_s(unsigned int* current, unsigned int value, unsigned int mask) {
    t_word = (t_word & ~mask) | (value & mask);
    if (current) *current = t_word;
    return 0;
}

}  // namespace win
