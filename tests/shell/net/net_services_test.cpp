// The HTTP client, the information server and the screenshot posting over
// the scripted transport.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/files/file_io.h"
#include "foundation/files/path_keys.h"
#include "foundation/system/settings.h"
#include "foundation/system/version.h"
#include "platform/win32/fake/recording_shell.h"
#include "platform/d3dx/image_codec.h"
#include "platform/dialogs/fake/fake_dialog_host.h"
#include "platform/dialogs/fake/fake_web_browser.h"
#include "platform/dialogs/templates.h"
#include "platform/win32/text.h"
#include "platform/wininet/fake/scripted_http.h"
#include "shell/dialogs/launch_dialog.h"
#include "shell/game_settings.h"
#include "shell/net/http_client.h"
#include "shell/net/info_service.h"
#include "shell/net/screenshot_post.h"
#include "tests/support/shell_fixture.h"

namespace shelltest {
namespace {

using namespace win;
using platform::fake::Windows;

// The trailing slash matters: the expected addresses below are built by appending the product
// folder or a query straight to this text.
constexpr const char* kBase = "https://info.example/";

// The tests start with network use on and the information server set to kBase, and a test that
// needs another state changes it before its first call. Replies have to be scripted under the full
// address, service query included, or the fetch finds nothing to answer it.
class NetServicesTest : public ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        install_path_keys(path_key_table, "Quellmoor\\orven4", "");
        shell::game_settings().ConnectNetwork = 1;
        SetText("InfoServer", kBase);
    }
    void TearDown() override {
        // The boundary source is shared state outside the fixture, so it is put back here.
        // Otherwise the fixed or list-driven source of one test would still be in force in the
        // next.
        shell::set_boundary_source_for_tests(nullptr);
        ShellTest::TearDown();
    }
    // The size counts the terminating null, as REG_SZ data does, so an empty value is written as
    // one byte. The assertion returns from this helper only; the calling test goes on after a
    // failed write.
    void SetText(const char* name, const std::string& value) {
        ASSERT_TRUE(write_setting("net", name, REG_SZ, value.c_str(), DWORD(value.size() + 1)));
    }
    platform::fake::ScriptedHttp& Http() { return platform::fake::Http(); }
    // The version is taken from the running program, so the expected addresses follow a version
    // change by themselves. Each 32-bit half packs two 16-bit numbers: product_version_ms of
    // 0x00010005 gives major=1 and minor=5, and the revision is the high word of
    // product_version_ls.
    static std::string Query() {
        const fixed_version_info_t* v = get_program_version();
        return "product=orven4&type=release&major=" + std::to_string(v->product_version_ms >> 16) +
               "&minor=" + std::to_string(v->product_version_ms & 0xFFFF) +
               "&revision=" + std::to_string(v->product_version_ls >> 16);
    }
    // The whole header line has to match, including case and the space after the colon.
    static bool HasHeader(const backend::HttpRequest& r, const std::string& header) {
        for (const std::string& h : r.headers)
            if (h == header) return true;
        return false;
    }
};

TEST_F(NetServicesTest, PageUrlCarriesTheProductFolderAndTheServiceQuery) {
    // The "../" stays in the address as written: the program joins the folder and the page name
    // without resolving it, and the scripted reply is found under that same text.
    const std::string url = std::string(kBase) + "orven4/../ss_regulation.php?" + Query();
    Http().ReplyText(url, "*rules");
    std::string reply;
    ASSERT_TRUE(shell::fetch_service_page("../ss_regulation.php", nullptr, &reply));
    EXPECT_EQ(reply, "*rules");
    ASSERT_EQ(Http().requests.size(), 1u);
    EXPECT_EQ(Http().requests[0].method, "GET");
    EXPECT_EQ(shell::service_url(kBase, "p.php", "x=1"), std::string(kBase) + "orven4/p.php?" + Query() + "&x=1");
    // A base that already has a query is continued with "&" instead of "?". The null page also
    // leaves out the product folder, and the empty extra query adds no "&" at the end.
    EXPECT_EQ(shell::service_url("https://a.example/?k=v", nullptr, ""), "https://a.example/?k=v&" + Query());
}

