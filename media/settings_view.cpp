/*
 * Holds an atomic pointer to the function that supplies the media settings, with defaults while
 * none is set.
 */
#include "media/settings_view.h"

#include <atomic>

namespace {
std::atomic<media_settings_source_t> g_source{nullptr};
}  // namespace

void set_media_settings_source(media_settings_source_t source) { g_source.store(source); }

media_settings_t media_settings() {
    media_settings_source_t source = g_source.load();
    return source ? source() : media_settings_t{};
}
