// The update check: the reply's entries, the manifest's signature and
// checks, the download into a private folder, and the check as a whole over
// the scripted transport.
#include <gtest/gtest.h>
#include <sodium.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/files/path_keys.h"
#include "platform/win32/fake/memory_files.h"
#include "platform/win32/real/native_path.h"
#include "foundation/system/settings.h"
#include "foundation/system/version.h"
#include "platform/win32/fake/recording_shell.h"
#include "platform/wininet/fake/scripted_http.h"
#include "shell/game_settings.h"
#include "shell/net/info_service.h"
#include "shell/net/update_check.h"
#include "tests/support/shell_fixture.h"

namespace shelltest {
namespace {

using namespace win;
using platform::fake::Windows;

constexpr const char* kServer = "https://update.example/check";
// The download folder on the test's file system.
constexpr const char* kFolder = "\\tmp\\upd";

// The buffer holds two hex digits for each digest byte and the terminator that sodium_bin2hex
// writes.
std::string Sha256Hex(const std::string& data) {
    unsigned char d[crypto_hash_sha256_BYTES];
    crypto_hash_sha256(d, reinterpret_cast<const unsigned char*>(data.data()), data.size());
    char hex[sizeof d * 2 + 1];
    sodium_bin2hex(hex, sizeof hex, d, sizeof d);
    return hex;
}

// The encoded length from libsodium includes the terminator, so the buffer can be returned as a C
// string. The shell's own base64_encode would not do here: it breaks lines after 76 characters,
// and a 64-byte signature takes 88, which would split the signature line.
std::string Base64(const unsigned char* bytes, size_t n) {
    std::vector<char> out(sodium_base64_encoded_len(n, sodium_base64_VARIANT_ORIGINAL));
    sodium_bin2base64(out.data(), out.size(), bytes, n, sodium_base64_VARIANT_ORIGINAL);
    return out.data();
}

// Each test has a fresh key pair, so Key and Sign belong together only within one test. The update
// key setting is left alone by SetUp; a test that wants the whole check to verify signatures has
// to store Key() itself. Downloads go to the fake file system, and folder_ is a real directory for
// the one test that leaves it.
class UpdateCheckTest : public ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        install_path_keys(path_key_table, "Quellmoor\\orven4", "");
        testsupport::MakeUserFolder();
        // sodium_init gives 0 the first time and 1 when the library is already set up, which it is
        // from the second test on, so only a negative result is a failure. It has to come before
        // the key pair is made.
        ASSERT_GE(sodium_init(), 0);
        crypto_sign_keypair(public_key_, secret_key_);
        SetText("UpdateServer", kServer);
        shell::game_settings().ConnectNetwork = 1;
        const char* tmp = getenv("TMPDIR");
        folder_ = std::string(tmp && *tmp ? tmp : "/tmp") + "/upd-XXXXXX";
        // mkdtemp replaces the X characters in place, so folder_ holds the real name afterwards.
        ASSERT_NE(mkdtemp(folder_.data()), nullptr);
    }
    void TearDown() override {
        std::system(("rm -rf '" + folder_ + "'").c_str());
        ShellTest::TearDown();
    }
    void SetText(const char* name, const std::string& value) {
        ASSERT_TRUE(write_setting("net", name, REG_SZ, value.c_str(), DWORD(value.size() + 1)));
    }
    std::string Key() const { return Base64(public_key_, sizeof public_key_); }
    // The manifest text before its signature line, signed.
    std::string Sign(const std::string& body) const {
        unsigned char sig[crypto_sign_BYTES];
        // The signature covers exactly the bytes of the body, its last line end included. The body
        // must therefore end with a newline, or the signature line would be glued to the last
        // entry.
        crypto_sign_detached(sig, nullptr, reinterpret_cast<const unsigned char*>(body.data()), body.size(),
                             secret_key_);
        return body + "sig=" + Base64(sig, sizeof sig) + "\n";
    }
    // The query comes from the program's own builder, so these tests settle where the check
    // connects but not what the query says.
    std::string CheckUrl() const { return std::string(kServer) + "?" + shell::build_service_query(); }
    platform::fake::ScriptedHttp& Http() { return platform::fake::Http(); }

    unsigned char public_key_[crypto_sign_PUBLICKEYBYTES];
    unsigned char secret_key_[crypto_sign_SECRETKEYBYTES];
    std::string folder_;
};

