/*
 * Loads the title's tables from data files and turns them into gallery states, balloon texts and
 * page counts, all kept in one shared STitleData. LoadName and LoadScrambleCode have to run before
 * LoadFlag, which sizes the flag bytes from the names and needs the code to unscramble the saved
 * list. The flag file holds the seen names, not the flag bytes, so loading replays each name
 * through SetMeFlag to set its bit. SetMeFlag in turn records each newly seen name for SaveFlags
 * to write. The page methods work on the entry selected by the current mode.
 */
#include "menus/title_data.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "foundation/files/file_io.h"
#include "foundation/files/path_keys.h"
#include "foundation/system/log.h"
#include "foundation/system/random.h"
#include "foundation/system/state_reset.h"
#include "platform/win32/text.h"

namespace menus {

namespace {

constexpr size_t kTitleRecordSize = 64;
// Two words stored in the clear, the method and then the start value, since unscrambling the body
// needs both.
constexpr size_t kFlagHeaderSize = 8;
// One name for each bit of an entry's flag byte.
constexpr size_t kMaxNamesPerEntry = 8;

// Built on the first call, so static initialisers can use it whatever their order. A reset assigns
// over the same object, so references from title_data() stay valid.
STitleData& title_data_storage() {
    static STitleData d;
    return d;
}
const foundation::StateReset kTitleDataReset("menus.title_data", foundation::kSubsystemLayer,
                                             [] { title_data_storage() = STitleData{}; });

// A data file of path key 10 by its bare name; an empty buffer when the name
// is refused or the file cannot be read (both logged).
owned_file_buffer_t LoadTitleDataFile(const char* file) {
    const resource_path_t path = resource_path_t::from_key(10, file ? file : "");
    if (path.empty()) return {};
    return load_file_owned(path);
}

// One text per 64-byte record, each cut at its first zero byte.
std::vector<std::string> TitleRecordTexts(const owned_file_buffer_t& file) {
    std::vector<std::string> out;
    // A trailing partial record is dropped: 130 bytes give two texts.
    const size_t count = file.size() / kTitleRecordSize;
    out.reserve(count);
    for (size_t i = 0; i < count; ++i) {
        const char* record = file.text() + i * kTitleRecordSize;
        // The limit matters for a text that fills its record and has no zero byte: it becomes 64
        // characters long.
        out.emplace_back(record, strnlen(record, kTitleRecordSize));
    }
    return out;
}

// Copying the bytes lets p have any alignment.
uint32_t ReadWord(const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

// The "+"-separated names of an entry text; empty pieces are no names.
std::vector<std::string> SplitTitleEntry(const std::string& text) {
    std::vector<std::string> out;
    size_t at = 0;
    while (at <= text.size()) {
        size_t end = text.find('+', at);
        if (end == std::string::npos) end = text.size();
        // Empty pieces take no bit number: "a++b" gives a bit 0 and b bit 1. At the end of the
        // text, at becomes size + 1, which ends the loop.
        if (end > at) out.push_back(text.substr(at, end - at));
        at = end + 1;
    }
    return out;
}

// The walk of FindFlag and SetMeFlag: the entry and bit of the first entry
// name equal to `name` (ASCII case ignored); false when none.
bool FindTitleEntryOfName(const STitleData& d, const char* name, const char* who, size_t* entry, int* bit) {
    if (d.names.empty() || !name || !*name || *name == '*') return false;
    // Bounded by both lists, because LoadName can replace the names while the flags keep their old
    // length. The lowest entry holding the name wins, so a repeat in a later entry is not reached.
    for (size_t i = 0; i < d.flags.size() && i < d.names.size(); ++i) {
        const std::vector<std::string> parts = SplitTitleEntry(d.names[i]);
        for (size_t k = 0; k < parts.size(); ++k) {
            // A ninth name has no bit in the flag byte. The break leaves only this entry, and the
            // search goes on with the next one.
            if (k == kMaxNamesPerEntry) {
                log_printf("Title: %s error: item(\"%s\") fname(\"%s\")", who, d.names[i].c_str(), name);
                break;
            }
            if (win::lstrcmpiA(parts[k].c_str(), name) == 0) {
                *entry = i;
                *bit = int(k);
                return true;
            }
        }
    }
    return false;
}

}  // namespace

STitleData& title_data() { return title_data_storage(); }

int TitleFlagFileNumber(int) { return kTitleFlagFileNumber; }

// The running value depends on start and code but not on the data, which is why the same call
// undoes itself. With method 2, start 0 and code 5, the first word is XORed with 4 (0xFFFFFFFF +
// 5, wrapped) and the second with 9. The last size % 4 bytes stay as they are.
bool ScrambleTitleFlags(uint32_t method, uint32_t start, uint8_t* body, size_t size, uint32_t code) {
    if (method == 0) return true;
    if (method != 1 && method != 2) return false;
    uint32_t r = start;
    const size_t words = size / 4;
    for (size_t i = 0; i < words; ++i) {
        // Also runs before the first word, as 0 % 16 is 0. Method 1 turns any nonzero value into 0
        // and zero into 1.
        if (i % kTitleScramblePeriod == 0) r = method == 1 ? (r == 0 ? 1u : 0u) : ~r;
        r += code;
        uint32_t w = ReadWord(body + i * 4) ^ r;
        std::memcpy(body + i * 4, &w, 4);
    }
    return true;
}

bool STitleData::LoadName(const char* file) {
    owned_file_buffer_t data = LoadTitleDataFile(file);
    if (!data || data.size() < kTitleRecordSize) return false;
    names = TitleRecordTexts(data);
    return true;
}

bool STitleData::LoadBalloon(const char* file) {
    const resource_path_t path = resource_path_t::from_key(10, file ? file : "");
    if (path.empty()) return false;
    // A missing balloon file counts as success and keeps the present texts, while a file that
    // exists but is too short fails.
    if (!locate_file(path)) return true;
    owned_file_buffer_t data = load_file_owned(path);
    if (!data || data.size() < kTitleRecordSize) return false;
    balloons = TitleRecordTexts(data);
    return true;
}

bool STitleData::LoadPage(const char* file) {
    owned_file_buffer_t data = LoadTitleDataFile(file);
    if (!data || data.size() < 4) return false;
    const size_t count = data.size() / 4;
    if (count > size_t(kMaxTitleModes)) {
        log_printf("Title: the page data hold %zu modes, more than a title has (%d)", count, kMaxTitleModes);
        return false;
    }
    // The table only grows here: a shorter file leaves the counts of later modes alone.
    if (pageMax.size() < count) pageMax.resize(count, 0);
    for (size_t i = 0; i < count; ++i) pageMax[i] = int32_t(ReadWord(static_cast<const uint8_t*>(data.data()) + i * 4));
    // With no current mode, GetPage gives -1 and the setters store nothing until a mode is set.
    mode = -1;
    return true;
}

bool STitleData::LoadScrambleCode(const char* file) {
    owned_file_buffer_t data = LoadTitleDataFile(file);
    if (!data || data.size() < 4) return false;
    scrambleCode = ReadWord(static_cast<const uint8_t*>(data.data()));
    return true;
}

bool STitleData::LoadFlag(int number) {
    const char* built = make_path(6, TitleFlagFileNumber(number));
    flagPath = built ? built : "";
    seenNames.clear();
    // A zero code stands for none loaded, here and in SaveFlags.
    if (names.empty() || scrambleCode == 0) {
        flags.clear();
        return false;
    }
    // From here a missing or too short file still returns true, with every entry unseen.
    flags.assign(names.size(), 0);
    const resource_path_t path = resource_path_t::program_built(flagPath);
    if (flagPath.empty() || !locate_file(path)) return true;
    owned_file_buffer_t file = load_file_owned(path);
    // The shortest useful body is one character and its zero byte.
    if (!file || file.size() < kFlagHeaderSize + 2) return true;
    const uint8_t* bytes = static_cast<const uint8_t*>(file.data());
    std::vector<uint8_t> body(bytes + kFlagHeaderSize, bytes + file.size());
    if (!ScrambleTitleFlags(ReadWord(bytes), ReadWord(bytes + 4), body.data(), body.size(), scrambleCode))
        return false;
    size_t at = 0;
    while (at < body.size()) {
        const size_t end = std::find(body.begin() + long(at), body.end(), uint8_t(0)) - body.begin();
        const std::string name(reinterpret_cast<const char*>(body.data()) + at, end - at);
        // Not saved inside the loop, which would rewrite the file once per name. A name that
        // matches no entry is skipped and so is absent from the file written below.
        SetMeFlag(name.c_str(), false);
        at = end + 1;
    }
    SaveFlags();
    return true;
}

bool STitleData::SaveFlags() {
    if (seenNames.empty() || scrambleCode == 0 || flagPath.empty()) return false;
    const uint32_t start = global_xorshift128().next();
    const uint32_t method = 2;
    std::vector<uint8_t> file(kFlagHeaderSize);
    std::memcpy(file.data(), &method, 4);
    std::memcpy(file.data() + 4, &start, 4);
    // The names are copied behind the header first, so the scrambling works on the copy and
    // seenNames stays readable.
    file.insert(file.end(), seenNames.begin(), seenNames.end());
    ScrambleTitleFlags(method, start, file.data() + kFlagHeaderSize, seenNames.size(), scrambleCode);
    return save_file(flagPath.c_str(), file.data(), win::DWORD(file.size()));
}

bool STitleData::FindFlag(const char* name) const {
    size_t entry = 0;
    int bit = 0;
    if (!FindTitleEntryOfName(*this, name, "FindFlag", &entry, &bit)) return false;
    return (flags[entry] >> bit) & 1;
}

// Returns whether the name belongs to an entry, not whether the flag changed or the save worked.
bool STitleData::SetMeFlag(const char* name, bool save) {
    size_t entry = 0;
    int bit = 0;
    if (!FindTitleEntryOfName(*this, name, "SetMeFlag", &entry, &bit)) return false;
    // Leaving here keeps a name from being added to seenNames twice.
    if ((flags[entry] >> bit) & 1) return true;
    flags[entry] = uint8_t(flags[entry] | (1u << bit));
    seenNames.insert(seenNames.end(), name, name + std::strlen(name));
    seenNames.push_back(0);
    if (save) SaveFlags();
    return true;
}

int STitleData::GetSave99Flag(int index) const {
    return index >= 0 && size_t(index) < flags.size() ? flags[size_t(index)] : 0;
}

void STitleData::SetSave99Flag(int index, int value) {
    if (index < 0 || size_t(index) >= flags.size()) return;
    // Keeps the low eight bits: 256 stores 0 and -1 stores 255.
    flags[size_t(index)] = uint8_t(value & 0xFF);
    SaveFlags();
}

int STitleData::GetPage() const { return mode >= 0 && size_t(mode) < pages.size() ? pages[size_t(mode)] : -1; }

namespace {
// The entry of the current mode in a page table, grown to hold it; null (a
// log line for a mode past the last one) when nothing is stored.
int* TitleModeEntry(std::vector<int>& table, int mode, const char* what) {
    if (mode < 0) return nullptr;
    if (mode >= kMaxTitleModes) {
        log_printf("Title: %s of mode %d is refused: a title has modes 0 to %d", what, mode, kMaxTitleModes - 1);
        return nullptr;
    }
    // Growing for mode 5 makes six entries, the new ones 0. The returned pointer holds only until
    // the table grows again.
    if (table.size() < size_t(mode) + 1) table.resize(size_t(mode) + 1, 0);
    return &table[size_t(mode)];
}
}  // namespace

void STitleData::SetPage(int page) {
    if (int* entry = TitleModeEntry(pages, mode, "the page")) *entry = page;
}

void STitleData::SetPageMax(int count) {
    if (int* entry = TitleModeEntry(pageMax, mode, "the page count")) *entry = count;
}

void STitleData::StepPage(int step) {
    // A page count of -1 turns stepping off for the mode.
    if (mode < 0 || size_t(mode) >= pageMax.size() || pageMax[size_t(mode)] == -1) return;
    const int last = pageMax[size_t(mode)];
    // Wide, so that a step past the largest page wraps instead of overflowing.
    const int64_t p = int64_t(GetPage()) + step;
    // Pages run from 1 to last. With last 3, stepping +1 from 3 gives 1 and -1 from 1 gives 3. A
    // larger step lands on the end page and does not carry the remainder: 2 + 5 also gives 1.
    SetPage(p < 1 ? last : p > last ? 1 : int(p));
}

int STitleData::EntryState(int index) const {
    if (index < 0 || size_t(index) >= names.size()) return -1;
    const std::string& text = names[size_t(index)];
    if (!text.empty() && text[0] == '*') return -1;
    // An entry without a flag byte yet counts as locked. One seen name is enough to open an entry,
    // as any set bit makes the byte nonzero.
    const uint8_t flag = size_t(index) < flags.size() ? flags[size_t(index)] : 0;
    return flag != 0 ? 2 : 1;
}

std::vector<std::string> STitleData::EntryNames(int index) const {
    if (index < 0 || size_t(index) >= names.size()) return {};
    return SplitTitleEntry(names[size_t(index)]);
}

}  // namespace menus