// No reply is scripted, so a false result alone would prove little. The empty request list at the
// end is what shows that both calls give up before connecting, for either reason.
TEST_F(NetServicesTest, NothingConnectsWithNetworkUseOffOrWithoutAServer) {
    std::string reply;
    shell::game_settings().ConnectNetwork = 0;
    EXPECT_FALSE(shell::fetch_service_page("a.php", nullptr, &reply));
    EXPECT_FALSE(shell::post_service_form("a.php", {}, &reply));
    shell::game_settings().ConnectNetwork = 1;
    SetText("InfoServer", "");
    EXPECT_FALSE(shell::fetch_service_page("a.php", nullptr, &reply));
    EXPECT_TRUE(Http().requests.empty());
}

TEST_F(NetServicesTest, PlainHttpIsRefusedUnlessAllowed) {
    // This replaces the https server from SetUp. The reply is scripted before the refused fetch,
    // so the refusal can't be mistaken for an address that nothing answers.
    SetText("InfoServer", "http://info.example/");
    const std::string url = "http://info.example/orven4/a.php?" + Query();
    Http().ReplyText(url, "ok");
    std::string reply;
    EXPECT_FALSE(shell::fetch_service_page("a.php", nullptr, &reply));
    // The error code has to be read right after the failed fetch, as a later call may replace it.
    EXPECT_EQ(GetLastError(), ERROR_INTERNET_SCHEME_REFUSED);
    EXPECT_TRUE(Http().requests.empty()) << "refused before anything is sent";
    // The setting is looked up at the time of the fetch: the same address that was refused above
    // goes through with no restart or new setup.
    ASSERT_TRUE(write_setting_dword("net", "AllowPlainHttp", 1));
    EXPECT_TRUE(shell::fetch_service_page("a.php", nullptr, &reply));
    EXPECT_EQ(reply, "ok");
}

TEST_F(NetServicesTest, RepliesAreReadToTheirEndAcrossShortReadsAndCutAtTheLimit) {
    const std::string url = std::string(kBase) + "orven4/a.php?" + Query();
    platform::fake::ScriptedReply r;
    // The pieces split a word and the line end, so a reader that stopped at the first short read,
    // or took a piece for a line, would return the wrong text.
    r.chunks = {"100 Po", "sted.", "\nkey=value\n"};
    r.content_length = false;
    Http().Reply(url, r);
    std::string reply;
    ASSERT_TRUE(shell::fetch_service_page("a.php", nullptr, &reply));
    EXPECT_EQ(reply, "100 Posted.\nkey=value\n");

    // Here 6000 bytes are served and exactly kServiceReplyLimit of them come back. Reaching the
    // limit still counts as success, so a caller gets no sign from the result that the text was
    // cut.
    r.chunks = {std::string(3000, 'a'), std::string(3000, 'b')};
    Http().Reply(url, r);
    ASSERT_TRUE(shell::fetch_service_page("a.php", nullptr, &reply));
    EXPECT_EQ(reply.size(), shell::kServiceReplyLimit);

    // The read fails after two bytes have arrived. Those bytes must not pass for a complete reply,
    // since "10" could be taken for a status number.
    r.chunks = {"10"};
    r.read_error = ERROR_INTERNET_CONNECTION_ABORTED;
    Http().Reply(url, r);
    EXPECT_FALSE(shell::fetch_service_page("a.php", nullptr, &reply)) << "a failed read is a failure";
}

// The form's content picks the encoding: with no files the body is name=value pairs, and with a
// file it becomes multipart, as the later tests show.
TEST_F(NetServicesTest, FormWithoutFilesPostsUrlEncoded) {
    const std::string url = std::string(kBase) + "orven4/post.php?" + Query();
    Http().ReplyText(url, "100 ok\n");
    shell::http_form_t form;
    form.fields = {{"comment", "hello"}};
    std::string reply;
    ASSERT_TRUE(shell::post_service_form("post.php", form, &reply));
    ASSERT_EQ(Http().requests.size(), 1u);
    const backend::HttpRequest& r = Http().requests[0];
    EXPECT_EQ(r.method, "POST");
    EXPECT_EQ(r.body, "comment=hello");
    EXPECT_TRUE(HasHeader(r, "Content-Type: application/x-www-form-urlencoded"));
    EXPECT_TRUE(HasHeader(r, "Accept-Language: ja-JP"));
    // A blank turns into %20 and not "+", and the "&" and "=" inside a value are escaped so they
    // can't end the pair. The CP932 character goes out as its two bytes, %82%A0, and an empty
    // value keeps its name and "=".
    form.fields = {{"a b", "x&y=\x82\xA0"}, {"n", ""}};
    EXPECT_EQ(shell::build_urlencoded_body(form), "a%20b=x%26y%3D%82%A0&n=");
}

