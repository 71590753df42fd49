// The examples of the game maker's guide (docs/making-a-game.md), each built
// into a game folder from the guide's own blocks and run by the built
// program: each reaches its end ("guide ok" in the log) without a script
// error and without a file it asks for missing, with the keys the guide gives
// (or Return pressed now and then as a player would), and logs what the guide
// says it logs. A block of an example (its info string names it, example=NAME):
//   file=PATH   a file of the game folder, as it stands
//   assets      pictures and sounds to make: "PATH [WxH] [#RRGGBB]", a
//               solid picture (64 x 96 and a colour from the name unless
//               given) or a fifth of a second of silence for a .wav
//   build       commands run in the game folder, one a line, with the
//               project's tools (fldtool, vtree, sprtool, maptool, paktool)
//   input       the keys (ORVEN4_INPUT lines); "frames=N" the frame the run
//               ends at (its capture)
//   expect      log lines the run must write, in this order
//   look        "FRAME #RRGGBB N": the frame FRAME shows at least N pixels
//               of that colour (a picture the example draws, as it stands);
//               N 0: the frame shows none of it
// A block's info string may also say base=OTHER: the example starts from the
// game folder of the example OTHER (its files, pictures and sounds, and build
// commands, before its own), so a chapter can build on an earlier one.
// The log of every example is clean: what a game leaves out is said once, as
// information, and nothing is reported missing, failed or wrong.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "platform/d3dx/image_codec.h"
#include "tests/support/program_run.h"
#include "tests/support/run_command.h"

