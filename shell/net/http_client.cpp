/*
 * Sends HTTP requests through WinINet and reads the replies. A client owns up to three handles,
 * root, connection and request, where opening an outer one first closes those inside it. http_post
 * splits the URL, connects, opens a POST request, hands it to the client and sends the form, as
 * multipart when it carries files and URL-encoded otherwise; the caller then reads the reply from
 * the same client. Status notifications arrive at one static function, which finds the right
 * client through a locked list shared by all threads.
 */
#include "shell/net/http_client.h"

#include <algorithm>
#include <cstdio>
#include <mutex>
#include <random>

#include "foundation/files/file_io.h"
#include "foundation/files/resource_path.h"
#include "foundation/system/log.h"
#include "foundation/system/settings.h"
#include "shell/net/text_encoders.h"

namespace shell {

namespace {

// The largest file a form may carry.
constexpr DWORD kMaxUploadFile = 64u << 20;

// The three random numbers give 24 hex digits after the dashes, which fits the 64-byte buffer with
// its terminator.
std::string random_boundary() {
    std::random_device rd;
    char text[64];
    std::snprintf(text, sizeof text, "---------------------------%08x%08x%08x", unsigned(rd()), unsigned(rd()),
                  unsigned(rd()));
    return text;
}

// Called for each boundary build_multipart_body tries; a replacement source makes the bodies
// predictable.
boundary_source_t g_boundary_source = &random_boundary;

// Names reach the part heads inside double quotes: characters that would end
// the quote or the line are replaced.
std::string quoted_header_value(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c == '"' || c == '\r' || c == '\n' || c == '\0') c = '_';
    return out;
}

// Both slash kinds count as separators, so "save\a/b.txt" gives "b.txt". A path without one is
// returned whole, and a path ending in one gives an empty name.
std::string base_file_name(const std::string& path) {
    const size_t cut = path.find_last_of("\\/");
    return cut == std::string::npos ? path : path.substr(cut + 1);
}

// Every live client. Clients are made on the main thread and on the update
// downloader's thread at the same time, so the list is locked.
std::mutex g_clients_lock;
std::vector<CHttpClient*> g_clients;
// The client whose call is making a handle on this thread: a request opened
// and sent in one call notifies before the client has stored its handle.
thread_local CHttpClient* t_calling_client = nullptr;

class CallingClient {
public:
    // Remembers the client set before, so that a call nested inside another on the same thread
    // puts the outer client back when it ends.
    explicit CallingClient(CHttpClient* c) : was_(t_calling_client) { t_calling_client = c; }
    ~CallingClient() { t_calling_client = was_; }

private:
    CHttpClient* was_;
};

}  // namespace

// A failed Open leaves the root null but the client is still listed; calls that need a root then
// return false until Open succeeds.
CHttpClient::CHttpClient() {
    Open();
    std::lock_guard<std::mutex> hold(g_clients_lock);
    g_clients.push_back(this);
}

// The handles are closed while the client is still listed, so notifications sent during closing
// can find it. The lock is taken only afterwards, because dispatch_status takes the same
// non-recursive mutex and a notification on this thread would otherwise deadlock.
CHttpClient::~CHttpClient() {
    Close();
    std::lock_guard<std::mutex> hold(g_clients_lock);
    g_clients.erase(std::remove(g_clients.begin(), g_clients.end(), this), g_clients.end());
}

std::size_t CHttpClient::live_clients() {
    std::lock_guard<std::mutex> hold(g_clients_lock);
    return g_clients.size();
}

// The status callback of every root handle: finds the client that holds the
// notifying handle (its root, connection or request: connections and requests
// take the root's callback over), or else the client making a handle on this
// thread, and hands the notification to its callback.
// A client belongs to the thread its handles notify on, so it stays alive
// while its callback runs outside the lock.
void CHttpClient::dispatch_status(HINTERNET handle, DWORD_PTR context, DWORD status, LPVOID info,
                                  DWORD info_length) {
    CHttpClient* client = nullptr;
    {
        std::lock_guard<std::mutex> hold(g_clients_lock);
        for (CHttpClient* c : g_clients)
            if (handle && (c->root_ == handle || c->connection_ == handle || c->request_ == handle)) {
                client = c;
                break;
            }
        // The calling client is accepted only if it is still in the list. Being thread-local, it
        // is seen only by notifications that arrive on the thread making the call.
        if (!client && std::find(g_clients.begin(), g_clients.end(), t_calling_client) != g_clients.end())
            client = t_calling_client;
    }
    if (client && client->status_callback_) client->status_callback_(*client, handle, context, status, info, info_length);
}

// Starts afresh by closing any handles already held. The plain-HTTP setting is read again at each
// Open and permits it only when stored as exactly 1. The callback is set on the root before any
// connection exists, since later handles inherit it.
bool CHttpClient::Open() {
    Close();
    if (InternetAttemptConnect(0) != 0) return false;
    InternetAllowPlainHttp(read_setting_dword("net", "AllowPlainHttp") == 1);
    root_ = InternetOpenA(nullptr, INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0);
    if (root_) InternetSetStatusCallback(root_, &CHttpClient::dispatch_status);
    return root_ != nullptr;
}