TEST_F(UpdateCheckTest, EntriesMatchKeysWithoutCaseAndEveryReadStartsEmpty) {
    EXPECT_EQ(shell::read_update_reply("101 x\nname=Patch\nFILE=https://a/1\nfilex=https://a/2\nexec=B\r\n"), 101);
    // The reference stays in use across the next read: the entries are emptied and refilled in the
    // same container.
    auto& e = shell::update_entries();
    EXPECT_EQ(e.count(shell::kUpdateFile), 1u) << "FILE counts, filex is skipped";
    EXPECT_EQ(e.find(shell::kUpdateName)->second, "Patch");
    EXPECT_EQ(e.find(shell::kUpdateExec)->second, "B") << "a CR before the LF is no part of the value";
    EXPECT_EQ(shell::read_update_reply("100 none\n"), 100);
    EXPECT_TRUE(e.empty()) << "entries of an earlier reply never carry over";
    EXPECT_EQ(shell::read_update_reply(""), -1);
}

// The minor number is padded to two digits, 5 giving "05", and revision 2 becomes the letter "b".
// Revision 0 leaves a blank in the letter's place, hence two blanks there. Comparing rfind at
// position 0 with 0 tests for a prefix.
TEST_F(UpdateCheckTest, VersionTextShowsTheRevisionAsALetterOrABlank) {
    const std::string with = shell::update_version_text("Patch", 1, 5, 2);
    const std::string without = shell::update_version_text("Patch", 1, 5, 0);
    EXPECT_EQ(with.rfind("Patch ver.1.05b ", 0), 0u) << with;
    EXPECT_EQ(without.rfind("Patch ver.1.05  ", 0), 0u) << without;
}

TEST_F(UpdateCheckTest, AnyStatusBut101EndsWithoutAQuestion) {
    Http().ReplyText(CheckUrl(), "100 latest\n");
    EXPECT_FALSE(shell::check_for_update(nullptr));
    EXPECT_TRUE(Windows().message_boxes().empty());
    ASSERT_EQ(Http().requests.size(), 1u);
    EXPECT_EQ(Http().requests[0].url, CheckUrl());
}

// Every check begins by emptying the update folder (path key 8, "orven4")
// of what an earlier one left, but never a folder of that name that is not
// this user's own.
TEST_F(UpdateCheckTest, EveryCheckFirstEmptiesItsOwnUpdateFolder) {
    const std::string left = make_path(8, "orven4", "left");
    // The folder is what remains before the last backslash, without a separator at the end, which
    // is also how the log message below names it.
    const std::string folder = left.substr(0, left.find_last_of('\\'));
    platform::fake::Files().WriteFile(left, "x");
    Http().ReplyText(CheckUrl(), "100 latest\n");
    EXPECT_FALSE(shell::check_for_update(nullptr));
    EXPECT_FALSE(platform::fake::Files().Exists(left));

    platform::fake::Files().WriteFile(left, "x");
    // Marking the folder as shared stands for one that belongs to somebody else. The check has to
    // leave the file in it and write a log line in place of deleting.
    platform::fake::Files().MarkShared(folder);
    EXPECT_FALSE(shell::check_for_update(nullptr));
    EXPECT_TRUE(platform::fake::Files().Exists(left));
    EXPECT_NE(ReadLog().find("The temporary folder " + folder + " is not this user's own"), std::string::npos)
        << ReadLog();
}

TEST_F(UpdateCheckTest, AnUnreachableServerIsLogged) {
    // No reply is scripted, so the connection fails with 12007, the WinINet code for a name that
    // can't be resolved.
    EXPECT_FALSE(shell::check_for_update(nullptr));
    EXPECT_NE(ReadLog().find("Connect failed(12007) : " + std::string(kServer)), std::string::npos) << ReadLog();
}

TEST_F(UpdateCheckTest, WithoutAServerNothingConnects) {
    SetText("UpdateServer", "");
    EXPECT_FALSE(shell::check_for_update(nullptr));
    EXPECT_TRUE(Http().requests.empty());
}

