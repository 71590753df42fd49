/*
 * Turns the CP932 INI text of a dungeon map into floor, unit and settings records, then picks the
 * floor holding an entry number and hands it to a sink. Control runs from LoadDungeonMap through
 * ParseDungeonMap, which gives up the whole map at the first fault, to SetupDungeonFloor and
 * SelectDungeonFloor. Cell numbers join the two halves: a unit record names a number, and
 * selection expands it to the cells carrying that number. The preset table is shared file-level
 * state read on first lookup; parsing resolves names with it and selection takes sizes and
 * behaviour from it. Unit definitions must be loaded before parsing, because unit names are looked
 * up there.
 */
#include "dungeon/dungeon_map.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "field/unit_neighbours.h"
#include "foundation/files/file_io.h"
#include "foundation/system/log.h"
#include "foundation/system/state_reset.h"
#include "foundation/values/numeric.h"
#include "platform/win32/ini.h"
#include "platform/win32/little_endian.h"
#include "platform/win32/text.h"

namespace dungeon {
namespace {

// Lookups scan in file order, so the first of two equal names or ids wins. FindDungeonEditById
// hands out pointers into this vector, which clearing or refilling it invalidates.
std::vector<DungeonEditPreset> g_edit_table;
bool g_edit_table_tried = false;  // read once, on first use

// Both are reset together: with the flag left set, LoadDungeonEditTable would report failure on
// the emptied table without reading the file again.
const foundation::StateReset kEditTableReset("dungeon.edit_table", foundation::kSubsystemLayer, [] {
    g_edit_table.clear();
    g_edit_table_tried = false;
});

// The log texts, CP932.
const std::string& MapText(const char* utf8) {
    // Keyed by the pointer and not by the text, so it suits the constants below, whose addresses
    // stay fixed. Map nodes do not move, so a returned reference stays good while later texts are
    // added.
    static std::map<const char*, std::string> converted;
    auto it = converted.find(utf8);
    if (it == converted.end()) it = converted.emplace(utf8, win::text::Utf8ToCp932(utf8)).first;
    return it->second;
}
constexpr const char* kNoFile = "ファイルが存在しません。";
constexpr const char* kNoSection = "セクションが存在しません。";
constexpr const char* kNoMap = "マップ情報がありません。";
constexpr const char* kBadCode = " は無効なコードです。";
constexpr const char* kNoUnits = "ユニット情報がありません。";
constexpr const char* kNoFloor = "階層が見つかりませんでした。";
constexpr const char* kLoadFailed = "マップのロードに失敗しました。";
constexpr const char* kInitFailed = "初期化に失敗しました。";
constexpr const char* kTooLarge = "マップが大きすぎます。";
constexpr const char* kTooManyUnits = "ユニットが多すぎます。";

struct SymbolRow {
    unsigned char lead, trail;
    int32_t kind, flags;
};
// Flags 3 is kCellWalkable and kCellSecondSet together (1 + 2). The byte pairs are all different,
// so the order of the rows does not affect a lookup.
constexpr SymbolRow kSymbols[] = {
    {0x81, 0x40, kCellWall, 0},                     // full-width space
    {0x81, 0xA1, kCellWall, 0},                     // black square
    {0x81, 0x9F, kCellWall, kCellWalkable},         // black diamond: a wall to walk through
    {0x81, 0x7E, kCellOpen, 3},                     // multiplication sign
    {0x81, 0xA0, kCellFloor, kCellWalkable},        // white square
    {0x81, 0x94, kCellFloor, 3},                    // full-width number sign
    {0x81, 0x9E, kCellSlippery, 3},                 // white diamond
    {0x81, 0xC8, kCellForceNorth, 3},               // logical and
    {0x81, 0xC9, kCellForceSouth, 3},               // logical or
    {0x81, 0x83, kCellForceWest, 3},                // full-width less-than
    {0x81, 0x84, kCellForceEast, 3},                // full-width greater-than
};

// Facing arrows: up, right, down, left.
struct FacingRow {
    unsigned char lead, trail;
    // The arrows reach only the even values of the 0..7 facing range; a record without an arrow
    // keeps the default of 4.
    int32_t facing;
};
constexpr FacingRow kFacings[] = {{0x81, 0xAA, 0}, {0x81, 0xA8, 2}, {0x81, 0xAB, 4}, {0x81, 0xA9, 6}};

// Compares plain chars, so bytes of double-byte characters, negative where char is signed, are
// simply no digits and the locale plays no part.
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The character at s[i] (one or two bytes).
size_t CharLength(std::string_view s, size_t i) {
    // A lead byte that ends the text counts as one byte, so a caller stepping by this length never
    // runs past the end.
    return (win::text::IsLeadByte(static_cast<unsigned char>(s[i])) && i + 1 < s.size()) ? 2 : 1;
}

// The message is expected in CP932 already, like the bytes of the map itself, so a bad code cut
// from the file can be joined to a converted text.
void LogMapError(const std::string& message, const char* where) {
    log_printf("error: %s %s", message.c_str(), where);
}

bool IsMapSeparator(char c) { return c == ' ' || c == ',' || c == '\t' || c == '\r' || c == '\n'; }

// Splits a list value at " ", ",", tab, CR and LF (a double-byte character
// is never split: its trail byte is no separator).
std::vector<std::string_view> SplitMapList(std::string_view v) {
    // The tokens are views into v, so the text behind it must outlive them. Runs of separators
    // give no empty tokens: "3,, 5" yields "3" and "5".
    std::vector<std::string_view> out;
    size_t i = 0;
    while (i < v.size()) {
        while (i < v.size() && IsMapSeparator(v[i])) ++i;
        size_t b = i;
        while (i < v.size() && !IsMapSeparator(v[i])) i += CharLength(v, i);
        if (i > b) out.push_back(v.substr(b, i - b));
    }
    return out;
}

// Reads one row of the "map" section into `row` (width cells, padded with walls).
bool ReadMapRow(std::string_view line, int32_t width, const char* where, DungeonCell* row) {
    int32_t x = 0;
    size_t i = 0;
    while (i < line.size()) {
        int32_t kind = 0, flags = 0;
        size_t len = CharLength(line, i);
        DungeonCell cell;
        // A drawn symbol gets value -1, which no unit record can match since record keys are held
        // to 0..99.
        if (len == 2 && MapSymbol(line.substr(i, 2), true, &kind, &flags)) {
            cell = DungeonCell{kind, flags, -1};
        } else if (IsDigit(line[i]) && i + 1 < line.size() && IsDigit(line[i + 1])) {
            // Two digits draw a walkable floor cell with that number: "0712" makes two cells,
            // valued 7 and 12.
            cell = DungeonCell{kCellFloor, kCellWalkable, (line[i] - '0') * 10 + (line[i + 1] - '0')};
            len = 2;
        } else {
            // A lone digit names the character after it.
            size_t at = IsDigit(line[i]) ? i + 1 : i;
            // For "4x" the log names "x", the character that broke the pair; a digit at the very
            // end of the line leaves the name empty.
            std::string bad = at < line.size() ? std::string(line.substr(at, CharLength(line, at))) : std::string();
            LogMapError(bad + MapText(kBadCode), where);
            return false;
        }
        if (x >= width) {  // cannot happen: every cell takes two bytes of the longest row
            LogMapError(MapText(kNoMap), where);
            return false;
        }
        row[x++] = cell;
        i += len;
    }
    return true;
}

bool ReadFloors(const win::IniDocument& ini, const char* where, DungeonMap* out) {
    for (const win::IniDocument::Section& section : ini.sections()) {
        if (section.name != "map") continue;  // floors are sections named exactly "map"
        if (out->floors.count(section.name)) continue;  // the first section of a name answers
        if (section.lines.empty()) {
            log_printf("error: %s %s [%s]", MapText(kNoMap).c_str(), where, section.name.c_str());
            return false;
        }
        size_t longest = 0;
        for (const std::string& line : section.lines) longest = std::max(longest, line.size());
        // Lengths are in bytes and each cell takes two, so a longest line of 40 bytes gives 20
        // cells. A line of odd length always leaves one byte that forms no cell, and ReadMapRow
        // refuses it.
        size_t width = longest / 2;
        size_t height = section.lines.size();
        // Checked before the cells are allocated, which bounds a floor at 512 * 512 = 262144
        // cells.
        if (width > size_t(kMaxFloorSide) || height > size_t(kMaxFloorSide)) {
            LogMapError(MapText(kTooLarge), where);
            return false;
        }
        DungeonFloor floor;
        floor.name = section.name;
        floor.width = static_cast<int32_t>(width);
        floor.height = static_cast<int32_t>(height);
        // The default cell is a wall numbered -1. ReadMapRow writes only the cells a line draws,
        // so a shorter line keeps these walls at its end.
        floor.cells.assign(width * height, DungeonCell{});
        for (size_t y = 0; y < height; ++y)
            if (!ReadMapRow(section.lines[y], floor.width, where, floor.cells.data() + y * width)) return false;
        out->floors.emplace(floor.name, std::move(floor));
    }
    if (out->floors.empty()) {
        LogMapError(MapText(kNoMap), where);
        return false;
    }
    return true;
}

bool ReadUnits(const win::IniDocument& ini, const char* where, const DungeonMapNames& names, DungeonMap* out) {
    const win::IniDocument::Section* section = ini.FindSection("unit");
    if (section == nullptr || section->entries.empty()) {
        LogMapError(MapText(kNoUnits), where);
        return false;
    }
    for (const win::IniDocument::Entry& entry : section->entries) {
        if (entry.value.empty()) {
            log_printf("warning: key. %s", entry.key.c_str());
            continue;
        }
        // Only the leading number counts, so "7b" is key 7, and a key without digits is key 0.
        int32_t key = DecimalPrefix(entry.key);
        if (key < 0 || key > 99) {
            LogMapError(entry.key + MapText(kBadCode), where);
            return false;
        }
        DungeonUnitRecord record;
        record.key = key;
        // Each token is tried as a preset name, an arrow, a cell symbol, a unit name and last a
        // number. The order matters: a name found in the preset table is never read as a unit name
        // or number.
        for (std::string_view token : SplitMapList(entry.value)) {
            int32_t preset = names.preset ? names.preset(token) : -1;
            if (preset != -1) {
                if (record.type == -1) {
                    record.type = preset;
                } else {
                    // A further preset name closes the record so far and starts another on the
                    // same key, so one line can put several units on a cell. Nothing but the key
                    // carries over: facing, override and parameters start again at their defaults.
                    out->units.push_back(record);
                    record = DungeonUnitRecord{};
                    record.key = key;
                    record.type = preset;
                }
                continue;
            }
            bool facing_found = false;
            if (token.size() == 2)
                for (const FacingRow& f : kFacings)
                    if (static_cast<unsigned char>(token[0]) == f.lead && static_cast<unsigned char>(token[1]) == f.trail) {
                        record.facing = f.facing;
                        facing_found = true;
                    }
            if (facing_found) continue;
            int32_t kind = 0, flags = 0;
            if (token.size() == 2 && MapSymbol(token, false, &kind, &flags)) {
                record.kindOverride = kind;
                record.flagsOverride = flags;
                continue;
            }
            int32_t unit = names.unit ? names.unit(token) : -1;
            // A word that is neither a known unit name nor a number becomes 0.
            int32_t value = unit != -1 ? unit : DecimalPrefix(token);
            if (record.type == -1) {
                // Without a preset, the first value is the type and the rest are parameters: "5 12
                // 3" gives type 5 and parameters 12 and 3. A value of -1 here leaves the type
                // unset, so the next value is taken for it.
                record.type = value;
            } else if (record.paramCount < kUnitParamSlots) {
                record.params[record.paramCount++] = value;
            } else {
                // A record has six parameter slots: a seventh number is refused.
                LogMapError(std::string(token) + MapText(kBadCode), where);
                return false;
            }
        }
        // A record with only an arrow or a symbol has no type and is dropped, its cell override
        // with it. A type of 0 keeps the override, because SelectDungeonFloor applies it but makes
        // no unit.
        if (record.type != -1)
            out->units.push_back(record);
        else
            log_printf("warning: unit-data no. %s", entry.key.c_str());
    }
    return true;
}

// Nothing here can refuse the map: a missing section or key leaves the defaults, and unknown keys
// are passed over.
void ReadData(const win::IniDocument& ini, const char* where, DungeonFloorSettings* s) {
    const win::IniDocument::Section* section = ini.FindSection("data");
    if (section == nullptr) return;
    for (const win::IniDocument::Entry& e : section->entries) {
        const std::string& k = e.key;
        if (k == "fname") {
            s->modelName = e.value;
        } else if (k == "fname2") {
            s->modelName2 = e.value;
        } else if (k == "env") {
            s->environmentName = e.value;
        } else if (k == "title") {
            s->fullName = e.value;
        } else if (k == "encount") {
            std::vector<std::string_view> t = SplitMapList(e.value);
            // A single number sets only the minimum. "20" gives minimum 20 and maximum 0, which
            // SetupDungeonFloor later swaps into 0..20.
            if (t.size() > 0) s->encounterMin = DecimalPrefix(t[0]);
            if (t.size() > 1) s->encounterMax = DecimalPrefix(t[1]);
        } else if (k == "group") {
            std::vector<std::string_view> t = SplitMapList(e.value);
            // Summed in 64 bits and clamped after each weight, so large weights cannot overflow
            // the 32-bit total.
            int64_t total = s->totalWeight;
            for (size_t i = 0; i < t.size(); i += 2) {
                int32_t weight = 1;
                if (i + 1 < t.size()) {
                    // Weights are kept in thousandths so that fractions survive as integers: "3
                    // 0.5 7 1.5" gives group 3 weight 500, group 7 weight 1500 and a total of
                    // 2000.
                    weight = trunc_to_int32(std::strtod(std::string(t[i + 1]).c_str(), nullptr) * 1000.0);
                } else {
                    log_printf("warning: There is no number after the group_no. %s", where);
                }
                s->groups.push_back(DecimalPrefix(t[i]));
                s->weights.push_back(weight);
                total = std::clamp<int64_t>(total + weight, INT32_MIN, INT32_MAX);
            }
            s->totalWeight = static_cast<int32_t>(total);
        } else if (k == "random_seed") {
            std::vector<std::string_view> t = SplitMapList(e.value);
            // Seeds not given stay 0, and numbers after the fourth are ignored. A negative number
            // wraps to its unsigned bit pattern, so -1 becomes 0xFFFFFFFF.
            for (size_t i = 0; i < t.size() && i < 4; ++i) s->seeds[i] = static_cast<uint32_t>(DecimalPrefix(t[i]));
        } else if (k == "reset_enable") {
            s->resetEnable = DecimalPrefix(e.value) != 0;
        }
    }
}

}  // namespace

bool MapSymbol(std::string_view s, bool in_row, int32_t* kind, int32_t* flags) {
    // Kind and flags are written only on a match, so after false the caller's values are
    // unchanged.
    if (s.size() < 2) return false;
    for (const SymbolRow& r : kSymbols) {
        if (static_cast<unsigned char>(s[0]) != r.lead || static_cast<unsigned char>(s[1]) != r.trail) continue;
        if (!in_row && r.trail == 0x40) return false;  // the full-width space draws only in rows
        *kind = r.kind;
        *flags = r.flags;
        return true;
    }
    return false;
}

int32_t DecimalPrefix(std::string_view s) {
    size_t i = 0;
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t' || s[i] == '\r' || s[i] == '\n')) ++i;
    bool negative = false;
    // The sign is consumed even when no digit follows, so "-" alone gives 0.
    if (i < s.size() && (s[i] == '-' || s[i] == '+')) negative = s[i++] == '-';
    int64_t v = 0;
    for (; i < s.size() && IsDigit(s[i]); ++i) {
        v = v * 10 + (s[i] - '0');
        // Holding the value one above INT32_MAX keeps the next multiplication by 10 inside 64 bits
        // however long the digits run, and still lets -2147483648 come out exactly.
        if (v > int64_t(INT32_MAX) + 1) v = int64_t(INT32_MAX) + 1;
    }
    if (negative) v = -v;
    return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

DungeonMapNames LoadedDungeonMapNames() {
    DungeonMapNames names;
    // The first call of this lookup loads the preset table, so a parse may read a file on its
    // first unit token.
    names.preset = [](std::string_view name) { return FindDungeonEdit(name); };
    names.unit = [](std::string_view name) -> int32_t {
        const field::UnitDefinition* d = field::FindUnitDefinitionByName(name);
        return d ? static_cast<int32_t>(d->id) : -1;
    };
    return names;
}

bool ParseDungeonMap(std::string_view text, const char* where, const DungeonMapNames& names, DungeonMap* out) {
    *out = DungeonMap{};
    win::IniDocument ini(text);
    bool ok = true;
    if (ini.sections().empty()) {
        LogMapError(MapText(kNoSection), where);
        ok = false;
    }
    // The floors are read first, and a fault there skips the units; settings are read only once
    // both have succeeded.
    ok = ok && ReadFloors(ini, where, out) && ReadUnits(ini, where, names, out);
    if (ok) ReadData(ini, where, &out->settings);
    if (!ok) *out = DungeonMap{};  // nothing of a half-read map remains
    return ok;
}

// ---- the "dunEdit" table

bool SetDungeonEditTable(const uint8_t* bytes, size_t size) {
    // Cleared before the size check, so a refused table leaves no old presets behind.
    g_edit_table.clear();
    if (size % kDungeonEditRecordSize != 0) {
        log_printf("error: DEFDATA size error.");
        return false;
    }
    for (size_t at = 0; at + kDungeonEditRecordSize <= size; at += kDungeonEditRecordSize) {
        const uint8_t* r = bytes + at;
        DungeonEditPreset p;
        p.id = static_cast<int32_t>(le::read32(r));
        const char* name = reinterpret_cast<const char*>(r + 4);
        // The name field is 32 bytes and may fill them without a terminating zero, hence the
        // bounded length.
        p.name.assign(name, strnlen(name, 32));
        p.width = static_cast<int32_t>(le::read32(r + 36));
        p.depth = static_cast<int32_t>(le::read32(r + 40));
        p.passing = static_cast<int32_t>(le::read32(r + 44)) != 0;
        p.pushable = static_cast<int32_t>(le::read32(r + 48)) != 0;
        p.diagonalPush = static_cast<int32_t>(le::read32(r + 52)) != 0;
        p.visible = static_cast<int32_t>(le::read32(r + 56)) != 0;
        p.miniMap = static_cast<int32_t>(le::read32(r + 60)) != 0;
        g_edit_table.push_back(std::move(p));
    }
    return true;
}

bool LoadDungeonEditTable() {
    if (!g_edit_table.empty()) return true;
    if (g_edit_table_tried) return false;
    // Set before the attempt, so a missing or broken file is tried once and not again for every
    // token of a map.
    g_edit_table_tried = true;
    const resource_path_t path = resource_path_t::from_key(10, "dunEdit");
    if (!optional_file_exists(path, "data", "data/dunEdit.dat",
                              "a map's [unit] lines name units of data/dunUnit.dat or numbers"))
        return false;
    owned_file_buffer_t file = load_file_owned(path);
    if (!file) return false;
    return SetDungeonEditTable(static_cast<const uint8_t*>(file.data()), file.size());
}

int32_t FindDungeonEdit(std::string_view name) {
    // The result can be ignored: a failed load leaves the table empty and the search ends in -1.
    LoadDungeonEditTable();
    for (const DungeonEditPreset& p : g_edit_table)
        if (p.name == name) return p.id;
    return -1;
}

const DungeonEditPreset* FindDungeonEditById(int32_t id) {
    LoadDungeonEditTable();
    for (const DungeonEditPreset& p : g_edit_table)
        if (p.id == id) return &p;
    return nullptr;
}

// ---- selecting and setting up a floor

bool SelectDungeonFloor(const DungeonMap& map, int32_t entry, SelectedFloor* out) {
    *out = SelectedFloor{};
    // The floor pointer set here refers into the map, so the map must outlive the selection.
    for (const auto& [name, floor] : map.floors) {
        bool holds = std::any_of(floor.cells.begin(), floor.cells.end(),
                                 [entry](const DungeonCell& c) { return c.value == entry; });
        if (holds) {
            out->floor = &floor;
            break;
        }
    }
    if (out->floor == nullptr) {
        log_printf("error: %s", MapText(kNoFloor).c_str());
        return false;
    }
    // Overrides go into this copy, so the parsed map stays as drawn and can be selected from
    // again.
    out->cells = out->floor->cells;
    for (const DungeonUnitRecord& r : map.units) {
        if (r.kindOverride == 0) continue;
        // Records apply in file order, so the last override for a number wins. The cell keeps its
        // number, which the unit pass below still needs.
        for (DungeonCell& c : out->cells)
            if (c.value == r.key) {
                c.kind = r.kindOverride;
                c.flags = r.flagsOverride;
            }
    }
    const int32_t width = out->floor->width;
    for (const DungeonUnitRecord& r : map.units) {
        if (r.type == 0) continue;
        // Looked up by id, so a type written as a number gets its preset's properties too. Without
        // a preset the unit keeps the MapUnitSpec defaults: one cell by one, visible, neither
        // passing nor pushable.
        const DungeonEditPreset* preset = FindDungeonEditById(r.type);
        for (size_t i = 0; i < out->cells.size(); ++i) {
            if (out->cells[i].value != r.key) continue;
            // Tested before each addition, so 4096 units are accepted and the next one fails the
            // selection. Floor and cells stay filled in that case, so the caller must go by the
            // return value.
            if (out->units.size() >= kMaxMapUnits) {
                log_printf("error: %s", MapText(kTooManyUnits).c_str());
                out->units.clear();
                return false;
            }
            MapUnitSpec u;
            u.definitionId = r.type;
            // Cells lie row by row: on a floor 20 wide, index 45 is x 5, y 2. The width cannot be
            // 0 here, since such a floor has no cells to loop over.
            u.x = static_cast<int32_t>(i % size_t(width));
            u.y = static_cast<int32_t>(i / size_t(width));
            u.facing = r.facing;
            if (preset) {
                u.width = preset->width;
                u.depth = preset->depth;
                u.passing = preset->passing;
                u.pushable = preset->pushable;
                u.diagonalPush = preset->diagonalPush;
                u.visible = preset->visible;
                u.miniMap = preset->miniMap;
            }
            // Parameter 0 is the unit number and 1 to 4 move down by one: parameters 12, 1, 2 give
            // number 12 and event parameters 1, 2, 0, 0.
            u.number = r.params[0];
            for (int k = 0; k < 4; ++k) u.eventParams[k] = r.params[k + 1];
            out->units.push_back(u);
        }
    }
    return true;
}

bool SetupDungeonFloor(const DungeonMap& map, int32_t entry, DungeonFloorSink& sink) {
    SelectedFloor selected;
    // Selection comes before any call to the sink, so an unknown entry or too many units leaves
    // the sink untouched.
    if (!SelectDungeonFloor(map, entry, &selected)) return false;
    if (!sink.CreateFieldAndGrid(map.settings, selected.floor->width, selected.floor->height, selected.cells)) {
        log_printf("error: %s", MapText(kLoadFailed).c_str());
        return false;
    }
    // The range is ordered in a copy, since the map is const: 30 and 10 become 10..30. The field
    // creation above still gets the settings as written.
    DungeonFloorSettings settings = map.settings;
    if (settings.encounterMax < settings.encounterMin) std::swap(settings.encounterMin, settings.encounterMax);
    sink.ApplyFloorSettings(settings);
    // Units come last, after the field and grid exist and the settings are applied; a failed field
    // creation never gets this far.
    sink.CreateMapUnits(selected.units);
    return true;
}

bool LoadDungeonMap(const char* name, int32_t entry, DungeonFloorSink& sink, DungeonMap* keep) {
    // Needed before parsing: without the definitions, unit names in the map could not be resolved
    // to ids.
    if (!field::EnsureUnitDefinitions()) {
        log_printf("error: %s", MapText(kInitFailed).c_str());
        return false;
    }
    resource_path_t path = resource_path_t::from_key(10, name ? name : "");
    if (path.empty()) return false;  // a refused name was logged
    win::DWORD size = 0;
    // Asks for one byte more than the limit, so a file that is too large shows up as a size above
    // kMaxMapFileBytes instead of passing as a cut-off map.
    void* bytes = load_file(path, &size, kMaxMapFileBytes + 1);
    if (bytes == nullptr) {
        LogMapError(MapText(kNoFile), path.c_str());
        return false;
    }
    // Takes over the buffer, so every return below releases it. The parser reads straight from
    // this memory, which has to last until the parse is done.
    owned_file_buffer_t file(bytes, size);
    if (size > kMaxMapFileBytes) {
        LogMapError(MapText(kTooLarge), path.c_str());
        return false;
    }
    DungeonMap map;
    if (!ParseDungeonMap(std::string_view(file.text(), file.size()), path.c_str(), LoadedDungeonMapNames(), &map))
        return false;
    bool ok = SetupDungeonFloor(map, entry, sink);
    // The parsed map is handed over even when the setup failed, but after an earlier return keep
    // is left untouched. The move comes last because the setup reads the map.
    if (keep) *keep = std::move(map);
    return ok;
}

}  // namespace dungeon