// Every live client is on the list, and a client's status callback hears
// the notifications about its own handles only, with the reply's status.
TEST_F(NetServicesTest, StatusNotificationsReachTheClientWhoseHandleTheyAreAbout) {
    const std::string url = "https://info.example/page";
    Http().ReplyText(url, "hello");
    // The count is compared with this starting value, so the test doesn't depend on whether other
    // clients are alive.
    const std::size_t before = shell::CHttpClient::live_clients();
    // These are declared outside the block because the callbacks hold references to them and still
    // run while the clients are destroyed at its end, when the root handles close.
    std::vector<DWORD> heard_a, heard_b;
    std::vector<HINTERNET> handles_a;
    DWORD reply_status = 0;
    {
        // Client b opens nothing. It is there to show that the traffic of a doesn't reach it.
        shell::CHttpClient a, b;
        EXPECT_EQ(shell::CHttpClient::live_clients(), before + 2);
        a.set_status_callback([&](shell::CHttpClient& c, HINTERNET h, DWORD_PTR, DWORD status, LPVOID info,
                                  DWORD length) {
            EXPECT_EQ(&c, &a);
            handles_a.push_back(h);
            // The info pointer is read only for this notification and only when the length is that
            // of a DWORD, because what it points to depends on the status.
            if (status == INTERNET_STATUS_RESPONSE_RECEIVED && length == sizeof(DWORD))
                reply_status = *static_cast<DWORD*>(info);
            heard_a.push_back(status);
        });
        b.set_status_callback([&](shell::CHttpClient&, HINTERNET, DWORD_PTR, DWORD status, LPVOID, DWORD) {
            heard_b.push_back(status);
        });
        ASSERT_TRUE(a.OpenUrl(url, shell::kHttpRequestFlags));
        // Opening gives four notifications: created, sending, sent and received. The first comes
        // on the root handle, because the request is only then being made under it, and the other
        // three come on the request.
        ASSERT_EQ(handles_a.size(), 4u);
        EXPECT_EQ(handles_a[0], a.root()) << "the root tells of the request it made";
        for (size_t i = 1; i < 4; ++i) EXPECT_EQ(handles_a[i], a.request()) << "the sending is the request's";
        std::string text;
        ASSERT_TRUE(a.ReadReply(&text, 100));
        EXPECT_EQ(text, "hello");
        // This brings the fifth notification, the request closing. The sixth, for the root, comes
        // when a is destroyed at the end of the block, so the full list can be compared only after
        // it.
        a.CloseRequest();
    }
    EXPECT_EQ(shell::CHttpClient::live_clients(), before);
    const std::vector<DWORD> expected = {INTERNET_STATUS_HANDLE_CREATED, INTERNET_STATUS_SENDING_REQUEST,
                                         INTERNET_STATUS_REQUEST_SENT, INTERNET_STATUS_RESPONSE_RECEIVED,
                                         INTERNET_STATUS_HANDLE_CLOSING, INTERNET_STATUS_HANDLE_CLOSING};
    EXPECT_EQ(heard_a, expected) << "created, sent, received, the request closed, then the root at the end";
    EXPECT_EQ(reply_status, 200u);
    EXPECT_EQ(heard_b, std::vector<DWORD>{INTERNET_STATUS_HANDLE_CLOSING}) << "only its own root closing";
}

// A constant boundary makes the whole multipart body predictable, so it can be compared byte for
// byte.
std::string FixedBoundary() { return "BOUNDARY"; }

