/*
 * Makes the off-screen browser for a dialog page: a size without area gives null, an installed
 * factory replaces the native backend, and otherwise that backend is tried, with its first failure
 * logged.
 */
#include "platform/dialogs/web_browser.h"

#include <utility>

#include "platform/win32/debug.h"

namespace win {

namespace {

WebBrowserFactory& BrowserFactory() {
    static WebBrowserFactory factory;
    return factory;
}

}  // namespace

std::unique_ptr<IWebBrowser2> CreateWebBrowser(int width, int height) {
    if (width <= 0 || height <= 0) return nullptr;
    // A null from the factory goes back as it is, without a native attempt or a log line.
    if (BrowserFactory()) return BrowserFactory()(width, height);
    std::string why;
    std::unique_ptr<IWebBrowser2> browser = dialogs_detail::native_web_browser(width, height, &why);
    static bool told = false;
    if (!browser && !told) {
        told = true;
        log_printf("Web browser: none can run here (%s)", why.c_str());
    }
    return browser;
}

void SetWebBrowserFactory(WebBrowserFactory factory) { BrowserFactory() = std::move(factory); }

}  // namespace win
