// Helpers of the file tests: archives made with the game's own writer, the
// fake file system and the log.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/files/archive.h"
#include "foundation/files/pak_format.h"
#include "foundation/system/log.h"
#include "platform/win32/fake/memory_files.h"
#include "platform/win32/windows.h"
#include "tests/support/fake_platform.h"

namespace filetest {

// Builds the inputs the file tests share: file times split into two 32-bit halves, archive
// entries, whole archives as strings, and repeatable noise. The fixture runs each test on the fake
// platform with no archive mounted and reads files, archives and the log back as strings.
inline FILETIME Time(uint64_t v) { return FILETIME{DWORD(v), DWORD(v >> 32)}; }

inline pak::input_t File(const std::string& path, const std::string& bytes, uint64_t time = 130000000000000000ull) {
    pak::input_t in;
    in.path = path;
    in.data.assign(bytes.begin(), bytes.end());
    in.creation = in.access = in.write = Time(time);
    return in;
}

inline std::string Bytes(const std::vector<uint8_t>& v) { return std::string(v.begin(), v.end()); }

inline std::string BuildPak(const std::vector<pak::input_t>& inputs) {
    std::vector<uint8_t> out;
    std::string error;
    EXPECT_TRUE(pak::build(inputs, &out, &error)) << error;
    return Bytes(out);
}

// Bytes that deflate poorly.
inline std::string Noise(size_t n, uint32_t seed = 1) {
    std::string s(n, '\0');
    for (auto& c : s) {
        // The product wraps at 32 bits, so a seed gives the same bytes on each run. Seed 1 becomes
        // 1015568748, whose top byte is 60, the character '<'.
        seed = seed * 1664525u + 1013904223u;
        c = char(seed >> 24);
    }
    return s;
}

// Fake platform with no archive mounted before and after each test.
class FilesTest : public testsupport::FakePlatformTest {
protected:
    void SetUp() override {
        FakePlatformTest::SetUp();
        unmount_archives();
    }
    void TearDown() override {
        // Done before the base class takes the fake platform down.
        unmount_archives();
        FakePlatformTest::TearDown();
    }
    platform::fake::MemoryFiles& fs() { return platform::fake::Files(); }
    // A log not yet written reads as an empty string.
    std::string Log() { return fs().ReadFile(get_log_path()).value_or(""); }
    void MakeUserFolder() { MakeSureDirectoryPathExists("\\documents\\Quellmoor\\orven4\\"); }
    void Mount(const std::string& name) {
        ASSERT_TRUE(mount_archive(("\\game\\" + name).c_str(), merge_newer_wins));
        // Mounting may return before the archive can be used, so reads wait here.
        ASSERT_TRUE(wait_archives_ready(10000));
    }
    std::string ReadArchive(const char* path, uint32_t capacity = 1u << 24) {
        std::string buf(capacity, '\0');
        uint32_t count = 0;
        // The marker keeps a failed read apart from an empty file.
        if (!read_archive_file(resource_path_t::program_built(path), buf.data(), capacity, &count)) return "<failed>";
        buf.resize(count);
        return buf;
    }
};

}  // namespace filetest
