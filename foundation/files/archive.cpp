#include "foundation/files/archive.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <vector>

#include "foundation/files/pak_format.h"
#include "foundation/system/log.h"
#include "platform/win32/windows.h"

namespace {

struct archive_level_t;

struct archive_node_t {
    std::string name;  // lower-cased
    pak::entry_t entry;
    uint16_t archive = 0;
    std::unique_ptr<archive_level_t> children;
};

struct archive_level_t {
    std::unordered_map<std::string, archive_node_t> nodes;
};

struct pak_archive_t {
    std::string path;
    HANDLE file = INVALID_HANDLE_VALUE;
    uint64_t data_start = 0;
    ~pak_archive_t() {
        if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
    }
};

struct archive_manager_t {
    // Lock order: tree before list. Loader threads take only the tree lock.
    // A read holds the list lock only to take its archive; it reads the
    // entry's bytes positionally and inflates them outside any lock.
    std::shared_mutex tree_lock;
    std::mutex list_lock;
    archive_level_t root;
    std::vector<std::shared_ptr<pak_archive_t>> archives;  // under list_lock

    std::mutex ready_lock;
    std::condition_variable ready_changed;
    // Loader threads that have not finished; changed under ready_lock, read
    // without it by lookups that need not wait.
    std::atomic<int> building{0};
    std::vector<std::thread> loaders;

    ~archive_manager_t() { join_loaders(); }

    void join_loaders() {
        std::vector<std::thread> threads;
        {
            std::lock_guard<std::mutex> g(ready_lock);
            threads.swap(loaders);
        }
        for (auto& t : threads)
            if (t.joinable()) t.join();
    }
};

archive_manager_t& manager() {
    static archive_manager_t m;
    return m;
}
// Made during static initialisation, so the tree and read locks exist before any thread does.
[[maybe_unused]] archive_manager_t& g_manager_at_start = manager();

// Merges one archive's entries (depth-first) into the tree.
void build_archive_tree(archive_level_t& root, const std::vector<pak::entry_t>& entries, uint16_t archive,
                        int merge_mode) {
    std::vector<archive_level_t*> levels{&root};
    for (const pak::entry_t& e : entries) {
        levels.resize(e.depth + 1);
        archive_level_t& level = *levels[e.depth];
        std::string key = e.name;
        pak::lower_case(key);
        auto it = level.nodes.find(key);
        if (e.is_directory()) {
            if (it == level.nodes.end()) {
                archive_node_t node;
                node.name = key;
                node.entry = e;
                node.archive = archive;
                it = level.nodes.emplace(key, std::move(node)).first;
            }
            // A file of that name gives way to the folder's children.
            if (!it->second.children) it->second.children = std::make_unique<archive_level_t>();
            levels.push_back(it->second.children.get());
            continue;
        }
        if (it == level.nodes.end()) {
            archive_node_t node;
            node.name = key;
            node.entry = e;
            node.archive = archive;
            level.nodes.emplace(key, std::move(node));
            continue;
        }
        bool replace = false;
        if (merge_mode == merge_newer_wins) {
            uint64_t mine = (uint64_t(e.write.dwHighDateTime) << 32) | e.write.dwLowDateTime;
            const FILETIME& t = it->second.entry.write;
            uint64_t theirs = (uint64_t(t.dwHighDateTime) << 32) | t.dwLowDateTime;
            replace = mine > theirs;
        } else {
            replace = merge_mode == merge_later_build_wins;
        }
        if (replace) {
            it->second.entry = e;
            it->second.archive = archive;
            it->second.children.reset();
        }
    }
}

void finish_build() {
    auto& m = manager();
    {
        std::lock_guard<std::mutex> g(m.ready_lock);
        --m.building;
    }
    m.ready_changed.notify_all();
}

void archive_loader_thread(std::shared_ptr<std::vector<pak::entry_t>> entries, uint16_t archive, int merge_mode) {
    auto& m = manager();
    {
        std::unique_lock<std::shared_mutex> g(m.tree_lock);
        build_archive_tree(m.root, *entries, archive, merge_mode);
    }
    entries.reset();
    finish_build();
}

// A lookup waits until every mounted archive's tree is built: a file of an
// archive mounted a moment ago is found like any other, whichever thread
// asks first. Building a tree is work on an index already in memory, so the
// wait is short and ends.
void wait_for_trees(archive_manager_t& m) {
    if (m.building.load(std::memory_order_acquire) == 0) return;
    std::unique_lock<std::mutex> g(m.ready_lock);
    m.ready_changed.wait(g, [&] { return m.building.load() == 0; });
}

bool has_wildcard(const std::string& s) { return s.find_first_of("?*") != std::string::npos; }

// Finds the node of `path` under the tree lock (held by the caller). The tree
// holds lower-cased names; the path comes folded already.
const archive_node_t* lookup(archive_manager_t& m, const resource_path_t& path) {
    std::string p = path.folded();
    std::string prefix = program_folder_path();
    pak::lower_case(prefix);
    if (!prefix.empty() && p.compare(0, prefix.size(), prefix) == 0) p.erase(0, prefix.size());
    if (p.empty() || p.size() > path_buffer_size - 1 || p[0] == '\\' || p[0] == '/' ||
        p.find(':') != std::string::npos)
        return nullptr;
    // Split at separators, character by character.
    std::vector<std::string> parts;
    std::string cur;
    for (size_t i = 0; i < p.size(); ++i) {
        auto c = static_cast<unsigned char>(p[i]);
        if (win::text::IsLeadByte(c) && i + 1 < p.size()) {
            cur += p[i];
            cur += p[++i];
        } else if (c == '\\' || c == '/') {
            if (!cur.empty()) parts.push_back(cur);
            cur.clear();
        } else {
            cur += char(c);
        }
    }
    if (cur.empty()) return nullptr;  // an empty last component matches nothing
    parts.push_back(cur);
    const archive_level_t* level = &m.root;
    for (size_t i = 0; i + 1 < parts.size(); ++i) {
        auto it = level->nodes.find(parts[i]);
        if (it == level->nodes.end() || !it->second.children) return nullptr;
        level = it->second.children.get();
    }
    const std::string& last = parts.back();
    if (!has_wildcard(last)) {
        auto it = level->nodes.find(last);
        if (it == level->nodes.end() && last.back() == '.') {
            // Trailing dots name the same file ("readme." is readme).
            std::string bare = last;
            while (!bare.empty() && bare.back() == '.') bare.pop_back();
            if (!bare.empty()) it = level->nodes.find(bare);
        }
        return it == level->nodes.end() ? nullptr : &it->second;
    }
    // The first match in byte order of the names, so the answer does not
    // depend on the hash map's order.
    const archive_node_t* best = nullptr;
    for (auto& [name, node] : level->nodes)
        if (MatchFileNamePattern(last, name) && (!best || name < best->name)) best = &node;
    return best;
}

}  // namespace

