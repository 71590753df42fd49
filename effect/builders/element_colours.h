// The colours of element hits: a blow or slash of one of six element types
// is drawn with the same builders for every element and differs only in
// these colours. Types 1 to 6 have rows of their own; every other value (0,
// 7 and above, and negative types, which are large as unsigned numbers)
// takes the row "other". Each function writes the slots whose output is
// given and skips the others.
#pragma once
#include <cstdint>

#include "platform/d3d9/d3d9types.h"
#include "platform/win32/windows.h"

// Slots: spray, ring, flash, streak.
void ElementHitColours(uint32_t element, D3DCOLOR* spray, D3DCOLOR* ring, D3DCOLOR* flash, D3DCOLOR* streak);
// The same with bright rings (and a darker flash for type 6).
void ElementHitColoursBright(uint32_t element, D3DCOLOR* spray, D3DCOLOR* ring, D3DCOLOR* flash, D3DCOLOR* streak);
// Slots: glow, core, spray, streak.
void ElementSlashColours(uint32_t element, D3DCOLOR* glow, D3DCOLOR* core, D3DCOLOR* spray, D3DCOLOR* streak);

// The single colours of an element's spark fountain and ball hits: the
// element colour (the sparks and balls), and the glow and deep colours that
// a shine flash runs between (alpha 0: the flash brings its own fade). Types
// 1 to 6 as above; every other value takes the orange row, whose glow and
// deep colours are those of the plain spark pop.
D3DCOLOR ElementColour(uint32_t element);
D3DCOLOR ElementGlowColour(uint32_t element);
D3DCOLOR ElementDeepColour(uint32_t element);
// The ring and streak colour that goes with ElementColour in the ball hits.
D3DCOLOR ElementRingColour(uint32_t element);
