/*
 * Plays a web browser without loading anything, with one static log as both its setup and its
 * record. Navigate2 makes a browser busy, Pump counts that down, and the pump that reaches zero
 * readies a frame, which TakeFrame hands out once. The log outlives the browsers, so a test can
 * still read it after they are destroyed.
 */
#include "platform/dialogs/fake/fake_web_browser.h"

#include "platform/win32/results.h"
#include "platform/win32/window.h"

namespace platform::fake {
namespace {

FakeWebBrowserLog& BrowserLog() {
    static FakeWebBrowserLog log;
    return log;
}

class FakeWebBrowser final : public win::IWebBrowser2 {
public:
    FakeWebBrowser(int width, int height) : width_(width), height_(height) { BrowserLog().alive = true; }
    ~FakeWebBrowser() override { BrowserLog().alive = false; }
    win::HRESULT Navigate2(const std::string& url) override {
        BrowserLog().navigations.push_back(url);
        url_ = url;
        // The count is taken anew for each address: with busy_pumps at 2, get_Busy answers true
        // until the second Pump.
        busy_ = BrowserLog().busy_pumps;
        return win::S_OK;
    }
    win::HRESULT get_Busy(win::VARIANT_BOOL* busy) override {
        *busy = busy_ > 0 ? win::VARIANT_TRUE : win::VARIANT_FALSE;
        return win::S_OK;
    }
    win::HRESULT ExecWB(int command, int, const int* in, int* out) override {
        if (command != win::OLECMDID_OPTICAL_ZOOM) return win::E_NOTIMPL;
        // A null `in` asks for the current zoom, which is not recorded as an event. The level
        // lives in the log, so a later browser starts with it until the next install.
        if (!in) {
            *out = BrowserLog().zoom;
            return win::S_OK;
        }
        BrowserLog().zoom = *in;
        BrowserLog().events.push_back("zoom " + std::to_string(*in));
        fresh_ = true;
        return win::S_OK;
    }
    void Pump() override {
        // The decrement runs only while busy, so pumping an idle browser readies no further frame.
        if (busy_ > 0 && --busy_ == 0) fresh_ = true;
    }
    bool TakeFrame(std::vector<uint32_t>* pixels, win::SIZE* size) override {
        if (!fresh_) return false;
        fresh_ = false;
        pixels->assign(size_t(width_) * size_t(height_), BrowserLog().colour);
        *size = win::SIZE{width_, height_};
        return true;
    }
    void Mouse(win::UINT message, int x, int y) override {
        // Any message other than the two left-button ones is logged as a move.
        const char* kind = message == win::WM_LBUTTONDOWN ? "down" : message == win::WM_LBUTTONUP ? "up" : "move";
        BrowserLog().events.push_back(std::string(kind) + " " + std::to_string(x) + "," + std::to_string(y));
    }
    void Wheel(int x, int y, int delta) override {
        BrowserLog().events.push_back("wheel " + std::to_string(x) + "," + std::to_string(y) + " " + std::to_string(delta));
    }
    std::string LocationURL() override { return url_; }
    std::string Failure() override { return {}; }

private:
    int width_, height_;
    std::string url_;
    int busy_ = 0;
    bool fresh_ = false;
};

}  // namespace

FakeWebBrowserLog& InstallFakeWebBrowser() {
    // Assigns into the same object, so references from an earlier install stay valid but see fresh
    // values.
    BrowserLog() = FakeWebBrowserLog{};
    win::SetWebBrowserFactory([](int width, int height) -> std::unique_ptr<win::IWebBrowser2> {
        FakeWebBrowserLog& log = BrowserLog();
        // Leaves before the counting, so `made` and the sizes cover only browsers really made.
        if (log.fail_make) return nullptr;
        ++log.made;
        log.width = width;
        log.height = height;
        return std::make_unique<FakeWebBrowser>(width, height);
    });
    return BrowserLog();
}

void UninstallFakeWebBrowser() { win::SetWebBrowserFactory(nullptr); }

}  // namespace platform::fake
