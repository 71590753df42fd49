// The real internet backend (libcurl) against a loopback server the test
// starts itself: nothing leaves the machine.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

#include "platform/win32/results.h"
#include "platform/wininet/wininet.h"
#include "tests/support/loopback_server.h"
#include "tests/support/fake_platform.h"

namespace wininettest {
namespace {

using namespace win;

// Runs the wininet calls on the real backend, with a server and a root handle for each test. Plain
// http, the CA file and the choice of backend are process-wide settings: SetUp chooses what the
// tests need, and TearDown withdraws the first two so that later tests don't inherit them.
// TearDown runs before the members are destroyed, so the server still exists while the root is
// closed.
class WinInetRealTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The loopback server is reached directly even where a proxy is set.
        setenv("NO_PROXY", "127.0.0.1,localhost", 1);
        backend::set_http(nullptr);
        // The loopback server speaks plain http, which is refused unless it is allowed here.
        InternetAllowPlainHttp(true);
        root_ = InternetOpenA("test", INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0);
        ASSERT_NE(root_, nullptr);
    }
    void TearDown() override {
        InternetCloseHandle(root_);
        InternetAllowPlainHttp(false);
        backend::set_http_ca_file_for_tests("");
    }
    // The whole reply of an open request, read `chunk` bytes at a time.
    static bool ReadAll(HINTERNET request, std::string* out, DWORD chunk = 7) {
        // Starts empty, so after a failure out holds just the bytes that arrived before the error.
        // Tests use that to check how far a transfer got.
        out->clear();
        // chunk must not exceed this size, as it is passed on as the length of buf.
        char buf[4096];
        for (;;) {
            DWORD got = 0;
            // Returns at once on failure so that the caller can still read the cause with
            // GetLastError.
            if (!InternetReadFile(request, buf, chunk, &got)) return false;
            // A successful read of 0 bytes marks the end of the reply; a short read does not.
            if (got == 0) return true;
            out->append(buf, got);
        }
    }
    HINTERNET root_ = nullptr;
    LoopbackServer server_;
};

