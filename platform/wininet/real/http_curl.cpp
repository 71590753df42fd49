// The real transfers: libcurl, one easy handle in its own multi handle per
// request, driven by the reading thread itself (no extra thread). Closing a
// request's handle ends its transfer.
//
// libcurl (with the thirty-odd libraries it brings) is loaded by the first
// request, not when the program starts: most runs never go online.
#include <curl/curl.h>
#include <dlfcn.h>

#include <algorithm>
#include <cstring>
#include <mutex>

#include "platform/win32/debug.h"
#include "platform/win32/results.h"
#include "platform/wininet/wininet.h"

namespace win::backend {

namespace {

// The libcurl functions called here. Each is a pointer of this namespace with
// the function's own name and type, so the calls below read as plain libcurl
// calls; LoadCurl fills them.
#define ORVEN4_CURL_FUNCTIONS(X)                                                                              \
    X(curl_global_init) X(curl_easy_init) X(curl_easy_cleanup) X(curl_easy_setopt) X(curl_easy_getinfo)        \
    X(curl_easy_pause) X(curl_multi_init) X(curl_multi_cleanup) X(curl_multi_add_handle)                       \
    X(curl_multi_remove_handle) X(curl_multi_perform) X(curl_multi_info_read) X(curl_multi_poll)              \
    X(curl_slist_append) X(curl_slist_free_all)

// The :: picks libcurl's own declaration for the type, since the pointer being declared has the
// same name in this namespace.
#define ORVEN4_CURL_POINTER(name) decltype(&::name) name = nullptr;
ORVEN4_CURL_FUNCTIONS(ORVEN4_CURL_POINTER)
#undef ORVEN4_CURL_POINTER

// Loads libcurl and initialises it, once; false (and one log line) when the
// library or one of its functions is missing.
bool LoadCurl() {
    // The outcome is kept for the life of the process: after a failed load, later requests fail
    // too without another try.
    static std::once_flag once;
    static bool loaded = false;
    std::call_once(once, [] {
        void* h = dlopen("libcurl.so.4", RTLD_NOW | RTLD_LOCAL);
        if (!h) {
            const char* why = dlerror();
            log_printf("The internet cannot be reached: %s", why ? why : "libcurl.so.4 is not found");
            return;  // a library that failed to load holds nothing to release
        }
        bool all = true;
// Looks up every function even after one is missing, so the log names each absent one.
#define ORVEN4_CURL_FIND(name)                                                          \
    name = reinterpret_cast<decltype(name)>(dlsym(h, #name));                           \
    if (!name) log_printf("The internet cannot be reached: libcurl has no %s", #name); \
    all = all && name;
        ORVEN4_CURL_FUNCTIONS(ORVEN4_CURL_FIND)
#undef ORVEN4_CURL_FIND
        loaded = all && curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
        if (all && !loaded) log_printf("The internet cannot be reached: libcurl did not start");
    });
    return loaded;
}

// Guards g_ca_file, which a test may set while another thread starts a request; readers take a
// copy under the lock.
std::mutex g_ca_lock;
std::string g_ca_file;

std::string test_ca_file() {
    std::lock_guard<std::mutex> lock(g_ca_lock);
    return g_ca_file;
}

// Bytes held for the reader before the transfer pauses (bounded memory
// whatever the server sends).
constexpr size_t kMaxBuffered = 256 * 1024;

// Folds libcurl's many results into the few WinINet errors callers know. An HTTP status such as
// 404 is not an error here: libcurl reports CURLE_OK and the status is read separately.
DWORD curl_error_to_internet(CURLcode c) {
    switch (c) {
        case CURLE_OK: return 0;
        case CURLE_UNSUPPORTED_PROTOCOL: return ERROR_INTERNET_SCHEME_REFUSED;
        case CURLE_URL_MALFORMAT: return ERROR_INTERNET_INVALID_URL;
        case CURLE_COULDNT_RESOLVE_HOST:
        case CURLE_COULDNT_RESOLVE_PROXY: return ERROR_INTERNET_NAME_NOT_RESOLVED;
        case CURLE_COULDNT_CONNECT: return ERROR_INTERNET_CANNOT_CONNECT;
        case CURLE_OPERATION_TIMEDOUT: return ERROR_INTERNET_TIMEOUT;
        case CURLE_PEER_FAILED_VERIFICATION:
        case CURLE_SSL_CACERT_BADFILE:
        case CURLE_SSL_CONNECT_ERROR: return ERROR_INTERNET_INVALID_CA;
        case CURLE_TOO_MANY_REDIRECTS:
        case CURLE_WEIRD_SERVER_REPLY: return ERROR_HTTP_INVALID_SERVER_RESPONSE;
        case CURLE_ABORTED_BY_CALLBACK: return ERROR_INTERNET_OPERATION_CANCELLED;
        default: return ERROR_INTERNET_CONNECTION_ABORTED;
    }
}

// One request and its reply. Nothing moves unless Begin, Read or Available calls Pump, which lets
// libcurl work and call OnWrite on that same thread. OnWrite fills buffer_, Read empties it.
// libcurl holds a pointer to this object, so it must stay at one address.
class CurlTransfer final : public HttpTransfer {
public:
    CurlTransfer() : multi_(curl_multi_init()), easy_(curl_easy_init()) {}
    ~CurlTransfer() override {
        // The easy handle must leave the multi handle before either is cleaned up. The header list
        // goes last because libcurl uses it without copying it.
        if (multi_ && easy_ && added_) curl_multi_remove_handle(multi_, easy_);
        if (easy_) curl_easy_cleanup(easy_);
        if (multi_) curl_multi_cleanup(multi_);
        if (headers_) curl_slist_free_all(headers_);
    }

    // Sets up the request and blocks until the reply starts or the transfer ends. Called once,
    // before the reading methods; on an error the caller drops the object.
    DWORD Begin(const HttpRequest& request) {
        if (!multi_ || !easy_) return ERROR_NOT_ENOUGH_MEMORY;
        const char* protocols = request.allow_plain_http ? "http,https" : "https";
        curl_easy_setopt(easy_, CURLOPT_URL, request.url.c_str());
        curl_easy_setopt(easy_, CURLOPT_PROTOCOLS_STR, protocols);
        // Redirects are held to the same schemes, so an https request cannot be led to plain http
        // unless that was allowed.
        curl_easy_setopt(easy_, CURLOPT_REDIR_PROTOCOLS_STR, protocols);
        curl_easy_setopt(easy_, CURLOPT_FOLLOWLOCATION, 1L);
        curl_easy_setopt(easy_, CURLOPT_MAXREDIRS, 5L);
        // Keeps libcurl from using signals for its timeouts, which would not go well with several
        // threads.
        curl_easy_setopt(easy_, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(easy_, CURLOPT_CONNECTTIMEOUT, 15L);
        // Together these two give up on a transfer that stays below 1 byte a second for 30
        // seconds.
        curl_easy_setopt(easy_, CURLOPT_LOW_SPEED_LIMIT, 1L);
        curl_easy_setopt(easy_, CURLOPT_LOW_SPEED_TIME, 30L);
        // The whole exchange, however slowly the server sends.
        curl_easy_setopt(easy_, CURLOPT_TIMEOUT, long(request.time_limit_seconds));
        curl_easy_setopt(easy_, CURLOPT_SSL_VERIFYPEER, 1L);
        // The value 2 makes libcurl require that the certificate names the host asked for.
        curl_easy_setopt(easy_, CURLOPT_SSL_VERIFYHOST, 2L);
        if (const std::string ca = test_ca_file(); !ca.empty()) curl_easy_setopt(easy_, CURLOPT_CAINFO, ca.c_str());
        curl_easy_setopt(easy_, CURLOPT_WRITEFUNCTION, &CurlTransfer::OnWrite);
        curl_easy_setopt(easy_, CURLOPT_WRITEDATA, this);
        for (const std::string& h : request.headers) headers_ = curl_slist_append(headers_, h.c_str());
        // A header with no value removes the one libcurl would add itself, so a larger POST does
        // not wait for a "100 Continue" answer.
        headers_ = curl_slist_append(headers_, "Expect:");
        curl_easy_setopt(easy_, CURLOPT_HTTPHEADER, headers_);
        if (request.method == "POST") {
            // libcurl does not copy POSTFIELDS, so the body must live in a member until the
            // transfer is over.
            body_ = request.body;
            curl_easy_setopt(easy_, CURLOPT_POST, 1L);
            curl_easy_setopt(easy_, CURLOPT_POSTFIELDS, body_.data());
            curl_easy_setopt(easy_, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(body_.size()));
        } else if (request.method == "HEAD") {
            // Without this libcurl would wait for a body that a HEAD reply never carries.
            curl_easy_setopt(easy_, CURLOPT_NOBODY, 1L);
        }
        if (curl_multi_add_handle(multi_, easy_) != CURLM_OK) return ERROR_NOT_ENOUGH_MEMORY;
        added_ = true;
        // Wait for the reply's head: the first body byte or the end.
        while (!got_body_ && !done_) Pump();
        // A short reply can arrive and end within one Pump, so done_ alone is no failure; the
        // result decides.
        if (done_ && result_ != CURLE_OK) return curl_error_to_internet(result_);
        long status = 0;
        curl_easy_getinfo(easy_, CURLINFO_RESPONSE_CODE, &status);
        status_ = int(status);
        // Stays -1 when the server announces no length, which ContentLength reports as false.
        curl_off_t length = -1;
        curl_easy_getinfo(easy_, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
        length_ = length;
        return 0;
    }

    // Blocks until there is at least one byte or the transfer has ended, then returns what is
    // held, up to count. Bytes already received are handed out before an error is reported.
    // Success with nothing read is the end of the body.
    DWORD Read(void* buffer, DWORD count, DWORD* got) override {
        *got = 0;
        if (count == 0) return 0;
        while (pending() == 0) {
            if (done_) return curl_error_to_internet(result_);
            Resume();
            Pump();
        }
        const size_t n = std::min<size_t>(count, pending());
        std::memcpy(buffer, buffer_.data() + offset_, n);
        offset_ += n;
        // Once everything is read the buffer starts afresh; otherwise the consumed front stays
        // until OnWrite next trims it.
        if (offset_ == buffer_.size()) {
            buffer_.clear();
            offset_ = 0;
        }
        *got = DWORD(n);
        return 0;
    }

    // Waits like Read but consumes nothing; a count of 0 with success means the body has ended.
    DWORD Available(DWORD* count) override {
        while (pending() == 0 && !done_) {
            Resume();
            Pump();
        }
        if (pending() == 0 && result_ != CURLE_OK) return curl_error_to_internet(result_);
        *count = DWORD(std::min<size_t>(pending(), 0xFFFFFFFFu));
        return 0;
    }

    int Status() const override { return status_; }
    bool ContentLength(uint64_t* length) const override {
        if (length_ < 0) return false;
        *length = uint64_t(length_);
        return true;
    }

private:
    size_t pending() const { return buffer_.size() - offset_; }

    void Resume() {
        if (paused_) {
            // Cleared before the call because curl_easy_pause may run OnWrite at once, and that
            // can pause the transfer again.
            paused_ = false;
            curl_easy_pause(easy_, CURLPAUSE_CONT);
        }
    }

    // One round of work: run libcurl, note whether the transfer ended, then wait briefly for the
    // network. Callers loop over it until they have what they need.
    void Pump() {
        // Checked each round, so a cancel from another thread takes effect after the current wait,
        // which lasts at most 200 ms. The result set here reaches the caller as
        // ERROR_INTERNET_OPERATION_CANCELLED.
        if (InternetTransfersCancelled()) {
            done_ = true;
            result_ = CURLE_ABORTED_BY_CALLBACK;
            return;
        }
        int running = 0;
        curl_multi_perform(multi_, &running);
        int left = 0;
        while (CURLMsg* m = curl_multi_info_read(multi_, &left)) {
            if (m->msg == CURLMSG_DONE) {
                done_ = true;
                result_ = m->data.result;
            }
        }
        // No waiting when bytes have just come in, here or during Resume, since the reader can use
        // them now.
        if (!done_ && !got_body_new_ && !paused_) curl_multi_poll(multi_, nullptr, 0, 200, nullptr);
        got_body_new_ = false;
    }

    // libcurl's write callback. It must return the full byte count, as any other number except the
    // pause value fails the transfer.
    static size_t OnWrite(char* data, size_t size, size_t n, void* self) {
        auto* t = static_cast<CurlTransfer*>(self);
        const size_t bytes = size * n;
        // The limit is tested before the append, so the buffer can pass it by one delivery. On a
        // pause libcurl keeps this data and delivers it again after Resume.
        if (t->pending() >= kMaxBuffered) {
            t->paused_ = true;
            return CURL_WRITEFUNC_PAUSE;
        }
        // Drops what the reader has consumed: with 300 bytes held and an offset of 100, the
        // remaining 200 move to the front.
        if (t->offset_ > 0) {
            t->buffer_.erase(0, t->offset_);
            t->offset_ = 0;
        }
        t->buffer_.append(data, bytes);
        t->got_body_ = true;
        t->got_body_new_ = true;
        return bytes;
    }

    CURLM* multi_ = nullptr;
    CURL* easy_ = nullptr;
    bool added_ = false;
    curl_slist* headers_ = nullptr;
    std::string body_;
    std::string buffer_;
    // Start of the unread part of buffer_; never past its end.
    size_t offset_ = 0;
    // got_body_ stays set from the first byte on and ends the wait in Begin; got_body_new_ covers
    // just the current round of Pump.
    bool got_body_ = false, got_body_new_ = false, paused_ = false, done_ = false;
    CURLcode result_ = CURLE_OK;
    int status_ = 0;
    curl_off_t length_ = -1;
};

class CurlHttp final : public Http {
public:
    DWORD Start(const HttpRequest& request, std::unique_ptr<HttpTransfer>* transfer) override {
        if (!LoadCurl()) return ERROR_INTERNET_INTERNAL_ERROR;
        auto t = std::make_unique<CurlTransfer>();
        const DWORD err = t->Begin(request);
        // The caller's pointer is left alone on failure, and the half-made transfer is cleaned up
        // here.
        if (err != 0) return err;
        *transfer = std::move(t);
        return 0;
    }
};

}  // namespace

Http& real_http() {
    static CurlHttp h;
    return h;
}

// Applies to requests begun afterwards; a running transfer keeps the file it started with.
void set_http_ca_file_for_tests(const std::string& path) {
    std::lock_guard<std::mutex> lock(g_ca_lock);
    g_ca_file = path;
}

}  // namespace win::backend