TEST_F(NetServicesTest, MultipartBodyIsByteExactWithFilesFirstAndBaseNamesOnly) {
    const char* path = make_path(4, "shot\\0101.png");
    ASSERT_NE(path, nullptr);
    ASSERT_TRUE(save_file(path, "PNGDATA", 7));
    shell::set_boundary_source_for_tests(&FixedBoundary);
    const std::string url = std::string(kBase) + "orven4/../ss_upload.php?" + Query();
    Http().ReplyText(url, "100 Thanks\n");
    shell::http_form_t form;
    // The fields are filled in before the file, yet the file's part comes first in the body: the
    // builder sets the order, not the caller.
    form.fields = {{"comment", "Title"}, {"secret", "0"}};
    shell::http_form_t::file_t file;
    file.name = "ss";
    file.path = path;
    form.files.push_back(file);
    std::string reply;
    ASSERT_TRUE(shell::post_service_form("../ss_upload.php", form, &reply));
    ASSERT_EQ(Http().requests.size(), 1u);
    const backend::HttpRequest& r = Http().requests[0];
    // A part is "--" and the boundary, its headers, an empty line, the content and a CR LF, and
    // the last boundary has "--" after it as well. Only "0101.png" is sent as the file name, so
    // the player's folders stay out of the request.
    const std::string expected =
        "--BOUNDARY\r\nContent-Disposition: form-data; name=\"ss\"; filename=\"0101.png\"\r\n"
        "Content-Type: application/octet-stream\r\n\r\nPNGDATA\r\n"
        "--BOUNDARY\r\nContent-Disposition: form-data; name=\"comment\"\r\n\r\nTitle\r\n"
        "--BOUNDARY\r\nContent-Disposition: form-data; name=\"secret\"\r\n\r\n0\r\n"
        "--BOUNDARY--\r\n";
    EXPECT_EQ(r.body, expected);
    // The header names the boundary without the two leading dashes that the body puts before it.
    EXPECT_TRUE(HasHeader(r, "Content-Type: multipart/form-data; boundary=BOUNDARY"));
    EXPECT_EQ(reply, "100 Thanks\n");
}

std::vector<std::string> g_boundaries;
// The boundary source is passed as a function address and can't capture anything, hence the list
// at namespace scope. A call takes one entry, and the list must not be empty then, so it has to
// hold as many boundaries as the builder will ask for.
std::string NextBoundary() {
    std::string b = g_boundaries.front();
    g_boundaries.erase(g_boundaries.begin());
    return b;
}

TEST_F(NetServicesTest, ABoundaryFoundInThePartsIsReplaced) {
    // The file data "abXXcd" contains "XX", so a body cut at that text would end inside the file.
    // The builder has to notice this and ask again, which yields "YY".
    g_boundaries = {"XX", "YY"};
    shell::set_boundary_source_for_tests(&NextBoundary);
    shell::http_form_t form;
    shell::http_form_t::file_t file;
    file.name = "f";
    // With in_memory set the content comes from data, so no path is given and nothing needs to
    // exist on the disk.
    file.in_memory = true;
    file.data = "abXXcd";
    form.files.push_back(file);
    shell::multipart_body_t m;
    ASSERT_TRUE(shell::build_multipart_body(form, &m));
    EXPECT_EQ(m.boundary, "YY");
    EXPECT_EQ(m.body.find("--XX"), std::string::npos);
}

// The body is put together before the request is opened. A file that can't be read therefore fails
// the whole post, and the server never receives a form with a part left out.
TEST_F(NetServicesTest, AMissingFileSendsNothing) {
    shell::http_form_t form;
    shell::http_form_t::file_t file;
    file.name = "ss";
    file.path = "\\no\\such\\file.png";
    form.files.push_back(file);
    std::string reply;
    EXPECT_FALSE(shell::post_service_form("../ss_upload.php", form, &reply));
    EXPECT_TRUE(Http().requests.empty());
}

// Parsing needs neither settings nor transport, so this runs without the fixture. The first line
// gives the status and the message, later lines give the pairs, and an empty reply gives -1.
// Either output pointer may be null when the caller doesn't want that part.
TEST(ServiceReplyTest, StatusMessageAndPairs) {
    std::string message;
    std::vector<shell::service_pair_t> pairs;
    EXPECT_EQ(shell::parse_service_reply("100 Posted.\n", &message, nullptr), 100);
    EXPECT_EQ(message, "Posted.");
    EXPECT_EQ(shell::parse_service_reply("204\n", &message, nullptr), 204);
    EXPECT_EQ(message, "");
    EXPECT_EQ(shell::parse_service_reply("", &message, nullptr), -1);
    EXPECT_EQ(shell::parse_service_reply("101 x\nname=A\nfile=\nexec=B\n", &message, &pairs), 101);
    // The line "file=" counts as a pair with an empty value and is not dropped, which makes three.
    ASSERT_EQ(pairs.size(), 3u);
    EXPECT_EQ(pairs[0].key, "name");
    EXPECT_EQ(pairs[0].value, "A");
    EXPECT_EQ(pairs[1].key, "file");
    EXPECT_EQ(pairs[1].value, "");
    EXPECT_EQ(pairs[2].value, "B");
    // CR LF line ends: no CR in a message, a key or a value.
    EXPECT_EQ(shell::parse_service_reply("101 Hello there\r\nname=A\r\nexec=B\r\n", &message, &pairs), 101);
    EXPECT_EQ(message, "Hello there");
    // The list held three pairs from the call before, so two here means that the parser replaces
    // its content and doesn't append to it.
    ASSERT_EQ(pairs.size(), 2u);
    EXPECT_EQ(pairs[0].value, "A");
    EXPECT_EQ(pairs[1].key, "exec");
    // At most 128 pairs.
    std::string many = "100 ok\n";
    for (int i = 0; i < 200; ++i) many += "k" + std::to_string(i) + "=v\n";
    shell::parse_service_reply(many, nullptr, &pairs);
    EXPECT_EQ(pairs.size(), 128u);
}

