/*
 * Keeps a growing list of pages while holding few of them in memory. New pages join recent_; the
 * oldest beyond the limit is encoded as a byte record for a data file, with its offset and size
 * going to an index file. Reading a page numbered below on_disk_ goes through ReadBack, which
 * tries a small cache, then the index entry, then the record. on_disk_ is the border between the
 * two halves and grows as recent_ shrinks, so a page keeps its number when it moves.
 */
#include "scenario/backlog_pages.h"

#include <cstring>
#include <type_traits>

#include "foundation/system/log.h"
#include "platform/win32/files.h"

namespace scenario {

namespace {

// Decoding copies the raw bytes back over an existing object, which C++ allows only for a
// trivially copyable type.
static_assert(std::is_trivially_copyable_v<D3DFontDesc>, "a font description is kept as its bytes");

// Two 64-bit values, so the entry of page 3 starts at byte 48. It has to match the size of entry
// in MoveOldestToDisk and ReadBack.
constexpr uint64_t kIndexRecord = 16;  // a page's offset and size in the data file

void PutU32(std::string& out, uint32_t v) { out.append(reinterpret_cast<const char*>(&v), sizeof v); }
// The length goes first, so the text may hold zero bytes: "ab" takes six bytes in all.
void PutString(std::string& out, const std::string& s) {
    PutU32(out, uint32_t(s.size()));
    out += s;
}
void PutStrings(std::string& out, const std::vector<std::string>& v) {
    PutU32(out, uint32_t(v.size()));
    for (const std::string& s : v) PutString(out, s);
}

// Reads a record front to back; every read checks what is left.
struct Reader {
    const std::string& in;
    // Advances only after a check, so it never passes in.size() and the subtractions from the size
    // cannot wrap.
    size_t at = 0;
    bool U32(uint32_t* v) {
        if (in.size() - at < sizeof *v) return false;
        std::memcpy(v, in.data() + at, sizeof *v);
        at += sizeof *v;
        return true;
    }
    bool String(std::string* s) {
        uint32_t n = 0;
        if (!U32(&n) || in.size() - at < n) return false;
        s->assign(in.data() + at, n);
        at += n;
        return true;
    }
    // Checking the count before the resize keeps a damaged one from claiming huge memory: with 40
    // bytes left, at most 10 strings pass.
    bool Strings(std::vector<std::string>* v) {
        uint32_t n = 0;
        // Each string takes at least its length's four bytes.
        if (!U32(&n) || (in.size() - at) / sizeof(uint32_t) < n) return false;
        v->resize(n);
        for (std::string& s : *v)
            if (!String(&s)) return false;
        return true;
    }
};

bool WriteAll(win::HANDLE h, const void* data, size_t size) {
    win::DWORD done = 0;
    return win::WriteFile(h, data, win::DWORD(size), &done, nullptr) && done == size;
}

// The offset is handed over in two halves: 0x100000010 becomes Offset 0x10 and OffsetHigh 1. A
// short read counts as a failure.
bool ReadAllAt(win::HANDLE h, void* data, size_t size, uint64_t offset) {
    win::OVERLAPPED at;
    at.Offset = win::DWORD(offset & 0xFFFFFFFFu);
    at.OffsetHigh = win::DWORD(offset >> 32);
    win::DWORD done = 0;
    return win::ReadFile(h, data, win::DWORD(size), &done, &at) && done == size;
}

// A new file of the temporary folder, opened to read and write, its name
// deleted at once: the file lives as long as the handle (to the end of the
// program at the latest, however it ends); null when none could be made.
win::HANDLE MakeTemporaryFile() {
    char folder[win::MAX_PATH] = {};
    char name[win::MAX_PATH] = {};
    const win::DWORD n = win::GetTempPathA(win::MAX_PATH, folder);
    // GetTempPathA returns the length it needs when the buffer is too small, hence the upper test.
    // GetTempFileNameA, given 0, creates the file itself under a free name, so CREATE_ALWAYS opens
    // one that already exists.
    if (n == 0 || n >= win::MAX_PATH || win::GetTempFileNameA(folder, "blg", 0, name) == 0) return nullptr;
    win::HANDLE h = win::CreateFileA(name, win::GENERIC_READ | win::GENERIC_WRITE, 0, nullptr, win::CREATE_ALWAYS,
                                     win::FILE_ATTRIBUTE_TEMPORARY, nullptr);
    win::DeleteFileA(name);
    return h == win::INVALID_HANDLE_VALUE ? nullptr : h;
}

}  // namespace

std::string EncodeBacklogPage(const BacklogPage& page) {
    std::string out;
    PutString(out, page.name);
    PutString(out, page.face);
    PutStrings(out, page.voices);
    out.append(reinterpret_cast<const char*>(&page.fontDesc), sizeof page.fontDesc);
    PutStrings(out, page.lines);
    PutU32(out, page.continuesText ? 1 : 0);
    PutU32(out, page.startColour);
    return out;
}

// Fields are read in the order EncodeBacklogPage puts them; change both together. After a failure
// the page may be half filled, which is why ReadBack then replaces it with an empty one.
bool DecodeBacklogPage(const std::string& record, BacklogPage* page) {
    Reader r{record};
    if (!r.String(&page->name) || !r.String(&page->face) || !r.Strings(&page->voices)) return false;
    if (record.size() - r.at < sizeof page->fontDesc) return false;
    std::memcpy(&page->fontDesc, record.data() + r.at, sizeof page->fontDesc);
    r.at += sizeof page->fontDesc;
    uint32_t continues = 0;
    if (!r.Strings(&page->lines) || !r.U32(&continues) || continues > 1 || !r.U32(&page->startColour)) return false;
    page->continuesText = continues == 1;
    // Bytes left over mean the record is not one whole page.
    return r.at == record.size();
}

BacklogPages::BacklogPages() = default;

BacklogPages::~BacklogPages() { CloseFile(); }

void BacklogPages::CloseFile() {
    for (win::HANDLE* h : {&data_, &index_}) {
        if (*h) win::CloseHandle(*h);
        *h = nullptr;
    }
    data_size_ = 0;
}

// With 100 pages in memory, the next push sends the oldest one out. After a failed write the loop
// is not entered again until clear().
void BacklogPages::push_back(std::unique_ptr<BacklogPage> page) {
    recent_.push_back(std::move(page));
    while (recent_.size() > kPagesInMemory && !disk_failed_)
        if (!MoveOldestToDisk()) disk_failed_ = true;
}

// Pointers given out earlier become invalid here. Writing to disk gets a new chance with the next
// pages.
void BacklogPages::clear() {
    recent_.clear();
    read_back_.clear();
    on_disk_ = 0;
    disk_failed_ = false;
    CloseFile();
}

bool BacklogPages::MoveOldestToDisk() {
    if (!data_) {
        data_ = MakeTemporaryFile();
        index_ = data_ ? MakeTemporaryFile() : nullptr;
        // Either both files exist or neither does, so testing data_ above is enough.
        if (!index_) {
            log_printf("Backlog: no temporary file for older pages; they stay in memory");
            CloseFile();
            return false;
        }
    }
    const std::string record = EncodeBacklogPage(*recent_.front());
    const uint64_t entry[2] = {data_size_, record.size()};
    if (!WriteAll(data_, record.data(), record.size()) || !WriteAll(index_, entry, sizeof entry)) {
        // What was written of this page lies past the pages counted, and is
        // never read.
        log_printf("Backlog: the temporary file of older pages could not be written; they stay in memory");
        return false;
    }
    // The counts change only after both writes succeeded; until then the page is still owned by
    // recent_.
    data_size_ += record.size();
    recent_.pop_front();
    ++on_disk_;
    return true;
}

// Needs at least one page, since size() - 1 would wrap at zero.
const BacklogPage* BacklogPages::back() const { return recent_.empty() ? (*this)[size() - 1] : recent_.back().get(); }

// With on_disk_ at 5, index 7 is recent_[2]. A pointer to a page in memory ends when that page is
// moved to disk.
const BacklogPage* BacklogPages::operator[](size_t index) const {
    if (index >= on_disk_) return recent_[index - on_disk_].get();
    return ReadBack(index);
}

const BacklogPage* BacklogPages::ReadBack(size_t index) const {
    for (auto it = read_back_.begin(); it != read_back_.end(); ++it)
        if (it->first == index) {
            // The newest read last: the least recently used goes first.
            auto kept = std::move(*it);
            read_back_.erase(it);
            read_back_.push_back(std::move(kept));
            return read_back_.back().second.get();
        }
    auto page = std::make_unique<BacklogPage>();
    uint64_t entry[2] = {0, 0};
    std::string record;
    // The entry is checked against data_size_ before the record is sized from it; subtracting
    // instead of adding avoids an overflow.
    bool ok = ReadAllAt(index_, entry, sizeof entry, index * kIndexRecord) && entry[0] <= data_size_ &&
              entry[1] <= data_size_ - entry[0];
    if (ok) {
        record.resize(size_t(entry[1]));
        ok = ReadAllAt(data_, record.data(), record.size(), entry[0]) && DecodeBacklogPage(record, page.get());
    }
    if (!ok) {
        log_printf("Backlog: page %zu could not be read back from its temporary file", index);
        *page = BacklogPage{};
    }
    // A page that failed is cached too, as an empty one, so it is not read and logged again while
    // it stays here.
    read_back_.emplace_back(index, std::move(page));
    if (read_back_.size() > kPagesReadBack) read_back_.pop_front();
    return read_back_.back().second.get();
}

}  // namespace scenario
