/*
 * Sends requests to the information server and takes its text answers apart. Page fetches and form
 * posts share one helper, which first checks the network setting and the base address, then builds
 * a URL that carries the program's version and runs the exchange on a client that lives for that
 * call only. The raw reply goes back to the caller, who passes it to the parser as a separate
 * step. No state is kept between calls.
 */
#include "shell/net/info_service.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "foundation/system/settings.h"
#include "foundation/system/version.h"
#include "shell/game_settings.h"
#include "shell/small_services.h"

namespace shell {

namespace {

constexpr int kMaxServicePairs = 128;

}  // namespace

std::string info_server_address() { return NetSetting("InfoServer"); }

std::string build_service_query() {
    const fixed_version_info_t* v = get_program_version();
    char text[160];
    // Each version word packs two 16-bit numbers: a product_version_ms of 0x00010002 gives major=1
    // and minor=2. The low half of product_version_ls is not sent.
    std::snprintf(text, sizeof text, "product=%s&type=%s&major=%d&minor=%d&revision=%d", kProductShortName, "release",
                  int(v->product_version_ms >> 16), int(v->product_version_ms & 0xFFFF), int(v->product_version_ls >> 16));
    return text;
}

std::string service_url(const std::string& base, const char* page, const char* extra) {
    std::string url = base;
    if (page) url += std::string(kProductShortName) + "/" + page;
    // A base or page that already holds a '?' is continued with '&', so the version pairs join the
    // existing query.
    url += url.find('?') == std::string::npos ? "?" : "&";
    url += build_service_query();
    if (extra && *extra) url += std::string("&") + extra;
    return url;
}

namespace {

// One request to the information server: a POST of `form` when given, else a
// GET; the reply text.
bool service_request(const char* page, const char* extra, const http_form_t* form, std::string* reply) {
    // Emptied before the first check, so a request that is never sent cannot leave an older reply
    // in the caller's string.
    reply->clear();
    if (!is_network_enabled()) return false;
    const std::string base = info_server_address();
    if (base.empty()) return false;
    CHttpClient client;
    if (!client.root()) return false;
    const std::string url = service_url(base, page, form ? nullptr : extra);
    const bool sent = form ? http_post(client, url, *form, kHttpRequestFlags) : client.OpenUrl(url, kHttpRequestFlags);
    return sent && client.ReadReply(reply, kServiceReplyLimit);
}

}  // namespace

bool post_service_form(const char* page, const http_form_t& form, std::string* reply) {
    return service_request(page, nullptr, &form, reply);
}

bool fetch_service_page(const char* page, const char* extra, std::string* reply) {
    return service_request(page, extra, nullptr, reply);
}

int parse_service_reply(const std::string& text, std::string* message, std::vector<service_pair_t>* pairs) {
    if (message) message->clear();
    if (pairs) pairs->clear();
    // The status: the first token up to a blank (or the line's end).
    size_t pos = text.find_first_not_of(' ');
    if (pos == std::string::npos || text[pos] == '\r' || text[pos] == '\n') return -1;
    size_t end = text.find_first_of(" \r\n", pos);
    if (end == std::string::npos) end = text.size();
    // atoi gives 0 for a token that does not start with a number, so 0 does not prove that the
    // server wrote a zero.
    const int status = std::atoi(text.substr(pos, end - pos).c_str());
    size_t line_end = text.find('\n', end);
    if (line_end == std::string::npos) line_end = text.size();
    if (message && end < line_end) {
        std::string m = text.substr(end, line_end - end);
        const size_t first = m.find_first_not_of(' ');
        m = first == std::string::npos ? std::string() : m.substr(first);
        while (!m.empty() && m.back() == '\r') m.pop_back();
        *message = m;
    }
    if (!pairs) return status;
    // For "100 Done\r\nk=a=b\r\n" the status is 100, the message "Done" and the one pair "k" with
    // "a=b", as the split is at the first '='.
    pos = line_end + 1;
    while (pos < text.size() && int(pairs->size()) < kMaxServicePairs) {
        size_t next = text.find('\n', pos);
        if (next == std::string::npos) next = text.size();
        std::string line = text.substr(pos, next - pos);
        pos = next + 1;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const size_t eq = line.find('=');
        // An empty key ends the pairs just as a missing '=' does, and so does a blank line.
        if (eq == std::string::npos || eq == 0) break;
        pairs->push_back({line.substr(0, eq), line.substr(eq + 1)});
    }
    return status;
}

}  // namespace shell
