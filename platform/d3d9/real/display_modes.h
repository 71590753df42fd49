// The adapter's display modes: the ones the display reports and, when it
// reports a single size (a virtual X server, a compositor that does not switch
// modes), the common monitor sizes that fit on the desktop. A full-screen
// device shows its back buffer scaled onto the desktop, and a window may have
// any size smaller than it, so such a display still offers the usual sizes.
#pragma once
#include <vector>

#include "platform/d3d9/d3d9.h"

namespace win::d3d9gl {

// `display`: the modes the display reports, in its order; `desktop`: the
// desktop's mode. Returns them and, when they hold no more than one size,
// every common size no larger than the desktop in either side that they do
// not hold (at the desktop's refresh rate and format); each mode also in the
// other back-buffer depth (R5G6B5 beside X8R8G8B8): the picture is scaled in
// anyway.
std::vector<D3DDISPLAYMODE> AdapterModes(const std::vector<D3DDISPLAYMODE>& display, const D3DDISPLAYMODE& desktop);

}  // namespace win::d3d9gl
