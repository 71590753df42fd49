// Runs a shell command as a user would, for the tests of the command-line tools.
#pragma once
#include <string>
#include <vector>

namespace testsupport {

// The command's exit status (-1 when it did not exit normally) and its
// standard output, with standard error too when `with_stderr`.
int RunCommand(const std::string& command, std::string* out = nullptr, bool with_stderr = true);

// The path of the built command-line tool `name` (build/tools/NAME).
std::string ToolPath(const std::string& name);

// Runs this test program again, in a fresh process, with only `test` (a
// --gtest_filter pattern) and the environment changed by `changed` ("NAME=value"
// entries replace the variables of those names); true when the child passed.
bool PassesInChild(const std::string& test, const std::vector<std::string>& changed);

}  // namespace testsupport
