/*
 * Joins and normalises resource paths as text, without asking the file system. The public
 * functions pass their input to one shared join, which splits both paths into segments, resolves
 * the sub-path's steps on a stack and writes the result back with '\' between segments. A floor on
 * that stack limits how far ".." can climb, and it depends on where the base folder lies relative
 * to the program folder. A refusal is logged and reaches the caller as an empty string.
 */
#include "sprite/spritestudio/ss_path.h"

#include <vector>

#include "foundation/files/path_keys.h"
#include "foundation/system/log.h"
#include "platform/win32/text.h"

namespace {

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// Splits at separators, stepping whole CP932 characters so that a trail byte
// equal to '\' never cuts a name.
std::vector<std::string> Segments(const std::string& path) {
    std::vector<std::string> out;
    std::string current;
    for (size_t i = 0; i < path.size();) {
        unsigned char c = static_cast<unsigned char>(path[i]);
        // In CP932 the katakana "ソ" is the bytes 0x83 0x5C, and the second equals '\'. A lead byte
        // that ends the string has no partner and is handled below as a single byte.
        if (win::text::IsLeadByte(c) && i + 1 < path.size()) {
            current.append(path, i, 2);
            i += 2;
            continue;
        }
        if (IsSeparator(path[i])) {
            out.push_back(current);
            current.clear();
        } else {
            current.push_back(path[i]);
        }
        ++i;
    }
    // The last segment is pushed even when empty, so "a\b\" gives "a", "b", "" and callers must
    // expect empty segments.
    out.push_back(current);
    return out;
}

std::string Lower(const std::string& s) { return win::text::FoldAscii(s); }

// How many leading segments of `folder` may not be climbed out of.
size_t ProtectedSegments(const std::string& folder, const std::vector<std::string>& folder_segments) {
    // With 0, ".." may use up a relative folder but go no further: "a\b" with "..\..\c" gives "c",
    // and one more ".." is refused.
    if (!IsAbsoluteResourcePath(folder)) return 0;
    const std::string program = program_folder_path();
    if (Lower(folder).compare(0, program.size(), Lower(program)) == 0 ||
        Lower(folder + "\\") == Lower(program)) {
        std::vector<std::string> p = Segments(program);
        while (!p.empty() && p.back().empty()) p.pop_back();
        return p.size();
    }
    // A folder outside the program folder: nothing above it may be reached.
    size_t n = folder_segments.size();
    while (n > 0 && folder_segments[n - 1].empty()) --n;
    // For "D:\x\" this is 2, so the sub-path "a\..\b" passes while "..\b" is refused.
    return n;
}

bool Join(const std::string& folder, const std::string& sub_path, std::string& out) {
    if (IsAbsoluteResourcePath(sub_path)) {
        log_printf("CombineFolderPath: error: an absolute path is refused \"%s\"", sub_path.c_str());
        return false;
    }
    // Read as unsigned, since where char is signed the CP932 bytes from 0x80 up would be negative
    // and count as control characters.
    for (unsigned char c : sub_path) {
        if (c < 0x20) {
            log_printf("CombineFolderPath: error: a control character is refused \"%s\"", sub_path.c_str());
            return false;
        }
    }
    std::vector<std::string> base = Segments(folder);
    size_t floor = ProtectedSegments(folder, base);
    std::vector<std::string> parts;
    // A leading empty segment keeps an absolute folder absolute.
    bool absolute = !folder.empty() && IsSeparator(folder[0]);
    for (const std::string& s : base)
        if (!s.empty() && s != ".") parts.push_back(s);
    // For "\srv\game" three segments were counted but parts holds two, so the floor becomes 2.
    if (absolute && floor > 0) --floor;  // the empty root segment was dropped
    for (const std::string& s : Segments(sub_path)) {
        if (s.empty() || s == ".") continue;
        if (s == "..") {
            // With program folder "C:\game\" and folder "C:\game\data" the floor is 2: "..\bmp"
            // gives "C:\game\bmp", and a second ".." is refused.
            if (parts.size() <= floor) {
                log_printf("CombineFolderPath: error: the path leaves its folder \"%s\" \"%s\"", folder.c_str(),
                           sub_path.c_str());
                return false;
            }
            parts.pop_back();
            continue;
        }
        parts.push_back(s);
    }
    // Nothing is written to out before this point, so a refused join leaves it untouched.
    out.clear();
    if (absolute) out.push_back('\\');
    for (size_t i = 0; i < parts.size(); ++i) {
        if (i) out.push_back('\\');
        out += parts[i];
    }
    return true;
}

}  // namespace

bool IsAbsoluteResourcePath(const std::string& path) {
    // A plain byte search is enough for ':', because CP932 trail bytes start at 0x40, above it.
    return (!path.empty() && IsSeparator(path[0])) || path.find(':') != std::string::npos;
}

std::string GetDirectoryPart(const std::string& path) {
    size_t cut = std::string::npos;
    for (size_t i = 0; i < path.size();) {
        unsigned char c = static_cast<unsigned char>(path[i]);
        if (win::text::IsLeadByte(c) && i + 1 < path.size()) {
            i += 2;
            continue;
        }
        if (IsSeparator(path[i])) cut = i;
        ++i;
    }
    return cut == std::string::npos ? std::string() : path.substr(0, cut + 1);
}

std::string CombineFolderPath(const std::string& folder, const std::string& sub_path) {
    std::string joined;
    if (!Join(folder, sub_path, joined)) return std::string();
    // An empty join stays empty: names are then taken from the program folder.
    if (!joined.empty() && joined.back() != '\\') joined.push_back('\\');
    return joined;
}

std::string CombineFilePath(const std::string& folder, const std::string& name) {
    std::string joined;
    if (!Join(folder, name, joined)) return std::string();
    return joined;
}

std::string CanonicalizeResourcePath(const std::string& path) {
    bool trailing = !path.empty() && IsSeparator(path.back());
    std::string joined;
    if (IsAbsoluteResourcePath(path)) {
        const std::string program = program_folder_path();
        if (Lower(path).compare(0, program.size(), Lower(program)) != 0) {
            log_printf("CanonicalizeResourcePath: error: a path outside the program folder is refused \"%s\"",
                       path.c_str());
            return std::string();
        }
        // Join refuses absolute sub-paths, so the program folder is cut off and passed as the
        // base, which also sets the floor. "C:\GAME\bmp\..\a" becomes "C:\game\a", in the program
        // folder's own spelling.
        if (!Join(program, path.substr(program.size()), joined)) return std::string();
    } else if (!Join(std::string(), path, joined)) {
        return std::string();
    }
    if (trailing && !joined.empty() && joined.back() != '\\') joined.push_back('\\');
    return joined;
}
