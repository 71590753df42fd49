#include "platform/win32/fake/memory_files.h"

#include <algorithm>
#include <cstring>

#include "platform/win32/results.h"
#include "platform/win32/text.h"
#include "platform/win32/time.h"

namespace platform::fake {
using namespace win;

namespace {

std::vector<std::string> Components(std::string_view path) {
    std::vector<std::string> out;
    std::string cur;
    for (size_t i = 0; i < path.size(); ++i) {
        auto c = static_cast<unsigned char>(path[i]);
        if (text::IsLeadByte(c) && i + 1 < path.size()) {
            cur += path[i];
            cur += path[++i];
        } else if (c == '\\' || c == '/') {
            if (!cur.empty() && cur != ".") out.push_back(cur);
            cur.clear();
        } else {
            cur += char(c);
        }
    }
    if (!cur.empty() && cur != ".") out.push_back(cur);
    return out;
}

std::string FoldAscii(std::string s) {
    for (size_t i = 0; i < s.size(); ++i) {
        auto c = static_cast<unsigned char>(s[i]);
        if (text::IsLeadByte(c) && i + 1 < s.size()) { ++i; continue; }
        if (c >= 'A' && c <= 'Z') s[i] = char(c + 32);
    }
    return s;
}

class MemoryFile final : public detail::FileObject {
public:
    MemoryFile(std::shared_ptr<MemoryFiles::Node> node, std::recursive_mutex& lock, bool writable)
        : node_(std::move(node)), lock_(lock), writable_(writable) {}

    bool Read(void* buffer, DWORD size, DWORD* done) override {
        std::lock_guard<std::recursive_mutex> g(lock_);
        size_t avail = size_t(pos_) < node_->data.size() ? node_->data.size() - size_t(pos_) : 0;
        size_t n = std::min<size_t>(avail, size);
        if (n) std::memcpy(buffer, node_->data.data() + pos_, n);
        pos_ += int64_t(n);
        *done = DWORD(n);
        return true;
    }

    bool Write(const void* buffer, DWORD size, DWORD* done) override {
        std::lock_guard<std::recursive_mutex> g(lock_);
        if (!writable_) {
            SetLastError(ERROR_ACCESS_DENIED);
            *done = 0;
            return false;
        }
        if (node_->data.size() < size_t(pos_) + size) node_->data.resize(size_t(pos_) + size);
        if (size) std::memcpy(node_->data.data() + pos_, buffer, size);
        pos_ += size;
        *done = size;
        GetSystemTimeAsFileTime(&node_->write_time);
        return true;
    }

    bool Seek(int64_t distance, DWORD method, int64_t* new_pos) override {
        std::lock_guard<std::recursive_mutex> g(lock_);
        int64_t base = method == FILE_BEGIN ? 0 : method == FILE_CURRENT ? pos_ : int64_t(node_->data.size());
        if (method > FILE_END) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return false;
        }
        if (base + distance < 0) {
            SetLastError(131);  // ERROR_NEGATIVE_SEEK
            return false;
        }
        pos_ = base + distance;
        *new_pos = pos_;
        return true;
    }

    bool Size(int64_t* size) override {
        std::lock_guard<std::recursive_mutex> g(lock_);
        *size = int64_t(node_->data.size());
        return true;
    }

    bool Times(FILETIME* creation, FILETIME* access, FILETIME* write) override {
        std::lock_guard<std::recursive_mutex> g(lock_);
        if (creation) *creation = node_->write_time;
        if (access) *access = node_->write_time;
        if (write) *write = node_->write_time;
        return true;
    }

    bool SetTimes(const FILETIME*, const FILETIME*, const FILETIME* write) override {
        std::lock_guard<std::recursive_mutex> g(lock_);
        if (write) node_->write_time = *write;
        return true;
    }

    bool Flush() override { return true; }

    bool SetEnd() override {
        std::lock_guard<std::recursive_mutex> g(lock_);
        node_->data.resize(size_t(pos_));
        return true;
    }

private:
    std::shared_ptr<MemoryFiles::Node> node_;
    std::recursive_mutex& lock_;
    bool writable_;
    int64_t pos_ = 0;
};

}  // namespace

std::string MemoryFiles::Key(std::string_view path) {
    std::string key;
    for (auto& c : Components(path)) {
        key += '\\';
        key += FoldAscii(c);
    }
    return key.empty() ? "\\" : key;
}

MemoryFiles::MemoryFiles() { Clear(); }

void MemoryFiles::Clear() {
    std::lock_guard<std::recursive_mutex> g(lock_);
    nodes_.clear();
    for (const char* root : {"\\", "\\game", "\\documents", "\\tmp", "\\config"}) {
        auto n = std::make_shared<Node>();
        n->directory = true;
        n->name = root;
        nodes_[Key(root)] = n;
    }
}

std::shared_ptr<MemoryFiles::Node> MemoryFiles::Find(const std::string& key) {
    auto it = nodes_.find(key);
    return it == nodes_.end() ? nullptr : it->second;
}

bool MemoryFiles::ParentExists(const std::string& key) {
    auto slash = key.find_last_of('\\');
    std::string parent = slash == 0 ? "\\" : key.substr(0, slash);
    auto p = Find(parent);
    return p && p->directory;
}

