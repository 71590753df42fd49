// Pictures decoded ahead at the start; see start_pictures.h.
#include "media/d3d/start_pictures.h"

#include <thread>

#include "foundation/files/file_io.h"
#include "foundation/files/path_keys.h"
#include "foundation/files/resource_path.h"
#include "media/d3d/image_cache.h"

namespace start_pictures {
namespace {

// Applied both when writing and when reading the list, so a list written by ListText reads back
// whole.
constexpr size_t kMaxPathBytes = 260;
constexpr unsigned kMaxListBytes = 64 * 1024;

// The two threads work on their own copies and do not touch this record, which has no lock. Both
// must be joined before they are assigned again or destroyed, because std::thread ends the program
// otherwise; End does that.
struct State {
    std::thread ahead, writer;
    bool started = false;   // DecodeAhead ran this start; SceneSettled not yet
    std::string list_file;
    std::string read_text;  // the list as read
};

State& Now() {
    static State s;
    return s;
}

}  // namespace

std::string ListText(const std::vector<std::string>& paths) {
    std::string text;
    for (const std::string& p : paths) {
        if (p.empty() || p.size() > kMaxPathBytes || p.find_first_of("\r\n") != std::string::npos) continue;
        text += p;
        text += '\n';
    }
    return text;
}

// With folder "C:\game\" the path "C:\game\a.png" becomes "a.png". The comparison is byte for
// byte, so case counts, and the folder itself is dropped. An empty folder keeps nothing, where a
// plain prefix test would keep full paths.
std::vector<std::string> BelowProgramFolder(const std::vector<std::string>& paths, const std::string& folder) {
    std::vector<std::string> below;
    if (folder.empty()) return below;
    for (const std::string& p : paths)
        if (p.size() > folder.size() && p.compare(0, folder.size(), folder) == 0) below.push_back(p.substr(folder.size()));
    return below;
}

// The last line needs no line break, and a carriage return before the break is cut: "a\r\n\nb"
// gives "a" and "b".
std::vector<std::string> ListPaths(const std::string& text) {
    std::vector<std::string> paths;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(at, end - at);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!line.empty() && line.size() <= kMaxPathBytes) paths.push_back(std::move(line));
        at = end + 1;
    }
    return paths;
}

void DecodeAhead(const std::string& list_file) {
    // Joins the threads of an earlier start and drops its notes before the record is filled anew.
    End();
    State& s = Now();
    s.started = true;
    s.list_file = list_file;
    s.read_text.clear();
    const resource_path_t list = resource_path_t::program_built(list_file);
    if (!list.empty() && locate_file(list)) {
        owned_file_buffer_t file = load_file_owned(list, kMaxListBytes);
        if (file) s.read_text.assign(file.text(), file.size());
    }
    // Noting starts even when the list turns out empty, as on a first run; otherwise SceneSettled
    // would have nothing to write.
    ImageCache::Instance().StartNoting();
    std::vector<std::string> paths = ListPaths(s.read_text);
    if (paths.empty()) return;
    s.ahead = std::thread([paths = std::move(paths)] {
        ImageCache::SetDecodingAheadOnThisThread(true);
        for (const std::string& p : paths) {
            // The list is a file in the user folder: each line must be a bare
            // name in the program folder (a refused one is logged and passed over).
            const resource_path_t path = resource_path_t::from_key(0, p.c_str());
            if (path.empty()) continue;
            // A picture no longer there is passed over without a log line.
            if (locate_file(path)) ImageCache::Instance().Lookup(path);
        }
        ImageCache::SetDecodingAheadOnThisThread(false);
    });
}

void SceneSettled() {
    State& s = Now();
    if (!s.started) return;
    s.started = false;
    std::string text = ListText(BelowProgramFolder(ImageCache::Instance().TakeNoted(), program_folder_path()));
    // An empty result leaves the old list in place, and an unchanged one saves the write. A writer
    // not yet joined must not be assigned over.
    if (s.list_file.empty() || text.empty() || text == s.read_text || s.writer.joinable()) return;
    s.writer = std::thread([list_file = s.list_file, text = std::move(text)] {
        save_file(list_file.c_str(), text.data(), win::DWORD(text.size()));
    });
}

void End() {
    State& s = Now();
    // Joined before the notes are dropped below, so the decoding thread is done with the image
    // cache by then.
    if (s.ahead.joinable()) s.ahead.join();
    if (s.writer.joinable()) s.writer.join();
    if (s.started) {
        // No scene settled, so the notes may be incomplete; they are discarded and the list file
        // stays as it was.
        ImageCache::Instance().TakeNoted();
        s.started = false;
    }
}

}  // namespace start_pictures
