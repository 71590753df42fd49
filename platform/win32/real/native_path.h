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

// A root folder handed to the engine as `engine` lives at `native`, which may
// hold characters that CP932 cannot spell. Paths under the engine form map back
// to the native folder. Below a root with `resolve_case`, names are matched
// against the disk without regard to ASCII case (see ResolveNative).
void RememberRoot(const std::string& engine, const std::string& native, bool resolve_case = true);

// NativePath plus the roots above. Below a root that resolves case, every
// existing component is matched against the disk without regard to ASCII
// case: the exact name first, else the one folded match (several: the first in
// byte order, logged once). Components that do not exist keep the engine's
// spelling. A path under no such root is taken as spelled.
bool ResolveNative(std::string_view engine_path, std::string* native);

}  // namespace win::backend
