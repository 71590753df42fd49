/*
 * Keeps the drawing device fonts use behind one switch, with the application's Direct3D device as
 * default.
 */
#include "media/text/font_device.h"

#include <atomic>

#include "media/text/d3d_font_device.h"
#include "platform/win32/backend_switch.h"

namespace {
BackendSwitch<font_device_t, application_font_device> g_current;
}

font_device_t& font_device() { return g_current.get(); }

void set_font_device(font_device_t* device) { g_current.set(device); }
