/*
 * Implements the WinINet calls over a replaceable HTTP backend. A root handle leads to connections
 * and requests, or directly to a request through InternetOpenUrlA, and each new handle copies its
 * parent's limits and callback. Opening handles sends nothing: the ways of sending all meet in
 * start_transfer, which checks the scheme and the cancel flag, starts the backend and leaves a
 * transfer in the request handle. Reads and queries then draw on that transfer. Failures return
 * FALSE or null with the reason in the last error, and two process-wide flags govern plain http
 * and cancelling.
 */
#include "platform/wininet/wininet.h"

#include <strings.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cctype>
#include <cstring>

#include "platform/win32/backend_switch.h"
#include "platform/win32/debug.h"
#include "platform/win32/results.h"

namespace win {

namespace backend {
namespace {
BackendSwitch<Http, real_http> g_http;
}  // namespace
Http& http() { return g_http.get(); }
void set_http(Http* h) { g_http.set(h); }
}  // namespace backend

namespace {

// Off by default, so http addresses are refused until InternetAllowPlainHttp turns them on.
std::atomic<bool> g_plain_http{false};
// While set, new transfers are refused and the libcurl transfers stop at their next round; it
// stays set until cleared.
std::atomic<bool> g_cancelled{false};

enum class InetKind { Root, Connection, Request };

// Every handle this layer gave out starts with this tag, so a stray pointer
// is refused instead of used.
constexpr uint32_t kInetTag = 0x494E4554;  // "INET"

// One struct serves all three kinds, and kind tells which fields matter. A handle keeps no link to
// its parent: settings are copied when it is made, so later changes to the parent do not reach it,
// and closing the parent does not close it.
struct InetHandle {
    uint32_t tag = kInetTag;
    InetKind kind = InetKind::Root;
    uint64_t reply_cap = kDefaultReplyCap;
    DWORD time_limit = kDefaultTimeLimitSeconds;
    bool https_only = false;
    // Connection
    bool secure = false;
    std::string host;
    INTERNET_PORT port = 0;
    // Request
    std::string method, url;
    std::vector<std::string> headers;
    bool sending_ex = false;
    // Body size promised to HttpSendRequestExA; upload may not grow past it and must match it at
    // the end.
    DWORD announced = 0;
    std::string upload;
    std::unique_ptr<backend::HttpTransfer> transfer;
    // Bytes of the current reply read so far, held against reply_cap.
    uint64_t delivered = 0;
    // Status notifications: the callback (taken over from the parent when
    // made) and the caller's context value.
    INTERNET_STATUS_CALLBACK callback = nullptr;
    DWORD_PTR context = 0;
};

// Runs the callback directly on the calling thread, so the WinINet call waits until it returns.
void notify(InetHandle* h, DWORD status, LPVOID info = nullptr, DWORD info_length = 0) {
    if (h->callback) h->callback(h, h->context, status, info, info_length);
}

// A connection or request made from `parent`: it takes over the parent's
// callback, and the parent says it made it (the new handle as information).
void adopt(InetHandle* parent, InetHandle* child, DWORD_PTR context) {
    child->callback = parent->callback;
    child->context = context;
    // The callback is given the address of this local, so it must copy the handle and not keep the
    // pointer.
    HINTERNET created = child;
    notify(parent, INTERNET_STATUS_HANDLE_CREATED, &created, sizeof created);
}

// Turns a caller's handle into its struct, or sets the last error and returns null. Callers can
// therefore just return on null without setting an error of their own.
InetHandle* as_handle(HINTERNET h, InetKind kind) {
    auto* p = static_cast<InetHandle*>(h);
    if (!p || p->tag != kInetTag) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    if (p->kind != kind) {
        SetLastError(ERROR_INTERNET_INCORRECT_HANDLE_TYPE);
        return nullptr;
    }
    return p;
}

bool starts_with_nocase(const std::string& s, const char* prefix) {
    return strncasecmp(s.c_str(), prefix, std::strlen(prefix)) == 0;
}

// Adds header lines ("A: b\r\nC: d\r\n"); with `replace` a header of the
// same name is replaced.
void add_header_lines(std::vector<std::string>& headers, std::string_view text, bool replace) {
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        std::string line(text.substr(start, end - start));
        // Passes the line feed; after a last line without one, start lands beyond the end and the
        // loop stops.
        start = end + 1;
        while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.pop_back();
        // A line ending inside a value would let a caller's text start a new header.
        if (line.empty() || line.find('\r') != std::string::npos) continue;
        const size_t colon = line.find(':');
        if (colon == std::string::npos || colon == 0) continue;
        // The colon stays in the name so that "Accept:" does not also match "Accept-Language: en".
        std::string name = line.substr(0, colon + 1);
        for (char& ch : name) ch = char(std::tolower(static_cast<unsigned char>(ch)));
        // This also works within one text: "A: 1" followed by "A: 2" leaves only "A: 2".
        if (replace)
            headers.erase(std::remove_if(headers.begin(), headers.end(),
                                         [&](const std::string& h) { return starts_with_nocase(h, name.c_str()); }),
                          headers.end());
        headers.push_back(std::move(line));
    }
}

// The WinINet convention for text with a length: -1 means it ends at its NUL, and null text counts
// as empty.
std::string_view counted_text(LPCSTR text, DWORD length) {
    if (!text) return {};
    if (length == DWORD(-1)) return std::string_view(text);
    return std::string_view(text, length);
}

// Sends the request and waits for the start of the reply. TRUE means a reply came, whatever its
// status, so a 404 is still TRUE.
BOOL start_transfer(InetHandle* r, std::string body) {
    // Tested at sending because InternetOpenUrlA takes any address. A handle that requires https
    // refuses http even when the process allows it.
    if (!InternetSchemeAllowed(r->url) || (r->https_only && !starts_with_nocase(r->url, "https://"))) {
        log_printf("internet: the address's scheme is not allowed; nothing was sent");
        SetLastError(ERROR_INTERNET_SCHEME_REFUSED);
        return FALSE;
    }
    backend::HttpRequest request;
    request.method = r->method;
    request.url = r->url;
    request.headers = r->headers;
    request.body = std::move(body);
    // The backend gets the same rule, since it also has to apply it to redirects.
    request.allow_plain_http = g_plain_http.load() && !r->https_only;
    request.time_limit_seconds = r->time_limit;
    if (g_cancelled.load()) {
        SetLastError(ERROR_INTERNET_OPERATION_CANCELLED);
        return FALSE;
    }
    // A request can be sent again: the former reply is dropped and its count towards the cap
    // starts over.
    r->transfer.reset();
    r->delivered = 0;
    notify(r, INTERNET_STATUS_SENDING_REQUEST);
    const DWORD err = backend::http().Start(request, &r->transfer);
    if (err != 0) {
        r->transfer.reset();
        SetLastError(err);
        return FALSE;
    }
    notify(r, INTERNET_STATUS_REQUEST_SENT);
    // The status is a local too, valid only while the callback runs.
    DWORD status = DWORD(r->transfer->Status());
    notify(r, INTERNET_STATUS_RESPONSE_RECEIVED, &status, sizeof status);
    return TRUE;
}

}  // namespace

