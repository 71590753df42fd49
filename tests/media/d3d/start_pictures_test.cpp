// The pictures decoded ahead at the start: the list file's text, what the
// image cache notes, and a start that finds its pictures decoded.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/files/file_io.h"
#include "media/d3d/image_cache.h"
#include "media/d3d/start_pictures.h"
#include "platform/win32/fake/memory_files.h"
#include "platform/win32/windows.h"
#include "tests/media/d3d/image_fixtures.h"
#include "tests/support/fake_platform.h"

using namespace imagetest;

namespace {

TEST(StartPicturesList, TextAndPathsRoundTripAndBadLinesArePassedOver) {
    const std::string long_path(261, 'a');
    struct Case {
        const char* what;
        std::vector<std::string> paths;
        std::string text;
        std::vector<std::string> read_back;
    };
    const Case cases[] = {
        {"none", {}, "", {}},
        {"two", {"\\g\\bmp\\a.png", "\\g\\bmp\\b.png"}, "\\g\\bmp\\a.png\n\\g\\bmp\\b.png\n",
         {"\\g\\bmp\\a.png", "\\g\\bmp\\b.png"}},
        {"empty, too long and broken paths left out", {"", long_path, "a\nb", "c.png"}, "c.png\n", {"c.png"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(start_pictures::ListText(c.paths), c.text) << c.what;
        EXPECT_EQ(start_pictures::ListPaths(c.text), c.read_back) << c.what;
    }
    // Only pictures in the program folder go in the list, by their names there.
    EXPECT_EQ(start_pictures::BelowProgramFolder({"\\game\\bmp\\a.png", "\\other\\b.png", "\\game\\", "\\gamex\\c.png"},
                                                 "\\game\\"),
              (std::vector<std::string>{"bmp\\a.png"}));
    EXPECT_EQ(start_pictures::BelowProgramFolder({"\\game\\a.png"}, ""), std::vector<std::string>{});
    // Lines read back: CR LF endings, blank lines and a last line without an end.
    EXPECT_EQ(start_pictures::ListPaths("a.png\r\n\r\n\nb.png"), (std::vector<std::string>{"a.png", "b.png"}));
    EXPECT_EQ(start_pictures::ListPaths(long_path + "\nd.png\n"), (std::vector<std::string>{"d.png"}));
}

class StartPicturesTest : public testsupport::FakePlatformTest {
protected:
    void SetUp() override {
        FakePlatformTest::SetUp();
        ImageCache::Instance().Clear();
    }
    void TearDown() override {
        start_pictures::End();
        ImageCache::Instance().Clear();
        FakePlatformTest::TearDown();
    }
    static void PutPng(const std::string& name, uint32_t blue) {
        platform::fake::Files().WriteFile(name, Str(Encode(win::dximage::kFilePng, 16, 16, Pattern(16, 16, false, blue))));
    }
    static std::string Read(const std::string& name) {
        owned_file_buffer_t f = load_file_owned(resource_path_t::program_built(name));
        return f ? std::string(f.text(), f.size()) : std::string("(none)");
    }
};

// A first start writes the pictures it decoded before its first settled
// scene (each once, in order, not those after); the next decodes them ahead,
// leaves out what is no longer there, and writes nothing when they are the same.
TEST_F(StartPicturesTest, AStartDecodesAheadWhatTheLastOneDecodedBeforeItsFirstScene) {
    const std::string list = "\\user\\start_pictures.txt";
    PutPng("\\game\\bg.png", 1);
    PutPng("\\game\\button.png", 2);
    PutPng("\\game\\later.png", 3);
    ImageCache& cache = ImageCache::Instance();

    start_pictures::DecodeAhead(list);  // no list yet
    cache.Lookup(resource_path_t::program_built("\\game\\bg.png"));
    cache.Lookup(resource_path_t::program_built("\\game\\button.png"));
    cache.Lookup(resource_path_t::program_built("\\game\\bg.png"));
    start_pictures::SceneSettled();
    cache.Lookup(resource_path_t::program_built("\\game\\later.png"));
    start_pictures::SceneSettled();
    start_pictures::End();
    EXPECT_EQ(Read(list), "bg.png\nbutton.png\n");

    // The next start: its pictures are decoded on the thread.
    cache.Clear();
    ASSERT_TRUE(win::DeleteFileA("\\game\\button.png"));
    start_pictures::DecodeAhead(list);
    start_pictures::End();
    EXPECT_TRUE(cache.Contains("\\game\\bg.png"));
    EXPECT_FALSE(cache.Contains("\\game\\button.png"));
    EXPECT_FALSE(cache.Contains("\\game\\later.png"));

    // What it decoded ahead is not noted as its own: the list becomes what it used.
    cache.Clear();
    start_pictures::DecodeAhead(list);
    cache.Lookup(resource_path_t::program_built("\\game\\later.png"));
    start_pictures::SceneSettled();
    start_pictures::End();
    EXPECT_EQ(Read(list), "later.png\n");

    // The list is a file anyone may edit: a name outside the program folder
    // (absolute, or going up) is passed over, not read.
    cache.Clear();
    PutPng("\\outside.png", 4);
    platform::fake::Files().WriteFile(list, "\\outside.png\n..\\outside.png\nbg.png\n");
    start_pictures::DecodeAhead(list);
    start_pictures::End();
    EXPECT_TRUE(cache.Contains("\\game\\bg.png"));
    EXPECT_FALSE(cache.Contains("\\outside.png"));
    EXPECT_FALSE(cache.Contains("\\game\\..\\outside.png"));
}

}  // namespace