bool mount_archive(const char* path, int merge_mode) {
    auto& m = manager();
    if (!path || !*path) return false;
    auto archive = std::make_shared<pak_archive_t>();
    archive->path = path;
    archive->file = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_FLAG_RANDOM_ACCESS,
                                nullptr);
    if (archive->file == INVALID_HANDLE_VALUE) {
        log_printf("Archive \"%s\" refused: cannot open it (%s)", ForwardSlashes(path).c_str(),
                   ErrorName(GetLastError()).c_str());
        return false;
    }
    auto entries = std::make_shared<std::vector<pak::entry_t>>();
    {
        pak::index_t index;
        std::string error;
        if (!pak::read_index(archive->file, &index, &error)) {
            log_printf("Archive \"%s\" refused: %s", ForwardSlashes(path).c_str(), error.c_str());
            return false;
        }
        // Two entries of one name (letter case aside) would leave it to
        // chance which one the game reads: the archive is refused, as
        // paktool refuses to extract it.
        if (const std::string clash = pak::first_clash(index); !clash.empty()) {
            log_printf("Archive \"%s\" refused: %s", ForwardSlashes(path).c_str(), clash.c_str());
            return false;
        }
        archive->data_start = index.data_start;
        *entries = std::move(index.entries);
    }
    uint16_t number = 0;
    {
        std::lock_guard<std::mutex> g(m.list_lock);
        if (m.archives.size() >= 0xFFFF) {
            log_printf("Archive \"%s\" refused: too many archives", ForwardSlashes(path).c_str());
            return false;
        }
        number = uint16_t(m.archives.size());
        m.archives.push_back(std::move(archive));
    }
    {
        std::lock_guard<std::mutex> g(m.ready_lock);
        ++m.building;
    }
    try {
        std::lock_guard<std::mutex> g(m.ready_lock);
        m.loaders.emplace_back(archive_loader_thread, entries, number, merge_mode);
    } catch (const std::system_error&) {
        // No thread: build the tree here.
        archive_loader_thread(entries, number, merge_mode);
    }
    return true;
}

