// The allocator's settings of the program, made once at its start before
// any other thread runs.
#pragma once

namespace app {

void SetAllocatorLimits();

}  // namespace app
