// Records what ShellExecuteA would have opened and what went on the clipboard.
#pragma once
#include <string>
#include <vector>

#include "platform/win32/clipboard.h"
#include "platform/win32/shell.h"

namespace platform::fake {

class RecordingShell final : public win::backend::Shell {
public:
    bool Open(const std::string& argument) override {
        opens.push_back(argument);
        return succeed;
    }
    void Reset() {
        opens.clear();
        succeed = true;
    }
    std::vector<std::string> opens;
    bool succeed = true;
};

RecordingShell& ShellOpens();

// Records the clipboard's text (UTF-8); `texts` holds every text set, "" for an emptying.
class RecordingClipboard final : public win::backend::Clipboard {
public:
    bool SetText(const std::string& utf8) override {
        texts.push_back(utf8);
        if (succeed) text = utf8;
        return succeed;
    }
    void Reset() {
        texts.clear();
        text.clear();
        succeed = true;
    }
    std::vector<std::string> texts;
    std::string text;
    bool succeed = true;
};

RecordingClipboard& ClipboardTexts();

}  // namespace platform::fake