// ---- screenshot posting

class ScreenshotPostTest : public NetServicesTest {
protected:
    void SetUp() override {
        NetServicesTest::SetUp();
        // The base SetUp has to run first, since it installs the table that path keys are looked
        // up in. The path is kept as a string of its own for the whole test.
        path_ = make_path(4, "shot.png");
        ASSERT_TRUE(save_file(path_.c_str(), "IMG", 3));
        rules_url_ = std::string(kBase) + "orven4/../ss_regulation.php?" + Query();
        upload_url_ = std::string(kBase) + "orven4/../ss_upload.php?" + Query();
    }
    platform::fake::FakeDialogHost& Host() { return platform::fake::InstallFakeDialogHost(); }
    std::vector<std::string> BoxTexts() {
        std::vector<std::string> texts;
        for (const auto& b : Windows().message_boxes()) texts.push_back(b.text);
        return texts;
    }
    std::string path_, rules_url_, upload_url_;
};

// The first character of the rules reply decides: a leading "*" opens the dialog, and anything
// else is the server's reason for refusing. That reason is shown as it is, the result is -1 and no
// upload follows.
TEST_F(ScreenshotPostTest, ClosedPostingShowsTheServersTextAndEnds) {
    Http().ReplyText(rules_url_, "Posting is closed.");
    Host();
    EXPECT_EQ(shell::post_screenshot(nullptr, path_), -1);
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{"Posting is closed."});
    ASSERT_EQ(Http().requests.size(), 1u);
}

TEST_F(ScreenshotPostTest, AnEmptyTitleKeepsTheDialogOpen) {
    Http().ReplyText(rules_url_, "*Rules");
    auto& host = Host();
    // The first click tries to send with no title and brings the message box. The second click
    // still finds the dialog there and leaves it, which gives -1.
    host.Script("251 click 1\n251 click 2\n");
    EXPECT_EQ(shell::post_screenshot(nullptr, path_), -1);
    ASSERT_EQ(Windows().message_boxes().size(), 1u);
    EXPECT_EQ(Windows().message_boxes()[0].text, text::Utf8ToCp932("タイトルを入力してください。"));
    EXPECT_EQ(Http().requests.size(), 1u) << "nothing was posted";
}

