// Names from data and scripts reach the loaders only as checked resource
// paths: one table of refused and accepted names, one log line per refusal,
// and the folded form the case-blind lookups share.
#include <string>

#include "foundation/files/file_io.h"
#include "foundation/files/resource_path.h"
#include "foundation/system/state_reset.h"
#include "tests/foundation/files/files_support.h"

namespace {

class ResourcePath : public filetest::FilesTest {
protected:
    void SetUp() override {
        FilesTest::SetUp();
        MakeUserFolder();
    }
    int LogLines() {
        const std::string log = Log();
        int n = 0;
        for (size_t at = log.find('\n'); at != std::string::npos; at = log.find('\n', at + 1)) ++n;
        return n;
    }
};

TEST_F(ResourcePath, BadNamesAreRefusedWithOneLogLine) {
    struct Case {
        std::string name;
        const char* problem;
    } cases[] = {
        {"", "empty name"},
        {"\\etc\\passwd", "absolute path"},
        {"/etc/passwd", "absolute path"},
        {"C:\\windows\\win.ini", "drive or stream name"},
        {"data\\a.dat:stream", "drive or stream name"},
        {"..", "\"..\" component"},
        {"..\\save\\save001.dat", "\"..\" component"},
        {"bmp\\..\\..\\x.png", "\"..\" component"},
        {"bmp/../x.png", "\"..\" component"},
        {"bmp\\..", "\"..\" component"},
        {"bt\nText", "control character"},
        {"bt\x7FText", "control character"},
        {std::string("a\0b", 3), "control character"},
    };
    for (const Case& c : cases) {
        foundation::reset_state("foundation.log");
        resource_path_t p = resource_path_t::from_name(c.name, "test loader");
        EXPECT_TRUE(p.empty()) << c.problem;
        // The loader refuses the empty path without a second line.
        EXPECT_EQ(load_file(p), nullptr);
        EXPECT_FALSE(locate_file(p));
        EXPECT_EQ(LogLines(), 1) << c.problem << ": " << Log();
        EXPECT_NE(Log().find(std::string("test loader: refused name: ") + c.problem), std::string::npos) << Log();
    }
}

TEST_F(ResourcePath, GoodNamesPassAndFoldOnce) {
    struct Case {
        const char* name;
        const char* folded;
    } cases[] = {
        {"Data\\BtText.DAT", "data\\bttext.dat"},
        {"bmp/Face.png", "bmp/face.png"},
        {"..x\\a..b", "..x\\a..b"},         // dots that are no ".." component
        {"\x95\x5C\\A", "\x95\x5C\\a"},     // a CP932 trail byte 0x5C is no separator
        {"\x82\x60.png", "\x82\x81.png"},   // full-width letters fold as well
        {"data\\b*.dat", "data\\b*.dat"},   // wildcards are the lookup's business
    };
    for (const Case& c : cases) {
        foundation::reset_state("foundation.log");
        resource_path_t p = resource_path_t::from_name(c.name, "test loader");
        EXPECT_EQ(p.str(), c.name);
        EXPECT_EQ(p.folded(), c.folded) << c.name;
        EXPECT_EQ(Log(), "") << c.name;
    }
}

TEST_F(ResourcePath, CheckedNamesReachLooseFilesAndArchives) {
    fs().WriteFile("\\game\\data\\loose.dat", "loose");
    fs().WriteFile("\\game\\a.pak", filetest::BuildPak({filetest::File("data\\Packed.dat", "packed", 9)}));
    Mount("a.pak");
    owned_file_buffer_t loose = load_file_owned(resource_path_t::from_name("DATA\\Loose.dat", "test"));
    ASSERT_TRUE(loose);
    EXPECT_EQ(std::string(loose.text(), loose.size()), "loose");
    owned_file_buffer_t packed = load_file_owned(resource_path_t::from_name("data\\PACKED.DAT", "test"));
    ASSERT_TRUE(packed);
    EXPECT_EQ(std::string(packed.text(), packed.size()), "packed");
    // A key path checks its name in make_path: one line, no "not found" after it.
    foundation::reset_state("foundation.log");
    EXPECT_EQ(load_file(resource_path_t::from_key(10, "..\\..\\secret")), nullptr);
    EXPECT_EQ(LogLines(), 1) << Log();
    EXPECT_NE(Log().find("make_path (key 10): refused name: \"..\" component"), std::string::npos) << Log();
}

}  // namespace
