// animtool run as an author would, on a small project written by the test.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "tests/support/fake_platform.h"
#include "tests/support/run_command.h"

namespace {

// Runs the built animtool through a shell on small projects in a scratch folder, and judges it by
// exit status and printed text. The tests expect 0 for a clean run, 1 when input is missing,
// damaged or cut short, and 2 for a command line that lacks an argument. Each test skips itself
// when the tool was not built. Output is taken without stderr where the printed data matters, and
// with it where the reason for a failure is looked for.
int RunTool(const std::string& cmd, std::string* out, bool with_stderr = false) {
    return testsupport::RunCommand(cmd, out, with_stderr);
}

TEST(Animtool, InfoPrintsTheProjectAndReportsSkippedFiles) {
    struct stat st;
    if (stat(testsupport::ToolPath("animtool").c_str(), &st) != 0) GTEST_SKIP() << "animtool not built";
    testsupport::ScratchDir dir;
    // The cell maps live outside the project's folder but inside g, so the project resolves fully
    // only when g is given as the game folder. The cell map's name is not ASCII, to show that such
    // bytes work as a file name and come out unescaped.
    dir.Write("g/articulated/hero/hero.sspj",
              "<SpriteStudioProject><settings><cellMapBaseDirectory>../cells</cellMapBaseDirectory></settings>"
              "<cellmapNames><value>\xE9\xA1\x94.ssce</value></cellmapNames><animepackNames><value>a.ssae</value>"
              "<value>gone.ssae</value></animepackNames></SpriteStudioProject>");
    // The POSX track has two keys, at times 0 and 4; the number printed for it below is the count
    // of keys, not a time.
    dir.Write("g/articulated/hero/a.ssae",
              "<SpriteStudioAnimePack><name>A</name><animeList><anime><name>walk</name><settings><fps>30</fps>"
              "</settings><partAnimes><partAnime><partName>root</partName><attributes><attribute tag=\"POSX\">"
              "<key time=\"0\"/><key time=\"4\"/></attribute></attributes></partAnime></partAnimes></anime>"
              "</animeList></SpriteStudioAnimePack>");
    dir.Write("g/articulated/cells/\xE9\xA1\x94.ssce",
              "<SpriteStudioCellMap><name>\xE9\xA1\x94</name><cells><cell><name>c1</name><pos>1 2</pos></cell>"
              "</cells></SpriteStudioCellMap>");
    const std::string project = dir.path() + "/g/articulated/hero/hero.sspj";
    std::string out;
    // A pack and the cell map's image are missing: said, and the exit status is 1.
    ASSERT_EQ(RunTool(testsupport::ToolPath("animtool") + " info '" + project + "' --game-dir '" + dir.path() + "/g'", &out), 1) << out;
    // The exit status of 1 does not suppress the output: whatever could be read is still printed.
    for (const char* expect : {"\"name\": \"A\"", "\"fps\": 30", "{\"POSX\": 2}", "\"name\": \"\xE9\xA1\x94\"",
                               "\"pos\": [1, 2]"})
        EXPECT_NE(out.find(expect), std::string::npos) << expect << "\n" << out;
    // Same command again with stderr included, because the skip notices are not part of the
    // printed data.
    ASSERT_EQ(RunTool(testsupport::ToolPath("animtool") + " info '" + project + "' --game-dir '" + dir.path() + "/g'", &out, true), 1);
    EXPECT_NE(out.find("gone.ssae: not found; skipped"), std::string::npos) << out;

    // The default game folder is the project's own: "../cells" leaves it.
    ASSERT_EQ(RunTool(testsupport::ToolPath("animtool") + " info '" + project + "'", &out, true), 1);
    EXPECT_NE(out.find("the name leaves the game folder"), std::string::npos) << out;

    // The root element is never closed, so this is malformed XML; nothing may reach stdout for it,
    // not even a partial result.
    dir.Write("g/bad.sspj", "<SpriteStudioProject>");
    EXPECT_EQ(RunTool(testsupport::ToolPath("animtool") + " info '" + dir.path() + "/g/bad.sspj'", &out), 1);
    EXPECT_EQ(out, "");
    EXPECT_EQ(RunTool(testsupport::ToolPath("animtool") + " info '" + dir.path() + "/none.sspj'", &out), 1);
    // An animation file is no project: refused with the reason, no empty project.
    ASSERT_EQ(RunTool(testsupport::ToolPath("animtool") + " info '" + dir.path() + "/g/articulated/hero/a.ssae'", &out, true), 1);
    // The pack is well-formed XML, so parsing alone would let it through; the refusal has to come
    // from its content.
    EXPECT_NE(out.find("a.ssae: not a readable part-animation project"), std::string::npos) << out;
    EXPECT_EQ(out.find("animePacks"), std::string::npos) << out;
    EXPECT_EQ(RunTool(testsupport::ToolPath("animtool") + " --help", &out), 0);
    EXPECT_NE(out.find("Usage: animtool info"), std::string::npos);
    EXPECT_EQ(RunTool(testsupport::ToolPath("animtool") + " --version", &out), 0);
    // A missing argument is a usage error and gets its own status, 2, so that scripts can tell it
    // from bad input, which is 1.
    EXPECT_EQ(RunTool(testsupport::ToolPath("animtool") + " info", &out), 2);
    EXPECT_EQ(RunTool(testsupport::ToolPath("animtool") + " --game-dir", &out), 2);
}

TEST(Animtool, MissingOrDamagedCellMapsAndImagesAreExitOneWithAReason) {
    struct stat st;
    if (stat(testsupport::ToolPath("animtool").c_str(), &st) != 0) GTEST_SKIP() << "animtool not built";
    testsupport::ScratchDir dir;
    dir.Write("g/p.sspj",
              "<SpriteStudioProject><cellmapNames><value>m.ssce</value></cellmapNames><animepackNames>"
              "<value>a.ssae</value></animepackNames></SpriteStudioProject>");
    // The pack itself is sound, with 4 frames and frame 0 asked for, so the failures that follow
    // can only come from the cell map or its image.
    dir.Write("g/a.ssae",
              "<SpriteStudioAnimePack><name>A</name><animeList><anime><name>walk</name><settings><fps>30</fps>"
              "<frameCount>4</frameCount></settings></anime></animeList></SpriteStudioAnimePack>");
    const std::string project = dir.path() + "/g/p.sspj";
    const std::string info = testsupport::ToolPath("animtool") + " info '" + project + "'";
    const std::string render = testsupport::ToolPath("animtool") + " render '" + project + "' A walk 0 '" + dir.path() + "/out.png'";
    std::string out;
    // The image is a folder, then damaged bytes; then the cell map itself is a folder.
    dir.Write("g/m.ssce", "<SpriteStudioCellMap><name>m</name><imagePath>img.png</imagePath></SpriteStudioCellMap>");
    // A folder under the image's name passes a plain test for existence but cannot be read as a
    // picture.
    ASSERT_EQ(mkdir((dir.path() + "/g/img.png").c_str(), 0700), 0);
    for (const std::string& cmd : {info, render}) {
        EXPECT_EQ(RunTool(cmd, &out, true), 1) << cmd << "\n" << out;
        EXPECT_NE(out.find("image img.png is missing or not a readable image"), std::string::npos) << out;
    }
    // The folder has to go first, since a file cannot be written under the same name.
    ASSERT_EQ(rmdir((dir.path() + "/g/img.png").c_str()), 0);
    // Starts with the first four bytes of the PNG signature, so a glance at the opening bytes is
    // not enough to reject it.
    dir.Write("g/img.png", "\x89PNG damaged");
    for (const std::string& cmd : {info, render}) {
        EXPECT_EQ(RunTool(cmd, &out, true), 1) << cmd << "\n" << out;
        EXPECT_NE(out.find("not a readable image"), std::string::npos) << out;
    }
    // A pack whose frame count is not a positive number is damaged: exit 1, not 2.
    // A count that is no whole number ("1e40", past the range of int) reads as
    // 0, not as the number its first digits spell.
    dir.Write("g/p2.sspj", "<SpriteStudioProject><animepackNames><value>a2.ssae</value></animepackNames>"
                           "</SpriteStudioProject>");
    // count is the text put into the file, reason what the tool must say about it. The last two
    // rows would both turn into 1 if read carelessly: "1e40" by stopping at the letter, and
    // 4294967297, which is 2^32 + 1, by wrapping at 32 bits. A count of 1 would pass as a valid
    // animation.
    struct Damaged {
        const char* count;
        const char* reason;
    } damaged[] = {
        {"-1", "frame count -1 is not a positive number"},
        {"0", "frame count 0 is not a positive number"},
        {"1e40", "frame count 0 is not a positive number"},
        {"4294967297", "frame count 0 is not a positive number"},
    };
    for (const Damaged& d : damaged) {
        // Only the pack is rewritten for each row. Its project names no cell maps, so the broken
        // image above cannot be the cause of the exit status.
        dir.Write("g/a2.ssae", std::string("<SpriteStudioAnimePack><name>B</name><animeList><anime><name>walk</name>"
                                           "<settings><fps>30</fps><frameCount>") +
                                   d.count + "</frameCount></settings></anime></animeList></SpriteStudioAnimePack>");
        // Frame 0 would be valid for a count of 1 and frame 1 would not; both must end in the same
        // complaint about the count, not one about the requested frame.
        for (const char* frame : {"0", "1"}) {
            EXPECT_EQ(RunTool(testsupport::ToolPath("animtool") + " render '" + dir.path() + "/g/p2.sspj' B walk " + frame + " '" + dir.path() +
                                  "/out.png'",
                              &out, true),
                      1)
                << d.count << "\n"
                << out;
            EXPECT_NE(out.find(d.reason), std::string::npos) << out;
        }
    }
    // symlink fails if the name is taken, so the real cell map is removed first. The link then
    // points at a name that does not exist: the entry is there, but opening it fails.
    ASSERT_EQ(unlink((dir.path() + "/g/m.ssce").c_str()), 0);
    ASSERT_EQ(symlink("nowhere.ssce", (dir.path() + "/g/m.ssce").c_str()), 0);
    for (const std::string& cmd : {info, render}) {
        EXPECT_EQ(RunTool(cmd, &out, true), 1) << cmd << "\n" << out;
        // Only the file's name is required, which leaves the wording of the reason free.
        EXPECT_NE(out.find("m.ssce"), std::string::npos) << out;
    }
}

}  // namespace

