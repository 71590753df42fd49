// The processor's floating-point control word as the engine asks for it.
// Builds use SSE2 doubles only, so precision switches change no arithmetic:
// the function keeps a per-thread notional word that reads back what was set,
// and answers success.
#pragma once
#include <cstdint>

namespace win {

inline constexpr unsigned int MCW_PC = 0x00030000;  // precision control
inline constexpr unsigned int PC_24 = 0x00020000;
inline constexpr unsigned int PC_53 = 0x00010000;
inline constexpr unsigned int PC_64 = 0x00000000;
// The word a thread starts with (64-bit precision, every exception masked).
inline constexpr unsigned int CW_DEFAULT_WORD = 0x0008001F;

// Sets the bits of mask to those of value (mask 0 only reads) and stores the
// resulting word in *current when current is not null; answers 0.
int _controlfp_s(unsigned int* current, unsigned int value, unsigned int mask);

}  // namespace win
