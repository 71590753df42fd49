// Folder joins of the part-animation loaders. Names in project files come from
// data: a join never lets them leave the program folder (or the archive root).
#pragma once
#include <string>

// The text up to and including the last '\' or '/'; empty without either.
std::string GetDirectoryPart(const std::string& path);
// `folder` and `sub_path` joined with one '\', "." removed and ".." resolved,
// ending with '\'. An absolute sub-path, a drive, or ".." steps that would
// climb above the program folder (for an absolute folder inside it) or above
// the first segment of a relative folder are refused: "" and one log line.
std::string CombineFolderPath(const std::string& folder, const std::string& sub_path);
// The same rules for a file: `folder` joined with `name`, no trailing '\'.
std::string CombineFilePath(const std::string& folder, const std::string& name);
// True for '\' or '/' at the start, or a ':' anywhere (drive or stream).
bool IsAbsoluteResourcePath(const std::string& path);
// A path with "." removed and ".." resolved and '/' turned into '\' (a
// trailing separator kept). Absolute paths must lie in the program folder;
// anything else, or a climb above it, is refused: "" and one log line.
std::string CanonicalizeResourcePath(const std::string& path);