TEST_F(WinInetRealTest, RepliesInPiecesAndWithoutContentLengthAreReadWhole) {
    server_.Serve("/pieces", [](const ServedRequest&, const LoopbackServer::Writer& write) {
        // The body comes as "hel", "lo " and "world", 11 bytes with pauses between them, so one
        // arrival never holds the whole reply.
        write("HTTP/1.1 200 OK\r\nContent-Length: 11\r\n\r\nhel");
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        write("lo ");
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        write("world");
    });
    server_.Serve("/nolength", [](const ServedRequest&, const LoopbackServer::Writer& write) {
        // With no length announced, the end of the connection is what ends the body.
        write("HTTP/1.1 201 Created\r\nConnection: close\r\n\r\nuntil the end");
    });
    HINTERNET r = InternetOpenUrlA(root_, server_.url("/pieces").c_str(), nullptr, 0, 0, 0);
    ASSERT_NE(r, nullptr) << GetLastError();
    DWORD status = 0, len = sizeof status;
    // The number flag asks for the status as a DWORD. Without it the value comes as text, as with
    // the content length below.
    ASSERT_TRUE(HttpQueryInfoA(r, HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_NUMBER, &status, &len, nullptr));
    EXPECT_EQ(status, 200u);
    char text[32];
    // len is both input and output, so it has to be set to the buffer's size again before each
    // query.
    len = sizeof text;
    ASSERT_TRUE(HttpQueryInfoA(r, HTTP_QUERY_CONTENT_LENGTH, text, &len, nullptr));
    EXPECT_STREQ(text, "11");
    std::string body;
    // Reading 4 bytes at a time does not line up with the pieces sent, so the pieces have to be
    // joined correctly.
    ASSERT_TRUE(ReadAll(r, &body, 4));
    EXPECT_EQ(body, "hello world");
    InternetCloseHandle(r);

    r = InternetOpenUrlA(root_, server_.url("/nolength").c_str(), nullptr, 0, 0, 0);
    ASSERT_NE(r, nullptr);
    len = sizeof text;
    // A missing header is an error of its own and is not reported as a length of 0.
    EXPECT_FALSE(HttpQueryInfoA(r, HTTP_QUERY_CONTENT_LENGTH, text, &len, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_HTTP_HEADER_NOT_FOUND);
    ASSERT_TRUE(ReadAll(r, &body));
    EXPECT_EQ(body, "until the end");
    InternetCloseHandle(r);
}

TEST_F(WinInetRealTest, RedirectsAreFollowedUpToFiveAndOnlyToAllowedSchemes) {
    // Builds a chain from /hop0 to /hop6 and on to /final. Starting at /hop2 takes the redirects
    // of hops 2, 3, 4, 5 and 6, which is exactly five; starting at /hop0 takes seven.
    for (int i = 0; i < 7; ++i) {
        const std::string next = i == 6 ? "/final" : "/hop" + std::to_string(i + 1);
        // next is captured by value because the handler runs after this loop iteration has ended.
        server_.Serve("/hop" + std::to_string(i), [next](const ServedRequest&, const LoopbackServer::Writer& write) {
            write("HTTP/1.1 302 Found\r\nLocation: " + next + "\r\nContent-Length: 0\r\n\r\n");
        });
    }
    server_.ServeText("/final", "arrived");
    server_.Serve("/ftp", [](const ServedRequest&, const LoopbackServer::Writer& write) {
        write("HTTP/1.1 302 Found\r\nLocation: ftp://127.0.0.1/x\r\nContent-Length: 0\r\n\r\n");
    });
    HINTERNET r = InternetOpenUrlA(root_, server_.url("/hop2").c_str(), nullptr, 0, 0, 0);  // 5 redirects
    ASSERT_NE(r, nullptr) << GetLastError();
    std::string body;
    ASSERT_TRUE(ReadAll(r, &body));
    EXPECT_EQ(body, "arrived");
    InternetCloseHandle(r);
    // Too many redirects make the open itself fail, so there is no handle to close.
    EXPECT_EQ(InternetOpenUrlA(root_, server_.url("/hop0").c_str(), nullptr, 0, 0, 0), nullptr) << "7 redirects";
    EXPECT_EQ(GetLastError(), ERROR_HTTP_INVALID_SERVER_RESPONSE);
    // The first address is allowed, but the scheme is checked again for the redirect's target.
    EXPECT_EQ(InternetOpenUrlA(root_, server_.url("/ftp").c_str(), nullptr, 0, 0, 0), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_INTERNET_SCHEME_REFUSED);
}

TEST_F(WinInetRealTest, PlainHttpIsRefusedBeforeConnectingUnlessAllowed) {
    server_.ServeText("/x", "x");
    InternetAllowPlainHttp(false);
    EXPECT_EQ(InternetOpenUrlA(root_, server_.url("/x").c_str(), nullptr, 0, 0, 0), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_INTERNET_SCHEME_REFUSED);
    EXPECT_EQ(InternetOpenUrlA(root_, "file:///etc/passwd", nullptr, 0, 0, 0), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_INTERNET_SCHEME_REFUSED);
    // The count stays 0 although /x exists, so the refusal comes before any connection is made.
    EXPECT_EQ(server_.connections(), 0);
    // A root that requires https refuses http even while it is allowed.
    InternetAllowPlainHttp(true);
    // The https rule belongs to this one root and wins over the process-wide permission switched
    // on just above.
    HINTERNET strict = InternetOpenA("t", 0, nullptr, nullptr, 0);
    ASSERT_TRUE(InternetRequireHttps(strict));
    EXPECT_EQ(InternetOpenUrlA(strict, server_.url("/x").c_str(), nullptr, 0, 0, 0), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_INTERNET_SCHEME_REFUSED);
    InternetCloseHandle(strict);
    EXPECT_EQ(server_.connections(), 0);
}

TEST_F(WinInetRealTest, PostedBodiesArriveByteExact) {
    server_.ServeText("/post", "100 ok\n");
    HINTERNET c = InternetConnectA(root_, "127.0.0.1", INTERNET_PORT(server_.port()), nullptr, nullptr,
                                   INTERNET_SERVICE_HTTP, 0, 0);
    ASSERT_NE(c, nullptr);
    HINTERNET r = HttpOpenRequestA(c, "POST", "/post", nullptr, nullptr, nullptr, 0, 0);
    ASSERT_NE(r, nullptr);
    // The explicit length of 10 is needed because of the zero byte: without it the string would
    // end after the 6 characters of "a=1&b=".
    const std::string body("a=1&b=\0\xFF\r\n", 10);
    // A length of -1 means that the header text is zero-terminated.
    ASSERT_TRUE(HttpAddRequestHeadersA(r, "Content-Type: application/x-www-form-urlencoded\r\n", DWORD(-1),
                                       HTTP_ADDREQ_FLAG_ADD | HTTP_ADDREQ_FLAG_REPLACE));
    INTERNET_BUFFERSA in;
    // Announces the full body size up front. HttpEndRequestA succeeds when the writes add up to
    // it, here 4 + 6 = 10.
    in.dwBufferTotal = DWORD(body.size());
    ASSERT_TRUE(HttpSendRequestExA(r, &in, nullptr, 0, 0));
    DWORD written = 0;
    ASSERT_TRUE(InternetWriteFile(r, body.data(), 4, &written));
    ASSERT_TRUE(InternetWriteFile(r, body.data() + 4, DWORD(body.size() - 4), &written));
    ASSERT_TRUE(HttpEndRequestA(r, nullptr, 0, 0)) << GetLastError();
    std::string reply;
    ASSERT_TRUE(ReadAll(r, &reply));
    EXPECT_EQ(reply, "100 ok\n");
    InternetCloseHandle(r);
    const auto requests = server_.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "POST");
    // Compares all 10 bytes, including the zero byte, 0xFF and the line ending, so any text
    // conversion on the way would show.
    EXPECT_EQ(requests[0].body, body);
    EXPECT_NE(requests[0].head.find("Content-Type: application/x-www-form-urlencoded"), std::string::npos);

    // A body shorter than announced is refused and nothing is sent.
    r = HttpOpenRequestA(c, "POST", "/post", nullptr, nullptr, nullptr, 0, 0);
    // The same structure still announces 10 bytes, but 3 are written, so ending the request fails.
    ASSERT_TRUE(HttpSendRequestExA(r, &in, nullptr, 0, 0));
    ASSERT_TRUE(InternetWriteFile(r, body.data(), 3, &written));
    EXPECT_FALSE(HttpEndRequestA(r, nullptr, 0, 0));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    InternetCloseHandle(r);
    InternetCloseHandle(c);
    // Still the one request from the first half: the short one never reached the server.
    EXPECT_EQ(server_.requests().size(), 1u);
}

