/*
 * Keeps one atomic flag that a scope object sets and later puts back to the value it found, so an
 * inner scope's end leaves an outer one's setting on.
 */
#include "media/d3d/image_loading.h"

#include <atomic>

#include "foundation/system/state_reset.h"

namespace {

std::atomic<bool> g_image_loading{false};

const foundation::StateReset kImageLoadingReset("media.image_loading", foundation::kMediaLayer,
                                                [] { g_image_loading = false; });

}  // namespace

bool image_loading_state() { return g_image_loading; }

ImageLoadingScope::ImageLoadingScope() : previous_(g_image_loading.exchange(true)) {}

ImageLoadingScope::~ImageLoadingScope() { g_image_loading = previous_; }
