// The objects behind CoCreateInstance of the movie family: the filter graph,
// the capture graph builder and the texture renderer (for both renderer
// classes). Backend-independent: the media source comes from the backend.
#pragma once
#include "platform/dshow/dshow.h"

namespace win::dshow_detail {

IUnknown* NewFilterGraph();
IUnknown* NewCaptureGraphBuilder();
// enhanced: the EVR shape (IMFGetService), else the VMR-9 shape.
IUnknown* NewTextureRenderer(bool enhanced);

// The device the engine's provider names now, or null.
IDirect3DDevice9* CurrentMovieDevice();

}  // namespace win::dshow_detail