TEST_F(WinInetRealTest, AReplyOverItsCapIsCutOff) {
    server_.ServeText("/big", std::string(5000, 'z'));
    // The cap is set on the root before the URL is opened, and it applies to the request opened
    // from it.
    ASSERT_TRUE(InternetSetReplyCap(root_, 1000));
    HINTERNET r = InternetOpenUrlA(root_, server_.url("/big").c_str(), nullptr, 0, 0, 0);
    ASSERT_NE(r, nullptr);
    std::string body;
    // Opening succeeds and the cap shows while reading: of the 5000 bytes sent, at most 1000 are
    // handed over before the error.
    EXPECT_FALSE(ReadAll(r, &body, 512));
    EXPECT_EQ(GetLastError(), ERROR_INTERNET_REPLY_TOO_LARGE);
    EXPECT_LE(body.size(), 1000u);
    InternetCloseHandle(r);
}

TEST_F(WinInetRealTest, ClosingASlowTransferCancelsIt) {
    server_.ServeTrickle("/slow", 50, 200);  // 10 seconds at most
    const auto start = std::chrono::steady_clock::now();
    HINTERNET r = InternetOpenUrlA(root_, server_.url("/slow").c_str(), nullptr, 0, 0, 0);
    ASSERT_NE(r, nullptr);
    char c = 0;
    DWORD got = 0;
    // Reading one byte first makes sure the transfer is under way when the handle is closed.
    ASSERT_TRUE(InternetReadFile(r, &c, 1, &got));
    EXPECT_EQ(got, 1u);
    ASSERT_TRUE(InternetCloseHandle(r));
    // The server notices the client went away long before it would have finished.
    for (int i = 0; i < 100 && !server_.client_went_away(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    // The loop above waits up to 100 times 50 ms, about 5 seconds, for the server to see the
    // client leave.
    EXPECT_TRUE(server_.client_went_away());
    // The full transfer would take 10 seconds (200 sends, 50 ms apart), so staying under 8 shows
    // that closing did not wait for it to finish.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(8));
}

// A server that announces 100,000 bytes and sends one every half second
// (until the client goes): it would take 14 hours, and the rule against slow
// transfers (below 1 byte a second for 30 seconds) never trips.
TEST_F(WinInetRealTest, AnExchangeEndsAtItsTimeLimitHoweverSlowlyTheServerSends) {
    server_.ServeTrickle("/trickle", 500, 240);
    // Set on the root before the open, so that it covers the request made from it.
    ASSERT_TRUE(InternetSetTimeLimit(root_, 2));
    const auto start = std::chrono::steady_clock::now();
    HINTERNET r = InternetOpenUrlA(root_, server_.url("/trickle").c_str(), nullptr, 0, 0, 0);
    ASSERT_NE(r, nullptr);
    std::string body;
    EXPECT_FALSE(ReadAll(r, &body, 64));
    EXPECT_EQ(GetLastError(), ERROR_INTERNET_TIMEOUT);
    // At one byte every half second, no more than about 60 can arrive within the 30 seconds
    // checked below, so 100 leaves room.
    EXPECT_LT(body.size(), 100u);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
    InternetCloseHandle(r);
    EXPECT_FALSE(InternetSetTimeLimit(nullptr, 2));
}

TEST_F(WinInetRealTest, CancellingEndsAnExchangeOnAnotherThreadAndRefusesNewOnes) {
    server_.ServeTrickle("/trickle", 500, 240);
    const auto start = std::chrono::steady_clock::now();
    DWORD error = 0;
    std::thread reader([&] {
        // The reader has a root of its own, which shows that cancelling is not tied to a handle:
        // the main thread never touches this one.
        HINTERNET root = InternetOpenA("reader", INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0);
        HINTERNET r = InternetOpenUrlA(root, server_.url("/trickle").c_str(), nullptr, 0, 0, 0);
        std::string body;
        // The error is fetched on the thread whose read failed. If the open fails instead, error
        // stays 0 and the check after the join catches it.
        if (r && !ReadAll(r, &body, 64)) error = GetLastError();
        if (r) InternetCloseHandle(r);
        InternetCloseHandle(root);
    });
    // Gives the reader time to open the URL and be inside a read before the transfer is cancelled.
    std::this_thread::sleep_for(std::chrono::milliseconds(700));
    InternetSetTransfersCancelled(true);
    // error is written by the reader and read here without a lock, so the join has to come before
    // the check.
    reader.join();
    EXPECT_EQ(error, ERROR_INTERNET_OPERATION_CANCELLED);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
    // While the switch is on, a new open is refused with the same error, here on a root that took
    // no part in the first transfer.
    EXPECT_EQ(InternetOpenUrlA(root_, server_.url("/trickle").c_str(), nullptr, 0, 0, 0), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_INTERNET_OPERATION_CANCELLED);
    // The switch is process-wide; left on, it would make the transfers of later tests fail.
    InternetSetTransfersCancelled(false);
}

TEST(WinInetCrackTest, SplitsUrlsAndRefusesBrokenOnes) {
    char scheme[32], host[64], path[64], extra[64];
    URL_COMPONENTSA c;
    c.lpszScheme = scheme;
    // Each length goes in as the size of its buffer, so the split can tell when a part does not
    // fit.
    c.dwSchemeLength = sizeof scheme;
    c.lpszHostName = host;
    c.dwHostNameLength = sizeof host;
    c.lpszUrlPath = path;
    c.dwUrlPathLength = sizeof path;
    c.lpszExtraInfo = extra;
    c.dwExtraInfoLength = sizeof extra;
    ASSERT_TRUE(InternetCrackUrlA("https://info.example:8443/orven4/a.php?x=1&y=2", 0, 0, &c));
    EXPECT_STREQ(scheme, "https");
    EXPECT_EQ(c.nScheme, INTERNET_SCHEME_HTTPS);
    EXPECT_STREQ(host, "info.example");
    EXPECT_EQ(c.nPort, 8443);
    EXPECT_STREQ(path, "/orven4/a.php");
    // The extra part starts at the question mark and keeps it; the path ends just before.
    EXPECT_STREQ(extra, "?x=1&y=2");
    URL_COMPONENTSA d;
    EXPECT_FALSE(InternetCrackUrlA("no scheme here", 0, 0, &d));
    EXPECT_EQ(GetLastError(), ERROR_INTERNET_INVALID_URL);
    // 99999 is above 65535, the highest port number, so the whole URL is refused.
    EXPECT_FALSE(InternetCrackUrlA("https://host:99999/", 0, 0, &d));
    char tiny[4];
    URL_COMPONENTSA e;
    e.lpszHostName = tiny;
    e.dwHostNameLength = sizeof tiny;
    // "longhost" needs 8 characters and a terminator, but the buffer has 4 bytes. The call fails
    // with its own error instead of returning a shortened name.
    EXPECT_FALSE(InternetCrackUrlA("https://longhost/", 0, 0, &e));
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
}

// HTTPS against a CA made at test time: trusted only through the test hook.
TEST(WinInetHttpsTest, CertificatesAreVerifiedAgainstTheTrustedCa) {
    testsupport::ScratchDir dir;
    const std::string d = dir.path();
    // Makes a self-signed CA, then a key and request for localhost, and signs that request with
    // the CA. The subjectAltName entry is what the host name check compares with the URL. The
    // steps are joined with && so that a failure in any of them fails the assertion below.
    const std::string cmd =
        "cd '" + d + "' && "
        "openssl req -x509 -newkey rsa:2048 -nodes -keyout ca.key -out ca.pem -days 2 -subj /CN=TestCA "
        ">/dev/null 2>&1 && "
        "openssl req -newkey rsa:2048 -nodes -keyout srv.key -out srv.csr -subj /CN=localhost >/dev/null 2>&1 && "
        "printf 'subjectAltName=DNS:localhost\\n' > ext.cnf && "
        "openssl x509 -req -in srv.csr -CA ca.pem -CAkey ca.key -CAcreateserial -out srv.pem -days 2 "
        "-extfile ext.cnf >/dev/null 2>&1";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    // The server started below runs in this directory and serves its files, so /hello.txt in the
    // URL is this file.
    dir.Write("hello.txt", "secure hello");
    // A free port: taken from a loopback server that is then stopped.
    int port = 0;
    {
        // The inner scope destroys the probe, which frees its port before openssl binds it.
        LoopbackServer probe;
        port = probe.port();
    }
    // Runs in the background, so std::system returns without waiting for the server. timeout ends
    // it after 20 seconds at the latest; the two retry loops below sleep for up to 4 seconds each.
    const std::string serve = "cd '" + d + "' && exec timeout 20 openssl s_server -quiet -accept 127.0.0.1:" +
                              std::to_string(port) + " -cert srv.pem -key srv.key -WWW >/dev/null 2>&1 & echo $! > pid";
    ASSERT_EQ(std::system(serve.c_str()), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(800));
    setenv("NO_PROXY", "127.0.0.1,localhost", 1);
    backend::set_http(nullptr);
    HINTERNET root = InternetOpenA("t", 0, nullptr, nullptr, 0);
    const std::string url = "https://localhost:" + std::to_string(port) + "/hello.txt";
    DWORD refused = 0;
    for (int i = 0; i < 20; ++i) {  // until the server takes connections
        // No CA file has been set yet, so an open must not succeed in any round, whether the
        // server is up or not.
        ASSERT_EQ(InternetOpenUrlA(root, url.c_str(), nullptr, 0, 0, 0), nullptr) << "an unknown CA is refused";
        refused = GetLastError();
        // A failed connection means the server is not ready and is worth another try. Any other
        // error is the answer being tested.
        if (refused != ERROR_INTERNET_CANNOT_CONNECT) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    EXPECT_EQ(refused, ERROR_INTERNET_INVALID_CA);
    // The same root and URL now succeed, so the CA file is the one thing that changes the outcome.
    backend::set_http_ca_file_for_tests(d + "/ca.pem");
    HINTERNET r = nullptr;
    for (int i = 0; i < 20 && !r; ++i) {
        r = InternetOpenUrlA(root, url.c_str(), nullptr, 0, 0, 0);
        if (!r) std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    ASSERT_NE(r, nullptr) << GetLastError();
    std::string body;
    char buf[256];
    DWORD got = 0;
    while (InternetReadFile(r, buf, sizeof buf, &got) && got) body.append(buf, got);
    EXPECT_EQ(body, "secure hello");
    InternetCloseHandle(r);
    // A certificate for another name is refused even from the trusted CA.
    const std::string other = "https://127.0.0.1:" + std::to_string(port) + "/hello.txt";
    EXPECT_EQ(InternetOpenUrlA(root, other.c_str(), nullptr, 0, 0, 0), nullptr);
    InternetCloseHandle(root);
    // This test has no fixture to undo the process-wide CA setting, so it does that itself.
    backend::set_http_ca_file_for_tests("");
    std::system(("kill $(cat '" + d + "/pid') 2>/dev/null").c_str());
}

}  // namespace
}  // namespace wininettest
