// The backlog's pages, oldest first. The backlog keeps every page since the
// scenario started, and a long play records tens of thousands; only the
// newest kPagesInMemory stay in memory, older ones are written to a file of
// the temporary folder (made when the first page goes there, deleted when the
// pages are cleared or the program ends) and read back when the view shows
// them. Where the file cannot be written, pages stay in memory.
#pragma once
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <utility>

#include <vector>

#include "media/text/font_desc.h"
#include "platform/win32/types.h"

namespace scenario {

struct BacklogPage {
    std::string name;  // empty: no name plate
    std::string face;
    std::vector<std::string> voices;
    D3DFontDesc fontDesc{};
    std::vector<std::string> lines;  // one per text command, global words expanded
    // A page longer than a row of the view goes on in the next page: its
    // first line is then the rest of a text (laid out as a continued line)
    // and it starts in the colour that text had reached.
    bool continuesText = false;
    uint32_t startColour = 0;
};

class BacklogPages {
public:
    // Pages kept in memory: the newest, which the view shows most.
    static constexpr size_t kPagesInMemory = 100;
    // Pages read back from the file and kept: a pointer the store gave out
    // stays valid until this many other pages have been read back (the view
    // reads four at a time).
    static constexpr size_t kPagesReadBack = 16;

    BacklogPages();
    ~BacklogPages();
    BacklogPages(const BacklogPages&) = delete;
    BacklogPages& operator=(const BacklogPages&) = delete;

    size_t size() const { return on_disk_ + recent_.size(); }
    bool empty() const { return size() == 0; }
    void push_back(std::unique_ptr<BacklogPage> page);
    void clear();
    // The page at `index` (below size()); a page that cannot be read back
    // from the file comes as an empty page (logged).
    const BacklogPage* operator[](size_t index) const;
    const BacklogPage* front() const { return (*this)[0]; }
    const BacklogPage* back() const;
    // Pages now held in memory (the newest and those read back).
    size_t InMemory() const { return recent_.size() + read_back_.size(); }
    // Pages written to the file.
    size_t OnDisk() const { return on_disk_; }

    class const_iterator {
    public:
        const_iterator(const BacklogPages* pages, size_t index) : pages_(pages), index_(index) {}
        const BacklogPage* operator*() const { return (*pages_)[index_]; }
        const_iterator& operator++() {
            ++index_;
            return *this;
        }
        bool operator==(const const_iterator& o) const { return index_ == o.index_; }
        bool operator!=(const const_iterator& o) const { return index_ != o.index_; }

    private:
        const BacklogPages* pages_;
        size_t index_;
    };
    const_iterator begin() const { return {this, 0}; }
    const_iterator end() const { return {this, size()}; }

private:
    // Writes the oldest page in memory to the file; false when it cannot
    // (the page then stays in memory, and so do all later ones).
    bool MoveOldestToDisk();
    const BacklogPage* ReadBack(size_t index) const;
    void CloseFile();

    std::deque<std::unique_ptr<BacklogPage>> recent_;  // pages on_disk_ .. size() - 1
    size_t on_disk_ = 0;                                // pages 0 .. on_disk_ - 1 are in the file
    bool disk_failed_ = false;                          // stop writing pages out
    // The file: each page's record, and for page i at 16 * i of the index
    // file its record's offset and size.
    win::HANDLE data_ = nullptr;
    win::HANDLE index_ = nullptr;
    uint64_t data_size_ = 0;
    mutable std::deque<std::pair<size_t, std::unique_ptr<BacklogPage>>> read_back_;  // newest last
};

// A page's record as the file keeps it, and back; false when `record` is
// not one whole page.
std::string EncodeBacklogPage(const BacklogPage& page);
bool DecodeBacklogPage(const std::string& record, BacklogPage* page);

}  // namespace scenario
