// Names and paths of a project as animtool and its drawing half write them.
#pragma once
#include <string>

#include "platform/win32/text.h"

namespace animtooltext {

inline std::string Utf8(const std::string& cp932) { return win::text::Cp932ToUtf8(cp932); }

// A path of the project in UTF-8 with '/'.
inline std::string Shown(const std::string& cp932_path) {
    std::string s = Utf8(cp932_path);
    for (char& c : s)
        if (c == '\\') c = '/';
    return s;
}

}  // namespace animtooltext
