// Packed blobs and the deflate stream wrapper.
#include <zlib.h>

#include <cstring>

#include "foundation/files/packed.h"
#include "foundation/system/state_reset.h"
#include "tests/foundation/files/files_support.h"

namespace {

using filetest::Noise;

// Checks that packed blobs survive a round trip, that damaged ones are refused with a log line,
// and that the stream wrapper can be fed and emptied in pieces. Blob() packs through pack_blob and
// hands the bytes back as a string, freeing the block; Put32() then overwrites header fields to
// make a good blob wrong in one chosen way. The header is 12 bytes: 4 fixed ones, the unpacked
// size at offset 4 and the packed size at offset 8.
class Packed : public filetest::FilesTest {
protected:
    void SetUp() override {
        FilesTest::SetUp();
        MakeUserFolder();
    }
    static std::string Blob(const std::string& data, int level = -1) {
        DWORD size = 0;
        void* b = pack_blob(level, data.data(), DWORD(data.size()), &size);
        EXPECT_NE(b, nullptr);
        std::string out(static_cast<char*>(b), size);
        LocalFree(b);
        return out;
    }
    static void Put32(std::string& s, size_t at, uint32_t v) {
        // Stores the lowest byte first, as the header does: 0xFFFFFF00 becomes 00 FF FF FF.
        for (int i = 0; i < 4; ++i) s[at + i] = char(v >> (8 * i));
    }
};

TEST_F(Packed, RoundTripsWithTheHeaderAndFourZeroBytesBehind) {
    struct Case {
        std::string data;
        int level;
    } cases[] = {
        {"", -1}, {"hello hello hello hello", 9}, {std::string(100000, 'a'), 1}, {Noise(70000), -1}, {Noise(5), 0},
    };
    for (const Case& c : cases) {
        std::string blob = Blob(c.data, c.level);
        ASSERT_GE(blob.size(), 12u);
        EXPECT_EQ(blob.substr(0, 4), std::string("ZF\x01\x00", 4));
        uint32_t unpacked, packed;
        std::memcpy(&unpacked, blob.data() + 4, 4);
        std::memcpy(&packed, blob.data() + 8, 4);
        EXPECT_EQ(unpacked, c.data.size());
        // The packed size counts the stream alone, so header and stream together make up the whole
        // blob.
        EXPECT_EQ(blob.size(), 12u + packed);
        DWORD size = 1234;
        auto* out = static_cast<char*>(unpack_blob(blob.data(), blob.size(), &size));
        ASSERT_NE(out, nullptr) << c.data.size();
        EXPECT_EQ(size, c.data.size());
        EXPECT_EQ(std::string(out, size), c.data);
        // These 4 zero bytes lie behind the reported size, which does not count them.
        EXPECT_EQ(std::string(out + size, 4), std::string(4, '\0'));
        LocalFree(out);
    }
}

TEST_F(Packed, DamagedBlobsAreRefusedWithALogLine) {
    const std::string data = "The quick brown fox jumps over the lazy dog, again and again and again.";
    const std::string good = Blob(data);
    struct Case {
        const char* what;
        std::string blob;
        size_t length;  // as passed; npos = blob.size()
    };
    std::vector<Case> cases;
    cases.push_back({"shorter than a header", good.substr(0, 11), std::string::npos});
    {
        std::string b = good;
        b[0] = 'X';
        cases.push_back({"bad magic", b, std::string::npos});
    }
    {
        std::string b = good;
        // The whole blob's length is 12 more than the stream really has, so the stated stream
        // would run 12 bytes past the end.
        Put32(b, 8, uint32_t(good.size()));  // packed size beyond the bytes given
        cases.push_back({"packed size beyond the buffer", b, std::string::npos});
    }
    cases.push_back({"length passed shorter than the blob", good, good.size() - 1});
    {
        std::string b = good;
        Put32(b, 4, 0xFFFFFF00u);  // more than the packed bytes could ever hold
        cases.push_back({"stated size beyond any inflation", b, std::string::npos});
    }
    {
        std::string b = good;
        // One byte too few here and one too many below: the stated size has to match the inflated
        // data exactly.
        Put32(b, 4, uint32_t(data.size() - 1));
        cases.push_back({"stated size smaller than the data", b, std::string::npos});
    }
    {
        std::string b = good;
        Put32(b, 4, uint32_t(data.size() + 1));
        cases.push_back({"stated size larger than the data", b, std::string::npos});
    }
    {
        std::string b = good.substr(0, good.size() - 3);
        // The packed size is corrected to the shortened stream, so the length check passes and the
        // missing end has to be noticed while inflating.
        Put32(b, 8, uint32_t(b.size() - 12));
        cases.push_back({"stream cut short", b, std::string::npos});
    }
    {
        std::string b = good;
        // The header stays valid from byte 0 to 11; only the stream is overwritten.
        for (size_t i = 12; i < b.size(); ++i) b[i] = char(0xFF);
        cases.push_back({"garbage stream", b, std::string::npos});
    }
    for (const Case& c : cases) {
        // Resets the log, so the line looked for below belongs to this case.
        foundation::reset_state("foundation.log");
        DWORD size = 77;
        void* out = unpack_blob(c.blob.data(), c.length == std::string::npos ? c.blob.size() : c.length, &size);
        EXPECT_EQ(out, nullptr) << c.what;
        EXPECT_EQ(size, 0u) << c.what;
        EXPECT_NE(Log().find("unpack_blob: "), std::string::npos) << c.what;
        if (out) LocalFree(out);
    }
}

TEST_F(Packed, StreamUsedBeforeStartSaysSo) {
    deflate_stream_t z;
    char in[4] = {};
    // Feeding or finishing before a start gives -1 and a message, not a crash.
    EXPECT_EQ(z.feed(in, 4), -1);
    EXPECT_STREQ(z.message(), "Call deflate/inflate first.");
    EXPECT_EQ(z.finish(Z_FINISH), -1);
}

TEST_F(Packed, StreamKeepsInputWhenItsBufferIsFullAndContinuesAfterTake) {
    // Noise on both sides of a long run mixes stretches that hardly shrink with one that inflates
    // to far more than the buffer.
    const std::string data = Noise(3000) + std::string(20000, 'z') + Noise(3000, 7);
    std::string blob = Blob(data, 6);
    const char* packed = blob.data() + 12;
    size_t packed_size = blob.size() - 12;

    deflate_stream_t z(1000);
    // Negative window bits tell zlib to expect a raw deflate stream without its own header and
    // checksum, which is how blobs store it.
    ASSERT_EQ(z.start_inflate(-15), Z_OK);
    std::string out;
    char sink[700];
    size_t half = packed_size / 2;
    int r = z.feed(packed, half);
    EXPECT_EQ(r, Z_BUF_ERROR);  // 1000 bytes of output fill the buffer; the rest of the input is kept
    EXPECT_EQ(z.pending_output(), 1000u);
    size_t n = z.take(sink, sizeof sink);  // oldest bytes first, the rest stays pending
    // 700 of the 1,000 pending bytes are taken, and the loop below fetches the other 300.
    EXPECT_EQ(n, sizeof sink);
    out.append(sink, n);
    while ((n = z.take(sink, sizeof sink)) > 0) out.append(sink, n);
    // The next feed goes on with the kept input before the new one.
    r = z.feed(packed + half, packed_size - half);
    // Z_BUF_ERROR only means that the output buffer is full, so the loop empties it and calls
    // finish() again until the stream has ended. Another negative result is a real failure and
    // stops the loop.
    while (r == Z_BUF_ERROR || z.pending_output()) {
        while ((n = z.take(sink, sizeof sink)) > 0) out.append(sink, n);
        if (z.ended()) break;
        r = z.finish(Z_FINISH);
        if (r < 0 && r != Z_BUF_ERROR) break;
    }
    while ((n = z.take(sink, sizeof sink)) > 0) out.append(sink, n);
    EXPECT_TRUE(z.ended());
    EXPECT_EQ(out.size(), data.size());
    EXPECT_TRUE(out == data);
}

TEST_F(Packed, InflatedSizeCapFollowsDeflatesBestRatio) {
    // A run of zeros deflates close to the best ratio and stays under the cap.
    std::string zeros(4u << 20, '\0');
    std::string blob = Blob(zeros, 9);
    uint32_t packed;
    std::memcpy(&packed, blob.data() + 8, 4);
    EXPECT_LE(zeros.size(), max_inflated_size(packed));
    // The upper bound keeps the cap useful: for this blob it must stay below 8 MiB, twice the 4
    // MiB of zeros.
    EXPECT_LT(max_inflated_size(packed), zeros.size() * 2);
}

}  // namespace
