// The information server: its base address ("InfoServer", section "net";
// empty = none, so nothing connects), the identification query, page
// fetches and form posts under the product's folder, and the reader of its
// text replies ("status message" on the first line, then key=value lines).
#pragma once
#include <string>
#include <vector>

#include "shell/net/http_client.h"

namespace shell {

inline constexpr const char* kProductShortName = "orven4";
// The most reply bytes kept (a longer reply is cut).
inline constexpr std::size_t kServiceReplyLimit = 4095;

// The configured base address (CP932 text), empty when none is set.
std::string info_server_address();
// "product=orven4&type=release&major=M&minor=N&revision=R".
std::string build_service_query();
// The request URL: base + "orven4/" + page (when given), then '?' or '&' and
// the service query, then "&" + extra when extra is not empty.
std::string service_url(const std::string& base, const char* page, const char* extra);

// POST of the form, or GET of the page, under the information server; the
// reply text (at most kServiceReplyLimit bytes). False when network use is
// off, no server is configured, or the request or a read fails.
bool post_service_form(const char* page, const http_form_t& form, std::string* reply);
bool fetch_service_page(const char* page, const char* extra, std::string* reply);

struct service_pair_t {
    std::string key, value;
};
// The status number of a reply (-1 when the text holds no token), its
// message (the rest of the first line) and up to 128 key=value pairs of the
// following lines. LF and CR LF line ends both work; a line without '='
// ends the pairs.
int parse_service_reply(const std::string& text, std::string* message, std::vector<service_pair_t>* pairs);

}  // namespace shell
