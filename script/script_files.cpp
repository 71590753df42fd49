/*
 * Turns script names into paths and passes reading to one replaceable callback kept in a
 * function-local static; with no reader set, or with one that yields no text, a read reports
 * failure.
 */
#include "script/script_files.h"

#include <utility>

namespace script_files {
namespace {
Reader& CurrentReader() {
    static Reader reader;
    return reader;
}
}  // namespace

std::string MakeScriptPath(std::string_view name) {
    std::string path = "script\\";
    path.append(name);
    path += ".scb";
    return path;
}

bool ReadScriptFile(const std::string& path, std::string* text) {
    text->clear();
    const Reader& reader = CurrentReader();
    if (!reader || !reader(path, text)) return false;
    return !text->empty();
}

void SetScriptReader(Reader reader) { CurrentReader() = std::move(reader); }

}  // namespace script_files
