// Scripted machine facts for tests. Reset gives a fixed, plausible machine.
#pragma once
#include "platform/win32/sysinfo.h"

namespace platform::fake {

class ScriptedSystemInfo final : public win::backend::SystemInfoSource {
public:
    ScriptedSystemInfo() { Reset(); }
    win::sysinfo::Facts Collect() override { return facts; }
    void Reset();
    win::sysinfo::Facts facts;
};

ScriptedSystemInfo& SystemInfo();

}  // namespace platform::fake
