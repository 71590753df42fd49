// The title data: the tables the title screen keeps beside its items for the
// whole run. The gallery entries (up to eight "+"-separated picture or scene
// names each), one flag byte per entry (bit k: name k has been seen), the
// balloon texts of gallery items, and the page counters of the title's modes.
// The seen names persist in the title flag file, stored scrambled with a code
// that the title script loads from a data file. The scrambling only keeps the
// file from being read at a glance; nothing relies on it for secrecy.
//
// The flag file has its own number in the save folder, 990 (save990.dat),
// outside the slot files 1-111 and beside the other fixed files (900, 901,
// 980): saving a slot never overwrites the flags and the flags never
// overwrite a slot, whatever number the script asks for.
//
// Main thread only.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace menus {

// The flag file's number for path key 6; the number a script gives is not used.
inline constexpr int kTitleFlagFileNumber = 990;
int TitleFlagFileNumber(int requested);

// The scrambling period: the running value is refreshed (negated or
// complemented) every 16 words (64 bytes) of the body. Reading and writing use
// the same period.
inline constexpr uint32_t kTitleScramblePeriod = 16;

// Scrambles or unscrambles (the same XOR either way) `size` bytes of a flag
// file body in place. Method 0 leaves the bytes; 1 and 2 scramble; any other
// method fails.
bool ScrambleTitleFlags(uint32_t method, uint32_t start, uint8_t* body, size_t size, uint32_t code);

// The most title modes the page tables hold (modes 0 to kMaxTitleModes - 1):
// a page or page count for a mode past them is refused with a log line, and
// a page data file with more modes is not loaded.
inline constexpr int kMaxTitleModes = 256;

struct STitleData {
    std::string flagPath;
    std::vector<uint8_t> seenNames;  // each name followed by a zero byte
    std::vector<uint8_t> flags;      // one byte per entry of `names`
    std::vector<std::string> names;
    std::vector<std::string> balloons;
    uint32_t scrambleCode = 0;
    int mode = -1;
    std::vector<int> pages;
    std::vector<int> pageMax;
    int menuEntry = -1;

    // Loaders of the data files (path key 10, bare names); false on failure.
    bool LoadName(const char* file);
    bool LoadBalloon(const char* file);
    bool LoadPage(const char* file);
    bool LoadScrambleCode(const char* file);
    // Reads the flag file (and writes it again with a fresh start value).
    bool LoadFlag(int number);
    bool SaveFlags();

    bool FindFlag(const char* name) const;
    bool SetMeFlag(const char* name, bool save);
    int GetSave99Flag(int index) const;
    void SetSave99Flag(int index, int value);

    int GetPage() const;
    void SetPage(int page);
    void SetPageMax(int count);
    // +1 next, -1 previous; wraps at both ends.
    void StepPage(int step);

    // The gallery state of an entry: 2 open (its flag byte is not 0), 1
    // locked, -1 none (no entry, or a placeholder beginning with "*").
    int EntryState(int index) const;
    // The "+"-separated names of an entry (empty for an index past the end).
    std::vector<std::string> EntryNames(int index) const;
};

// The one title data of the run.
STitleData& title_data();

}  // namespace menus
