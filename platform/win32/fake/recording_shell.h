// Records what ShellExecuteA would have opened and what went on the clipboard.
#pragma once
#include <set>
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
    bool Start(const std::string& program, const std::vector<std::string>& arguments, long* id) override {
        std::string line = program;
        for (const std::string& a : arguments) line += " " + a;
        starts.push_back(line);
        *id = long(starts.size());
        return start_succeeds;
    }
    bool Ended(long id) override { return ended.count(id) != 0; }
    void Reset() {
        opens.clear();
        succeed = true;
        starts.clear();
        start_succeeds = true;
        ended.clear();
    }
    std::vector<std::string> opens;
    bool succeed = true;
    // Programs started (path and arguments), their ids 1, 2, ...; those in `ended` have ended.
    std::vector<std::string> starts;
    bool start_succeeds = true;
    std::set<long> ended;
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
