// The information and update servers' replies: any text gives a status (or
// -1), a message and at most 128 pairs, none of them holding a line end.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "shell/net/info_service.h"
#include "shell/net/update_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::string message;
    std::vector<shell::service_pair_t> pairs;
    shell::parse_service_reply(text, &message, &pairs);
    if (pairs.size() > 128) std::abort();
    if (message.find('\n') != std::string::npos) std::abort();
    for (const shell::service_pair_t& p : pairs)
        if (p.key.find('\n') != std::string::npos || p.value.find('\n') != std::string::npos) std::abort();
    shell::read_update_reply(text);
    for (const auto& e : shell::update_entries())
        if (e.first < shell::kUpdateName || e.first > shell::kUpdateExec || e.second.find('\n') != std::string::npos)
            std::abort();
    shell::update_entries().clear();
    return 0;
}
