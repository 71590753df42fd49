// The allocator's settings of the program, made once at its start before
// any other thread runs.
#pragma once

namespace app {

void SetAllocatorLimits();

// Gives what is free inside the heap back to the system (malloc_trim) on a
// thread of its own, so that no frame waits for it; a request made while one
// runs is carried out once it ends.
void GiveBackHeapAside();

}  // namespace app
