#include "scenario/script_variables.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>
#include <sstream>

#include "foundation/files/file_io.h"
#include "foundation/files/game_data_peers.h"
#include "foundation/files/packed.h"
#include "foundation/files/path_keys.h"
#include "foundation/files/save_slots.h"
#include "foundation/system/log.h"
#include "foundation/system/state_reset.h"
#include "platform/win32/files.h"
#include "platform/win32/little_endian.h"
#include "scenario/neighbours.h"
#include "scenario/save_snapshot.h"
#include "scenario/scenario_services.h"
#include "scenario/scenario_state.h"
#include "scenario/script_stack.h"

namespace scenario {

namespace {

constexpr uint32_t kScriptBlockMagic = 0x20524353u;  // "SCR "
constexpr size_t kScriptBlockHeader = 12;
constexpr int kReadMarksFile = 900;
constexpr int kChosenOptionsFile = 901;
constexpr int kReplayCountsPageFlag = 11;

// What the record files (900 read marks, 901 chosen options) may hold. A game
// has some hundreds of script files, a script some thousands of texts and a
// few dozen choices; the caps are far above that and keep a hostile file's
// memory small (the parsed entries of a file at the byte cap stay under about
// 30 MB, the largest growth being a 24-byte list from 4 bytes of input).
constexpr uint32_t kRecordFileMaxBytes = 4u << 20;  // unpacked bytes of one file
constexpr uint32_t kRecordMaxScripts = 65536;       // entries (script files) of one file
constexpr uint32_t kReadMarkMaxBytes = 65536;       // mark bytes of one script: 524,288 texts
constexpr uint32_t kChoiceMaxLists = 4096;          // choice numbers of one script
constexpr uint32_t kChoiceMaxCodes = 4096;          // codes recorded for one choice

// The most script variables a save's script block may hold: a game keeps some
// hundreds; each read takes about 100 bytes of memory for its 9 bytes or more.
constexpr size_t kMaxScriptVariables = 65536;

struct variables_state_t {
    VariableMap script;
    VariableMap global;
    char words[2][4096] = {};
    int next_word = 0;
};

variables_state_t& vars() {
    static variables_state_t v;
    return v;
}

// The read marks and the chosen options belong to the installation: loaded on
// their first use in a run and only ever grown.
struct records_state_t {
    bool marks_loaded = false;
    std::vector<ReadMarkEntry> marks;
    bool last_text_unread = false;
    bool marks_dirty = false;
    int last_marked_bit = -1;
    bool choices_loaded = false;
    std::vector<ChoiceRecordEntry> choices;
};

records_state_t& records() {
    static records_state_t r;
    return r;
}

uint64_t int_cell(int32_t value) { return uint64_t(uint32_t(value)); }
uint64_t real_cell(double value) {
    uint64_t cell;
    std::memcpy(&cell, &value, sizeof cell);
    return cell;
}
double cell_real(uint64_t cell) {
    double value;
    std::memcpy(&value, &cell, sizeof value);
    return value;
}
int32_t cell_int(uint64_t cell) { return int32_t(uint32_t(cell & 0xFFFFFFFFu)); }

const uint64_t* find(const VariableMap& map, const char* name) {
    auto it = map.find(name ? name : "");
    return it == map.end() ? nullptr : &it->second;
}

bool same_name(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        unsigned char x = (unsigned char)a[i], y = (unsigned char)b[i];
        if (x >= 'A' && x <= 'Z') x = (unsigned char)(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = (unsigned char)(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

std::string record_path(int number) { return slot_file_path(kSavePathKey, number, ".dat"); }

bool file_exists(const std::string& path) {
    return !path.empty() && win::GetFileAttributesA(path.c_str()) != win::INVALID_FILE_ATTRIBUTES;
}

enum class record_read_t { missing, read, unreadable };

// A record file written as a packed blob by earlier versions starts with the
// blob's magic and version; a plain table never does (its entry count would be
// 83,546, past the cap).
bool is_packed_record(const uint8_t* file, size_t size) {
    return file && size >= 4 && file[0] == 'Z' && file[1] == 'F' && file[2] == 1 && file[3] == 0;
}

// Parses a record file's bytes: the plain table, or the packed blob of an
// earlier version unpacked first (capped); false, logged, for a file past a
// cap, a damaged one or one that runs out of memory.
template <class Entry>
bool parse_record(const uint8_t* file, size_t size, bool (*parse)(const uint8_t*, size_t, std::vector<Entry>*),
                  std::vector<Entry>* out) {
    out->clear();
    void* unpacked_data = nullptr;
    const uint8_t* data = file;
    if (is_packed_record(file, size)) {
        win::DWORD unpacked = 0;
        unpacked_data = unpack_blob(file, size, &unpacked, kRecordFileMaxBytes);
        if (!unpacked_data) return false;
        data = static_cast<const uint8_t*>(unpacked_data);
        size = unpacked;
    } else if (size > kRecordFileMaxBytes) {
        log_printf("%s:%s: error. %zu bytes are past the cap of %u bytes.", "script", "ReadRecordFile", size,
                   kRecordFileMaxBytes);
        return false;
    }
    bool ok = false;
    try {
        ok = parse(data, size, out);
    } catch (const std::bad_alloc&) {
        log_printf("%s:%s: error. out of memory.", "script", "ReadRecordFile");
        out->clear();
    }
    if (unpacked_data) release_file_buffer(unpacked_data);
    return ok;
}

// The most copies of unreadable record files kept aside for one record file.
constexpr int kMaxBadRecordCopies = 100;

// Reads a record file; an unreadable or oversized one gives `unreadable` (the
// call that wanted it fails) and is moved aside (".bad", then ".bad2",
// ".bad3" ... so that an earlier copy is never replaced), so the next call
// starts a new file instead of losing the old one silently. When every name
// is taken the file stays where it is and nothing is recorded over it.
template <class Entry>
record_read_t read_record_file(int number, bool (*parse)(const uint8_t*, size_t, std::vector<Entry>*),
                               std::vector<Entry>* out) {
    const std::string path = record_path(number);
    if (!file_exists(path)) return record_read_t::missing;
    bool ok = false;
    try {
        const resource_path_t file_path = resource_path_t::program_built(path.c_str());
        file_info_t info;
        if (!locate_file(file_path, &info) || info.size > max_packed_blob_size(kRecordFileMaxBytes)) {
            log_printf("%s:%s: error. save%03d holds %llu bytes, past the cap of %llu.", "script", "ReadRecordFile",
                       number, static_cast<unsigned long long>(info.size),
                       static_cast<unsigned long long>(max_packed_blob_size(kRecordFileMaxBytes)));
        } else {
            win::DWORD size = 0;
            void* data = load_file(file_path, &size);
            ok = data && parse_record(static_cast<const uint8_t*>(data), size, parse, out);
            if (data) release_file_buffer(data);
        }
    } catch (const std::bad_alloc&) {
        log_printf("%s:%s: error. out of memory.", "script", "ReadRecordFile");
        ok = false;
    }
    if (ok) return record_read_t::read;
    out->clear();
    log_printf("%s:%s: error. save%03d is unreadable; it is kept aside and a new record starts.", "script",
               "ReadRecordFile", number);
    for (int copy = 1; copy <= kMaxBadRecordCopies; ++copy) {
        const std::string aside = path + ".bad" + (copy == 1 ? std::string() : std::to_string(copy));
        if (file_exists(aside)) continue;
        // Without MOVEFILE_REPLACE_EXISTING: a copy that appeared meanwhile stays too.
        win::MoveFileExA(path.c_str(), aside.c_str(), 0);
        return record_read_t::unreadable;
    }
    log_printf("%s:%s: error. save%03d stays: %d copies are kept aside already.", "script", "ReadRecordFile", number,
               kMaxBadRecordCopies);
    return record_read_t::unreadable;
}

bool write_record_file(int number, const std::vector<uint8_t>& bytes) {
    // A file past the cap would not read back: the one on disk stays instead.
    if (bytes.size() > kRecordFileMaxBytes) {
        log_printf("%s:%s: error. save%03d would hold %zu bytes, past the cap of %u.", "script", "WriteRecordFile",
                   number, bytes.size(), kRecordFileMaxBytes);
        return false;
    }
    const std::string path = record_path(number);
    return !path.empty() && save_file(path.c_str(), bytes.data(), win::DWORD(bytes.size()));
}

// A zero-terminated name inside [*pos, end); false when it runs to the end.
bool read_name(const uint8_t** pos, const uint8_t* end, std::string* name) {
    const uint8_t* zero = static_cast<const uint8_t*>(std::memchr(*pos, 0, size_t(end - *pos)));
    if (!zero) return false;
    name->assign(reinterpret_cast<const char*>(*pos), size_t(zero - *pos));
    *pos = zero + 1;
    return true;
}

bool read_u32(const uint8_t** pos, const uint8_t* end, uint32_t* value) {
    if (end - *pos < 4) return false;
    *value = le::read32(*pos);
    *pos += 4;
    return true;
}

}  // namespace

VariableMap& script_variables() { return vars().script; }
VariableMap& global_variables() { return vars().global; }

int32_t GetScriptVar(const char* name) {
    const uint64_t* cell = find(vars().script, name);
    return cell ? cell_int(*cell) : 0;
}
double GetScriptVarF(const char* name) {
    const uint64_t* cell = find(vars().script, name);
    return cell ? cell_real(*cell) : 0.0;
}
int32_t SetScriptVar(const char* name, int32_t value) {
    vars().script[name ? name : ""] = int_cell(value);
    return value;
}
void SetScriptVarF(const char* name, double value) { vars().script[name ? name : ""] = real_cell(value); }
void SetScriptVarRaw(const char* name, uint64_t cell) { vars().script[name ? name : ""] = cell; }
bool HasScriptVar(const char* name) { return find(vars().script, name) != nullptr; }
void ClearScriptVariableStore() { vars().script.clear(); }

int32_t GetGlobalVar(const char* name) {
    const uint64_t* cell = find(vars().global, name);
    return cell ? cell_int(*cell) : 0;
}
void SetGlobalVar(const char* name, int32_t value) { vars().global[name ? name : ""] = int_cell(value); }
bool HasGlobalVar(const char* name) { return find(vars().global, name) != nullptr; }
void InitGlobalVar() { vars().global.clear(); }

const char* GetGlobalWord(int n) {
    variables_state_t& v = vars();
    char* buffer = v.words[v.next_word];
    v.next_word ^= 1;
    buffer[0] = 0;
    const char* name = (n % 2 == 0) ? "Result" : "Code";
    switch (n) {
    case 0:
    case 1:
        std::snprintf(buffer, sizeof v.words[0], "%d", GetScriptVar(name));
        break;
    case 2:
    case 3:
        std::snprintf(buffer, sizeof v.words[0], "%u", uint32_t(GetScriptVar(name)));
        break;
    case 4:
    case 5: {
        std::ostringstream text;
        text << GetScriptVarF(name);
        std::snprintf(buffer, sizeof v.words[0], "%s", text.str().c_str());
        break;
    }
    default:
        log_printf("GetGlobalWord: error. no(%d)", n);
        break;
    }
    return buffer;
}

bool SaveVar(std::vector<uint8_t>& out) {
    // A block that its reader would refuse is not written.
    if (vars().script.size() > kMaxScriptVariables) {
        log_printf("%s:%s: error. %zu variables are more than a save holds (%zu).", "script", "SaveVar",
                   vars().script.size(), kMaxScriptVariables);
        return false;
    }
    const size_t start = out.size();
    le::append32(out, kScriptBlockMagic);
    le::append32(out, 1);
    le::append32(out, uint32_t(kScriptBlockHeader));
    for (const auto& [name, cell] : vars().script) {
        out.insert(out.end(), name.begin(), name.end());
        out.push_back(0);
        le::append64(out, cell);
    }
    le::store32(out.data() + start + 8, uint32_t(out.size() - start));
    return true;
}

bool SaveScriptData(std::vector<uint8_t>& out) {
    if (SaveVar(out)) return true;
    log_printf("%s:%s: error. SaveVar", "script", "SaveScriptData");
    return false;
}

bool SetScriptData(VariableMap& map, const uint8_t* block, size_t available, size_t* size_out) try {
    map.clear();
    if (!block || available < kScriptBlockHeader || le::read32(block) != kScriptBlockMagic) return false;
    const uint32_t total = le::read32(block + 8);
    if (total < kScriptBlockHeader || total > available) return false;
    VariableMap read;
    const uint8_t* pos = block + kScriptBlockHeader;
    const uint8_t* end = block + total;
    while (pos < end) {
        std::string name;
        if (!read_name(&pos, end, &name) || end - pos < 8) return false;
        read[name] = le::read64(pos);
        pos += 8;
        if (read.size() > kMaxScriptVariables) {
            log_printf("%s:%s: error. more than %zu variables.", "script", "SetScriptData", kMaxScriptVariables);
            return false;
        }
    }
    map = std::move(read);
    if (size_out) *size_out = total;
    return true;
} catch (const std::bad_alloc&) {
    map.clear();
    log_printf("%s:%s: error. out of memory.", "script", "SetScriptData");
    return false;
}

const uint8_t* LoadScriptData(const uint8_t* block, size_t available) {
    size_t total = 0;
    if (!SetScriptData(vars().script, block, available, &total)) {
        log_printf("%s:%s: error. Script::SetData", "script", "LoadScriptData");
        return nullptr;
    }
    ScenarioState& s = scenario_state();
    neighbours().PlayInterfaceSound("se001");
    s.loadEnabled = true;
    s.saveEnabled = true;
    s.systemFlags[2] = true;
    neighbours().StopMusic();
    s.musicRestart = true;
    s.systemFlags[13] = false;
    return block + total;
}

int SaveReplayBlock(std::vector<uint8_t>& out) {
    const ScenarioState& s = scenario_state();
    const size_t start = out.size();
    le::append32(out, 1);
    const bool counts = s.savePointReplayable && !s.systemFlags[kReplayCountsPageFlag];
    uint32_t pages = uint32_t(counts ? s.pagesSinceSavePoint : 0);
    // More pages than a load replays: the game goes on from its save point.
    if (pages > kMaxReplayPages) {
        log_printf("%s:%s: %u pages since the save point are more than a load replays (%u); none are saved.",
                   "script", "SaveReplayBlock", pages, kMaxReplayPages);
        pages = 0;
    }
    le::append32(out, pages);
    le::append32(out, uint32_t(s.choiceHistory.size()));
    for (const ChoiceRecord& r : s.choiceHistory) {
        le::append32(out, uint32_t(r.result));
        le::append32(out, uint32_t(r.code));
    }
    return int(out.size() - start);
}

namespace {
// The page count and the number of choice pairs of a replay block, checked
// against its bytes and the caps; the position after it, or null (logged).
const uint8_t* ReadReplayHead(const uint8_t* block, size_t available, uint32_t* pages, uint32_t* count) {
    if (!block || available < 12) {
        log_printf("%s:%s: error. the replay block is short (%zu bytes).", "script", "LoadReplayBlock", available);
        return nullptr;
    }
    *pages = le::read32(block + 4);
    *count = le::read32(block + 8);
    if (*count > (available - 12) / 8) {
        log_printf("%s:%s: error. the replay block does not fit its %zu bytes.", "script", "LoadReplayBlock",
                   available);
        return nullptr;
    }
    if (*pages > kMaxReplayPages) {
        log_printf("%s:%s: error. %u pages to replay are more than a save holds (%u).", "script", "LoadReplayBlock",
                   *pages, kMaxReplayPages);
        return nullptr;
    }
    return block + 12 + size_t(*count) * 8;
}
}  // namespace

bool CheckReplayBlock(const uint8_t* block, size_t available) {
    uint32_t pages = 0, count = 0;
    return ReadReplayHead(block, available, &pages, &count) != nullptr;
}

const uint8_t* LoadReplayBlock(const uint8_t* block, size_t available) {
    uint32_t pages = 0, count = 0;
    const uint8_t* after = ReadReplayHead(block, available, &pages, &count);
    if (!after) return nullptr;
    ScenarioState& s = scenario_state();
    s.pagesSinceSavePoint = int(pages);
    s.choiceHistory.resize(count);
    const uint8_t* pos = block + 12;
    for (ChoiceRecord& r : s.choiceHistory) {
        r.result = int32_t(le::read32(pos));
        r.code = int32_t(le::read32(pos + 4));
        pos += 8;
    }
    return after;
}

std::string ScriptFileStem(const char* path) {
    std::string p = path ? path : "";
    const size_t slash = p.find_last_of("\\/");
    if (slash != std::string::npos) p.erase(0, slash + 1);
    const size_t dot = p.find_last_of('.');
    if (dot != std::string::npos) p.erase(dot);
    return p;
}

bool ParseReadMarks(const uint8_t* data, size_t size, std::vector<ReadMarkEntry>* out) try {
    out->clear();
    if (!data) return false;
    const uint8_t* pos = data;
    const uint8_t* end = data + size;
    uint32_t count = 0;
    if (!read_u32(&pos, end, &count)) return false;
    // Each entry takes at least a zero byte and its byte count.
    if (count > size_t(end - pos) / 5) return false;
    if (count > kRecordMaxScripts) {
        log_printf("%s:%s: error. %u scripts are past the cap of %u.", "script", "ParseReadMarks", count,
                   kRecordMaxScripts);
        return false;
    }
    std::vector<ReadMarkEntry> entries(count);
    for (ReadMarkEntry& e : entries) {
        uint32_t bytes = 0;
        if (!read_name(&pos, end, &e.script) || !read_u32(&pos, end, &bytes) || bytes > size_t(end - pos))
            return false;
        if (bytes > kReadMarkMaxBytes) {
            log_printf("%s:%s: error. %u mark bytes of one script are past the cap of %u.", "script",
                       "ParseReadMarks", bytes, kReadMarkMaxBytes);
            return false;
        }
        e.bits.assign(pos, pos + bytes);
        pos += bytes;
    }
    *out = std::move(entries);
    return true;
} catch (const std::bad_alloc&) {
    out->clear();
    log_printf("%s:%s: error. out of memory.", "script", "ParseReadMarks");
    return false;
}

std::vector<uint8_t> ReadMarksBytes(const std::vector<ReadMarkEntry>& entries) {
    std::vector<uint8_t> out;
    le::append32(out, uint32_t(entries.size()));
    for (const ReadMarkEntry& e : entries) {
        out.insert(out.end(), e.script.begin(), e.script.end());
        out.push_back(0);
        le::append32(out, uint32_t(e.bits.size()));
        out.insert(out.end(), e.bits.begin(), e.bits.end());
    }
    return out;
}

bool ParseChosenOptions(const uint8_t* data, size_t size, std::vector<ChoiceRecordEntry>* out) try {
    out->clear();
    if (!data) return false;
    const uint8_t* pos = data;
    const uint8_t* end = data + size;
    uint32_t count = 0;
    if (!read_u32(&pos, end, &count)) return false;
    if (count > size_t(end - pos) / 5) return false;
    if (count > kRecordMaxScripts) {
        log_printf("%s:%s: error. %u scripts are past the cap of %u.", "script", "ParseChosenOptions", count,
                   kRecordMaxScripts);
        return false;
    }
    std::vector<ChoiceRecordEntry> entries(count);
    for (ChoiceRecordEntry& e : entries) {
        uint32_t lists = 0;
        if (!read_name(&pos, end, &e.script) || !read_u32(&pos, end, &lists) || lists > size_t(end - pos) / 4)
            return false;
        if (lists > kChoiceMaxLists) {
            log_printf("%s:%s: error. %u choices of one script are past the cap of %u.", "script",
                       "ParseChosenOptions", lists, kChoiceMaxLists);
            return false;
        }
        e.codes.resize(lists);
        for (std::vector<int32_t>& codes : e.codes) {
            uint32_t k = 0;
            if (!read_u32(&pos, end, &k) || k > size_t(end - pos) / 4) return false;
            if (k > kChoiceMaxCodes) {
                log_printf("%s:%s: error. %u codes of one choice are past the cap of %u.", "script",
                           "ParseChosenOptions", k, kChoiceMaxCodes);
                return false;
            }
            codes.resize(k);
            for (int32_t& c : codes) {
                c = int32_t(le::read32(pos));
                pos += 4;
            }
        }
    }
    *out = std::move(entries);
    return true;
} catch (const std::bad_alloc&) {
    out->clear();
    log_printf("%s:%s: error. out of memory.", "script", "ParseChosenOptions");
    return false;
}

bool ReadMarksFromFileBytes(const uint8_t* file, size_t size, std::vector<ReadMarkEntry>* out) {
    return parse_record(file, size, ParseReadMarks, out);
}

bool ChosenOptionsFromFileBytes(const uint8_t* file, size_t size, std::vector<ChoiceRecordEntry>* out) {
    return parse_record(file, size, ParseChosenOptions, out);
}

std::vector<uint8_t> ChosenOptionsBytes(const std::vector<ChoiceRecordEntry>& entries) {
    std::vector<uint8_t> out;
    le::append32(out, uint32_t(entries.size()));
    for (const ChoiceRecordEntry& e : entries) {
        out.insert(out.end(), e.script.begin(), e.script.end());
        out.push_back(0);
        le::append32(out, uint32_t(e.codes.size()));
        for (const std::vector<int32_t>& codes : e.codes) {
            le::append32(out, uint32_t(codes.size()));
            for (int32_t c : codes) le::append32(out, uint32_t(c));
        }
    }
    return out;
}

bool RecordChosenOption(const char* script_path, int choice, int code, bool mark) {
    if (choice < 0) return false;
    records_state_t& r = records();
    if (!r.choices_loaded) {
        if (read_record_file(kChosenOptionsFile, ParseChosenOptions, &r.choices) == record_read_t::unreadable)
            return false;
        r.choices_loaded = true;
    }
    const std::string name = ScriptFileStem(script_path);
    auto it = std::find_if(r.choices.begin(), r.choices.end(),
                           [&](const ChoiceRecordEntry& e) { return same_name(e.script, name); });
    if (it != r.choices.end() && size_t(choice) < it->codes.size()) {
        const std::vector<int32_t>& codes = it->codes[size_t(choice)];
        if (std::find(codes.begin(), codes.end(), code) != codes.end()) return true;
    }
    if (!mark) return false;
    if (size_t(choice) >= kChoiceMaxLists || (it == r.choices.end() && r.choices.size() >= kRecordMaxScripts) ||
        (it != r.choices.end() && size_t(choice) < it->codes.size() &&
         it->codes[size_t(choice)].size() >= kChoiceMaxCodes)) {
        log_printf("%s:%s: error. choice %d of %s is past what save%03d holds.", "script", "RecordChosenOption",
                   choice, name.c_str(), kChosenOptionsFile);
        return false;
    }
    if (it == r.choices.end()) {
        r.choices.push_back({name, {}});
        it = r.choices.end() - 1;
    }
    if (it->codes.size() < size_t(choice) + 1) it->codes.resize(size_t(choice) + 1);
    it->codes[size_t(choice)].push_back(code);
    if (!write_record_file(kChosenOptionsFile, ChosenOptionsBytes(r.choices))) {
        log_printf("%s:%s: error. save%03d could not be written.", "script", "RecordChosenOption", kChosenOptionsFile);
        return false;
    }
    return true;
}

bool MarkRead(const char* script_path, int k, bool mark) {
    records_state_t& r = records();
    r.last_text_unread = false;
    if (k < 0) return false;
    if (!r.marks_loaded) {
        r.marks.clear();
        r.marks_dirty = false;
        r.last_marked_bit = -1;
        if (read_record_file(kReadMarksFile, ParseReadMarks, &r.marks) == record_read_t::unreadable) return false;
        r.marks_loaded = true;
    }
    const std::string name = ScriptFileStem(script_path);
    auto it = std::find_if(r.marks.begin(), r.marks.end(),
                           [&](const ReadMarkEntry& e) { return same_name(e.script, name); });
    if (size_t(k) / 8 >= kReadMarkMaxBytes || (it == r.marks.end() && r.marks.size() >= kRecordMaxScripts)) {
        // Not recorded, so it counts as unread: skipping stops at it.
        if (mark)
            log_printf("%s:%s: error. text %d of %s is past what save%03d holds.", "script", "MarkRead", k,
                       name.c_str(), kReadMarksFile);
        return true;
    }
    if (it == r.marks.end()) {
        r.marks.push_back({name, {}});
        it = r.marks.end() - 1;
    }
    const size_t byte = size_t(k) / 8;
    const uint8_t bit = uint8_t(1u << (k % 8));
    if (it->bits.size() < byte + 1) it->bits.resize(byte + 1, 0);
    const bool unread = (it->bits[byte] & bit) == 0;
    if (!mark) return unread;
    r.last_text_unread = unread;
    if (unread) {
        r.marks_dirty = true;
        if (!read_option("MsgSkipUnseen", 0)) scenario_state().skipMode = false;
    }
    it->bits[byte] |= bit;
    r.last_marked_bit = k;
    return unread;
}

bool LastTextUnread() { return records().last_text_unread; }

bool WriteReadMarksIfChanged() {
    records_state_t& r = records();
    // Marks not on file yet are written again before every step until a write succeeds.
    if (!r.last_text_unread && !r.marks_dirty) return false;
    if (r.marks_dirty) {
        if (!write_record_file(kReadMarksFile, ReadMarksBytes(r.marks))) return false;
        r.marks_dirty = false;
    }
    return true;
}

void FlushReadMarks() {
    records_state_t& r = records();
    if (r.marks_dirty && !WriteReadMarksIfChanged())
        log_printf("%s:%s: error. save%03d could not be written.", "script", "FlushReadMarks", kReadMarksFile);
    r.last_marked_bit = -1;
}

namespace {
// True when the script state holds a global function of that name (read raw:
// no metatable of the scripts runs outside a protected call).
bool ScriptDefinesFunction(const char* name) {
    lua_State* L = GetLuaState();
    if (!L || !lua_checkstack(L, 2)) return false;
    lua_pushstring(L, name);
    lua_rawget(L, LUA_GLOBALSINDEX);
    const bool defined = lua_isfunction(L, -1);
    lua_pop(L, 1);
    return defined;
}
}  // namespace

scenario_save_peer_t ScenarioSavePeer() {
    scenario_save_peer_t peer;
    peer.write_script_data = [](std::vector<uint8_t>& out) { return SaveScriptData(out); };
    peer.load_script_data = [](const uint8_t* first, const uint8_t* end, const uint8_t** next) {
        const uint8_t* after = LoadScriptData(first, size_t(end - first));
        if (!after) return false;
        *next = after;
        return true;
    };
    peer.check_script_data = [](const uint8_t* first, const uint8_t* end, const uint8_t** next) {
        VariableMap read;
        size_t total = 0;
        if (!SetScriptData(read, first, size_t(end - first), &total)) return false;
        *next = first + total;
        return true;
    };
    peer.reset_state = [] { ::ResetScenarioState(); };
    peer.write_resume_data = [](std::vector<uint8_t>& out) { SaveReplayBlock(out); };
    peer.top_script = [](std::string* name, std::string* label) {
        const char* n = ::GetScriptName(0);
        const char* l = ::GetScriptLabel(0);
        *name = n ? n : "";
        *label = l ? l : "";
    };
    // A loaded game goes on where it was saved: the script at its entry, then
    // its "load_init" when the scripts define one. Calling a missing one would
    // count as a script error, and the script stack runs no step while one is
    // counted: the loaded script would never run again.
    peer.start_script = [](const char* script, const char* entry) {
        if (!::ExecScript(script, entry, 1)) return false;
        // Script hook `load_init()`: runs after a saved game was loaded, once the
        // saved script was entered at its label (its _NAME_jump_ has run): the
        // script variables, the party and the progress are the saved ones, the Lua
        // variables start afresh. Optional.
        if (ScriptDefinesFunction("load_init")) ::CallScriptFunction("load_init");
        return true;
    };
    peer.script_can_start = [](const char* script) { return ScriptDefinesEntryFunctions(script); };
    peer.resume = [](const uint8_t* data, size_t size) {
        if (LoadReplayBlock(data, size)) ::ResumeSavedPages();
    };
    peer.check_resume_data = [](const uint8_t* data, size_t size) { return CheckReplayBlock(data, size); };
    peer.parse_variables = [](const uint8_t* data, size_t size, std::map<std::string, uint64_t>* variables) {
        return SetScriptData(*variables, data, size);
    };
    peer.set_variable = [](const char* name, uint64_t cell) { SetScriptVarRaw(name, cell); };
    peer.auto_slot_saved = OnAutoSlotSaved;
    peer.slot_saved = OnSlotSaved;
    return peer;
}

namespace {
// The script and global variables and the records of a run start empty; the
// records are read again from their files on their next use.
void reset_variables() {
    vars().script.clear();
    vars().global.clear();
    vars().next_word = 0;
    records() = records_state_t{};
}
const foundation::StateReset kVariablesReset("scenario.script_variables", foundation::kSubsystemLayer,
                                             reset_variables);
}  // namespace

}  // namespace scenario
