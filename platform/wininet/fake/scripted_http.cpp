/*
 * Plays back prepared HTTP replies without touching a network. Start records the request, finds
 * the reply by its exact URL and hands out a transfer with its own copy, so one reply can serve
 * many requests. The transfer then walks the chunks with a chunk index and an offset that Read
 * advances and Available only looks at.
 */
#include "platform/wininet/fake/scripted_http.h"

#include <algorithm>
#include <cstring>

namespace platform::fake {

namespace {

class ScriptedTransfer final : public win::backend::HttpTransfer {
public:
    explicit ScriptedTransfer(ScriptedReply reply) : reply_(std::move(reply)) {}

    win::DWORD Read(void* buffer, win::DWORD count, win::DWORD* got) override {
        *got = 0;
        if (count == 0) return 0;
        // Steps over used up and empty chunks. With chunks "abc", "" and "de", reads of 2 bytes
        // return "ab", "c" and "de".
        while (chunk_ < reply_.chunks.size() && offset_ == reply_.chunks[chunk_].size()) {
            ++chunk_;
            offset_ = 0;
        }
        // With no read error set this is 0 with nothing read, which means the end of the body.
        if (chunk_ >= reply_.chunks.size()) return reply_.read_error;
        const std::string& c = reply_.chunks[chunk_];
        const size_t n = std::min<size_t>(count, c.size() - offset_);
        std::memcpy(buffer, c.data() + offset_, n);
        offset_ += n;
        *got = win::DWORD(n);
        return 0;
    }
    win::DWORD Available(win::DWORD* count) override {
        *count = 0;
        for (size_t i = chunk_; i < reply_.chunks.size(); ++i) {
            // The offset belongs to the current chunk alone; later ones count whole.
            const size_t rest = reply_.chunks[i].size() - (i == chunk_ ? offset_ : 0);
            if (rest) {
                *count = win::DWORD(rest);
                return 0;
            }
        }
        return reply_.read_error;
    }
    int Status() const override { return reply_.status; }
    bool ContentLength(uint64_t* length) const override {
        if (!reply_.content_length) return false;
        uint64_t total = 0;
        for (const std::string& c : reply_.chunks) total += c.size();
        *length = total;
        return true;
    }

private:
    ScriptedReply reply_;
    size_t chunk_ = 0, offset_ = 0;
};

}  // namespace

win::DWORD ScriptedHttp::Start(const win::backend::HttpRequest& request,
                               std::unique_ptr<win::backend::HttpTransfer>* transfer) {
    requests.push_back(request);
    const auto it = replies.find(request.url);
    if (it == replies.end()) return win::ERROR_INTERNET_NAME_NOT_RESOLVED;
    if (it->second.start_error) return it->second.start_error;
    *transfer = std::make_unique<ScriptedTransfer>(it->second);
    return 0;
}

ScriptedHttp& Http() {
    static ScriptedHttp h;
    return h;
}

}  // namespace platform::fake
