// The browser of the unit tests: records what the page asks (addresses,
// zoom, the pointer), stays busy for a set number of pumps after each
// address, and hands out a picture of one colour at the size it was made.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "platform/dialogs/web_browser.h"

namespace platform::fake {

struct FakeWebBrowserLog {
    int made = 0;               // browsers made
    int width = 0, height = 0;  // the last one's size
    std::vector<std::string> navigations;
    std::vector<std::string> events;  // "zoom 50", "down 10,20", "up 10,20", "move 1,2", "wheel 0,0 120"
    int zoom = 100;
    int busy_pumps = 2;      // pumps each address stays busy for
    bool fail_make = false;  // CreateWebBrowser gives null
    win::DWORD colour = 0xFF2040E0u;
    bool alive = false;  // the last one made still exists
};

// Installs the fake maker (a fresh log); Uninstall puts the backend's back.
FakeWebBrowserLog& InstallFakeWebBrowser();
void UninstallFakeWebBrowser();

}  // namespace platform::fake