namespace {

namespace fs = std::filesystem;

struct GuideExample {
    std::string name;
    std::map<std::string, std::string> files;  // path in the game folder -> text
    std::vector<std::string> assets;           // pictures and sounds to make
    std::vector<std::string> build;            // tool commands run in the game folder
    std::string input;                         // the keys; empty: Return now and then
    int frames = 280;                          // the frame the run ends at
    std::vector<std::string> expect;           // log lines, in order
    std::vector<std::string> look;             // "FRAME #RRGGBB N" lines
    std::string base;                          // the example it builds on, if any
};

// The value of `key=` among the words of a fence's info string; empty when absent.
std::string InfoValue(const std::string& info, const std::string& key) {
    std::istringstream words(info);
    std::string word;
    while (words >> word)
        if (word.rfind(key + "=", 0) == 0) return word.substr(key.size() + 1);
    return {};
}

bool InfoHas(const std::string& info, const std::string& word_wanted) {
    std::istringstream words(info);
    std::string word;
    while (words >> word)
        if (word == word_wanted) return true;
    return false;
}

std::vector<std::string> Lines(const std::string& body) {
    std::vector<std::string> out;
    std::istringstream lines(body);
    std::string line;
    while (std::getline(lines, line))
        if (!line.empty()) out.push_back(line);
    return out;
}

// The guide's examples in their order.
std::vector<GuideExample> ReadGuide() {
    std::ifstream in(std::string(ORVEN4_SOURCE_DIR) + "/docs/making-a-game.md", std::ios::binary);
    std::vector<GuideExample> out;
    std::string line, info, body;
    bool inside = false;
    while (std::getline(in, line)) {
        if (line.rfind("```", 0) != 0) {
            if (inside) body += line + "\n";
            continue;
        }
        if (!inside) {
            inside = true;
            info = line.substr(3);
            body.clear();
            continue;
        }
        inside = false;
        const std::string name = InfoValue(info, "example");
        if (name.empty()) continue;
        GuideExample* e = nullptr;
        for (GuideExample& candidate : out)
            if (candidate.name == name) e = &candidate;
        if (!e) {
            out.push_back(GuideExample{name, {}, {}, {}, {}, 280, {}, {}, {}});
            e = &out.back();
        }
        if (const std::string base = InfoValue(info, "base"); !base.empty()) e->base = base;
        if (const std::string file = InfoValue(info, "file"); !file.empty()) {
            e->files[file] = body;
        } else if (InfoHas(info, "assets")) {
            for (const std::string& l : Lines(body)) e->assets.push_back(l);
        } else if (InfoHas(info, "build")) {
            for (const std::string& l : Lines(body)) e->build.push_back(l);
        } else if (InfoHas(info, "input")) {
            e->input = body;
            if (const std::string frames = InfoValue(info, "frames"); !frames.empty()) e->frames = std::stoi(frames);
        } else if (InfoHas(info, "expect")) {
            for (const std::string& l : Lines(body)) e->expect.push_back(l + "\n");
        } else if (InfoHas(info, "look")) {
            for (const std::string& l : Lines(body)) e->look.push_back(l);
        }
    }
    // An example on a base starts from the base's folder: its files (where the
    // example has none of that path), pictures, sounds and build commands.
    for (GuideExample& e : out) {
        if (e.base.empty()) continue;
        const GuideExample* base = nullptr;
        for (const GuideExample& candidate : out)
            if (candidate.name == e.base) base = &candidate;
        if (!base) continue;  // the list test names it
        for (const auto& [path, text] : base->files) e.files.emplace(path, text);
        e.assets.insert(e.assets.begin(), base->assets.begin(), base->assets.end());
        e.build.insert(e.build.begin(), base->build.begin(), base->build.end());
    }
    return out;
}

std::string Le(uint32_t v, int bytes) {
    std::string s;
    for (int i = 0; i < bytes; ++i) s += char((v >> (8 * i)) & 0xFF);
    return s;
}

// A fifth of a second of silence: 8 kHz, 16-bit mono PCM.
std::string SilentWave() {
    const uint32_t samples = 1600, data = samples * 2;
    return "RIFF" + Le(36 + data, 4) + "WAVEfmt " + Le(16, 4) + Le(1, 2) + Le(1, 2) + Le(8000, 4) + Le(16000, 4) +
           Le(2, 2) + Le(16, 2) + "data" + Le(data, 4) + std::string(data, '\0');
}

// A solid picture: "PATH [WxH] [#RRGGBB]" (64 by 96 and a colour from the path by default).
std::string SolidPicture(const std::string& line, std::string* path) {
    std::istringstream words(line);
    words >> *path;
    uint32_t width = 64, height = 96;
    uint32_t colour = 0xFF000000u | uint32_t(std::hash<std::string>{}(*path) & 0xFFFFFFu);
    for (std::string word; words >> word;) {
        if (word[0] == '#') colour = 0xFF000000u | uint32_t(std::stoul(word.substr(1), nullptr, 16));
        else if (const size_t x = word.find('x'); x != std::string::npos)
            width = uint32_t(std::stoul(word.substr(0, x))), height = uint32_t(std::stoul(word.substr(x + 1)));
    }
    std::vector<uint32_t> argb(size_t(width) * height, colour);
    std::vector<uint8_t> png;
    if (!win::dximage::EncodeImage(3, width, height, argb.data(), width, true, &png)) return {};
    return std::string(png.begin(), png.end());
}

// The lines of a guide game's log after the start's system report that are
// not information: all but the game's own prints ("guide ..."), the modes
// starting and the drawing's frame count at the end. (A machine too busy to
// feed the music in time says so as information: that is the machine's, not
// the game's.)
std::vector<std::string> LinesOtherThanInformation(const std::string& log) {
    std::vector<std::string> out;
    std::istringstream lines(log);
    std::string line;
    // The report ends with the input devices: their header and one line (a
    // headless run has none).
    while (std::getline(lines, line) && line.rfind("[DirectInput]", 0) != 0) {
    }
    std::getline(lines, line);
    while (std::getline(lines, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || line.find(": information: ") != std::string::npos || line.rfind("guide", 0) == 0)
            continue;
        const bool starts = (line.rfind("Process \"", 0) == 0 || line.rfind("Title: the process \"", 0) == 0) &&
                            line.size() > 9 && line.compare(line.size() - 9, 9, "\" starts.") == 0;
        const bool frame_count = line.rfind("OpenGL: ", 0) == 0 &&
                                 line.find(" frames presented drew nothing new") != std::string::npos;
        if (!starts && !frame_count) out.push_back(line);
    }
    return out;
}

void PrintTo(const GuideExample& e, std::ostream* out) { *out << e.name; }

class GuideExamples : public ::testing::TestWithParam<GuideExample> {};

// The example's game folder in the scratch folder: its files, its assets
// and what its build commands make.
void MakeExampleGame(const GuideExample& example, const testsupport::ScratchDir& scratch) {
    for (const auto& [path, text] : example.files) scratch.Write("game/" + path, text);
    for (const std::string& asset : example.assets) {
        std::string path = asset;
        const bool wave = asset.size() > 4 && asset.compare(asset.size() - 4, 4, ".wav") == 0;
        const std::string bytes = wave ? SilentWave() : SolidPicture(asset, &path);
        ASSERT_FALSE(bytes.empty()) << asset;
        scratch.Write("game/" + path, bytes);
    }
    // The guide's build commands, with the built tools, in the game folder.
    for (const std::string& command : example.build) {
        std::istringstream words(command);
        std::string tool, rest;
        words >> tool;
        std::getline(words, rest);
        ASSERT_TRUE(tool == "fldtool" || tool == "vtree" || tool == "sprtool" || tool == "maptool" ||
                    tool == "paktool" || tool == "meshtool")
            << command;
        for (const std::string& made : {std::string("data"), std::string("sprite/UNIT"), std::string("mesh/map")})
            fs::create_directories(fs::path(scratch.path()) / "game" / made);
        std::string out;
        ASSERT_EQ(testsupport::RunCommand("cd '" + scratch.path() + "/game' && '" + testsupport::ToolPath(tool) + "'" +
                                              rest,
                                          &out),
                  0)
            << command << "\n" << out;
    }
}

TEST_P(GuideExamples, RunsToItsEnd) {
    const GuideExample& example = GetParam();
    ASSERT_EQ(example.files.count("script/start.scb"), 1u) << example.name;
    testsupport::ScratchDir scratch;
    MakeExampleGame(example, scratch);
    if (HasFatalFailure()) return;
    std::string input = example.input;
    if (input.empty()) {
        // Down once (onto a title's start button), then Return every 20 frames.
        input = "40 Down\n";
        for (int frame = 50; frame <= 250; frame += 20) input += std::to_string(frame) + " Return\n";
    }
    // Under the sanitizers the leak check's exit-time tracer crashes for some
    // runs of the program (a fault of the tracer, not a finding; see
    // tools/sanitize.sh), and a child's standard error is not seen here. The
    // examples are about what scripts do; leaks are the other runs' concern.
    const char* asan = std::getenv("ASAN_OPTIONS");
    const std::string saved_asan = asan ? asan : "";
    if (asan) setenv("ASAN_OPTIONS", (saved_asan + ":detect_leaks=0").c_str(), 1);
    int status = 0;
    std::string captures;
    for (const std::string& look : example.look) {
        const std::string frame = look.substr(0, look.find(' '));
        captures += frame + ":" + scratch.path() + "/look" + frame + ".png,";
    }
    const bool ended = testsupport::RunWithInputUntilCaptured(
        scratch, input, captures + std::to_string(example.frames) + ":" + scratch.path() + "/end.png", &status);
    if (asan) setenv("ASAN_OPTIONS", saved_asan.c_str(), 1);
    const std::string log = scratch.Read(testsupport::kProgramLog);
    ASSERT_TRUE(ended) << example.name << "\n" << log;
    ASSERT_TRUE(WIFEXITED(status)) << log;
    EXPECT_EQ(WEXITSTATUS(status), 0) << log;
    testsupport::ExpectInOrder(log, example.expect);
    for (const std::string& look : example.look) {
        std::istringstream words(look);
        std::string frame, colour;
        int wanted = 0;
        words >> frame >> colour >> wanted;
        testsupport::CapturedFrame f;
        ASSERT_TRUE(testsupport::ReadCapturedFrame(scratch, "look" + frame + ".png", &f)) << look;
        const uint32_t rgb = uint32_t(std::stoul(colour.substr(1), nullptr, 16));
        const int shown = int(f.image.width * f.image.height) -
                          f.Differing(0, 0, int(f.image.width), int(f.image.height), rgb);
        if (wanted == 0) EXPECT_EQ(shown, 0) << example.name << ": " << look;
        else EXPECT_GE(shown, wanted) << example.name << ": " << look;
    }
    EXPECT_NE(log.find("guide ok\n"), std::string::npos) << example.name << "\n" << log;
    // The log is clean: nothing is missing, failed or wrong, and what the
    // game goes without is said once, as information.
    EXPECT_EQ(testsupport::UncleanLogLines(log), std::vector<std::string>{}) << example.name << "\n" << log;
    EXPECT_NE(log.find("[DirectInput]"), std::string::npos) << log;
    EXPECT_EQ(LinesOtherThanInformation(log), std::vector<std::string>{}) << example.name << "\n" << log;
}

INSTANTIATE_TEST_SUITE_P(Guide, GuideExamples, ::testing::ValuesIn(ReadGuide()),
                         [](const auto& info) { return info.param.name; });

// The guide's battle with the party left at 1 HP each (`all_down` in place
// of `all_repair`): both members are alive, and both stand on the field
// (their pictures, 64 x 96 in green and in blue, in the field's part of the
// frame, above the status panels and below the turn order's faces), as the
// example's frame shows them.
TEST(GuideBattle, MembersAtOneHpAreDrawn) {
    GuideExample example;
    for (const GuideExample& e : ReadGuide())
        if (e.name == "battle") example = e;
    ASSERT_EQ(example.name, "battle");
    std::string& start = example.files["script/start.scb"];
    const size_t repair = start.find("user_data():all_repair()");
    ASSERT_NE(repair, std::string::npos);
    start.replace(repair, std::string("user_data():all_repair()").size(),
                  "user_data():all_down() print('guide down', user_data():unit(1):get_hp(), "
                  "user_data():unit(2):get_hp())");
    testsupport::ScratchDir scratch;
    MakeExampleGame(example, scratch);
    if (HasFatalFailure()) return;
    ASSERT_FALSE(example.look.empty());
    const std::string frame = example.look[0].substr(0, example.look[0].find(' '));
    int status = 0;
    ASSERT_TRUE(testsupport::RunWithInputUntilCaptured(scratch, "40 Return\n",
                                                       frame + ":" + scratch.path() + "/look.png", &status));
    const std::string log = scratch.Read(testsupport::kProgramLog);
    testsupport::ExpectInOrder(log, {"guide down\t1\t1\n", "guide battle\ttrue\ttrue\n"});
    testsupport::CapturedFrame f;
    ASSERT_TRUE(testsupport::ReadCapturedFrame(scratch, "look.png", &f)) << log;
    using testsupport::Blue;
    using testsupport::Green;
    using testsupport::Red;
    int ilse = 0, oren = 0;
    for (int y = 200; y < 470; ++y)
        for (int x = 0; x < 1024; ++x) {
            const uint32_t c = f.At(x, y);
            ilse += Green(c) > Red(c) + 30 && Green(c) > Blue(c) + 10;
            oren += Blue(c) > Red(c) + 60 && Blue(c) > Green(c) + 40;
        }
    EXPECT_GT(ilse, 1500) << "Ilse on the field";
    EXPECT_GT(oren, 1500) << "Oren on the field";
}

// The guide has the examples it promises, each with its start script.
TEST(GuideExamplesList, HoldsTheExamplesOfEachSection) {
    const std::vector<GuideExample> examples = ReadGuide();
    std::vector<std::string> names;
    for (const GuideExample& e : examples) names.push_back(e.name);
    EXPECT_EQ(names, (std::vector<std::string>{"first", "pages", "names", "choice", "variables", "pictures", "sounds",
                                               "save", "title", "battle", "skill", "dungeon", "entry", "game"}));
    // An example built on another names one that comes before it.
    for (size_t i = 0; i < examples.size(); ++i) {
        const GuideExample& e = examples[i];
        if (e.base.empty()) continue;
        EXPECT_NE(std::find(names.begin(), names.begin() + std::ptrdiff_t(i), e.base), names.begin() + std::ptrdiff_t(i))
            << e.name << " builds on " << e.base;
    }
}

// Each schema that fldtool ships stands in the page of the game's files as it
// is, so what the page says of a table's fields is what the tool takes.
TEST(GuideExamplesList, TheFilesPageShowsEveryShippedSchema) {
    std::ifstream page_in(std::string(ORVEN4_SOURCE_DIR) + "/docs/game-files.md", std::ios::binary);
    std::stringstream page;
    page << page_in.rdbuf();
    int schemas = 0;
    for (const auto& entry : fs::directory_iterator(std::string(ORVEN4_SOURCE_DIR) + "/tools/fldtool/schemas")) {
        std::ifstream in(entry.path(), std::ios::binary);
        std::stringstream schema;
        schema << in.rdbuf();
        ++schemas;
        EXPECT_NE(page.str().find("```text\n" + schema.str() + "```\n"), std::string::npos)
            << entry.path().filename() << " is not shown as it stands in docs/game-files.md";
    }
    EXPECT_GT(schemas, 0);
}

// The anchor a heading gets on the pages' host: lower case, code marks and
// punctuation dropped (but '-' and '_'), spaces made '-', letters of other
// scripts kept; a second heading of the same words gets "-1", a third "-2".
std::string HeadingAnchor(const std::string& heading) {
    std::string words;
    // A link in a heading counts with its words only.
    for (size_t i = 0; i < heading.size(); ++i) {
        if (heading[i] == ']' && i + 1 < heading.size() && heading[i + 1] == '(') {
            const size_t close = heading.find(')', i);
            if (close != std::string::npos) {
                i = close;
                continue;
            }
        }
        words += heading[i];
    }
    std::string anchor;
    for (const char c : words) {
        const auto u = static_cast<unsigned char>(c);
        if (u >= 0x80 || std::isalnum(u) || c == '-' || c == '_') anchor += char(u < 0x80 ? std::tolower(u) : u);
        else if (c == ' ') anchor += '-';
    }
    return anchor;
}

std::string ReadPage(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The lines of a page outside its fenced blocks.
std::vector<std::string> ProseLines(const std::string& page) {
    std::vector<std::string> out;
    std::istringstream lines(page);
    bool fenced = false;
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("```", 0) == 0) fenced = !fenced;
        else if (!fenced) out.push_back(line);
    }
    return out;
}