// The result is 0 in all three cases: it says that the upload was tried, not that the server took
// it. The outcome reaches the player through the second message box alone.
TEST_F(ScreenshotPostTest, UploadSendsTheFileAndTheFieldsAndShowsTheReply) {
    // Status 100 shows the server's message as a notice, and 403 shows it as an error. For 50 the
    // server's words are dropped and the general connection failure text stands in their place.
    struct Case {
        std::string reply, text, caption;
    } cases[] = {
        {"100 Thank you\n", "Thank you", "お知らせ"},
        {"403 Title too long\n", "Title too long", "エラー"},
        {"50 odd\n", "サーバーとの接続に失敗しました。\nネットワーク接続に異常がなければ\nしばらく間を空けてから試してみてください。", "エラー"},
    };
    for (const Case& c : cases) {
        // The counts below are absolute, so the requests and boxes of the previous round have to
        // go first. The resets come before the scripting so that they don't wipe this round's
        // replies and answer.
        Http().Reset();
        Windows().Reset();
        Http().ReplyText(rules_url_, "*Rules");
        Http().ReplyText(upload_url_, c.reply);
        // The program asks before it uploads; without this answer the scripted click alone would
        // not settle the question.
        Windows().AnswerMessageBox(IDYES);
        auto& host = Host();
        host.Script("251 type 1102 My title\n251 check 1103 1\n251 click 1\n");
        EXPECT_EQ(shell::post_screenshot(nullptr, path_), 0) << c.reply;
        ASSERT_EQ(Http().requests.size(), 2u) << c.reply;
        const std::string& body = Http().requests[1].body;
        const size_t file = body.find("name=\"ss\"; filename=\"shot.png\"");
        const size_t comment = body.find("name=\"comment\"\r\n\r\nMy title\r\n");
        const size_t secret = body.find("name=\"secret\"\r\n\r\n1\r\n");
        EXPECT_NE(file, std::string::npos);
        // npos is the largest size_t, so this chain together with the last check proves that all
        // three parts are present as well as in order.
        EXPECT_LT(file, comment);
        EXPECT_LT(comment, secret);
        EXPECT_NE(secret, std::string::npos);
        const auto boxes = Windows().message_boxes();
        ASSERT_EQ(boxes.size(), 2u) << c.reply;  // the question, then the outcome
        EXPECT_EQ(boxes[1].text, text::Utf8ToCp932(c.text)) << c.reply;
        EXPECT_EQ(boxes[1].caption, text::Utf8ToCp932(c.caption)) << c.reply;
    }
}

// Once the rules show, the title field has the keys and takes at most 140
// characters (a double-byte one counts as one and is never split): what is
// typed past them stays out of the field, so the question shows the title as
// it is sent.
TEST_F(ScreenshotPostTest, TheTitleFieldTakesAtMost140Characters) {
    Http().ReplyText(rules_url_, "*Rules");
    Http().ReplyText(upload_url_, "100 ok\n");
    Windows().AnswerMessageBox(IDYES);
    auto& host = Host();
    std::string typed_in;
    // This runs while the dialog is up and before the scripted click, so the text typed here is
    // what gets sent.
    host.on_run = [&](Dialog& d) {
        EXPECT_EQ(d.focused_item(), 1102);
        // 139 single-byte characters, then double-byte ones (UTF-8 in the answer line).
        d.Type(1102, std::string(139, 'a') + text::Utf8ToCp932("あいう"));
        typed_in = d.ItemText(1102);
    };
    host.Script("251 click 1\n");
    EXPECT_EQ(shell::post_screenshot(nullptr, path_), 0);
    // The 139 letters and one double-byte character make 140 characters in 141 bytes, so the limit
    // counts characters and not bytes. The second and third double-byte characters no longer fit
    // and are left out whole.
    const std::string expected = std::string(139, 'a') + "\x82\xA0";
    EXPECT_EQ(typed_in, expected);
    ASSERT_EQ(Windows().message_boxes().size(), 2u);
    // Comparing two characters beyond the title makes sure that the line ends there; a character
    // too many would push the CR LF out of place.
    EXPECT_EQ(Windows().message_boxes()[0].text.substr(0, expected.size() + 2), expected + "\r\n");
    ASSERT_EQ(Http().requests.size(), 2u);
    EXPECT_NE(Http().requests[1].body.find("name=\"comment\"\r\n\r\n" + expected + "\r\n"), std::string::npos);
}

// ---- news page

// The news page shows the server's front page (or the local page) in the
// page's own browser, told the product in the query; the program never
// fetches it itself.
class NewsPageTest : public NetServicesTest {
protected:
    void SetUp() override {
        NetServicesTest::SetUp();
        platform::fake::InstallFakeDialogHost();
        browsers_ = &platform::fake::InstallFakeWebBrowser();
    }
    void TearDown() override {
        // The fakes are taken down in the reverse of the order they were installed in, and before
        // the base fixture ends.
        platform::fake::UninstallFakeWebBrowser();
        platform::fake::UninstallFakeDialogHost();
        NetServicesTest::TearDown();
    }
    static void WriteDoc(const char* name, const std::vector<uint8_t>& bytes) {
        const char* path = make_path(4, name);
        ASSERT_NE(path, nullptr);
        ASSERT_TRUE(save_file(path, bytes.data(), DWORD(bytes.size())));
    }
    // A JPEG of w x h pixels as the page's design picture.
    static void WriteDesign(uint32_t w, uint32_t h) {
        // The product is formed in size_t so that it can't wrap at 32 bits. One flat colour is
        // enough, since the zoom depends on the picture's dimensions and not on what it shows.
        std::vector<uint32_t> pixels(size_t(w) * h, 0xFF808080u);
        std::vector<uint8_t> jpeg;
        ASSERT_TRUE(dximage::EncodeImage(1, w, h, pixels.data(), w, false, &jpeg));
        WriteDoc("back.jpg", jpeg);
    }
    platform::fake::FakeWebBrowserLog* browsers_ = nullptr;
    // One controller serves several pages in turn within a test. Each OnInit therefore needs its
    // OnDestroy before the next page, while the dialog it belongs to still exists.
    shell::NewsPageController controller_;
};