bool InternetSchemeAllowed(const std::string& url) {
    if (starts_with_nocase(url, "https://")) return true;
    return starts_with_nocase(url, "http://") && g_plain_http.load();
}

void InternetAllowPlainHttp(bool allowed) { g_plain_http.store(allowed); }
bool InternetPlainHttpAllowed() { return g_plain_http.load(); }

// Reports success without trying anything; real trouble shows up when a request is sent.
DWORD InternetAttemptConnect(DWORD) { return 0; }

// Agent name, proxy settings and flags are ignored. The caller owns the handle and gives it back
// with InternetCloseHandle.
HINTERNET InternetOpenA(LPCSTR, DWORD, LPCSTR, LPCSTR, DWORD) {
    auto* h = new InetHandle;
    h->kind = InetKind::Root;
    return h;
}

// Zero brings back the default cap. Set it before making connections, which copy the value when
// they are made.
BOOL InternetSetReplyCap(HINTERNET root, uint64_t bytes) {
    InetHandle* h = as_handle(root, InetKind::Root);
    if (!h) return FALSE;
    h->reply_cap = bytes ? bytes : kDefaultReplyCap;
    return TRUE;
}

// Seconds for the whole exchange, not for each read; zero brings back the default.
BOOL InternetSetTimeLimit(HINTERNET root, DWORD seconds) {
    InetHandle* h = as_handle(root, InetKind::Root);
    if (!h) return FALSE;
    h->time_limit = seconds ? seconds : kDefaultTimeLimitSeconds;
    return TRUE;
}

