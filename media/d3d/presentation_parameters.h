// The one presentation-parameter record the device is created and reset
// with, and the derivation of its formats, refresh rate, presentation
// interval and multisampling from the settings and the adapter.
#pragma once
#include "platform/d3d9/d3d9.h"
#include "platform/win32/windows.h"

// The record; starts as a 1024 x 576 windowed back buffer with a D16 depth buffer.
D3DPRESENT_PARAMETERS& presentation_parameters();
// Puts the start values back (a tool that makes a device of its own; the state reset).
void reset_presentation_parameters();

// The refresh rate the launcher's resolution list chose (0 = default).
UINT& current_refresh_rate();

// Fills BackBufferFormat, AutoDepthStencilFormat, FullScreen_RefreshRateInHz,
// PresentationInterval and MultiSampleType of the record from the "main"
// settings "Fullcolor" (default 1), "DepthFormat" (default 0) and "Vsync"
// (default 1), read on every call, and from the adapter.
void derive_presentation_parameters();
