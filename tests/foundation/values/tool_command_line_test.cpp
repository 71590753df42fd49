// What every command-line tool answers alike: -V and --version, and a
// subcommand it does not have named back to the user.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/support/run_command.h"

namespace {

// Runs five built tools with the same calls and checks what they print: version and help answer on
// stdout, an unknown subcommand exits 2 with one line on stderr. The first tool that is not built
// ends the test there.
TEST(ToolCommandLine, VersionAndUnknownCommandsAreAnsweredAlike) {
    for (const std::string tool : {"paktool", "vtree", "fldtool", "animtool", "meshtool"}) {
        const std::string binary = testsupport::ToolPath(tool);
        if (!std::filesystem::exists(binary)) GTEST_SKIP() << tool << " is not built";
        for (const char* flag : {"-V", "--version"}) {
            std::string out;
            EXPECT_EQ(testsupport::RunCommand("'" + binary + "' " + flag + " 2>/dev/null", &out, false), 0)
                << tool << " " << flag;
            EXPECT_EQ(out.rfind(tool + " 1.", 0), 0u) << tool << " " << flag << ": " << out;
        }
        std::string err;
        // Redirections apply left to right: stderr goes to the pipe first and only then is stdout
        // dropped, so err holds the error line alone.
        EXPECT_EQ(testsupport::RunCommand("( '" + binary + "' frobnicate x y z 2>&1 >/dev/null )", &err, false), 2)
            << tool;
        EXPECT_EQ(err, tool + ": unknown command 'frobnicate' (try '" + tool + " --help')\n");
        std::string help;
        testsupport::RunCommand("'" + binary + "' --help", &help, false);
        EXPECT_EQ(help.rfind("Usage: " + tool + " ", 0), 0u) << help;
    }
}

}  // namespace
