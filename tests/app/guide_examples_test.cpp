// The examples of the game maker's guide (docs/making-a-game.md), each built
// into a game folder from the guide's own blocks and run by the built
// program: each reaches its end ("guide ok" in the log) without a script
// error, with Return pressed now and then as a player would.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "platform/d3dx/image_codec.h"
#include "tests/support/program_run.h"

namespace {

namespace fs = std::filesystem;

struct GuideExample {
    std::string name;
    std::map<std::string, std::string> files;  // path in the game folder -> text
    std::vector<std::string> assets;           // pictures and sounds to make
    std::vector<std::string> from_sample;      // files copied from the built sample game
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

// The guide's examples in their order: blocks whose info string names an
// example, holding a file (file=PATH), a list of assets (assets) or a list of
// the sample's files (sample).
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
        if (out.empty() || out.back().name != name) {
            bool found = false;
            for (GuideExample& e : out) found = found || e.name == name;
            if (!found) out.push_back(GuideExample{name, {}, {}, {}});
        }
        GuideExample* e = nullptr;
        for (GuideExample& candidate : out)
            if (candidate.name == name) e = &candidate;
        std::istringstream lines(body);
        std::string entry;
        if (const std::string file = InfoValue(info, "file"); !file.empty()) {
            e->files[file] = body;
        } else if (InfoHas(info, "assets")) {
            while (std::getline(lines, entry))
                if (!entry.empty()) e->assets.push_back(entry);
        } else if (InfoHas(info, "sample")) {
            while (std::getline(lines, entry))
                if (!entry.empty()) e->from_sample.push_back(entry);
        }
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

// A solid 64 by 96 picture, its colour taken from the name.
std::string SolidPicture(const std::string& name) {
    uint32_t colour = 0xFF000000u | uint32_t(std::hash<std::string>{}(name) & 0xFFFFFFu);
    std::vector<uint32_t> argb(64 * 96, colour);
    std::vector<uint8_t> png;
    if (!win::dximage::EncodeImage(3, 64, 96, argb.data(), 64, true, &png)) return {};
    return std::string(png.begin(), png.end());
}

void PrintTo(const GuideExample& e, std::ostream* out) { *out << e.name; }

class GuideExamples : public ::testing::TestWithParam<GuideExample> {};

TEST_P(GuideExamples, RunsToItsEnd) {
    const GuideExample& example = GetParam();
    ASSERT_EQ(example.files.count("script/start.scb"), 1u) << example.name;
    testsupport::ScratchDir scratch;
    for (const auto& [path, text] : example.files) scratch.Write("game/" + path, text);
    for (const std::string& asset : example.assets) {
        const bool wave = asset.size() > 4 && asset.compare(asset.size() - 4, 4, ".wav") == 0;
        const std::string bytes = wave ? SilentWave() : SolidPicture(asset);
        ASSERT_FALSE(bytes.empty()) << asset;
        scratch.Write("game/" + asset, bytes);
    }
    const fs::path sample = fs::path(testsupport::ProgramBinary(ORVEN4_BINARY_DIR)).parent_path();
    for (const std::string& file : example.from_sample) {
        fs::create_directories((fs::path(scratch.path()) / "game" / file).parent_path());
        fs::copy_file(sample / file, fs::path(scratch.path()) / "game" / file);
    }
    // Down once (onto a title's start button), then Return every 20 frames.
    std::string input = "40 Down\n";
    for (int frame = 50; frame <= 250; frame += 20) input += std::to_string(frame) + " Return\n";
    scratch.Write("input.txt", input);
    setenv("ORVEN4_INPUT", (scratch.path() + "/input.txt").c_str(), 1);
    // Under the sanitizers the leak check's exit-time tracer crashes for some
    // runs of the program (a fault of the tracer, not a finding; see
    // tools/sanitize.sh), and a child's standard error is not seen here. The
    // examples are about what scripts do; leaks are the other runs' concern.
    const char* asan = std::getenv("ASAN_OPTIONS");
    const std::string saved_asan = asan ? asan : "";
    if (asan) setenv("ASAN_OPTIONS", (saved_asan + ":detect_leaks=0").c_str(), 1);
    int status = 0;
    const bool ended = testsupport::RunUntilCaptured(scratch, "280:" + scratch.path() + "/end.png", &status);
    if (asan) setenv("ASAN_OPTIONS", saved_asan.c_str(), 1);
    unsetenv("ORVEN4_INPUT");
    const std::string log = scratch.Read(testsupport::kProgramLog);
    ASSERT_TRUE(ended) << example.name << "\n" << log;
    ASSERT_TRUE(WIFEXITED(status)) << log;
    EXPECT_EQ(WEXITSTATUS(status), 0) << log;
    EXPECT_NE(log.find("guide ok\n"), std::string::npos) << example.name << "\n" << log;
    // Nothing the example asks for is missing (the optional cursor and name
    // tables and the engine's own sounds aside), and no script failed.
    EXPECT_EQ(log.find("error"), std::string::npos) << example.name << "\n" << log;
    std::istringstream lines(log);
    std::string line;
    while (std::getline(lines, line))
        if (line.find("is not found.") != std::string::npos && line.find("mainCursor.dat") == std::string::npos &&
            line.find("mainName.dat") == std::string::npos && line.find("/sound/se00") == std::string::npos)
            ADD_FAILURE() << example.name << ": " << line;
}

INSTANTIATE_TEST_SUITE_P(Guide, GuideExamples, ::testing::ValuesIn(ReadGuide()),
                         [](const auto& info) { return info.param.name; });

// The guide has the examples it promises, each with its start script.
TEST(GuideExamplesList, HoldsTheExamplesOfEachSection) {
    std::vector<std::string> names;
    for (const GuideExample& e : ReadGuide()) names.push_back(e.name);
    EXPECT_EQ(names, (std::vector<std::string>{"first", "names", "choice", "variables", "pictures", "sounds", "save",
                                               "title"}));
}

}  // namespace
