#include "platform/win32/real/native_path.h"

#include "platform/win32/results.h"
#include "platform/win32/text.h"

namespace win::backend {

bool NativePath(std::string_view engine_path, std::string* native) {
    if (engine_path.empty()) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return false;
    }
    if (engine_path.size() > 259) {
        SetLastError(ERROR_FILENAME_EXCED_RANGE);
        return false;
    }
    // Separators are found character by character: a trail byte may be 0x5C.
    std::string slashed;
    slashed.reserve(engine_path.size());
    for (size_t i = 0; i < engine_path.size(); ++i) {
        auto c = static_cast<unsigned char>(engine_path[i]);
        if (text::IsLeadByte(c) && i + 1 < engine_path.size()) {
            slashed += engine_path[i];
            slashed += engine_path[++i];
        } else {
            slashed += c == '\\' ? '/' : char(c);
        }
    }
    *native = text::Cp932ToUtf8(slashed);
    return true;
}

std::string EngineFromNative(const std::string& native) {
    std::string n = native;
    while (n.size() > 1 && n.back() == '/') n.pop_back();
    std::string cp = text::Utf8ToCp932(n);
    std::string out;
    out.reserve(cp.size());
    for (size_t i = 0; i < cp.size(); ++i) {
        auto c = static_cast<unsigned char>(cp[i]);
        if (text::IsLeadByte(c) && i + 1 < cp.size()) {
            out += cp[i];
            out += cp[++i];
        } else {
            out += c == '/' ? '\\' : char(c);
        }
    }
    return out;
}

}  // namespace win::backend