std::vector<std::string> HeadingAnchors(const std::string& page) {
    std::vector<std::string> out;
    std::map<std::string, int> seen;
    for (const std::string& line : ProseLines(page)) {
        const size_t marks = line.find_first_not_of('#');
        if (marks == 0 || marks == std::string::npos || marks > 6 || line[marks] != ' ') continue;
        std::string text = line.substr(marks + 1);
        while (!text.empty() && (text.back() == ' ' || text.back() == '#' || text.back() == '\r')) text.pop_back();
        const std::string anchor = HeadingAnchor(text);
        const int n = seen[anchor]++;
        out.push_back(n == 0 ? anchor : anchor + "-" + std::to_string(n));
    }
    return out;
}

TEST(GuideExamplesList, AGameLogHoldsNothingButInformationAfterTheReport) {
    const std::string report = "[Information]\nCPU: x\n[DirectInput]\nno devices.\n";
    EXPECT_EQ(LinesOtherThanInformation(report +
                                        "script: information: the scripts define no init() (it is optional)\n"
                                        "Process \"Battle\" starts.\nTitle: the process \"Title\" starts.\n"
                                        "guide ok\nOpenGL: 3 of 9 frames presented drew nothing new\n"),
              std::vector<std::string>{});
    EXPECT_EQ(LinesOtherThanInformation(report + "sound/se001.wav is not found.\nguide ok\n"
                                                 "ORVEN4_INPUT: the input of frame 9 (Return) could not be fed\n"
                                                 "DirectSound: buffer underrun, restarting the stream\n"),
              (std::vector<std::string>{"sound/se001.wav is not found.",
                                        "ORVEN4_INPUT: the input of frame 9 (Return) could not be fed",
                                        "DirectSound: buffer underrun, restarting the stream"}));
}

