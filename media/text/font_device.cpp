#include "media/text/font_device.h"

#include <atomic>

#include "media/text/d3d_font_device.h"

namespace {
std::atomic<font_device_t*> g_current{nullptr};
}

font_device_t& font_device() {
    if (font_device_t* d = g_current.load(std::memory_order_acquire)) return *d;
    return application_font_device();
}

void set_font_device(font_device_t* device) { g_current.store(device, std::memory_order_release); }