namespace {

TEST(Animtool, InfoNamesTheCapOnPacksItDoesNotRead) {
    struct stat st;
    if (stat(testsupport::ToolPath("animtool").c_str(), &st) != 0) GTEST_SKIP() << "animtool not built";
    testsupport::ScratchDir dir;
    dir.Write("g/a.ssae", "<SpriteStudioAnimePack><name>A</name><animeList/></SpriteStudioAnimePack>");
    // Exactly at the cap, one past it, and far past it.
    for (const size_t count : {size_t(1024), size_t(1025), size_t(5000)}) {
        std::string names;
        // The same file is named each time: the cap counts names, not distinct files, so one pack
        // on disk is enough.
        for (size_t i = 0; i < count; ++i) names += "<value>a.ssae</value>";
        const std::string project = dir.path() + "/g/p" + std::to_string(count) + ".sspj";
        dir.Write("g/p" + std::to_string(count) + ".sspj",
                  "<SpriteStudioProject><animepackNames>" + names + "</animepackNames></SpriteStudioProject>");
        std::string err;
        // The order of the redirections matters: stderr is first pointed at the captured output,
        // then stdout alone is thrown away. The other way round both would be lost.
        const int code = RunTool("( " + testsupport::ToolPath("animtool") + " info '" + project + "' 2>&1 >/dev/null )",
                                 &err);
        // Compared as a whole, newline included, so the notice must appear once and nothing else
        // may be printed with it.
        const std::string line = "animtool: " + project + " names " + std::to_string(count) +
                                 " anime packs; only the first 1024 are read (the loader's cap)\n";
        if (count <= 1024) {
            // Being at the cap is not a fault: 1024 names give status 0 and no message.
            EXPECT_EQ(code, 0) << err;
            EXPECT_EQ(err, "");
        } else {
            EXPECT_EQ(code, 1) << err;
            EXPECT_EQ(err, line);
        }
    }
}

}  // namespace