detail::FileObject* MemoryFiles::Open(std::string_view path, DWORD access, DWORD, DWORD disposition, DWORD) {
    std::lock_guard<std::recursive_mutex> g(lock_);
    if (path.size() > 259) {
        SetLastError(ERROR_FILENAME_EXCED_RANGE);
        return nullptr;
    }
    std::string key = Key(path);
    auto node = Find(key);
    if (node && node->directory) {
        SetLastError(ERROR_ACCESS_DENIED);
        return nullptr;
    }
    bool existed = node != nullptr;
    switch (disposition) {
        case CREATE_NEW:
            if (existed) { SetLastError(ERROR_FILE_EXISTS); return nullptr; }
            break;
        case OPEN_EXISTING:
        case TRUNCATE_EXISTING:
            if (!existed) {
                SetLastError(ParentExists(key) ? ERROR_FILE_NOT_FOUND : ERROR_PATH_NOT_FOUND);
                return nullptr;
            }
            break;
        default: break;
    }
    if (!existed) {
        if (!ParentExists(key)) {
            SetLastError(ERROR_PATH_NOT_FOUND);
            return nullptr;
        }
        node = std::make_shared<Node>();
        node->name = std::string(path);
        GetSystemTimeAsFileTime(&node->write_time);
        nodes_[key] = node;
    } else if (disposition == CREATE_ALWAYS || disposition == TRUNCATE_EXISTING) {
        node->data.clear();
        GetSystemTimeAsFileTime(&node->write_time);
    }
    SetLastError(existed && (disposition == CREATE_ALWAYS || disposition == OPEN_ALWAYS) ? ERROR_ALREADY_EXISTS
                                                                                         : ERROR_SUCCESS);
    return new MemoryFile(node, lock_, (access & GENERIC_WRITE) != 0);
}

bool MemoryFiles::Delete(std::string_view path) {
    std::lock_guard<std::recursive_mutex> g(lock_);
    std::string key = Key(path);
    auto node = Find(key);
    if (!node) {
        SetLastError(ParentExists(key) ? ERROR_FILE_NOT_FOUND : ERROR_PATH_NOT_FOUND);
        return false;
    }
    if (node->directory) {
        SetLastError(ERROR_ACCESS_DENIED);
        return false;
    }
    nodes_.erase(key);
    return true;
}

bool MemoryFiles::CreateDirectory(std::string_view path) {
    std::lock_guard<std::recursive_mutex> g(lock_);
    std::string key = Key(path);
    if (Find(key)) {
        SetLastError(ERROR_ALREADY_EXISTS);
        return false;
    }
    if (!ParentExists(key)) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return false;
    }
    auto n = std::make_shared<Node>();
    n->directory = true;
    n->name = std::string(path);
    GetSystemTimeAsFileTime(&n->write_time);
    nodes_[key] = n;
    return true;
}

bool MemoryFiles::RemoveDirectory(std::string_view path) {
    std::lock_guard<std::recursive_mutex> g(lock_);
    std::string key = Key(path);
    auto node = Find(key);
    if (!node || !node->directory) {
        SetLastError(node ? 267 /* ERROR_DIRECTORY */ : ERROR_FILE_NOT_FOUND);
        return false;
    }
    std::string prefix = key + "\\";
    for (auto& [k, n] : nodes_) {
        if (k.compare(0, prefix.size(), prefix) == 0) {
            SetLastError(145);  // ERROR_DIR_NOT_EMPTY
            return false;
        }
    }
    nodes_.erase(key);
    return true;
}

DWORD MemoryFiles::Attributes(std::string_view path) {
    std::lock_guard<std::recursive_mutex> g(lock_);
    std::string key = Key(path);
    auto node = Find(key);
    if (!node) {
        SetLastError(ParentExists(key) ? ERROR_FILE_NOT_FOUND : ERROR_PATH_NOT_FOUND);
        return INVALID_FILE_ATTRIBUTES;
    }
    return node->directory ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_ARCHIVE;
}

std::string MemoryFiles::RootFolder(backend::Root root) {
    switch (root) {
        case backend::Root::Program: return "\\game";
        case backend::Root::Documents: return "\\documents";
        case backend::Root::Temporary: return "\\tmp";
        case backend::Root::Config: return "\\config";
    }
    return "\\";
}

void MemoryFiles::WriteFile(std::string_view path, std::string_view bytes) {
    std::lock_guard<std::recursive_mutex> g(lock_);
    auto comps = Components(path);
    std::string so_far;
    for (size_t i = 0; i + 1 < comps.size(); ++i) {
        so_far += "\\" + comps[i];
        if (!Find(Key(so_far))) CreateDirectory(so_far);
    }
    auto n = std::make_shared<Node>();
    n->name = std::string(path);
    n->data.assign(bytes.begin(), bytes.end());
    GetSystemTimeAsFileTime(&n->write_time);
    nodes_[Key(path)] = n;
}

std::optional<std::string> MemoryFiles::ReadFile(std::string_view path) {
    std::lock_guard<std::recursive_mutex> g(lock_);
    auto n = Find(Key(path));
    if (!n || n->directory) return std::nullopt;
    return std::string(n->data.begin(), n->data.end());
}

bool MemoryFiles::Exists(std::string_view path) {
    std::lock_guard<std::recursive_mutex> g(lock_);
    return Find(Key(path)) != nullptr;
}

std::vector<std::string> MemoryFiles::List() {
    std::lock_guard<std::recursive_mutex> g(lock_);
    std::vector<std::string> out;
    for (auto& [k, n] : nodes_)
        if (!n->directory) out.push_back(n->name);
    return out;
}

MemoryFiles& Files() {
    static MemoryFiles fs;
    return fs;
}

}  // namespace platform::fake
