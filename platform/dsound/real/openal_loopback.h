// Test hook of the OpenAL backend: devices opened while loopback is on are
// ALC_SOFT_loopback devices that only advance when samples are rendered.
#pragma once

namespace win::backend::openal_loopback {

// On: the next DirectSoundCreate8 opens a loopback device (stereo float at
// the given rate). Off: back to the system's device.
void Enable(bool on, int rate = 44100);

// Renders frames of interleaved stereo floats from the newest loopback device,
// pumping streaming buffers every 10 ms of output. False without such a device.
bool Render(float* out, int frames);

}  // namespace win::backend::openal_loopback