TEST_F(NewsPageTest, TheServersPageOrTheLocalPageIsShownInThePage) {
    {
        // The page is built without a message loop, so the test itself calls OnInit and OnDestroy
        // at the points where the dialog would.
        Dialog page(*FindDialogTemplate(kNewsPage), controller_, nullptr);
        controller_.OnInit(page, 0);
        // The front page is the bare server address with the service query; unlike the service
        // pages it has no product folder in its path.
        EXPECT_EQ(browsers_->navigations, (std::vector<std::string>{std::string(kBase) + "?" + Query()}));
        const SIZE client = page.ItemPixelSize(shell::kNewsBrowser);
        EXPECT_EQ(browsers_->width, client.cx);
        EXPECT_EQ(browsers_->height, client.cy);
        EXPECT_EQ(page.Item(shell::kNewsMessage), nullptr);
        EXPECT_EQ(page.Item(shell::kNewsOpenLink), nullptr);
        controller_.OnDestroy(page);
    }
    EXPECT_FALSE(browsers_->alive) << "the browser goes with the page";
    shell::game_settings().ConnectNetwork = 0;
    // With the network off the page falls back to this file. Its content hardly matters, as the
    // fake browser only records the address.
    WriteDoc("index.html", {'<', 'p', '>'});
    {
        Dialog page(*FindDialogTemplate(kNewsPage), controller_, nullptr);
        controller_.OnInit(page, 0);
        // The local page: its file address, the service query and the
        // escaped UTF-8 product description as the title.
        ASSERT_EQ(browsers_->navigations.size(), 2u);
        EXPECT_EQ(browsers_->navigations[1], "file:///game/doc/index.html?" + Query() + "&title=orven4");
        controller_.OnDestroy(page);
    }
    EXPECT_TRUE(platform::fake::ShellOpens().opens.empty()) << "nothing opens outside the page";
    EXPECT_TRUE(Http().requests.empty()) << "the page itself is never fetched by the program";
}

// Without a local page the player reads that there is no news (never a raw
// address); where no browser can run, the page says so and offers the page
// in the desktop's browser.
TEST_F(NewsPageTest, WithoutAPageOrABrowserThePageSaysSoInWords) {
    shell::game_settings().ConnectNetwork = 0;
    {
        Dialog page(*FindDialogTemplate(kNewsPage), controller_, nullptr);
        controller_.OnInit(page, 0);
        EXPECT_EQ(page.ItemText(shell::kNewsMessage), text::Utf8ToCp932("お知らせはありません。"));
        EXPECT_EQ(page.Item(shell::kNewsBrowser), nullptr);
        EXPECT_EQ(page.Item(shell::kNewsOpenLink), nullptr);
        // The browser isn't even created when there is nothing to show, so the message is not a
        // reaction to a failed navigation.
        EXPECT_EQ(browsers_->made, 0);
        controller_.OnDestroy(page);
    }
    shell::game_settings().ConnectNetwork = 1;
    // The network is on again, so there is an address to show and only the browser is lacking.
    // That is why the link appears here and not in the first half.
    browsers_->fail_make = true;
    {
        Dialog page(*FindDialogTemplate(kNewsPage), controller_, nullptr);
        controller_.OnInit(page, 0);
        EXPECT_EQ(page.ItemText(shell::kNewsMessage),
                  text::Utf8ToCp932("お知らせのページをここに表示できません。\r\n下のリンクからブラウザで開けます。"));
        EXPECT_EQ(page.Item(shell::kNewsBrowser), nullptr);
        ASSERT_TRUE(page.Click(shell::kNewsOpenLink));
        controller_.OnDestroy(page);
    }
    // The list covers both halves: the single entry comes from the click, with the same address
    // the browser would have been given.
    EXPECT_EQ(platform::fake::ShellOpens().opens, (std::vector<std::string>{std::string(kBase) + "?" + Query()}));
}

