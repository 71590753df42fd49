// How many frames the OpenGL device presented without drawing anything, the
// window keeping the picture it showed (see gl_device.h); for diagnostics
// and tests.
#pragma once

namespace win::d3d9gl {

unsigned KeptFrameCount();
// How many times such a frame let the driver's compiler go (programs had
// been compiled since the last time).
unsigned CompilerReleaseCount();

}  // namespace win::d3d9gl
