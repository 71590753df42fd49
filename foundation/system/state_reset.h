// One reset of the process-wide state, for tests.
//
// A module that keeps state for the life of the process (a global, a static
// inside a function, a cache) registers one reset of it, in the .cpp file
// that holds that state, with a StateReset object at namespace scope:
//
//     namespace {
//     void reset_cursor_state() { S() = CursorState{}; }
//     const foundation::StateReset kCursorReset("shell.cursor", foundation::kShellLayer, reset_cursor_state);
//     }  // namespace
//
// A reset puts the state back as the program starts with it and touches no
// other module's state. A test fixture calls foundation::reset_all_state() at
// the start of each test, after installing the fake platform (the shared
// fixture testsupport::FakePlatformTest does so in its SetUp and TearDown);
// fixtures built on that one need no call of their own. The resets run from
// the highest layer down, so that a module lets go of what it holds of a lower
// one before that one resets; within a layer, in the order of their names.
// The platform's own state is reset by its fakes (platform::fake::Install).
#pragma once
#include <string>
#include <vector>

namespace foundation {

// The layers of cmake/Modules.cmake that hold state to reset.
enum StateLayer {
    kFoundationLayer = 1,
    kMediaLayer = 2,
    kScriptLayer = 3,
    kShellLayer = 4,
    kContractsLayer = 5,
    kSubsystemLayer = 6,
    kAppLayer = 7,
};

class StateReset {
public:
    // `name` ("module.state") must be a literal; names are unique.
    StateReset(const char* name, StateLayer layer, void (*reset)());
    StateReset(const StateReset&) = delete;
    StateReset& operator=(const StateReset&) = delete;
};

// Runs every registered reset (highest layer first, then by name).
void reset_all_state();

// Runs the one reset registered as `name` (a test that starts one module anew
// in the middle); false when none is registered under that name.
bool reset_state(const char* name);

// The registered names in the order reset_all_state runs them.
std::vector<std::string> registered_state_resets();

}  // namespace foundation
