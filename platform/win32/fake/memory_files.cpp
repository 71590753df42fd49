/*
 * Keeps a whole file system in one sorted map from a normalised path key to a shared node, which
 * holds the bytes, the spelled name, a write time and a directory flag. Calls turn the path into a
 * key, many of them then ask TakeFault whether a scripted failure is due, and after that they
 * check and change the map. Open gives out a handle that shares the node and the owner's recursive
 * lock, so handle reads and writes act on the same data as calls by path. Failures are reported
 * through SetLastError plus a false, null or zero result. Tests set up and inspect the content
 * with calls such as WriteFile and ReadFile.
 */
#include "platform/win32/fake/memory_files.h"

#include <algorithm>
#include <cstring>

#include "platform/win32/results.h"
#include "platform/win32/text.h"
#include "platform/win32/time.h"

namespace platform::fake {
using namespace win;

namespace {

// Splits at either slash and drops empty and "." parts, so "\game//.\save.dat" gives "game" and
// "save.dat". A ".." is kept as an ordinary name and doesn't go up a folder.
std::vector<std::string> Components(std::string_view path) {
    std::vector<std::string> out;
    std::string cur;
    for (size_t i = 0; i < path.size(); ++i) {
        auto c = static_cast<unsigned char>(path[i]);
        // A two-byte character is taken whole, because its second byte can equal a backslash: in
        // CP932, 0x83 0x5C is one character and must not split the name.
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

// Lowers A to Z only.
std::string FoldAscii(std::string s) {
    for (size_t i = 0; i < s.size(); ++i) {
        auto c = static_cast<unsigned char>(s[i]);
        // Second bytes are skipped since they can fall in the A to Z range: folding the 0x41 of
        // 0x83 0x41 would turn it into a different character.
        if (text::IsLeadByte(c) && i + 1 < s.size()) { ++i; continue; }
        if (c >= 'A' && c <= 'Z') s[i] = char(c + 32);
    }
    return s;
}

// The error for a rule that names none, that is, one scripted with error 0.
DWORD DefaultError(MemoryFiles::Op op) {
    switch (op) {
        case MemoryFiles::Op::Open: return ERROR_SHARING_VIOLATION;
        case MemoryFiles::Op::Read: return ERROR_LOCK_VIOLATION;
        case MemoryFiles::Op::Write:
        case MemoryFiles::Op::Flush: return ERROR_DISK_FULL;
        case MemoryFiles::Op::Delete: return ERROR_SHARING_VIOLATION;
        default: return ERROR_ACCESS_DENIED;
    }
}

// An open handle with its own position. Holding the node by shared_ptr keeps the data usable after
// the path is deleted or replaced. key_ serves only to match fault rules and stays the key used at
// opening, even if the file is moved later. The owner and its mutex are held by reference, so the
// MemoryFiles must outlive the handle.
class MemoryFile final : public detail::FileObject {
public:
    MemoryFile(MemoryFiles& owner, std::string key, std::shared_ptr<MemoryFiles::Node> node, bool writable,
               bool append)
        : owner_(owner),
          key_(std::move(key)),
          node_(std::move(node)),
          lock_(owner.mutex()),
          writable_(writable),
          append_(append) {}

    bool Read(void* buffer, DWORD size, DWORD* done) override {
        std::lock_guard<std::recursive_mutex> g(lock_);
        DWORD err = 0;
        *done = 0;
        // A fault is taken before anything is read, so the position stays put and a retry reads
        // the same bytes.
        if (owner_.TakeFault(MemoryFiles::Op::Read, key_, &err)) {
            SetLastError(err);
            return false;
        }
        // A short read still succeeds, with at most half the bytes asked for: 100 becomes 50, and
        // 1 becomes 0. Its err is not used.
        if (owner_.TakeFault(MemoryFiles::Op::ShortRead, key_, &err)) size /= 2;
        // A position at or past the end leaves nothing to read; the call then succeeds with zero
        // bytes done, which is how the end of the file shows.
        size_t avail = size_t(pos_) < node_->data.size() ? node_->data.size() - size_t(pos_) : 0;
        size_t n = std::min<size_t>(avail, size);
        if (n) std::memcpy(buffer, node_->data.data() + pos_, n);
        pos_ += int64_t(n);
        *done = DWORD(n);
        return true;
    }

    // Borrows the file position for one Read, so scripted faults and short reads apply here too,
    // and puts it back whether or not the read worked.
    bool ReadAt(void* buffer, DWORD size, int64_t offset, DWORD* done) override {
        std::lock_guard<std::recursive_mutex> g(lock_);
        int64_t saved = pos_;
        // A negative offset is treated as the end of the file and so reads nothing.
        pos_ = offset < 0 ? int64_t(node_->data.size()) : offset;
        bool ok = Read(buffer, size, done);
        pos_ = saved;
        return ok;
    }

    bool Write(const void* buffer, DWORD size, DWORD* done) override {
        std::lock_guard<std::recursive_mutex> g(lock_);
        *done = 0;
        if (!writable_) {
            SetLastError(ERROR_ACCESS_DENIED);
            return false;
        }
        DWORD err = 0;
        if (owner_.TakeFault(MemoryFiles::Op::Write, key_, &err)) {
            SetLastError(err);
            return false;
        }
        // Done on each write, so an appending handle follows growth caused by other handles, and
        // an earlier Seek has no effect on where it writes.
        if (append_) pos_ = int64_t(node_->data.size());
        // The space counts bytes written, not growth, so overwriting uses it up as well. With 10
        // bytes left, a write of 16 stores 10, reports 10 done and fails with ERROR_DISK_FULL.
        size_t fits = owner_.TakeSpace(size);
        // Grows but never shrinks the file. If the position was past the end, the gap is filled
        // with zeros.
        if (node_->data.size() < size_t(pos_) + fits) node_->data.resize(size_t(pos_) + fits);
        if (fits) std::memcpy(node_->data.data() + pos_, buffer, fits);
        pos_ += int64_t(fits);
        *done = DWORD(fits);
        GetSystemTimeAsFileTime(&node_->write_time);
        if (fits < size) {
            SetLastError(ERROR_DISK_FULL);
            return false;
        }
        return true;
    }

    bool Seek(int64_t distance, DWORD method, int64_t* new_pos) override {
        std::lock_guard<std::recursive_mutex> g(lock_);
        // With 100 bytes of data, FILE_END and a distance of -30 give position 70. A method above
        // FILE_END also gets the size as its base here, but is refused before that is used.
        int64_t base = method == FILE_BEGIN ? 0 : method == FILE_CURRENT ? pos_ : int64_t(node_->data.size());
        if (method > FILE_END) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return false;
        }
        if (base + distance < 0) {
            SetLastError(131);  // ERROR_NEGATIVE_SEEK
            return false;
        }
        // A position past the end is allowed and doesn't change the size. A refused seek leaves
        // the old position.
        pos_ = base + distance;
        *new_pos = pos_;
        return true;
    }

    bool Size(int64_t* size) override {
        std::lock_guard<std::recursive_mutex> g(lock_);
        *size = int64_t(node_->data.size());
        return true;
    }

    // A node keeps one time, so creation and access report the write time. Null pointers are
    // skipped.
    bool Times(FILETIME* creation, FILETIME* access, FILETIME* write) override {
        std::lock_guard<std::recursive_mutex> g(lock_);
        if (creation) *creation = node_->write_time;
        if (access) *access = node_->write_time;
        if (write) *write = node_->write_time;
        return true;
    }

    // Only the write time is kept; a null one changes nothing.
    bool SetTimes(const FILETIME*, const FILETIME*, const FILETIME* write) override {
        std::lock_guard<std::recursive_mutex> g(lock_);
        if (write) node_->write_time = *write;
        return true;
    }

    bool Flush() override {
        std::lock_guard<std::recursive_mutex> g(lock_);
        DWORD err = 0;
        if (owner_.TakeFault(MemoryFiles::Op::Flush, key_, &err)) {
            SetLastError(err);
            return false;
        }
        return true;
    }

    // Cuts the file at the current position, or extends it with zeros up to there.
    bool SetEnd() override {
        std::lock_guard<std::recursive_mutex> g(lock_);
        node_->data.resize(size_t(pos_));
        return true;
    }

private:
    MemoryFiles& owner_;
    std::string key_;
    std::shared_ptr<MemoryFiles::Node> node_;
    std::recursive_mutex& lock_;
    bool writable_;
    bool append_;  // every write goes to the current end
    int64_t pos_ = 0;
};

}  // namespace

// Gives the one spelling under which a path is stored: "Game/Save.DAT" and "\game\.\save.dat" both
// become "\game\save.dat". The key starts with a backslash and ends with one only for the root,
// whose key is a single backslash. Each lookup in nodes_ and shared_ has to use this form.
std::string MemoryFiles::Key(std::string_view path) {
    std::string key;
    for (auto& c : Components(path)) {
        key += '\\';
        key += FoldAscii(c);
    }
    return key.empty() ? "\\" : key;
}

MemoryFiles::MemoryFiles() { Clear(); }

// Back to a fresh disk: no fault rules, unlimited space, zeroed call counts and only the base
// folders. A handle still open keeps its own node, which no path leads to any more.
void MemoryFiles::Clear() {
    std::lock_guard<std::recursive_mutex> g(lock_);
    nodes_.clear();
    rules_.clear();
    space_.reset();
    calls_.clear();
    temp_counter_ = 0;
    shared_.clear();
    // Includes the folders RootFolder returns. They must be present because creating a file checks
    // that its parent exists.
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

// "\game\a.dat" looks up "\game", while "\game" has its only slash at 0 and looks up the root.
// Callers use the result to choose between a missing file and a missing path.
bool MemoryFiles::ParentExists(const std::string& key) {
    auto slash = key.find_last_of('\\');
    std::string parent = slash == 0 ? "\\" : key.substr(0, slash);
    auto p = Find(parent);
    return p && p->directory;
}

// Checks the length first, then scripted faults, then the node and the disposition, so a failed
// open neither creates nor empties a file. The sharing argument is ignored: any number of handles
// can be open on one node.
detail::FileObject* MemoryFiles::Open(std::string_view path, DWORD access, DWORD, DWORD disposition, DWORD) {
    std::lock_guard<std::recursive_mutex> g(lock_);
    // The limit applies to the path as passed in, before slashes and "." parts are dropped.
    if (path.size() > 259) {
        SetLastError(ERROR_FILENAME_EXCED_RANGE);
        return nullptr;
    }
    std::string key = Key(path);
    DWORD err = 0;
    if (TakeFault(Op::Open, key, &err)) {
        SetLastError(err);
        return nullptr;
    }
    auto node = Find(key);
    if (node && node->directory) {
        SetLastError(ERROR_ACCESS_DENIED);
        return nullptr;
    }
    // Remembered now, because node is set to the new file below and the final error code still
    // needs to know.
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
        // Emptied in place rather than replaced, so handles already open on the file see it become
        // empty.
        node->data.clear();
        GetSystemTimeAsFileTime(&node->write_time);
    }
    // A successful open also sets the last error: CREATE_ALWAYS and OPEN_ALWAYS report through it
    // that the file was already there.
    SetLastError(existed && (disposition == CREATE_ALWAYS || disposition == OPEN_ALWAYS) ? ERROR_ALREADY_EXISTS
                                                                                         : ERROR_SUCCESS);
    // Append mode needs the append right without GENERIC_WRITE; with both, writes go to the file
    // position. With neither, the handle is read-only and Write fails with ERROR_ACCESS_DENIED.
    bool append = (access & FILE_APPEND_DATA) && !(access & GENERIC_WRITE);
    return new MemoryFile(*this, key, node, (access & (GENERIC_WRITE | FILE_APPEND_DATA)) != 0, append);
}

bool MemoryFiles::Delete(std::string_view path) {
    std::lock_guard<std::recursive_mutex> g(lock_);
    std::string key = Key(path);
    DWORD err = 0;
    if (TakeFault(Op::Delete, key, &err)) {
        SetLastError(err);
        return false;
    }
    auto node = Find(key);
    if (!node) {
        SetLastError(ParentExists(key) ? ERROR_FILE_NOT_FOUND : ERROR_PATH_NOT_FOUND);
        return false;
    }
    if (node->directory) {
        SetLastError(ERROR_ACCESS_DENIED);
        return false;
    }
    // Removes only the map's reference. An open handle can go on reading and writing the node.
    nodes_.erase(key);
    return true;
}

// Makes one level only; the parent has to exist. A file of the same name also counts as already
// existing.
bool MemoryFiles::CreateDirectory(std::string_view path) {
    std::lock_guard<std::recursive_mutex> g(lock_);
    if (path.size() > 259) {
        SetLastError(ERROR_FILENAME_EXCED_RANGE);
        return false;
    }
    std::string key = Key(path);
    DWORD err = 0;
    if (TakeFault(Op::CreateDirectory, key, &err)) {
        SetLastError(err);
        return false;
    }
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
    // The added slash keeps a sibling out: "\game\save2" doesn't make "\game\save" look full, but
    // "\game\save\a.dat" does.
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

bool MemoryFiles::IsPrivateFolder(std::string_view folder) {
    std::lock_guard<std::recursive_mutex> g(lock_);
    const std::string key = Key(folder);
    auto node = Find(key);
    if (!node) {
        SetLastError(ParentExists(key) ? ERROR_FILE_NOT_FOUND : ERROR_PATH_NOT_FOUND);
        return false;
    }
    // A file or a marked folder gives false without setting the last error; only a missing path
    // sets one.
    return node->directory && shared_.count(key) == 0;
}

// Marks the key and not the node, so a folder can be marked before it exists and stays marked if
// it is removed and made again, until Clear.
void MemoryFiles::MarkShared(std::string_view folder) {
    std::lock_guard<std::recursive_mutex> g(lock_);
    shared_.insert(Key(folder));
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

// Puts content in place for a test. It bypasses the rules for Open and Write and the disk space.
void MemoryFiles::WriteFile(std::string_view path, std::string_view bytes) {
    std::lock_guard<std::recursive_mutex> g(lock_);
    auto comps = Components(path);
    std::string so_far;
    for (size_t i = 0; i + 1 < comps.size(); ++i) {
        so_far += "\\" + comps[i];
        // Missing folders are made from the top down, since CreateDirectory needs the parent.
        // These calls are counted and can use up a scripted CreateDirectory fault.
        if (!Find(Key(so_far))) CreateDirectory(so_far);
    }
    // An existing file keeps its identity, as a file rewritten in place does:
    // a handle open on it sees the new contents.
    auto n = Find(Key(path));
    if (!n || n->directory) {
        n = std::make_shared<Node>();
        n->name = std::string(path);
        nodes_[Key(path)] = n;
    }
    n->data.assign(bytes.begin(), bytes.end());
    GetSystemTimeAsFileTime(&n->write_time);
}

std::optional<std::string> MemoryFiles::ReadFile(std::string_view path) {
    std::lock_guard<std::recursive_mutex> g(lock_);
    auto n = Find(Key(path));
    // Nothing for a missing path or a folder, which differs from the empty string of an empty
    // file.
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
    // Files only, as last spelled but in the order of their keys.
    for (auto& [k, n] : nodes_)
        if (!n->directory) out.push_back(n->name);
    return out;
}

// Counts the call for Calls whether or not it fails, then spends one use of the first rule that
// fits. Fail(Op::Write, 2, 0, "save") makes the first two writes to keys containing "save" fail
// with ERROR_DISK_FULL and lets the third through. When no rule fits, error is left untouched.
bool MemoryFiles::TakeFault(Op op, std::string_view key, DWORD* error) {
    std::lock_guard<std::recursive_mutex> g(lock_);
    ++calls_[int(op)];
    for (auto& r : rules_) {
        // A used-up rule stays in the list and is passed over, so several rules for the same
        // operation fire one after another in the order they were added.
        if (r.op != op || r.calls <= 0) continue;
        if (!r.part.empty() && key.find(r.part) == std::string_view::npos) continue;
        --r.calls;
        *error = r.error ? r.error : DefaultError(op);
        return true;
    }
    return false;
}

// Grants as much as is left and deducts it: with 10 bytes left, a request for 16 returns 10 and
// leaves 0. Without a limit the whole request is granted.
size_t MemoryFiles::TakeSpace(size_t want) {
    std::lock_guard<std::recursive_mutex> g(lock_);
    if (!space_) return want;
    size_t n = size_t(std::min<uint64_t>(*space_, want));
    *space_ -= n;
    return n;
}

void MemoryFiles::Fail(Op op, int calls, DWORD error, std::string path_part) {
    std::lock_guard<std::recursive_mutex> g(lock_);
    // Folded because it is searched for in folded keys. It isn't normalised otherwise, so
    // separators in it must be backslashes.
    rules_.push_back(Rule{op, calls, error, FoldAscii(std::move(path_part))});
}

// Lets a test check that the scripted failures really happened. Negative counts are taken as zero
// so that they don't cancel out others.
int MemoryFiles::FaultsLeft() {
    std::lock_guard<std::recursive_mutex> g(lock_);
    int n = 0;
    for (auto& r : rules_) n += std::max(r.calls, 0);
    return n;
}

void MemoryFiles::SetDiskSpace(std::optional<uint64_t> bytes) {
    std::lock_guard<std::recursive_mutex> g(lock_);
    space_ = bytes;
}

int MemoryFiles::Calls(Op op) {
    std::lock_guard<std::recursive_mutex> g(lock_);
    return calls_[int(op)];
}

bool MemoryFiles::SetWriteTime(std::string_view path, FILETIME write_time) {
    std::lock_guard<std::recursive_mutex> g(lock_);
    auto n = Find(Key(path));
    if (!n) return false;
    n->write_time = write_time;
    return true;
}

namespace {
// The stored name is a whole path in the caller's spelling, so listings keep upper case:
// "\Game\Save.DAT" gives "Save.DAT".
std::string LastName(const std::string& spelled) {
    auto comps = Components(spelled);
    return comps.empty() ? std::string() : comps.back();
}

void FillEntry(const MemoryFiles::Node& n, backend::DirEntry* e) {
    e->name = LastName(n.name);
    e->attributes = n.directory ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_ARCHIVE;
    e->size = n.directory ? 0 : n.data.size();
    e->creation = e->access = e->write = n.write_time;
}
}  // namespace

bool MemoryFiles::Stat(std::string_view path, backend::DirEntry* entry) {
    std::lock_guard<std::recursive_mutex> g(lock_);
    if (path.size() > 259) {
        SetLastError(ERROR_FILENAME_EXCED_RANGE);
        return false;
    }
    std::string key = Key(path);
    auto node = Find(key);
    if (!node) {
        SetLastError(ParentExists(key) ? ERROR_FILE_NOT_FOUND : ERROR_PATH_NOT_FOUND);
        return false;
    }
    FillEntry(*node, entry);
    return true;
}

bool MemoryFiles::ListFolder(std::string_view folder, std::vector<backend::DirEntry>* entries) {
    std::lock_guard<std::recursive_mutex> g(lock_);
    std::string key = Key(folder);
    DWORD err = 0;
    if (TakeFault(Op::List, key, &err)) {
        SetLastError(err);
        return false;
    }
    auto node = Find(key);
    if (!node || !node->directory) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return false;
    }
    // The root's key is already a backslash; adding another would match no key.
    std::string prefix = key == "\\" ? key : key + "\\";
    // The map is sorted, so keys sharing the prefix lie next to each other and the loop can stop
    // at the first that differs. Entries are appended to what the caller's list holds.
    for (auto it = nodes_.lower_bound(prefix); it != nodes_.end() && it->first.compare(0, prefix.size(), prefix) == 0;
         ++it) {
        // For "\game\", "\game\a.dat" is listed and "\game\save\b.dat" is not, because another
        // slash follows the prefix.
        if (it->first.find('\\', prefix.size()) != std::string::npos) continue;  // deeper down
        backend::DirEntry e;
        FillEntry(*it->second, &e);
        entries->push_back(std::move(e));
    }
    return true;
}

bool MemoryFiles::Move(std::string_view from, std::string_view to, DWORD flags) {
    std::lock_guard<std::recursive_mutex> g(lock_);
    std::string src = Key(from), dst = Key(to);
    DWORD err = 0;
    // Both keys are joined so that a rule can match either the source or the target; Copy does the
    // same.
    if (TakeFault(Op::Move, src + "|" + dst, &err)) {
        SetLastError(err);
        return false;
    }
    auto node = Find(src);
    if (!node) {
        SetLastError(ParentExists(src) ? ERROR_FILE_NOT_FOUND : ERROR_PATH_NOT_FOUND);
        return false;
    }
    auto target = Find(dst);
    if (target && !(flags & MOVEFILE_REPLACE_EXISTING)) {
        SetLastError(ERROR_ALREADY_EXISTS);
        return false;
    }
    if (target && target->directory) {
        SetLastError(ERROR_ACCESS_DENIED);
        return false;
    }
    if (!ParentExists(dst)) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return false;
    }
    // A change of spelling only, such as "Save.dat" to "SAVE.DAT". The file counts as its own
    // target, so this point is reached only with MOVEFILE_REPLACE_EXISTING.
    if (src == dst) {
        node->name = std::string(to);
        return true;
    }
    // Entries are taken out first and put back after the loop, so that the loop can't meet keys it
    // has just added.
    std::vector<std::pair<std::string, std::shared_ptr<Node>>> moved;
    std::string prefix = src + "\\";
    for (auto it = nodes_.begin(); it != nodes_.end();) {
        if (it->first == src || it->first.compare(0, prefix.size(), prefix) == 0) {
            // Swaps the front of the key: moving "\game\a" to "\game\b" turns "\game\a\x.dat" into
            // "\game\b" plus "\x.dat".
            moved.emplace_back(dst + it->first.substr(src.size()), it->second);
            it = nodes_.erase(it);
        } else {
            ++it;
        }
    }
    for (auto& [k, n] : moved) {
        if (n == node) n->name = std::string(to);
        // The nodes themselves move, so open handles stay attached. A replaced target loses its
        // path but lives on for handles open on it.
        nodes_[k] = n;
    }
    return true;
}

bool MemoryFiles::Copy(std::string_view from, std::string_view to, bool fail_if_exists) {
    std::lock_guard<std::recursive_mutex> g(lock_);
    std::string src = Key(from), dst = Key(to);
    DWORD err = 0;
    if (TakeFault(Op::Copy, src + "|" + dst, &err)) {
        SetLastError(err);
        return false;
    }
    auto node = Find(src);
    if (!node || node->directory) {
        SetLastError(node ? ERROR_ACCESS_DENIED : ParentExists(src) ? ERROR_FILE_NOT_FOUND : ERROR_PATH_NOT_FOUND);
        return false;
    }
    auto target = Find(dst);
    if (target && (fail_if_exists || target->directory)) {
        SetLastError(target->directory ? ERROR_ACCESS_DENIED : ERROR_FILE_EXISTS);
        return false;
    }
    if (!ParentExists(dst)) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return false;
    }
    // The space has to cover the whole file before a node is made, so a partial copy never
    // appears.
    if (TakeSpace(node->data.size()) < node->data.size()) {
        SetLastError(ERROR_DISK_FULL);
        return false;
    }
    // Copies the bytes and the write time into a node of its own; later writes to one file don't
    // show in the other.
    auto n = std::make_shared<Node>(*node);
    n->name = std::string(to);
    nodes_[dst] = n;
    return true;
}

UINT MemoryFiles::CreateTempFile(std::string_view folder, std::string_view prefix, std::string* path) {
    std::lock_guard<std::recursive_mutex> g(lock_);
    DWORD err = 0;
    if (TakeFault(Op::TempName, Key(folder), &err)) {
        SetLastError(err);
        return 0;
    }
    // The lock stays held throughout; calls the helper makes back into this object can take it
    // again because it is recursive.
    return backend::CreateTempFileWith(*this, folder, prefix, path);
}

MemoryFiles& Files() {
    // One disk shared by all callers, built with the base folders on first use; Clear restores
    // that state.
    static MemoryFiles fs;
    return fs;
}

}  // namespace platform::fake