// Without a key in the settings the manifest can't be verified, so its file and exec entries are
// not acted on even after a yes. The answer only opens the server's page, and the entries are
// emptied at the end.
TEST_F(UpdateCheckTest, WithoutAKeyOnlyTheVersionIsReportedAndItsPageOffered) {
    Http().ReplyText(CheckUrl(), "101 x\nname=Patch\nmajor=1\nminor=5\nrevision=2\nfile=a https://f/a\nexec=a\n");
    Windows().AnswerMessageBox(IDYES);
    EXPECT_FALSE(shell::check_for_update(nullptr));
    ASSERT_EQ(Windows().message_boxes().size(), 1u);
    EXPECT_EQ(Windows().message_boxes()[0].text.rfind("Patch ver.1.05b", 0), 0u);
    EXPECT_EQ(platform::fake::ShellOpens().opens, std::vector<std::string>{kServer});
    EXPECT_EQ(Http().requests.size(), 1u) << "nothing is downloaded";
    EXPECT_TRUE(platform::fake::ShellOpens().starts.empty());
    EXPECT_TRUE(shell::update_entries().empty());
}

TEST_F(UpdateCheckTest, AReplyWithoutANameIsRefused) {
    Http().ReplyText(CheckUrl(), "101 x\nmajor=1\n");
    EXPECT_FALSE(shell::check_for_update(nullptr));
    EXPECT_TRUE(Windows().message_boxes().empty());
    EXPECT_NE(ReadLog().find("names no update"), std::string::npos);
}

TEST_F(UpdateCheckTest, ABadSignatureOffersNothing) {
    SetText("UpdateKey", Key());
    std::string reply = Sign("101 x\nname=Patch\nfile=a.bin 3 " + Sha256Hex("abc") + " https://f/a\n");
    // One letter is exchanged and the length kept, so the reply still parses and the signature is
    // the only thing that can give the change away.
    reply[reply.find("Patch") + 1] = 'X';  // changed after signing
    Http().ReplyText(CheckUrl(), reply);
    EXPECT_FALSE(shell::check_for_update(nullptr));
    EXPECT_TRUE(Windows().message_boxes().empty());
    EXPECT_NE(ReadLog().find("the signature does not verify"), std::string::npos);
}

TEST_F(UpdateCheckTest, ManifestChecks) {
    const std::string digest = Sha256Hex("abc");
    // Each body gets a valid signature, so a refusal here comes from the checks made on the
    // content: a signed manifest may still not name a path outside the folder or an address
    // without https.
    struct Case {
        std::string body;  // signed
        const char* why;   // nullptr: accepted
    } cases[] = {
        {"101 x\nname=P\nfile=a.bin 3 " + digest + " https://f/a\nexec=a.bin\n", nullptr},
        {"101 x\nname=P\nfile=../a 3 " + digest + " https://f/a\n", "a file name is not allowed"},
        {"101 x\nname=P\nfile=.hidden 3 " + digest + " https://f/a\n", "a file name is not allowed"},
        {"101 x\nname=P\nfile=" + std::string(65, 'n') + " 3 " + digest + " https://f/a\n",
         "a file name is not allowed"},
        {"101 x\nname=P\nfile=a.bin 3 xyz https://f/a\n", "a file digest is wrong"},
        {"101 x\nname=P\nfile=a.bin -3 " + digest + " https://f/a\n", "a file size is wrong"},
        {"101 x\nname=P\nfile=a.bin 3 " + digest + " http://f/a\n", "a file address is not https"},
        {"101 x\nname=P\nfile=a.bin 3 " + digest + " https://f/a\nexec=b.bin\n",
         "the program to start is not one of the files"},
        {"101 x\nname=P\nfile=a.bin 3 " + digest + " https://f/a\nfile=a.bin 3 " + digest + " https://f/b\n",
         "a file name occurs twice"},
    };
    for (const Case& c : cases) {
        shell::update_manifest_t m;
        std::string why;
        const bool ok = shell::verify_update_manifest(Sign(c.body), Key(), &m, &why);
        EXPECT_EQ(ok, c.why == nullptr) << c.body << why;
        // The reason is compared only for refused manifests; for an accepted one its content is
        // left open.
        if (c.why) {
            EXPECT_EQ(why, c.why) << c.body;
        }
    }
    shell::update_manifest_t m;
    std::string why;
    EXPECT_FALSE(shell::verify_update_manifest("101 x\nname=P\n", Key(), &m, &why));
    EXPECT_EQ(why, "the reply has no signature line");
    // A key that isn't proper base64 makes verification fail; it does not switch the verification
    // off.
    EXPECT_FALSE(shell::verify_update_manifest(Sign("101 x\n"), "not a key", &m, &why));
}