void CHttpClient::CloseRequest() {
    if (request_) InternetCloseHandle(request_);
    request_ = nullptr;
}

// The request goes first because it may hang from this connection. The members are cleared only
// after their handles are closed, so a notification during closing still matches its client.
void CHttpClient::CloseConnection() {
    CloseRequest();
    if (connection_) InternetCloseHandle(connection_);
    connection_ = nullptr;
}

void CHttpClient::Close() {
    CloseConnection();
    if (root_) InternetCloseHandle(root_);
    root_ = nullptr;
}

// The client takes ownership: the handle is closed by the next request, connection or Close. A
// request held before is closed first.
void CHttpClient::set_request(HINTERNET request) {
    CloseRequest();
    request_ = request;
}

// Each length goes in as the capacity of its buffer, and a part that does not fit makes the split
// fail. The parts of the previous URL are replaced only on success.
bool CHttpClient::CrackUrl(const std::string& url) {
    char scheme[32], host[256], user[128], password[128], path[2048], extra[1024];
    URL_COMPONENTSA c;
    c.lpszScheme = scheme;
    c.dwSchemeLength = sizeof scheme;
    c.lpszHostName = host;
    c.dwHostNameLength = sizeof host;
    c.lpszUserName = user;
    c.dwUserNameLength = sizeof user;
    c.lpszPassword = password;
    c.dwPasswordLength = sizeof password;
    c.lpszUrlPath = path;
    c.dwUrlPathLength = sizeof path;
    c.lpszExtraInfo = extra;
    c.dwExtraInfoLength = sizeof extra;
    if (!InternetCrackUrlA(url.c_str(), DWORD(url.size()), 0, &c)) return false;
    parts_ = UrlParts{c.nScheme, c.nPort, scheme, host, user, password, path, extra};
    return true;
}

bool CHttpClient::Connect(const std::string& host, INTERNET_PORT port, DWORD flags) {
    if (!root_) return false;
    CloseConnection();
    CallingClient calling(this);
    connection_ = InternetConnectA(root_, host.c_str(), port, nullptr, nullptr, INTERNET_SERVICE_HTTP, flags, 0);
    return connection_ != nullptr;
}

// The request hangs directly from the root here, so the connection stays null while the reply is
// read.
bool CHttpClient::OpenUrl(const std::string& url, DWORD flags) {
    if (!root_) return false;
    CloseConnection();
    CallingClient calling(this);
    request_ = InternetOpenUrlA(root_, url.c_str(), nullptr, 0, flags, 0);
    return request_ != nullptr;
}

// With no buffer or a count of 0, this reports in read how many bytes are available and takes
// none. Otherwise, true with 0 bytes read marks the end of the reply.
bool CHttpClient::Read(void* buffer, DWORD count, DWORD* read) {
    if (!request_ || !read) return false;
    if (!buffer || count == 0) return InternetQueryDataAvailable(request_, read, 0, 0) != FALSE;
    return InternetReadFile(request_, buffer, count, read) != FALSE;
}

// Reads until the reply ends or max_bytes is reached; a longer reply is cut there and still
// returns true. With a limit of 5000, the first request asks for 4096 bytes and, if filled, the
// next for 904. After a read error the text keeps what had arrived.
bool CHttpClient::ReadReply(std::string* text, std::size_t max_bytes) {
    text->clear();
    if (!request_) return false;
    char chunk[4096];
    while (text->size() < max_bytes) {
        DWORD got = 0;
        const DWORD want = DWORD(std::min<std::size_t>(sizeof chunk, max_bytes - text->size()));
        if (!InternetReadFile(request_, chunk, want, &got)) return false;
        if (got == 0) break;
        text->append(chunk, got);
    }
    return true;
}

bool CHttpClient::QueryInfo(DWORD level, void* buffer, DWORD* length) {
    if (!request_) return false;
    return HttpQueryInfoA(request_, level, buffer, length, nullptr) != FALSE;
}

std::string build_urlencoded_body(const http_form_t& form) {
    std::string body;
    for (const http_form_t::field_t& f : form.fields) {
        // Even a field with empty name and value adds "=", so an empty body means no field has
        // been written yet and no "&" is due.
        if (!body.empty()) body += '&';
        body += url_escape(f.name) + "=" + url_escape(f.value);
    }
    return body;
}

void set_boundary_source_for_tests(boundary_source_t source) {
    g_boundary_source = source ? source : &random_boundary;
}

