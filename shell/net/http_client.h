// The HTTP client of the web services: one exchange's three internet handles
// (root, connection, request), page fetches, form posts (URL-encoded, or
// multipart with files) and reply reading.
//
// A client lives for one exchange and belongs to the thread that made it.
#pragma once
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "platform/win32/windows.h"

namespace shell {

// The request flags every caller uses (reload, existing connection, no cache write).
inline constexpr DWORD kHttpRequestFlags =
    INTERNET_FLAG_RELOAD | INTERNET_FLAG_EXISTING_CONNECT | INTERNET_FLAG_NO_CACHE_WRITE;

// A form: fields (name, value) and files. A file is either a path (its bytes
// are read when the form is sent) or bytes in memory.
struct http_form_t {
    struct field_t {
        std::string name, value;
    };
    struct file_t {
        std::string name;
        std::string path;  // sent when `in_memory` is false
        std::string data;  // sent when `in_memory` is true
        bool in_memory = false;
    };
    std::vector<field_t> fields;
    std::vector<file_t> files;
};

class CHttpClient {
public:
    // Opens the root handle (the preconfigured access). Plain http:// is
    // allowed only while "AllowPlainHttp" (section "net") is 1.
    CHttpClient();
    ~CHttpClient();
    CHttpClient(const CHttpClient&) = delete;
    CHttpClient& operator=(const CHttpClient&) = delete;

    bool Open();
    // Request, connection, then root.
    void Close();
    // Request and connection.
    void CloseConnection();
    void CloseRequest();

    // The parts of the last URL cracked.
    struct UrlParts {
        int scheme = INTERNET_SCHEME_UNKNOWN;
        INTERNET_PORT port = 0;
        std::string scheme_text, host, user, password, path, extra;
    };
    bool CrackUrl(const std::string& url);
    const UrlParts& parts() const { return parts_; }

    bool Connect(const std::string& host, INTERNET_PORT port, DWORD flags);
    bool OpenUrl(const std::string& url, DWORD flags);
    // One read of at most `count` bytes; with no buffer or a count of 0, the
    // bytes available now.
    bool Read(void* buffer, DWORD count, DWORD* read);
    // Reads until the end of the reply or until `max_bytes` are held (a longer
    // reply is cut there); false when a read fails.
    bool ReadReply(std::string* text, std::size_t max_bytes);
    bool QueryInfo(DWORD level, void* buffer, DWORD* length);

    // Called with the client and the five values of each status notification
    // about one of its handles (the program sets none; the client works the
    // same without one).
    using status_callback_t = std::function<void(CHttpClient& client, HINTERNET handle, DWORD_PTR context,
                                                 DWORD status, LPVOID info, DWORD info_length)>;
    void set_status_callback(status_callback_t callback) { status_callback_ = std::move(callback); }

    // The clients alive now (each joins when constructed and leaves when
    // destroyed); the status notifications find their client here.
    static std::size_t live_clients();

    HINTERNET root() const { return root_; }
    HINTERNET connection() const { return connection_; }
    HINTERNET request() const { return request_; }
    void set_request(HINTERNET request);

private:
    static void dispatch_status(HINTERNET handle, DWORD_PTR context, DWORD status, LPVOID info, DWORD info_length);

    HINTERNET root_ = nullptr, connection_ = nullptr, request_ = nullptr;
    UrlParts parts_;
    status_callback_t status_callback_;
};

// The body of a form without files: "name=value" pairs, both escaped, joined by '&'.
std::string build_urlencoded_body(const http_form_t& form);

// A multipart body: the Content-Type header value and the body bytes. Files
// come first (their part heads name only the file's base name), then the
// fields, then the closing line. The boundary is random and does not occur in
// any part. False (with a log line) when a file cannot be read.
struct multipart_body_t {
    std::string boundary, content_type, body;
};
bool build_multipart_body(const http_form_t& form, multipart_body_t* out);
// The boundary maker (tests replace it to see a fixed one; it must give a new
// text when called again).
using boundary_source_t = std::string (*)();
void set_boundary_source_for_tests(boundary_source_t source);

// POST of the form to `url` (an absolute URL): multipart when it holds a
// file, else URL-encoded. The client's request then holds the reply.
bool http_post(CHttpClient& client, const std::string& url, const http_form_t& form, DWORD flags);

}  // namespace shell
