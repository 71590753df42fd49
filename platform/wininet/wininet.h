// HTTP(S) requests in the shape of the internet interface the engine expects:
// a root handle (InternetOpenA), a connection (InternetConnectA) with its
// requests (HttpOpenRequestA, then send), or one URL opened whole
// (InternetOpenUrlA); replies are read with InternetReadFile and queried with
// HttpQueryInfoA; every handle ends with InternetCloseHandle (request first).
//
// Rules the layer holds whatever the caller does:
//   - https:// only; http:// only while plain HTTP is allowed
//     (InternetAllowPlainHttp); any other scheme is refused with
//     ERROR_INTERNET_SCHEME_REFUSED and logged;
//   - certificates and host names are verified; at most 5 redirects, each
//     held to the same schemes;
//   - a reply delivers at most its cap (1 MiB unless InternetSetReplyCap
//     says otherwise); more is an error (ERROR_INTERNET_REPLY_TOO_LARGE);
//   - each exchange, from sending the request to the reply's last byte,
//     ends within its time limit (60 s unless InternetSetTimeLimit says
//     otherwise) with ERROR_INTERNET_TIMEOUT, however slowly the server
//     sends; InternetSetTransfersCancelled ends every exchange under way;
//   - request headers and bodies are never logged.
//
// A handle belongs to the thread that made it; different threads may use
// their own handles at the same time.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/win32/types.h"

