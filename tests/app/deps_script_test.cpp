// tools/deps.sh (used by tools/run.sh and tools/test.sh) asks the package
// database first and installs only what is missing. The package tools are
// stand-in scripts on PATH; nothing is installed.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "tests/support/fake_platform.h"
#include "tests/support/run_command.h"

namespace {

// Fake dpkg-query (every package installed but those in $NOT_INSTALLED),
// apt-get and sudo that record their calls in calls.txt.
void WriteFakeTools(const testsupport::ScratchDir& scratch) {
    const std::string calls = scratch.path() + "/calls.txt";
    scratch.Write("bin/dpkg-query",
                  "#!/bin/sh\n"
                  "for a in \"$@\"; do case \"$a\" in -*) ;; *)\n"
                  "  case \" $NOT_INSTALLED \" in *\" $a \"*) echo \"dpkg-query: no packages found matching $a\" >&2 ;;\n"
                  "  *) echo \"$a install ok installed\" ;; esac ;; esac; done\n");
    scratch.Write("bin/apt-get", "#!/bin/sh\necho \"apt-get $*\" >> '" + calls + "'\n");
    scratch.Write("bin/sudo", "#!/bin/sh\nexec \"$@\"\n");
    for (const char* tool : {"dpkg-query", "apt-get", "sudo"})
        ::chmod((scratch.path() + "/bin/" + tool).c_str(), 0755);
}

TEST(DepsScript, InstallsOnlyThePackagesTheDatabaseLacks) {
    const struct {
        const char* not_installed;
        const char* calls;
    } cases[] = {
        {"", ""},
        {"libsodium-dev", "apt-get update\napt-get install -y --no-install-recommends libsodium-dev\n"},
        {"cmake openssl", "apt-get update\napt-get install -y --no-install-recommends cmake openssl\n"},
    };
    for (const auto& c : cases) {
        testsupport::ScratchDir scratch;
        WriteFakeTools(scratch);
        scratch.Write("calls.txt", "");
        std::string out;
        const int code = testsupport::RunCommand("PATH='" + scratch.path() + "/bin':\"$PATH\" NOT_INSTALLED='" +
                                                     c.not_installed + "' bash '" ORVEN4_SOURCE_DIR "/tools/deps.sh'",
                                                 &out, false);
        EXPECT_EQ(code, 0) << c.not_installed << "\n" << out;
        EXPECT_EQ(scratch.Read("calls.txt"), c.calls) << c.not_installed;
    }
}

}  // namespace
