// The shell's tests run over the fakes with every shell value at its start.
#pragma once
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/win32/fake/fake_windows.h"
#include "platform/win32/fake/virtual_clock.h"
#include "platform/win32/windows.h"
#include "shell/process.h"
#include "tests/support/fake_platform.h"

namespace shelltest {

// A process that records what the frame step and the window do with it.
class TestProcess : public CProcess {
public:
    explicit TestProcess(const char* name, std::vector<std::string>* events = nullptr)
        : CProcess(name), events_(events) {}
    ~TestProcess() override {
        if (events_) events_->push_back("~" + name());
    }
    bool Update(double seconds) override {
        updates.push_back(seconds);
        if (events_) events_->push_back("update " + name());
        // A copy runs: the callback may release this process (and with it on_update).
        if (on_update) return std::function<bool(double)>(on_update)(seconds);
        return update_result;
    }
    bool Draw() override {
        ++draws;
        return true;
    }
    win::BOOL WndProc(win::HWND hwnd, win::UINT msg, win::WPARAM wp, win::LPARAM lp) override {
        if (on_message) return on_message(hwnd, msg, wp, lp);
        return win::TRUE;
    }
    void Terminate() override {
        ++terminates;
        if (events_) events_->push_back("terminate " + name());
    }

    std::vector<double> updates;
    int draws = 0, terminates = 0;
    bool update_result = true;
    std::function<bool(double)> on_update;
    std::function<win::BOOL(win::HWND, win::UINT, win::WPARAM, win::LPARAM)> on_message;

private:
    std::vector<std::string>* events_;
};

class ShellTest : public testsupport::FakePlatformTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // The log file's content (fake file system).
    std::string ReadLog();
    // A visible window of a plain class, as the frame step's main window.
    win::HWND MakeMainWindow();
    // A movie scripted on the fake DirectShow plays in `window` until the test ends.
    void PlayTestMovie(win::HWND window);
};

// `steps` holds each name of `expected` in that order (other names may lie between).
::testing::AssertionResult InOrder(const std::vector<std::string>& steps, const std::vector<std::string>& expected);
bool Contains(const std::vector<std::string>& steps, const std::string& name);

}  // namespace shelltest
