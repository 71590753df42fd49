// How many frames the OpenGL device presented without drawing anything, the
// window keeping the picture it showed (see gl_device.h); for diagnostics
// and tests.
#pragma once

namespace win::d3d9gl {

unsigned KeptFrameCount();
// How many times the device let the driver's compiler go: on a frame kept
// this many frames after the last compile (5 s at 60 Hz), when programs had
// been compiled since the last time.
inline constexpr unsigned kFramesBeforeCompilerRelease = 300;
unsigned CompilerReleaseCount();
// How many changed frames began from the kept copy of their unchanged start
// instead of drawing it again (see gl_device.h).
unsigned FrameStartRestoreCount();
// How many presents copied to the window only the part of the picture that
// changed since the window's last present (see gl_device.h).
unsigned PartialPresentCount();

}  // namespace win::d3d9gl