bool mount_archives(const char* pattern, int merge_mode) {
    if (!pattern || !*pattern) return false;
    std::string folder = pattern;
    size_t cut = 0;
    for (size_t i = 0; i < folder.size(); ++i) {
        auto c = static_cast<unsigned char>(folder[i]);
        if (win::text::IsLeadByte(c) && i + 1 < folder.size()) ++i;
        else if (c == '\\' || c == '/') cut = i + 1;
    }
    folder.resize(cut);
    std::vector<std::string> names;
    WIN32_FIND_DATAA fd;
    HANDLE h = FindFirstFileA(pattern, &fd);
    if (h == INVALID_HANDLE_VALUE) return true;  // nothing to mount
    do {
        if (!(fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) names.push_back(fd.cFileName);
    } while (FindNextFileA(h, &fd));
    FindClose(h);
    // A damaged archive is refused on its own; the others still mount.
    bool all = true;
    for (auto& name : names) all = mount_archive((folder + name).c_str(), merge_mode) && all;
    return all;
}

bool archives_ready() {
    auto& m = manager();
    std::lock_guard<std::mutex> g(m.ready_lock);
    return m.building == 0;
}

bool wait_archives_ready(uint32_t timeout_ms) {
    auto& m = manager();
    std::unique_lock<std::mutex> g(m.ready_lock);
    return m.ready_changed.wait_for(g, std::chrono::milliseconds(timeout_ms), [&] { return m.building == 0; });
}

bool find_archive_entry(file_info_t* info, const resource_path_t& path) {
    auto& m = manager();
    wait_for_trees(m);
    std::shared_lock<std::shared_mutex> g(m.tree_lock);
    const archive_node_t* node = lookup(m, path);
    if (info) {
        *info = file_info_t{};
        if (node) {
            info->path = node->name;
            info->size = node->entry.is_directory() ? 0 : node->entry.size;
            info->attributes = node->entry.attributes;
            info->creation_time = node->entry.creation;
            info->last_access_time = node->entry.access;
            info->last_write_time = node->entry.write;
        }
    }
    return node != nullptr;
}

bool read_archive_file(const resource_path_t& path, void* buffer, uint32_t capacity, uint32_t* count) {
    auto& m = manager();
    if (count) *count = 0;
    pak::entry_t entry;
    uint16_t number = 0;
    wait_for_trees(m);
    {
        std::shared_lock<std::shared_mutex> g(m.tree_lock);
        const archive_node_t* node = lookup(m, path);
        if (!node || node->entry.is_directory()) return false;
        entry = node->entry;
        number = node->archive;
    }
    if (!buffer && capacity) return false;
    std::shared_ptr<pak_archive_t> archive;
    {
        std::lock_guard<std::mutex> g(m.list_lock);
        if (number >= m.archives.size()) return false;
        archive = m.archives[number];
    }
    // One chunk buffer per thread: reads of different threads share nothing.
    thread_local std::unique_ptr<uint8_t[]> chunk;
    if (!chunk) chunk.reset(new uint8_t[pak::chunk_size]);
    std::string error;
    uint32_t placed = 0;
    bool ok = pak::inflate_entry(archive->file, archive->data_start, entry.data_offset, entry.packed_size, entry.size,
                                 buffer, capacity, &placed, chunk.get(), &error);
    if (!ok) {
        log_printf("Archive \"%s\": cannot read \"%s\": %s", ForwardSlashes(archive->path).c_str(),
                   ForwardSlashes(path.c_str()).c_str(), error.c_str());
        return false;
    }
    if (count) *count = placed;
    return true;
}

void unmount_archives() {
    auto& m = manager();
    m.join_loaders();
    std::unique_lock<std::shared_mutex> t(m.tree_lock);
    std::lock_guard<std::mutex> r(m.list_lock);
    m.root.nodes.clear();
    m.archives.clear();
}
