// Records what ShellExecuteA would have opened.
#pragma once
#include <string>
#include <vector>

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

}  // namespace platform::fake