TEST_F(UpdateCheckTest, DownloadsCheckSizeAndDigestIntoThePrivateFolder) {
    shell::update_manifest_t m;
    // An entry is the file name, its size, its digest and its address. The sizes 6 and 3 add up to
    // the 9 bytes expected in done, which counts over all files and not for the current one.
    m.files = {{"a.bin", 6, Sha256Hex("abcdef"), "https://f/a"}, {"b.bin", 3, Sha256Hex("xyz"), "https://f/b"}};
    platform::fake::ScriptedReply a;
    a.chunks = {"abc", "def"};  // short reads
    Http().Reply("https://f/a", a);
    Http().ReplyText("https://f/b", "xyz");
    shell::update_progress_t p;
    shell::download_update_files(m, kFolder, &p);
    EXPECT_TRUE(p.finished);
    EXPECT_EQ(p.failure, 0);
    EXPECT_EQ(p.done, 9u);
    EXPECT_EQ(platform::fake::Files().ReadFile(std::string(kFolder) + "\\a.bin"), "abcdef");
    EXPECT_EQ(platform::fake::Files().ReadFile(std::string(kFolder) + "\\b.bin"), "xyz");
}

TEST_F(UpdateCheckTest, AWrongDigestOrALongerFileFailsTheDownload) {
    struct Case {
        // The first reply has the right length and the wrong content, the second is one byte too
        // long and the third one byte too short. All end with the same failure number and the
        // file's address.
        std::string served;
    } cases[] = {{"abd"}, {"abcd"}, {"ab"}};
    for (const Case& c : cases) {
        // A download refuses a name that already exists, so a file left by the previous round
        // would bring failure 159 and hide the 158 expected here.
        DeleteFileA((std::string(kFolder) + "\\a.bin").c_str());
        shell::update_manifest_t m;
        m.files = {{"a.bin", 3, Sha256Hex("abc"), "https://f/a"}};
        Http().ReplyText("https://f/a", c.served);
        shell::update_progress_t p;
        shell::download_update_files(m, kFolder, &p);
        EXPECT_EQ(p.failure, 158) << c.served;
        EXPECT_EQ(p.failed_name, "https://f/a");
    }
}

// Trouble on the local side gives 159 and names the file, while trouble with what the server sent
// gives 158 and names the address.
TEST_F(UpdateCheckTest, AFileThatCannotBeWrittenWholeFailsAndEndsTheDownload) {
    struct Case {
        const char* what;
        std::function<void()> fault;
    } cases[] = {
        {"disk full after 2 bytes", [] { platform::fake::Files().SetDiskSpace(2); }},
        {"write refused", [] { platform::fake::Files().Fail(platform::fake::MemoryFiles::Op::Write, 1, 0, "a.bin"); }},
        {"file cannot be made", [] { platform::fake::Files().Fail(platform::fake::MemoryFiles::Op::Open, 1, 0, "a.bin"); }},
    };
    for (const Case& c : cases) {
        DeleteFileA((std::string(kFolder) + "\\a.bin").c_str());
        shell::update_manifest_t m;
        m.files = {{"a.bin", 3, Sha256Hex("abc"), "https://f/a"}, {"b.bin", 3, Sha256Hex("xyz"), "https://f/b"}};
        Http().ReplyText("https://f/a", "abc");
        Http().ReplyText("https://f/b", "xyz");
        // The fault is armed last, directly before the download, so that it strikes there and not
        // during the preparation.
        c.fault();
        shell::update_progress_t p;
        shell::download_update_files(m, kFolder, &p);
        // The space limit is lifted and the files are cleared before the next case, so that one
        // fault can't cause the failure expected of another.
        platform::fake::Files().SetDiskSpace(std::nullopt);
        platform::fake::Files().Clear();
        EXPECT_EQ(p.failure, 159) << c.what;
        EXPECT_EQ(p.failed_name, "a.bin") << c.what;
        EXPECT_TRUE(p.finished) << c.what << ": the dialog learns that the download has ended";
        EXPECT_EQ(p.file_index, 0) << c.what << ": no later file is fetched";
    }
}