// Builds the whole body in memory, files before fields, each part led by the boundary line. The
// output is filled in only on success.
bool build_multipart_body(const http_form_t& form, multipart_body_t* out) {
    // The files' bytes first: a missing file ends the post before anything is sent.
    std::vector<std::string> file_bytes;
    for (const http_form_t::file_t& f : form.files) {
        if (f.in_memory) {
            file_bytes.push_back(f.data);
            continue;
        }
        owned_file_buffer_t data =
            load_file_owned(resource_path_t::program_built(f.path), kMaxUploadFile);
        if (!data) {
            log_printf("http_post: the file %s cannot be read; nothing was sent", f.path.c_str());
            return false;
        }
        file_bytes.emplace_back(data.text(), data.size());
    }
    // A boundary found inside the data would end a part early at the receiver, so file bytes,
    // field names and values are all searched.
    auto occurs = [&](const std::string& boundary) {
        for (const std::string& b : file_bytes)
            if (b.find(boundary) != std::string::npos) return true;
        for (const http_form_t::field_t& f : form.fields)
            if (f.value.find(boundary) != std::string::npos || f.name.find(boundary) != std::string::npos)
                return true;
        return false;
    };
    std::string boundary = g_boundary_source();
    for (int tries = 0; occurs(boundary); ++tries) {
        // The first boundary and eight replacements are tested, nine in all, before giving up.
        if (tries == 8) {
            log_printf("http_post: no boundary apart from the form's data was found; nothing was sent");
            return false;
        }
        boundary = g_boundary_source();
    }
    std::string body;
    for (size_t i = 0; i < form.files.size(); ++i) {
        const http_form_t::file_t& f = form.files[i];
        // Data held in memory has no path, so its position names it: the first file of the form
        // becomes "data0".
        const std::string file_name = f.in_memory ? "data" + std::to_string(i) : base_file_name(f.path);
        body += "--" + boundary + "\r\nContent-Disposition: form-data; name=\"" + quoted_header_value(f.name) +
                "\"; filename=\"" + quoted_header_value(file_name) +
                "\"\r\nContent-Type: application/octet-stream\r\n\r\n";
        body += file_bytes[i];
        body += "\r\n";
    }
    for (const http_form_t::field_t& f : form.fields)
        body += "--" + boundary + "\r\nContent-Disposition: form-data; name=\"" + quoted_header_value(f.name) +
                "\"\r\n\r\n" + f.value + "\r\n";
    // The two dashes after the boundary mark the end of the last part.
    body += "--" + boundary + "--\r\n";
    out->boundary = boundary;
    out->content_type = "multipart/form-data; boundary=" + boundary;
    out->body = std::move(body);
    return true;
}

// True means the request was sent; the server's status code is not examined here. An HTTPS address
// adds the secure flag to both the connection and the request.
bool http_post(CHttpClient& client, const std::string& url, const http_form_t& form, DWORD flags) {
    if (url.empty() || !client.root()) return false;
    if (!client.CrackUrl(url)) return false;
    const CHttpClient::UrlParts& p = client.parts();
    const DWORD secure = p.scheme == INTERNET_SCHEME_HTTPS ? INTERNET_FLAG_SECURE : 0;
    if (!client.Connect(p.host, p.port, flags | secure)) return false;
    // The query travels with the path: "/a" and "?x=1" give "/a?x=1".
    const std::string object = p.path + p.extra;
    HINTERNET request =
        HttpOpenRequestA(client.connection(), "POST", object.c_str(), nullptr, nullptr, nullptr, flags | secure, 0);
    if (!request) return false;
    // Handed over at once, so each early return below leaves the handle to the client to close.
    client.set_request(request);
    for (const char* h : {"Accept:*/*\r\n", "Accept-Language: ja-JP\r\n", "Connection: Keep-Alive\r\n",
                          "Cache-Control: no-cache\r\n"})
        HttpAddRequestHeadersA(request, h, DWORD(-1), HTTP_ADDREQ_FLAG_ADD | HTTP_ADDREQ_FLAG_REPLACE);

    if (!form.files.empty()) {
        multipart_body_t m;
        if (!build_multipart_body(form, &m)) return false;
        const std::string header = "Content-Type: " + m.content_type + "\r\n";
        HttpAddRequestHeadersA(request, header.c_str(), DWORD(-1), HTTP_ADDREQ_FLAG_ADD | HTTP_ADDREQ_FLAG_REPLACE);
        INTERNET_BUFFERSA in;
        // The total is announced before the body is written, so exactly that many bytes must
        // follow; a short write counts as failure.
        in.dwBufferTotal = DWORD(m.body.size());
        if (!HttpSendRequestExA(request, &in, nullptr, 0, 0)) return false;
        DWORD written = 0;
        if (!InternetWriteFile(request, m.body.data(), DWORD(m.body.size()), &written) || written != m.body.size())
            return false;
        return HttpEndRequestA(request, nullptr, 0, 0) != FALSE;
    }
    std::string body = build_urlencoded_body(form);
    static const char kType[] = "Content-Type: application/x-www-form-urlencoded\r\n";
    // The length leaves out the terminating zero of the header text.
    return HttpSendRequestA(request, kType, DWORD(sizeof kType - 1), body.data(), DWORD(body.size())) != FALSE;
}

}  // namespace shell