namespace win {

using HINTERNET = void*;
using INTERNET_PORT = WORD;

inline constexpr DWORD INTERNET_OPEN_TYPE_PRECONFIG = 0;
inline constexpr INTERNET_PORT INTERNET_INVALID_PORT_NUMBER = 0;
inline constexpr INTERNET_PORT INTERNET_DEFAULT_HTTP_PORT = 80;
inline constexpr INTERNET_PORT INTERNET_DEFAULT_HTTPS_PORT = 443;
inline constexpr DWORD INTERNET_SERVICE_HTTP = 3;

inline constexpr DWORD INTERNET_FLAG_RELOAD = 0x80000000u;
inline constexpr DWORD INTERNET_FLAG_EXISTING_CONNECT = 0x20000000u;
inline constexpr DWORD INTERNET_FLAG_NO_CACHE_WRITE = 0x04000000u;
inline constexpr DWORD INTERNET_FLAG_SECURE = 0x00800000u;

// INTERNET_SCHEME
inline constexpr int INTERNET_SCHEME_UNKNOWN = -1;
inline constexpr int INTERNET_SCHEME_HTTP = 1;
inline constexpr int INTERNET_SCHEME_HTTPS = 4;

inline constexpr DWORD HTTP_QUERY_CONTENT_LENGTH = 5;
inline constexpr DWORD HTTP_QUERY_STATUS_CODE = 19;
inline constexpr DWORD HTTP_QUERY_FLAG_NUMBER = 0x20000000u;

inline constexpr DWORD HTTP_ADDREQ_FLAG_ADD = 0x20000000u;
inline constexpr DWORD HTTP_ADDREQ_FLAG_REPLACE = 0x80000000u;

inline constexpr DWORD ERROR_INTERNET_TIMEOUT = 12002;
// Also this layer's answer when the web library cannot be loaded.
inline constexpr DWORD ERROR_INTERNET_INTERNAL_ERROR = 12004;
inline constexpr DWORD ERROR_INTERNET_INVALID_URL = 12005;
inline constexpr DWORD ERROR_INTERNET_NAME_NOT_RESOLVED = 12007;
inline constexpr DWORD ERROR_INTERNET_OPERATION_CANCELLED = 12017;
inline constexpr DWORD ERROR_INTERNET_INCORRECT_HANDLE_TYPE = 12018;
inline constexpr DWORD ERROR_INTERNET_CANNOT_CONNECT = 12029;
inline constexpr DWORD ERROR_INTERNET_CONNECTION_ABORTED = 12030;
inline constexpr DWORD ERROR_INTERNET_SEC_CERT_DATE_INVALID = 12037;
inline constexpr DWORD ERROR_INTERNET_SEC_CERT_CN_INVALID = 12038;
inline constexpr DWORD ERROR_INTERNET_INVALID_CA = 12045;
inline constexpr DWORD ERROR_HTTP_HEADER_NOT_FOUND = 12150;
inline constexpr DWORD ERROR_HTTP_INVALID_SERVER_RESPONSE = 12152;
// This layer's own: a scheme other than https (or http while allowed).
inline constexpr DWORD ERROR_INTERNET_SCHEME_REFUSED = 12900;
// This layer's own: a reply longer than its cap.
inline constexpr DWORD ERROR_INTERNET_REPLY_TOO_LARGE = 12901;

inline constexpr uint64_t kDefaultReplyCap = 1u << 20;
inline constexpr DWORD kDefaultTimeLimitSeconds = 60;

// Status notifications (the `status` of a status callback).
inline constexpr DWORD INTERNET_STATUS_SENDING_REQUEST = 30;
inline constexpr DWORD INTERNET_STATUS_REQUEST_SENT = 31;
inline constexpr DWORD INTERNET_STATUS_RESPONSE_RECEIVED = 41;
inline constexpr DWORD INTERNET_STATUS_HANDLE_CREATED = 60;
inline constexpr DWORD INTERNET_STATUS_HANDLE_CLOSING = 70;

// Called on the thread that uses the handle, with the handle the event is
// about, that handle's context value, the notification and its information
// (HANDLE_CREATED, told by the handle it was made from: the new handle;
// RESPONSE_RECEIVED: a DWORD, the HTTP
// status; the others: none).
using INTERNET_STATUS_CALLBACK = void (*)(HINTERNET handle, DWORD_PTR context, DWORD status, LPVOID info,
                                          DWORD info_length);

struct URL_COMPONENTSA {
    DWORD dwStructSize = sizeof(URL_COMPONENTSA);
    LPSTR lpszScheme = nullptr;
    DWORD dwSchemeLength = 0;
    int nScheme = INTERNET_SCHEME_UNKNOWN;
    LPSTR lpszHostName = nullptr;
    DWORD dwHostNameLength = 0;
    INTERNET_PORT nPort = 0;
    LPSTR lpszUserName = nullptr;
    DWORD dwUserNameLength = 0;
    LPSTR lpszPassword = nullptr;
    DWORD dwPasswordLength = 0;
    LPSTR lpszUrlPath = nullptr;
    DWORD dwUrlPathLength = 0;
    LPSTR lpszExtraInfo = nullptr;
    DWORD dwExtraInfoLength = 0;
};

// Always ERROR_SUCCESS (0): connecting needs no dial-up here.
DWORD InternetAttemptConnect(DWORD reserved);
HINTERNET InternetOpenA(LPCSTR agent, DWORD access_type, LPCSTR proxy, LPCSTR proxy_bypass, DWORD flags);
// Splits an absolute URL into the caller's buffers (each length in: the
// buffer's size, out: the text's length). A part that does not fit fails
// with ERROR_INSUFFICIENT_BUFFER; a URL without "scheme://host" with
// ERROR_INTERNET_INVALID_URL. The extra information is the query from '?'.
BOOL InternetCrackUrlA(LPCSTR url, DWORD length, DWORD flags, URL_COMPONENTSA* parts);
HINTERNET InternetConnectA(HINTERNET root, LPCSTR host, INTERNET_PORT port, LPCSTR user, LPCSTR password,
                           DWORD service, DWORD flags, DWORD_PTR context);
HINTERNET HttpOpenRequestA(HINTERNET connection, LPCSTR verb, LPCSTR object, LPCSTR version, LPCSTR referrer,
                           LPCSTR* accept_types, DWORD flags, DWORD_PTR context);
// headers: one or more "Name: value\r\n" lines; length -1 = up to the NUL.
BOOL HttpAddRequestHeadersA(HINTERNET request, LPCSTR headers, DWORD length, DWORD modifiers);
BOOL HttpSendRequestA(HINTERNET request, LPCSTR headers, DWORD headers_length, LPVOID body, DWORD body_length);
// The body is written with InternetWriteFile and sent at HttpEndRequestA,
// which fails with ERROR_INVALID_PARAMETER unless exactly the announced
// length was written.
struct INTERNET_BUFFERSA {
    DWORD dwStructSize = sizeof(INTERNET_BUFFERSA);
    LPCSTR lpcszHeader = nullptr;
    DWORD dwHeadersLength = 0;
    DWORD dwBufferTotal = 0;
};
BOOL HttpSendRequestExA(HINTERNET request, INTERNET_BUFFERSA* in, void* out, DWORD flags, DWORD_PTR context);
BOOL InternetWriteFile(HINTERNET request, LPCVOID data, DWORD count, DWORD* written);
BOOL HttpEndRequestA(HINTERNET request, void* out, DWORD flags, DWORD_PTR context);
HINTERNET InternetOpenUrlA(HINTERNET root, LPCSTR url, LPCSTR headers, DWORD headers_length, DWORD flags,
                           DWORD_PTR context);
// Reads up to `count` bytes; *read = 0 with TRUE at the end of the reply.
BOOL InternetReadFile(HINTERNET request, LPVOID buffer, DWORD count, DWORD* read);
// Bytes readable now without waiting (waits for the first when none are).
BOOL InternetQueryDataAvailable(HINTERNET request, DWORD* available, DWORD flags, DWORD_PTR context);
// CONTENT_LENGTH (text, or a DWORD with HTTP_QUERY_FLAG_NUMBER; missing:
// ERROR_HTTP_HEADER_NOT_FOUND) and STATUS_CODE.
BOOL HttpQueryInfoA(HINTERNET request, DWORD level, LPVOID buffer, DWORD* length, DWORD* index);
BOOL InternetCloseHandle(HINTERNET handle);
// Sets the status callback of a handle (null: none) and returns the one it
// had. Handles made from it later (connections, requests) take it over.
// Notifications: HANDLE_CREATED for a connection or request made, SENDING_REQUEST,
// REQUEST_SENT and RESPONSE_RECEIVED around a request sent, HANDLE_CLOSING when
// a handle is closed.
INTERNET_STATUS_CALLBACK InternetSetStatusCallback(HINTERNET handle, INTERNET_STATUS_CALLBACK callback);

// This layer's settings.
// Whether http:// may be used at all (the "AllowPlainHttp" setting); off by default.
void InternetAllowPlainHttp(bool allowed);
bool InternetPlainHttpAllowed();
// The most bytes a request's reply may deliver (requests opened after the
// call, on that root); 0 restores the default cap.
BOOL InternetSetReplyCap(HINTERNET root, uint64_t bytes);
// Requests opened after the call on that root use https only, redirects
// included, whether plain HTTP is allowed or not (downloads that must be https).
BOOL InternetRequireHttps(HINTERNET root);
// The most seconds one exchange of a request may take (requests opened after
// the call, on that root); 0 restores the default (kDefaultTimeLimitSeconds).
BOOL InternetSetTimeLimit(HINTERNET root, DWORD seconds);
// true: ends every exchange under way, on any thread, with
// ERROR_INTERNET_OPERATION_CANCELLED at its next wait (within a fraction of a
// second) and refuses new ones until it is set back to false. The program's
// end sets it so that no thread waits on a server.
void InternetSetTransfersCancelled(bool cancelled);
bool InternetTransfersCancelled();
// The scheme check of every request: https, or http while allowed.
bool InternetSchemeAllowed(const std::string& url);

namespace backend {

struct HttpRequest {
    std::string method;  // GET or POST
    std::string url;     // absolute, its scheme already checked
    std::vector<std::string> headers;  // "Name: value" without line ends
    std::string body;
    bool allow_plain_http = false;  // redirects to http:// too
    DWORD time_limit_seconds = kDefaultTimeLimitSeconds;  // the whole exchange
};

// One running transfer. Reads block until data, the end or an error.
class HttpTransfer {
public:
    virtual ~HttpTransfer() = default;
    // 0 or an ERROR_INTERNET_* code; *got = 0 at the end.
    virtual DWORD Read(void* buffer, DWORD count, DWORD* got) = 0;
    // Bytes readable without waiting once at least one is (0 at the end).
    virtual DWORD Available(DWORD* count) = 0;
    virtual int Status() const = 0;
    // False when the reply has no Content-Length.
    virtual bool ContentLength(uint64_t* length) const = 0;
};

class Http {
public:
    virtual ~Http() = default;
    // Starts the request and waits for the reply's head; 0 or an error code.
    virtual DWORD Start(const HttpRequest& request, std::unique_ptr<HttpTransfer>* transfer) = 0;
};

Http& http();
void set_http(Http* h);  // nullptr: the real backend
Http& real_http();
// Test hook: a CA bundle file the real backend trusts instead of the
// system's (a test CA made at test time); empty restores the system's.
void set_http_ca_file_for_tests(const std::string& path);

}  // namespace backend
}  // namespace win