// Once loaded, the page is zoomed so that its design (back.jpg) fits the
// control: an 800 x 400 design in the control's 680 x 356 pixels gives
// min(0.85, 0.89) = 0.85 of the current 100, 85. The timer waits while the
// page loads and ends after the zoom; the pointer reaches the browser.
TEST_F(NewsPageTest, ThePageIsZoomedToItsDesignOnceLoadedAndTakesThePointer) {
    WriteDesign(800, 400);
    // The first two pumps find the page busy and the third finds it loaded, so the zoom must not
    // appear before the third firing.
    browsers_->busy_pumps = 3;
    Dialog page(*FindDialogTemplate(kNewsPage), controller_, nullptr);
    controller_.OnInit(page, 0);
    ASSERT_EQ(page.ItemPixelSize(shell::kNewsBrowser).cx, 680);
    ASSERT_EQ(page.ItemPixelSize(shell::kNewsBrowser).cy, 356);
    ASSERT_EQ(page.timers().count(shell::kNewsZoomTimer), 1u);
    ASSERT_TRUE(page.FireTimer(shell::kNewsZoomTimer));  // pump 1: still loading
    ASSERT_TRUE(page.FireTimer(shell::kNewsZoomTimer));  // pump 2
    EXPECT_TRUE(browsers_->events.empty());
    ASSERT_TRUE(page.FireTimer(shell::kNewsZoomTimer));  // pump 3: loaded
    EXPECT_EQ(browsers_->events, (std::vector<std::string>{"zoom 85"}));
    EXPECT_EQ(page.timers().count(shell::kNewsZoomTimer), 0u) << "the zoom timer ends";
    // The picture comes with the frame timer and is what the control shows.
    ASSERT_TRUE(page.FireTimer(shell::kNewsFrameTimer));
    const platform::fake::FakeDialogHost::Picture shown =
        platform::fake::InstallFakeDialogHost().Paint(page, shell::kNewsBrowser);
    // One point near the top left and the last pixel of the 680 x 356 control both have the
    // browser's colour, so the picture fills the control and is not drawn at a smaller size.
    EXPECT_EQ(shown.At(10, 10), browsers_->colour);
    EXPECT_EQ(shown.At(679, 355), browsers_->colour);
    // The pointer over the control goes to the browser at its position.
    DialogControl* control = page.Item(shell::kNewsBrowser);
    ASSERT_NE(control, nullptr);
    // The zoom event is dropped here, so that the comparison below sees only what the pointer
    // messages cause.
    browsers_->events.clear();
    SendMessageA(control->handle, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(30, 40));
    SendMessageA(control->handle, WM_LBUTTONUP, 0, MAKELPARAM(30, 40));
    // The wheel step sits in the high word of wParam. Going through SHORT and WORD turns -120 into
    // 0xFF88 before the unsigned shift, and the receiver has to read it back as a signed value.
    SendMessageA(control->handle, WM_MOUSEWHEEL, WPARAM(uint32_t(WORD(SHORT(-120))) << 16), MAKELPARAM(5, 6));
    EXPECT_EQ(browsers_->events, (std::vector<std::string>{"down 30,40", "up 30,40", "wheel 5,6 -120"}));
    controller_.OnDestroy(page);
}

// The zoom rule: the smaller ratio of client to design times the zoom now.
TEST(NewsPageZoom, TheDesignFitsTheControl) {
    // The ratios are 400/800 = 0.5 and 300/400 = 0.75, and the smaller one gives 50. Taking the
    // larger would push the design out of the control sideways.
    EXPECT_EQ(shell::news_page_zoom(100, SIZE{800, 400}, SIZE{400, 300}), 50);
    EXPECT_EQ(shell::news_page_zoom(100, SIZE{400, 300}, SIZE{800, 900}), 200) << "a larger control enlarges";
    // The smaller ratio is 0.333, and 80 times that is 26.64, so the 27 shows that the result is
    // rounded and not cut.
    EXPECT_EQ(shell::news_page_zoom(80, SIZE{1000, 1000}, SIZE{333, 999}), 27);
}

}  // namespace
}  // namespace shelltest