TEST(GuideExamplesList, HeadingAnchorsAreTheHostsOwn) {
    EXPECT_EQ(HeadingAnchor("btText"), "bttext");
    EXPECT_EQ(HeadingAnchor("The script: walking, encounters and events"), "the-script-walking-encounters-and-events");
    EXPECT_EQ(HeadingAnchor("`DUN_Load` and [maps](game-files.md)"), "dun_load-and-maps");
    EXPECT_EQ(HeadingAnchors("# A\n```\n# B\n```\n## A\n### C?\n#not\n"),
              (std::vector<std::string>{"a", "a-1", "c"}));
}

// Every link of the README and the pages under docs/ to a page of the
// project reaches that page, and a link to a part of a page one of its
// headings, as the pages' host makes their anchors.
TEST(GuideExamplesList, TheDocsLinksReachTheirPagesAndHeadings) {
    const fs::path root(ORVEN4_SOURCE_DIR);
    std::vector<fs::path> pages = {root / "README.md"};
    for (const auto& entry : fs::directory_iterator(root / "docs"))
        if (entry.path().extension() == ".md") pages.push_back(entry.path());
    int links = 0;
    for (const fs::path& page : pages) {
        for (const std::string& line : ProseLines(ReadPage(page))) {
            for (size_t at = line.find("]("); at != std::string::npos; at = line.find("](", at + 2)) {
                const size_t close = line.find(')', at);
                if (close == std::string::npos) continue;
                const std::string target = line.substr(at + 2, close - at - 2);
                if (target.find("://") != std::string::npos || target.rfind("mailto:", 0) == 0 ||
                    target.find(' ') != std::string::npos)
                    continue;
                const size_t hash = target.find('#');
                const std::string file = target.substr(0, hash);
                const fs::path linked = file.empty() ? page : page.parent_path() / file;
                ++links;
                ASSERT_TRUE(fs::exists(linked)) << page.filename() << ": " << target;
                if (hash == std::string::npos || linked.extension() != ".md") continue;
                const std::vector<std::string> anchors = HeadingAnchors(ReadPage(linked));
                EXPECT_NE(std::find(anchors.begin(), anchors.end(), target.substr(hash + 1)), anchors.end())
                    << page.filename() << " links to " << target << ", which no heading of " << linked.filename()
                    << " makes";
            }
        }
    }
    EXPECT_GT(links, 40);
}

}  // namespace