void InternetSetTransfersCancelled(bool cancelled) { g_cancelled.store(cancelled); }
bool InternetTransfersCancelled() { return g_cancelled.load(); }

// Handles made from this root afterwards inherit the rule, and no call here lifts it again.
BOOL InternetRequireHttps(HINTERNET root) {
    InetHandle* h = as_handle(root, InetKind::Root);
    if (!h) return FALSE;
    h->https_only = true;
    return TRUE;
}

// Splits an address into the caller's buffers. After the scheme, "u:p@h:8080/a?x=1#t" gives user
// "u", password "p", host "h", port 8080, path "/a" and extra "?x=1"; the fragment is dropped.
BOOL InternetCrackUrlA(LPCSTR url, DWORD length, DWORD, URL_COMPONENTSA* parts) {
    if (!url || !parts) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // A length of 0 means the text ends at its NUL.
    const std::string text(counted_text(url, length ? length : DWORD(-1)));
    const size_t sep = text.find("://");
    if (sep == std::string::npos || sep == 0) {
        SetLastError(ERROR_INTERNET_INVALID_URL);
        return FALSE;
    }
    std::string scheme = text.substr(0, sep);
    for (char& c : scheme) c = char(std::tolower(static_cast<unsigned char>(c)));
    const size_t auth_start = sep + 3;
    size_t auth_end = text.find_first_of("/?#", auth_start);
    if (auth_end == std::string::npos) auth_end = text.size();
    std::string authority = text.substr(auth_start, auth_end - auth_start);
    std::string user, password;
    // The last @ ends the credentials, so one inside a password stays part of the password.
    if (const size_t at = authority.rfind('@'); at != std::string::npos) {
        std::string cred = authority.substr(0, at);
        authority.erase(0, at + 1);
        const size_t colon = cred.find(':');
        user = cred.substr(0, colon);
        if (colon != std::string::npos) password = cred.substr(colon + 1);
    }
    std::string host = authority;
    int port = 0;
    // A colon with a ] after it lies inside an IPv6 address: "[::1]" has no port, while "[::1]:80"
    // has port 80.
    if (const size_t colon = authority.rfind(':');
        colon != std::string::npos && authority.find(']', colon) == std::string::npos) {
        host = authority.substr(0, colon);
        const std::string digits = authority.substr(colon + 1);
        // At most five digits keeps the number within range for atoi; the test then refuses 0 and
        // values above 65535. A colon with nothing after it is refused as well.
        if (digits.empty() || digits.size() > 5 || digits.find_first_not_of("0123456789") != std::string::npos ||
            (port = std::atoi(digits.c_str())) <= 0 || port > 65535) {
            SetLastError(ERROR_INTERNET_INVALID_URL);
            return FALSE;
        }
    }
    if (host.empty()) {
        SetLastError(ERROR_INTERNET_INVALID_URL);
        return FALSE;
    }
    std::string rest = text.substr(auth_end);
    if (const size_t hash = rest.find('#'); hash != std::string::npos) rest.erase(hash);
    const size_t q = rest.find('?');
    std::string path = rest.substr(0, q);
    std::string extra = q == std::string::npos ? std::string() : rest.substr(q);
    // An address that stops after the host, or goes straight on to a query, asks for the root
    // path.
    if (path.empty()) path = "/";

    parts->nScheme = scheme == "https" ? INTERNET_SCHEME_HTTPS
                     : scheme == "http" ? INTERNET_SCHEME_HTTP
                                        : INTERNET_SCHEME_UNKNOWN;
    // A scheme other than http and https also gets the http port when none is written.
    parts->nPort = INTERNET_PORT(port ? port
                                      : parts->nScheme == INTERNET_SCHEME_HTTPS ? INTERNET_DEFAULT_HTTPS_PORT
                                                                                : INTERNET_DEFAULT_HTTP_PORT);
    bool fits = true;
    // On entry the size is the buffer's room, on success the length without the NUL: "https" needs
    // 6 and reports 5. A null buffer means the part is not wanted. One part that does not fit
    // fails the call, but the others are still filled.
    auto put = [&](LPSTR buffer, DWORD* size, const std::string& value) {
        if (!buffer) return;
        if (value.size() + 1 > *size) {
            fits = false;
            return;
        }
        std::memcpy(buffer, value.c_str(), value.size() + 1);
        *size = DWORD(value.size());
    };
    put(parts->lpszScheme, &parts->dwSchemeLength, scheme);
    put(parts->lpszHostName, &parts->dwHostNameLength, host);
    put(parts->lpszUserName, &parts->dwUserNameLength, user);
    put(parts->lpszPassword, &parts->dwPasswordLength, password);
    put(parts->lpszUrlPath, &parts->dwUrlPathLength, path);
    put(parts->lpszExtraInfo, &parts->dwExtraInfoLength, extra);
    if (!fits) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    return TRUE;
}

