// The Win32-shaped surface for engine code. Backend files never include this.
#pragma once
#include "platform/dialogs/dialog.h"
#include "platform/dialogs/templates.h"
#include "platform/dinput/dinput.h"
#include "platform/dinput/input_system.h"
#include "platform/dinput/xinput.h"
#include "platform/dshow/dshow.h"
#include "platform/dsound/mci.h"  // dsound.h, acm.h
#include "platform/gdiplus/gdiplus.h"
#include "platform/gdiplus/wingdi.h"
#include "platform/win32/debug.h"
#include "platform/win32/files.h"
#include "platform/win32/float_control.h"
#include "platform/win32/gdi.h"
#include "platform/win32/memory.h"
#include "platform/win32/rawinput.h"
#include "platform/win32/rect.h"
#include "platform/win32/registry.h"
#include "platform/win32/results.h"
#include "platform/win32/shell.h"
#include "platform/win32/sysinfo.h"
#include "platform/win32/text.h"
#include "platform/win32/time.h"
#include "platform/win32/types.h"
#include "platform/win32/window.h"
#include "platform/wininet/wininet.h"

using namespace win;
