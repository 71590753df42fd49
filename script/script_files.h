// Where the host finds script files: the path of a script name and the whole
// file's text.
#pragma once
#include <functional>
#include <string>
#include <string_view>

namespace script_files {

// The path of the script `name` ("script\%s" with ".scb").
std::string MakeScriptPath(std::string_view name);

// Reads the whole file; false when it is missing or empty.
bool ReadScriptFile(const std::string& path, std::string* text);

// The source ReadScriptFile reads from, until scripts are read through the
// file layer's path keys. Null: no file is found.
using Reader = std::function<bool(const std::string& path, std::string* text)>;
void SetScriptReader(Reader reader);

}  // namespace script_files
