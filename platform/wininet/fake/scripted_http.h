// The scripted HTTP transport of the tests: replies by URL (status, with or
// without Content-Length, the body in chunks, each read returning at most one
// chunk; failures at the start or after some chunks), every request recorded.
#pragma once
#include <map>
#include <string>
#include <vector>

#include "platform/wininet/wininet.h"

namespace platform::fake {

struct ScriptedReply {
    int status = 200;
    std::vector<std::string> chunks;  // what successive reads return (a short read each)
    bool content_length = true;       // announce the sum of the chunks
    win::DWORD start_error = 0;       // the request fails at once with this
    win::DWORD read_error = 0;        // a read after the last chunk fails with this
};

class ScriptedHttp final : public win::backend::Http {
public:
    win::DWORD Start(const win::backend::HttpRequest& request,
                     std::unique_ptr<win::backend::HttpTransfer>* transfer) override;

    // A reply for one URL (exact text); a URL with none fails with
    // ERROR_INTERNET_NAME_NOT_RESOLVED.
    void Reply(const std::string& url, ScriptedReply reply) { replies[url] = std::move(reply); }
    // A whole body in one chunk with status 200.
    void ReplyText(const std::string& url, const std::string& body, int status = 200) {
        ScriptedReply r;
        r.status = status;
        r.chunks = {body};
        replies[url] = std::move(r);
    }
    void Reset() {
        replies.clear();
        requests.clear();
    }

    std::map<std::string, ScriptedReply> replies;
    std::vector<win::backend::HttpRequest> requests;
};

ScriptedHttp& Http();

}  // namespace platform::fake