// On the disk: the file layer makes each file new, owner-only, and never
// writes through an entry that is already there.
TEST_F(UpdateCheckTest, AnExistingFileIsNeverOverwrittenOrFollowed) {
    // The constructor switches the file layer to the real disk and the destructor puts the fake
    // back. Holding it in an optional lets the test end it early, and an assertion that leaves the
    // test still restores the fake.
    struct RealFiles {
        RealFiles() { win::backend::set_files(nullptr); }
        ~RealFiles() { win::backend::set_files(&platform::fake::Files()); }
    };
    std::optional<RealFiles> real;
    real.emplace();
    const std::string folder = win::backend::EngineFromNative(folder_);
    // The link points to a file that exists, so opening the name for writing in the ordinary way
    // would reach through it. The download has to fail on the name itself.
    ASSERT_EQ(symlink("/etc/passwd", (folder_ + "/a.bin").c_str()), 0);
    shell::update_manifest_t m;
    m.files = {{"a.bin", 3, Sha256Hex("abc"), "https://f/a"}};
    Http().ReplyText("https://f/a", "abc");
    shell::update_progress_t p;
    shell::download_update_files(m, folder, &p);
    EXPECT_EQ(p.failure, 159);
    // The local file is made before the address is opened, so a name that is already taken costs
    // no request.
    EXPECT_TRUE(Http().requests.empty());
    m.files = {{"b.bin", 3, Sha256Hex("xyz"), "https://f/b"}};
    Http().ReplyText("https://f/b", "xyz");
    shell::update_progress_t q;
    shell::download_update_files(m, folder, &q);
    // The fake layer is back from here on; the checks below read the real directory through the
    // standard library and don't need the program's file layer.
    real.reset();
    EXPECT_EQ(q.failure, 0);
    std::ifstream in(folder_ + "/b.bin");
    std::stringstream ss;
    ss << in.rdbuf();
    EXPECT_EQ(ss.str(), "xyz");
    struct stat st{};
    ASSERT_EQ(stat((folder_ + "/b.bin").c_str(), &st), 0);
    // The mask removes the file type bits, leaving read and write for the owner and nothing for
    // anyone else.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(UpdateCheckTest, UpdateFilesAreFetchedOverHttpsOnlyEvenWithPlainHttpAllowed) {
    // This setting does open plain http for the information pages. The download must not follow
    // it, and it fails with 158 before any request is made.
    ASSERT_TRUE(write_setting_dword("net", "AllowPlainHttp", 1));
    shell::update_manifest_t m;
    m.files = {{"a.bin", 3, Sha256Hex("abc"), "http://f/a"}};
    Http().ReplyText("http://f/a", "abc");
    shell::update_progress_t p;
    shell::download_update_files(m, kFolder, &p);
    EXPECT_EQ(p.failure, 158);
    EXPECT_TRUE(Http().requests.empty());
}

TEST_F(UpdateCheckTest, ACancelledDownloadStopsAtOnce) {
    shell::update_manifest_t m;
    m.files = {{"a.bin", 3, Sha256Hex("abc"), "https://f/a"}};
    Http().ReplyText("https://f/a", "abc");
    shell::update_progress_t p;
    // The flag is set before the start, so no byte is counted. The finished flag is still raised,
    // because whoever waits for the download relies on it in every outcome.
    p.cancel = true;
    shell::download_update_files(m, kFolder, &p);
    EXPECT_TRUE(p.finished);
    EXPECT_EQ(p.done, 0u);
}

TEST_F(UpdateCheckTest, ProgressWithATotalOfZeroShowsBytesOnly) {
    shell::update_manifest_t m;
    m.files = {{"empty.bin", 0, Sha256Hex(""), "https://f/e"}};
    shell::update_progress_t p;
    // The total is still zero here, so a percentage would mean dividing by zero; the text leaves
    // it out and gives the name and the bytes.
    const std::string text = shell::update_progress_text(p, m);
    EXPECT_EQ(text.find('%'), std::string::npos) << text;
    EXPECT_EQ(text.rfind("empty.bin (", 0), 0u) << text;
    p.total = 1000;
    // 255 of 1000 bytes is 25.5 percent, so the text keeps one decimal place.
    p.done = 255;
    const std::string half = shell::update_progress_text(p, m);
    EXPECT_NE(half.find("25.5%"), std::string::npos) << half;
}

}  // namespace
}  // namespace shelltest