// Only notes where requests will go; no connection is opened yet. The user name and password
// arguments are not used.
HINTERNET InternetConnectA(HINTERNET root, LPCSTR host, INTERNET_PORT port, LPCSTR, LPCSTR, DWORD service,
                           DWORD flags, DWORD_PTR context) {
    InetHandle* r = as_handle(root, InetKind::Root);
    if (!r) return nullptr;
    if (!host || !*host || service != INTERNET_SERVICE_HTTP) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto* c = new InetHandle;
    c->kind = InetKind::Connection;
    c->reply_cap = r->reply_cap;
    c->time_limit = r->time_limit;
    c->https_only = r->https_only;
    c->host = host;
    // Port 0 means the https port, and that port makes the connection secure even without the
    // flag.
    c->port = port ? port : INTERNET_DEFAULT_HTTPS_PORT;
    c->secure = (flags & INTERNET_FLAG_SECURE) != 0 || c->port == INTERNET_DEFAULT_HTTPS_PORT;
    adopt(r, c, context);
    return c;
}

HINTERNET HttpOpenRequestA(HINTERNET connection, LPCSTR verb, LPCSTR object, LPCSTR, LPCSTR, LPCSTR*, DWORD flags,
                           DWORD_PTR context) {
    InetHandle* c = as_handle(connection, InetKind::Connection);
    if (!c) return nullptr;
    const std::string method = verb && *verb ? verb : "GET";
    // Compared exactly, so "get" in small letters is refused; a null or empty verb means GET.
    if (method != "GET" && method != "POST" && method != "HEAD") {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    // A request can add security to a plain connection but cannot remove it from a secure one.
    const bool secure = c->secure || (flags & INTERNET_FLAG_SECURE) != 0;
    std::string path = object && *object ? object : "/";
    if (path[0] != '/') path.insert(path.begin(), '/');
    auto* r = new InetHandle;
    r->kind = InetKind::Request;
    r->reply_cap = c->reply_cap;
    r->time_limit = c->time_limit;
    r->https_only = c->https_only;
    r->method = method;
    // The port is left out only when it is the default of the scheme in use: a secure request on
    // port 80 keeps ":80" in its address.
    const bool default_port = c->port == (secure ? INTERNET_DEFAULT_HTTPS_PORT : INTERNET_DEFAULT_HTTP_PORT);
    r->url = std::string(secure ? "https://" : "http://") + c->host +
             (default_port ? std::string() : ":" + std::to_string(c->port)) + path;
    adopt(c, r, context);
    return r;
}

// Without the replace flag a header of the same name is added beside the old one. Lines that are
// not headers are skipped, and the call still succeeds.
BOOL HttpAddRequestHeadersA(HINTERNET request, LPCSTR headers, DWORD length, DWORD modifiers) {
    InetHandle* r = as_handle(request, InetKind::Request);
    if (!r) return FALSE;
    add_header_lines(r->headers, counted_text(headers, length), (modifiers & HTTP_ADDREQ_FLAG_REPLACE) != 0);
    return TRUE;
}

BOOL HttpSendRequestA(HINTERNET request, LPCSTR headers, DWORD headers_length, LPVOID body, DWORD body_length) {
    InetHandle* r = as_handle(request, InetKind::Request);
    if (!r) return FALSE;
    // Headers given at sending replace those of the same name added earlier.
    add_header_lines(r->headers, counted_text(headers, headers_length), true);
    std::string data = body ? std::string(static_cast<const char*>(body), body_length) : std::string();
    return start_transfer(r, std::move(data));
}

// First of three steps for a body sent in pieces: this call announces the size, InternetWriteFile
// collects the pieces, and HttpEndRequestA sends them. Nothing goes out before that last step.
// Calling this again discards what was collected.
BOOL HttpSendRequestExA(HINTERNET request, INTERNET_BUFFERSA* in, void*, DWORD, DWORD_PTR) {
    InetHandle* r = as_handle(request, InetKind::Request);
    if (!r) return FALSE;
    if (in) add_header_lines(r->headers, counted_text(in->lpcszHeader, in->dwHeadersLength), true);
    r->sending_ex = true;
    r->announced = in ? in->dwBufferTotal : 0;
    r->upload.clear();
    r->upload.reserve(r->announced);
    return TRUE;
}

BOOL InternetWriteFile(HINTERNET request, LPCVOID data, DWORD count, DWORD* written) {
    InetHandle* r = as_handle(request, InetKind::Request);
    if (written) *written = 0;
    if (!r) return FALSE;
    // A piece that would pass the announced size is refused whole: with 10 announced and 6 held, 5
    // more fail but 4 are taken.
    if (!r->sending_ex || (count && !data) || r->upload.size() + count > r->announced) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    r->upload.append(static_cast<const char*>(data), count);
    if (written) *written = count;
    return TRUE;
}

BOOL HttpEndRequestA(HINTERNET request, void*, DWORD, DWORD_PTR) {
    InetHandle* r = as_handle(request, InetKind::Request);
    if (!r) return FALSE;
    // The body must be complete. When it is short, sending_ex stays set, so the missing bytes can
    // still be written and this call repeated.
    if (!r->sending_ex || r->upload.size() != r->announced) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    r->sending_ex = false;
    return start_transfer(r, std::move(r->upload));
}

// Opens and sends a GET in one call, with no connection handle between. The returned request
// already has its reply and is ready to read.
HINTERNET InternetOpenUrlA(HINTERNET root, LPCSTR url, LPCSTR headers, DWORD headers_length, DWORD,
                           DWORD_PTR context) {
    InetHandle* root_handle = as_handle(root, InetKind::Root);
    if (!root_handle) return nullptr;
    if (!url || !*url) {
        SetLastError(ERROR_INTERNET_INVALID_URL);
        return nullptr;
    }
    auto* r = new InetHandle;
    r->kind = InetKind::Request;
    r->reply_cap = root_handle->reply_cap;
    r->time_limit = root_handle->time_limit;
    r->https_only = root_handle->https_only;
    r->method = "GET";
    r->url = url;
    add_header_lines(r->headers, counted_text(headers, headers_length), true);
    adopt(root_handle, r, context);
    if (!start_transfer(r, {})) {
        // Saved because the callback below is caller code and may change the last error.
        const DWORD err = GetLastError();
        // The callback has already been told of this handle by adopt, so it must also hear that
        // the handle goes away.
        notify(r, INTERNET_STATUS_HANDLE_CLOSING);
        r->tag = 0;
        delete r;
        SetLastError(err);
        return nullptr;
    }
    return r;
}

// Reads the next part of the reply, which may be shorter than asked. TRUE with 0 bytes for a
// nonzero count is the end.
BOOL InternetReadFile(HINTERNET request, LPVOID buffer, DWORD count, DWORD* read) {
    if (read) *read = 0;
    InetHandle* r = as_handle(request, InetKind::Request);
    if (!r) return FALSE;
    if (!r->transfer || !read || (count && !buffer)) {
        // Having no transfer means the request was not sent, its sending failed, or its reply was
        // cut off by the cap.
        SetLastError(r->transfer ? ERROR_INVALID_PARAMETER : ERROR_INTERNET_INCORRECT_HANDLE_TYPE);
        return FALSE;
    }
    DWORD got = 0;
    const DWORD err = r->transfer->Read(buffer, count, &got);
    if (err != 0) {
        SetLastError(err);
        return FALSE;
    }
    r->delivered += got;
    // Reaching the cap exactly is allowed. With a cap of 10 and 8 delivered, a read of 4 makes 12
    // and fails; *read stays 0 although the buffer was written to.
    if (r->delivered > r->reply_cap) {
        log_printf("internet: a reply went over its cap of %llu bytes; it was cut off",
                   static_cast<unsigned long long>(r->reply_cap));
        // Ends the transfer, so later reads on this handle fail too.
        r->transfer.reset();
        SetLastError(ERROR_INTERNET_REPLY_TOO_LARGE);
        return FALSE;
    }
    *read = got;
    return TRUE;
}

BOOL InternetQueryDataAvailable(HINTERNET request, DWORD* available, DWORD, DWORD_PTR) {
    InetHandle* r = as_handle(request, InetKind::Request);
    if (!r) return FALSE;
    if (!r->transfer || !available) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // May wait for the network, as the libcurl transfer blocks until bytes arrive or the reply
    // ends.
    const DWORD err = r->transfer->Available(available);
    if (err != 0) {
        SetLastError(err);
        return FALSE;
    }
    return TRUE;
}

BOOL HttpQueryInfoA(HINTERNET request, DWORD level, LPVOID buffer, DWORD* length, DWORD*) {
    InetHandle* r = as_handle(request, InetKind::Request);
    if (!r) return FALSE;
    if (!r->transfer || !length) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    uint64_t value = 0;
    // The low 16 bits name the header and the bits above are modifiers. Just the status and the
    // content length can be asked for.
    switch (level & 0xFFFF) {
        case HTTP_QUERY_STATUS_CODE: value = uint64_t(r->transfer->Status()); break;
        case HTTP_QUERY_CONTENT_LENGTH:
            if (!r->transfer->ContentLength(&value)) {
                SetLastError(ERROR_HTTP_HEADER_NOT_FOUND);
                return FALSE;
            }
            break;
        default: SetLastError(ERROR_HTTP_HEADER_NOT_FOUND); return FALSE;
    }
    if (level & HTTP_QUERY_FLAG_NUMBER) {
        if (*length < sizeof(DWORD) || !buffer) {
            *length = sizeof(DWORD);
            SetLastError(ERROR_INSUFFICIENT_BUFFER);
            return FALSE;
        }
        // A value too large for a DWORD is given as the largest one; the text form below keeps it
        // exact.
        const DWORD v = value > 0xFFFFFFFFu ? 0xFFFFFFFFu : DWORD(value);
        std::memcpy(buffer, &v, sizeof v);
        *length = sizeof(DWORD);
        return TRUE;
    }
    const std::string text = std::to_string(value);
    // The two lengths differ: for "200" a short buffer is told 4, the room needed with the NUL,
    // while success reports 3.
    if (!buffer || *length < text.size() + 1) {
        *length = DWORD(text.size() + 1);
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    std::memcpy(buffer, text.c_str(), text.size() + 1);
    *length = DWORD(text.size());
    return TRUE;
}

// Accepts a handle of any kind. Handles made from it stay open and must be closed on their own.
BOOL InternetCloseHandle(HINTERNET handle) {
    auto* p = static_cast<InetHandle*>(handle);
    if (!p || p->tag != kInetTag) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    // Sent while the handle is still whole, so the callback can use it one last time.
    notify(p, INTERNET_STATUS_HANDLE_CLOSING);
    p->tag = 0;
    delete p;  // a running transfer is cancelled with it
    return TRUE;
}

// Sets the callback for this handle and for those made from it later; existing children keep
// theirs. Null turns notifications off.
INTERNET_STATUS_CALLBACK InternetSetStatusCallback(HINTERNET handle, INTERNET_STATUS_CALLBACK callback) {
    auto* p = static_cast<InetHandle*>(handle);
    if (!p || p->tag != kInetTag) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    const INTERNET_STATUS_CALLBACK previous = p->callback;
    p->callback = callback;
    return previous;
}

}  // namespace win
