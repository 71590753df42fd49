// Engine path <-> native path for the real backends.
#pragma once
#include <string>
#include <string_view>

namespace win::backend {

// CP932 with '\' or '/' -> UTF-8 with '/'. Sets the last error and returns
// false for paths over 259 bytes or empty paths.
bool NativePath(std::string_view engine_path, std::string* native);

// UTF-8 with '/' -> CP932 with '\', without a trailing separator.
std::string EngineFromNative(const std::string& native);

}  // namespace win::backend
