/*
 * Keeps a game's save slots: packs the pending game into a data file per slot, stores a bitmap
 * thumbnail beside it, and brings both back on load. One shared state holds the slot table, the
 * pending game and the auto-slot bookkeeping. PushGameData gathers script, party and progress data
 * through the peers, and SaveGameData writes them out. LoadGameData reads into a temporary, checks
 * it, then resets the running game and replays the data. The table is read from disk on first use
 * and updated in place afterwards, so code that changes slot files must change the table with
 * them.
 */
#include "foundation/files/save_slots.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>

#include "foundation/files/file_io.h"
#include "foundation/files/game_data_peers.h"
#include "foundation/files/path_keys.h"
#include "foundation/system/checksums.h"
#include "foundation/system/clock.h"
#include "foundation/system/log.h"
#include "foundation/system/report.h"
#include "foundation/system/version.h"
#include "platform/win32/files.h"
#include "platform/win32/little_endian.h"
#include "platform/win32/menu.h"
#include "platform/win32/message_box.h"
#include "platform/win32/results.h"
#include "platform/win32/text.h"
#include "platform/win32/time.h"

namespace {

// Engine texts are CP932; the sources hold them in UTF-8.
std::string Sjis(const char* utf8) { return win::text::Utf8ToCp932(utf8); }

constexpr const char* kProductName = "orven4";
// Stored in the header's build field and compared by refresh_slot_table. A slot file whose build
// text differs is listed as unused.
constexpr const char* kBuildType = "release";
constexpr const char* kNoDataText = "データ無し";
// The window menu's exit command.
constexpr win::UINT kExitCommand = 41003;
// A printf format once converted to CP932. SaveGameData passes the pending game's description, the
// slot's file number and the description of the save being replaced, in that order, so a changed
// text must keep the same conversions.
constexpr const char* kOverwriteQuestion = "   『%s』を\r\n%03d『%s』に\r\n上書き保存します。よろしいですか？";
constexpr const char* kConfirmCaption = "確認";
constexpr const char* kSavedText = "ゲームデータを保存しました。";
constexpr const char* kNoticeCaption = "お知らせ";
constexpr const char* kSaveFailedText = "ゲームデータの保存に失敗しました。";
constexpr const char* kLoadFailedText = "ゲームデータの読み込みに失敗しました。";
constexpr const char* kWarningCaption = "警告！";
// Script variables that load_global_flags takes from the global file instead of from the loaded
// slot.
constexpr const char* kGlobalFlags[3] = {"SystemFlag", "CompleteFlag", "MovieFlag"};

// The state shared by the functions here. There is one instance, reached through save_state(), and
// nothing here locks it.
struct save_state_t {
    // Indexed by slot number, normal slots first and auto slots from kNormalSlotCount on. A
    // record's header and time mean something only while its `used` is set.
    save_slot_info_t table[kSlotCount];
    // Set once the table has been read from disk. After that a refresh without `force` returns at
    // once.
    bool loaded = false;
    // The game as the last push or load left it. SaveGameData writes this, not the live game,
    // adding just the resume data at save time.
    game_data_t pending;
    // False while the pending data lack the script data, which could not be
    // written: saving them would store a game that does not come back whole.
    bool pending_whole = true;
    int latest_auto = -1;       // -1: not computed yet
    int last_loaded = -2;       // -2 before the first load, -1 after a new auto slot was picked
    double last_load_time = 0;
    bool has_save_point = false;  // a save point built the pending data, or a load read it
    // A failed automatic save at a save point was told to the player; told
    // again only after a save has gone through since.
    bool auto_failure_told = false;
    win::HMENU menu = nullptr;  // the menu update_slot_menu was last given

    save_state_t() { reset(); }
    // Puts back the same values as the field initialisers. A new field needs its line here too, or
    // its value would outlive a reset.
    void reset() {
        for (save_slot_info_t& s : table) init_empty_slot_header(&s);
        loaded = false;
        pending = game_data_t{};
        pending.section1.reserve(2048);
        pending_whole = true;
        latest_auto = -1;
        last_loaded = -2;
        last_load_time = 0;
        has_save_point = false;
        auto_failure_told = false;
        menu = nullptr;
    }
};

// The state is built on first call, so other start-up code may call in before this file's own
// globals are initialised.
save_state_t& save_state() {
    static save_state_t s;
    return s;
}

// The 110 records and the command maps exist before the entry point.
[[maybe_unused]] save_state_t& g_state_at_start = save_state();

// Joins the two halves of a FILETIME so that times compare as plain numbers. High 1 and low 5 give
// 4294967301. The high half is widened before the shift, since shifting a 32-bit value by 32 is
// undefined.
uint64_t Ticks(const win::FILETIME& t) { return uint64_t(t.dwHighDateTime) << 32 | t.dwLowDateTime; }

// Takes a field's text up to its first zero byte, or up to its full size when it has none, so a
// full field is not read past its end.
std::string_view FieldText(const char* field, size_t size) { return {field, strnlen(field, size)}; }

// Every text field ends in a zero byte, whatever the file held.
void TerminateTexts(game_data_header_t* h) {
    h->product[sizeof h->product - 1] = 0;
    h->build[sizeof h->build - 1] = 0;
    h->description[sizeof h->description - 1] = 0;
    h->script[sizeof h->script - 1] = 0;
    h->entry[sizeof h->entry - 1] = 0;
}

// Writes the header at fixed little-endian offsets, so the file does not depend on struct padding.
// Four numbers take bytes 0 to 15, and the texts of 48, 16, 64, 32 and 32 bytes follow, ending at
// 208. ReadHeader mirrors these offsets, and the two must change together.
void StoreHeader(uint8_t* at, const game_data_header_t& h) {
    le::store32(at, h.size);
    le::store32(at + 4, h.version);
    le::store32(at + 8, h.reserved);
    le::store32(at + 12, h.program_version);
    std::memcpy(at + 16, h.product, 48);
    std::memcpy(at + 64, h.build, 16);
    std::memcpy(at + 80, h.description, 64);
    std::memcpy(at + 144, h.script, 32);
    std::memcpy(at + 176, h.entry, 32);
}

// The caller must have checked that kGameDataHeaderSize bytes are there, as nothing is checked
// here.
game_data_header_t ReadHeader(const uint8_t* at) {
    game_data_header_t h;
    h.size = le::read32(at);
    h.version = le::read32(at + 4);
    h.reserved = le::read32(at + 8);
    h.program_version = le::read32(at + 12);
    std::memcpy(h.product, at + 16, 48);
    std::memcpy(h.build, at + 64, 16);
    std::memcpy(h.description, at + 80, 64);
    std::memcpy(h.script, at + 144, 32);
    std::memcpy(h.entry, at + 176, 32);
    TerminateTexts(&h);
    return h;
}

// True for a folder as well as for a file, since any attributes count as existing.
bool FileExists(const std::string& path) {
    return !path.empty() && win::GetFileAttributesA(path.c_str()) != win::INVALID_FILE_ATTRIBUTES;
}

// Picks the errors worth waiting on, such as another process briefly holding the file. With other
// errors the retry loops stop at once.
bool Retryable(win::DWORD error) {
    return error == win::ERROR_SHARING_VIOLATION || error == win::ERROR_LOCK_VIOLATION || error == 1224;
}

// The most a game-data file unpacks to: a save of a long game holds a few
// hundred KB (script variables, the party, the progress), so 16 MiB is far
// above any game's while keeping what a hostile file can make its readers hold
// (the party's value tree takes about 3.6 bytes of memory a byte) bounded.
constexpr uint32_t kGameDataMaxBytes = 16u << 20;

// Ten tries have nine waits between them, so a copy or delete sleeps at most 9 * 50 = 450 ms
// before giving up.
constexpr int kFileTries = 10;
constexpr win::DWORD kRetryWaitMs = 50;

// Bytes of one CP932 character at `i`.
size_t CharLength(std::string_view s, size_t i) {
    // A lead byte at the very end counts as one byte, so a loop stepping by this length lands on
    // the end of the text and not beyond it. `i` must be below s.size().
    return win::text::IsLeadByte(static_cast<unsigned char>(s[i])) && i + 1 < s.size() ? 2 : 1;
}

// The longest prefix of at most `max` bytes that ends on a character boundary.
std::string_view CutText(std::string_view s, size_t max) {
    size_t i = 0;
    while (i < s.size()) {
        size_t n = CharLength(s, i);
        // A character that would cross the limit is left out whole. Two double-byte characters
        // with a limit of 3 give 2 bytes.
        if (i + n > max) break;
        i += n;
    }
    return s.substr(0, i);
}

// Copies at most size - 1 bytes of `text`, cut at a CP932 character boundary
// (a lead byte never stays without its trail byte), and zero-fills the rest.
void SetText(char* field, size_t size, std::string_view text) {
    // The zero fill and the limit of size - 1 together guarantee the closing zero byte. `size`
    // must be at least 1, or the subtraction wraps.
    std::memset(field, 0, size);
    const std::string_view cut = CutText(text, size - 1);
    std::memcpy(field, cut.data(), cut.size());
}

// `text` must already be CP932, while the caption comes in as UTF-8 and is converted here.
int MessageBox(const std::string& text, const char* caption_utf8, win::UINT type) {
    return save_dialog_peer().message_box(text.c_str(), Sjis(caption_utf8).c_str(), type);
}

void FillBlock(save_thumbnail_block_t* b, int slot, bool flag, std::string_view description) {
    *b = save_thumbnail_block_t{};
    b->slot = uint32_t(slot);
    b->flags = flag ? 1u : 0u;
    // The description is taken up to its first zero byte and then cut at a character boundary, as
    // a view need not end in a zero.
    std::string_view text = CutText(description.substr(0, strnlen(description.data(), description.size())),
                                    kThumbnailDescriptionMax);
    std::memcpy(b->description, text.data(), text.size());
}

// Writes the block at fixed offsets. The checksum comes last because it covers the 128 bytes
// stored just before it, and whatever `b.crc` held is ignored.
void StoreBlock(uint8_t* at, save_thumbnail_block_t b) {
    std::memcpy(at, b.magic, 4);
    le::store32(at + 4, b.size);
    le::store32(at + 8, b.version);
    le::store32(at + 12, b.slot);
    le::store32(at + 16, b.flags);
    std::memcpy(at + 20, b.description, sizeof b.description);
    le::store32(at + 128, crc32(at, 128));
}

}  // namespace

void init_empty_slot_header(save_slot_info_t* info) {
    if (!info) return;
    *info = save_slot_info_t{};
}

game_data_t& pending_game_data() { return save_state().pending; }

bool pending_game_has_save_point() { return save_state().has_save_point; }

// Builds the path for a slot's file number and swaps the extension. Given "a.b\save007.x" and
// ".bmp" it yields "a.b\save007.bmp". A null extension leaves the bare stem, and an empty path
// from make_path is handed back unchanged for the caller to test.
std::string slot_file_path(int key, int slot, const char* extension) {
    std::string path = make_path(key, slot_file_number(slot));
    if (path.empty()) return path;
    // The extension runs from the last '.' of the last component.
    size_t component = 0;
    // Steps by character because the second byte of a CP932 character can equal a backslash, which
    // would otherwise be taken for a separator.
    for (size_t i = 0; i < path.size(); i += CharLength(path, i))
        if (path[i] == '\\' || path[i] == '/') component = i + 1;
    size_t dot = std::string::npos;
    for (size_t i = component; i < path.size(); i += CharLength(path, i))
        if (path[i] == '.') dot = i;
    // A dot in a folder name is not considered, since the search began after the last separator. A
    // name without a dot gets the extension appended.
    if (dot != std::string::npos) path.resize(dot);
    return path + (extension ? extension : "");
}

std::string slot_data_path(int slot) { return slot_file_path(kSavePathKey, slot, ".dat"); }

// Derives the save folder from slot 0's path by cutting it at the last separator, which is dropped
// as well, and passes on the cleaner's result.
int remove_stale_save_temporaries() {
    std::string folder = slot_data_path(0);
    size_t cut = 0;
    for (size_t i = 0; i < folder.size(); i += CharLength(folder, i))
        if (folder[i] == '\\' || folder[i] == '/') cut = i;
    folder.resize(cut);
    return remove_stale_temporary_files(folder.c_str());
}
std::string slot_thumbnail_path(int slot) { return slot_file_path(kSavePathKey, slot, ".bmp"); }

// Slots and menu commands map one to one by a fixed offset per direction. An invalid slot gives
// command 0, and the reverse functions give -1 for a command outside their range.
int load_command_of_slot(int slot) { return is_valid_slot(slot) ? kLoadCommandBase + slot : 0; }
int save_command_of_slot(int slot) { return is_valid_slot(slot) ? kSaveCommandBase + slot : 0; }
int slot_of_load_command(int command) {
    return command >= kLoadCommandBase && command < kLoadCommandBase + kSlotCount ? command - kLoadCommandBase : -1;
}
int slot_of_save_command(int command) {
    return command >= kSaveCommandBase && command < kSaveCommandBase + kSlotCount ? command - kSaveCommandBase : -1;
}

// Fills the table from disk. A slot counts as used when its file unpacks, holds a full header, has
// a nonzero size field and carries this build's text. Otherwise its record stays zeroed.
void refresh_slot_table(bool force) {
    save_state_t& s = save_state();
    if (s.loaded && !force) return;
    // Every record is cleared first, because the loop skips slots without a file and they would
    // otherwise keep their old contents under `force`.
    for (save_slot_info_t& r : s.table) std::memset(static_cast<void*>(&r), 0, sizeof r);
    for (int slot = 0; slot < kSlotCount; ++slot) {
        save_slot_info_t& r = s.table[slot];
        std::string path = slot_data_path(slot);
        file_info_t info;
        if (path.empty() || !locate_file(resource_path_t::program_built(path), &info)) continue;
        win::DWORD size = 0;
        void* data = load_packed_file(resource_path_t::program_built(path), &size, kGameDataMaxBytes);
        bool used = false;
        // The length is checked before ReadHeader, which reads the whole header without a check of
        // its own.
        if (data && size >= kGameDataHeaderSize) {
            r.header = ReadHeader(static_cast<const uint8_t*>(data));
            used = r.header.size != 0 && FieldText(r.header.build, sizeof r.header.build) == kBuildType;
        }
        // ReadHeader has copied what the record needs, so the unpacked buffer can go before the
        // record is finished.
        release_file_buffer(data);
        if (used) {
            // The time shown and compared is the file's last write time, as the header stores
            // none.
            r.time = info.last_write_time;
            r.used = true;
        } else {
            // The header was already copied into the record, so a rejected file has to be wiped
            // out of it again.
            std::memset(static_cast<void*>(&r), 0, sizeof r);
        }
    }
    s.loaded = true;
}

bool is_slot_used(int slot) {
    if (!is_valid_slot(slot)) return false;
    refresh_slot_table(false);
    return save_state().table[slot].used;
}

// Neither this nor get_slot_header reads the disk: before the first refresh the records are empty.
// The pointer leads into the shared table, so later saves, copies and refreshes show through it.
const save_slot_info_t* get_slot_info(int slot) { return get_slot_header(slot); }

save_slot_info_t* get_slot_header(int slot) { return is_valid_slot(slot) ? &save_state().table[slot] : nullptr; }

const game_data_header_t& get_loaded_game_header() { return save_state().pending.header; }

// Searches the inclusive range, clipped to valid slots, and returns -1 when none is used. Equal
// times keep the lowest slot. It does not refresh, so the table must have been read before.
int newest_used_slot(int first, int last) {
    int best = -1;
    for (int slot = std::max(first, 0); slot <= last && slot < kSlotCount; ++slot) {
        const save_slot_info_t& r = save_state().table[slot];
        if (r.used && (best < 0 || Ticks(r.time) > Ticks(save_state().table[best].time))) best = slot;
    }
    return best;
}

// Finds where the ring of auto slots stands and caches it. With no auto slot used it answers the
// last slot, so that next_auto_slot wraps round to the first.
int latest_auto_slot() {
    save_state_t& s = save_state();
    if (s.latest_auto >= 0) return s.latest_auto;
    int latest = kSlotCount - 1;
    uint64_t best = 0;
    refresh_slot_table(false);
    for (int slot = kNormalSlotCount; slot < kSlotCount; ++slot) {
        const save_slot_info_t& r = s.table[slot];
        // Taking equal times too makes the last slot with the best time win this pass. The next
        // loop may move the answer back.
        if (r.used && Ticks(r.time) >= best) {
            best = Ticks(r.time);
            latest = slot;
        }
    }
    // From the first used auto slot on, the unbroken run holding the best time ends at the latest.
    for (int slot = kNormalSlotCount; slot < kSlotCount; ++slot) {
        const save_slot_info_t& r = s.table[slot];
        if (!r.used) continue;
        // With auto slots timed 9, 9, 5, 9 the first pass picks the fourth. This walk then takes
        // the first and second and stops at the 5, so the answer is the second. If the first used
        // slot does not hold the best time, the walk stops at once and the first answer stands.
        if (Ticks(r.time) != best) break;
        latest = slot;
    }
    s.latest_auto = latest;
    return latest;
}

// Chooses the slot for an automatic save and moves the ring on to it at once, before anything is
// written. A second call therefore steps on again, unless the one-second rule after a load
// applies.
int next_auto_slot() {
    save_state_t& s = save_state();
    int latest = latest_auto_slot();
    // A save point reached right after a load overwrites the auto slot just loaded.
    if (latest == s.last_loaded && get_time_seconds() - s.last_load_time < 1.0) return latest;
    // Forgetting the loaded slot ends the one-second rule, so the next save point cannot reuse
    // that slot because of an old load.
    s.last_loaded = -1;
    // Steps to the following auto slot, and from the last one back to the first at
    // kNormalSlotCount.
    int next = latest >= kNormalSlotCount - 1 && latest < kSlotCount - 1 ? latest + 1 : kNormalSlotCount;
    s.latest_auto = next;
    return next;
}

// Lays out the header, then each section behind its 32-bit length. The second length is written
// even when it is 0.
std::vector<uint8_t> game_data_bytes(const game_data_t& data) {
    std::vector<uint8_t> out;
    out.reserve(std::max<size_t>(2048, kGameDataHeaderSize + 8 + data.section1.size() + data.section2.size()));
    out.resize(kGameDataHeaderSize);
    StoreHeader(out.data(), data.header);
    le::append32(out, uint32_t(data.section1.size()));
    out.insert(out.end(), data.section1.begin(), data.section1.end());
    le::append32(out, uint32_t(data.section2.size()));
    out.insert(out.end(), data.section2.begin(), data.section2.end());
    // The header's first field becomes the total size, known only now. With 100 bytes in section 1
    // and none in section 2 that is kGameDataHeaderSize + 108. The caller's header is left as it
    // was.
    le::store32(out.data(), uint32_t(out.size()));
    return out;
}

// Returns false just for input too short for the header and the first length. A section longer
// than the bytes left still returns true, with that section empty and `whole` false. A caller that
// passes no `whole` cannot tell this from an empty section. `out` is written on success alone.
bool parse_game_data(const uint8_t* bytes, size_t size, game_data_t* out, bool* whole) {
    if (whole) *whole = true;
    game_data_t d;
    d.section1.reserve(2048);
    if (!bytes || size < kGameDataHeaderSize + 4) return false;
    d.header = ReadHeader(bytes);
    size_t pos = kGameDataHeaderSize;
    uint32_t length1 = le::read32(bytes + pos);
    pos += 4;
    // Compares with the bytes left instead of adding to `pos`, so a huge length cannot overflow.
    // With 10 bytes left a length of 12 is refused and a length of 10 is taken.
    if (length1 != 0 && length1 <= size - pos) {
        d.section1.assign(bytes + pos, bytes + pos + length1);
        pos += length1;
    } else if (length1 > size - pos && whole) {
        *whole = false;
    }
    // Section 2 exists from header version 2 on. An older file, or one that ends after section 1,
    // simply has none and still counts as whole.
    if (d.header.version >= 2 && size - pos >= 4) {
        uint32_t length2 = le::read32(bytes + pos);
        pos += 4;
        if (length2 != 0 && length2 <= size - pos)
            d.section2.assign(bytes + pos, bytes + pos + length2);
        else if (length2 > size - pos && whole)
            *whole = false;
    }
    // Everything was built in a local, so the caller's data are replaced in one step.
    if (out) *out = std::move(d);
    return true;
}

bool write_game_data_file(const char* path, const game_data_t& data) {
    if (!path || !*path) return false;
    std::vector<uint8_t> bytes = game_data_bytes(data);
    return save_packed_file(path, bytes.data(), win::DWORD(bytes.size()), -1);
}

bool read_game_data_file(const char* path, game_data_t* out, bool* whole) {
    if (whole) *whole = true;
    if (!path || !*path) return false;
    win::DWORD size = 0;
    void* data = load_packed_file(resource_path_t::program_built(path), &size, kGameDataMaxBytes);
    if (!data) return false;
    bool ok = false;
    try {
        // Exceptions from a failed allocation are caught here so that the unpacked buffer is still
        // released below, and the caller sees a plain failure.
        ok = parse_game_data(static_cast<const uint8_t*>(data), size, out, whole);
    } catch (const std::bad_alloc&) {
        log_printf("read_game_data_file: out of memory for \"%s\"", path);
    }
    release_file_buffer(data);
    return ok;
}

// Returns 0 on success and otherwise a nonzero error code, so callers can compare with 0.
win::DWORD copy_file_retry(const char* destination, const char* source, bool fail_if_exists) {
    if (!destination || !*destination || !source || !*source) return win::ERROR_PATH_NOT_FOUND;
    // CopyFileA refuses to overwrite a read-only or hidden file, so the attributes are cleared
    // first. The result is ignored because the destination may not exist yet.
    win::SetFileAttributesA(destination, win::FILE_ATTRIBUTE_NORMAL);
    win::DWORD error = 0;
    for (int attempt = 0; attempt < kFileTries; ++attempt) {
        if (attempt > 0) win::Sleep(kRetryWaitMs);
        if (win::CopyFileA(source, destination, fail_if_exists ? win::TRUE : win::FALSE)) return 0;
        error = win::GetLastError();
        if (!Retryable(error)) break;
    }
    // A failure that left no error code still must not look like success, so it becomes the
    // highest value.
    return error ? error : win::DWORD(-1);
}

// Follows the same pattern as copy_file_retry. Clearing the attributes lets a read-only file be
// deleted.
win::DWORD delete_file_retry(const char* path) {
    if (!path || !*path) return win::ERROR_PATH_NOT_FOUND;
    win::SetFileAttributesA(path, win::FILE_ATTRIBUTE_NORMAL);
    win::DWORD error = 0;
    for (int attempt = 0; attempt < kFileTries; ++attempt) {
        if (attempt > 0) win::Sleep(kRetryWaitMs);
        if (win::DeleteFileA(path)) return 0;
        error = win::GetLastError();
        // What counts is that the file is gone, so one that was missing from the start is a
        // success.
        if (error == win::ERROR_FILE_NOT_FOUND || error == win::ERROR_PATH_NOT_FOUND) return 0;
        if (!Retryable(error)) break;
    }
    return error ? error : win::DWORD(-1);
}

// Makes the destination mirror the source, absence included: when the source does not exist, the
// destination is deleted. Copy, swap and their rollbacks rely on this, as a slot may have no
// thumbnail and its backup is then a missing file.
bool copy_or_clear(const char* destination, const char* source) {
    if (!destination || !*destination || !source || !*source) return false;
    win::DWORD error = copy_file_retry(destination, source, false);
    if (error == 0) return true;
    if (error == win::ERROR_FILE_NOT_FOUND) return delete_file_retry(destination) == 0;
    return false;
}

// Computes where the block must lie: behind the 14-byte file header, the info header and the
// palette. A 24-bit picture with a 40-byte info header gives 54, and an 8-bit one adds 4 << 8 =
// 1024 palette bytes for 1078. The 30-byte minimum covers the bit count read at offset 28.
bool find_thumbnail_block(const uint8_t* file, size_t size, size_t* offset) {
    if (!file || size < 30) return false;
    uint64_t info_size = le::read32(file + 14);
    uint16_t bits = le::read16(file + 28);
    uint64_t palette = bits <= 8 ? uint64_t(4) << bits : 0;
    uint64_t at = 14 + info_size + palette;  // cannot wrap: each term is below 2^33
    if (at > size || size - at < kThumbnailBlockSize) return false;
    if (offset) *offset = size_t(at);
    return true;
}

// Accepts a block only when its magic, size, version, slot and checksum all match. The slot test
// keeps a picture copied by hand to another slot's name from showing there. The outputs are
// written on success alone.
bool validate_thumbnail_block(const uint8_t* file, size_t size, int slot, save_thumbnail_block_t* block,
                              size_t* offset) {
    size_t at = 0;
    if (!find_thumbnail_block(file, size, &at)) return false;
    const uint8_t* p = file + at;
    save_thumbnail_block_t b;
    std::memcpy(b.magic, p, 4);
    b.size = le::read32(p + 4);
    b.version = le::read32(p + 8);
    b.slot = le::read32(p + 12);
    b.flags = le::read32(p + 16);
    std::memcpy(b.description, p + 20, sizeof b.description);
    b.crc = le::read32(p + 128);
    if (std::memcmp(b.magic, "SVIB", 4) != 0 || b.size != kThumbnailBlockSize || b.version != kThumbnailBlockVersion ||
        slot < 0 || b.slot != uint32_t(slot) || b.crc != crc32(p, 128))
        return false;
    // Done after the checksum test, which runs over the raw file bytes, so the ending zero does
    // not affect it.
    b.description[sizeof b.description - 1] = 0;
    if (block) *block = b;
    if (offset) *offset = at;
    return true;
}

// Inserts the block just before the pixel data and raises the bitmap's pixel offset and file size
// to match, so a viewer that follows the offset still finds the picture. Returns an empty vector
// for input it cannot use. find_thumbnail_block finds the block again when the pixels of `bmp`
// begin right behind its palette.
std::vector<uint8_t> make_thumbnail_file(const uint8_t* bmp, size_t size, int slot, bool flag,
                                         std::string_view description) {
    if (!bmp || size <= 54 || !is_valid_slot(slot)) return {};
    // 64-bit arithmetic: the new offset and file size must still fit their 32-bit fields.
    uint64_t pixels = le::read32(bmp + 10);
    uint64_t file_size = le::read32(bmp + 2);
    // The copies below split the input at `pixels`, so an offset beyond the data, or inside the
    // file header, is refused.
    if (pixels < 14 || pixels > size) return {};
    if (pixels + kThumbnailBlockSize > 0xFFFFFFFFu || file_size + kThumbnailBlockSize > 0xFFFFFFFFu) return {};
    if (uint64_t(size) + kThumbnailBlockSize > 0xFFFFFFFFu) return {};
    std::vector<uint8_t> out;
    out.reserve(size + kThumbnailBlockSize);
    out.insert(out.end(), bmp, bmp + pixels);
    out.resize(out.size() + kThumbnailBlockSize);
    save_thumbnail_block_t b;
    FillBlock(&b, slot, flag, description);
    StoreBlock(out.data() + pixels, b);
    out.insert(out.end(), bmp + pixels, bmp + size);
    // For a plain 24-bit bitmap the pixel offset grows from 54 to 54 + kThumbnailBlockSize.
    le::store32(out.data() + 10, uint32_t(pixels + kThumbnailBlockSize));
    le::store32(out.data() + 2, uint32_t(file_size + kThumbnailBlockSize));
    return out;
}

// The reverse of make_thumbnail_file: cuts the block out and lowers the two header fields again. A
// field smaller than the block is left alone, as subtracting would wrap.
std::vector<uint8_t> thumbnail_picture(const uint8_t* file, size_t size, size_t offset) {
    if (!file || offset > size || size - offset < kThumbnailBlockSize || size < 30) return {};
    std::vector<uint8_t> out(file, file + offset);
    out.insert(out.end(), file + offset + kThumbnailBlockSize, file + size);
    uint32_t pixels = le::read32(out.data() + 10);
    uint32_t file_size = le::read32(out.data() + 2);
    if (pixels >= kThumbnailBlockSize) le::store32(out.data() + 10, pixels - kThumbnailBlockSize);
    if (file_size >= kThumbnailBlockSize) le::store32(out.data() + 2, file_size - kThumbnailBlockSize);
    return out;
}

bool write_thumbnail_file(const char* path, const uint8_t* bmp, size_t size, int slot, bool flag,
                          std::string_view description) {
    if (!path || !*path) return false;
    std::vector<uint8_t> bytes = make_thumbnail_file(bmp, size, slot, flag, description);
    // save_file replaces the file only once the new one is whole: a disk
    // that fills up midway leaves the slot's earlier thumbnail as it was.
    return !bytes.empty() && save_file(path, bytes.data(), win::DWORD(bytes.size()));
}

// On failure `description` is empty while `picture` and `flag` keep what the caller had in them.
// The description comes back without its message markup, ready for display.
bool read_thumbnail_file(int slot, std::vector<uint8_t>* picture, bool* flag, std::string* description) {
    if (description) description->clear();
    std::string path = is_valid_slot(slot) ? slot_thumbnail_path(slot) : std::string();
    if (!FileExists(path)) return false;
    owned_file_buffer_t file = load_file_owned(resource_path_t::program_built(path));
    if (!file || file.size() <= 54) return false;
    const uint8_t* bytes = static_cast<const uint8_t*>(file.data());
    save_thumbnail_block_t b;
    size_t at = 0;
    if (!validate_thumbnail_block(bytes, file.size(), slot, &b, &at)) return false;
    if (description) *description = strip_message_markup(FieldText(b.description, sizeof b.description));
    if (flag) *flag = (b.flags & 1) != 0;
    if (picture) *picture = thumbnail_picture(bytes, file.size(), at);
    return true;
}

// Rewrites a thumbnail's slot number in place. A missing file is a success, since a slot need not
// have a thumbnail. False means the file was there but could not be read or was too short.
bool relabel_thumbnail(const char* path, int new_slot, int expected_slot) {
    if (!path || !*path) return false;
    if (win::GetFileAttributesA(path) == win::INVALID_FILE_ATTRIBUTES) return true;
    owned_file_buffer_t file = load_file_owned(resource_path_t::program_built(path));
    if (!file || file.size() <= 54) return false;
    std::vector<uint8_t> bytes(static_cast<const uint8_t*>(file.data()),
                               static_cast<const uint8_t*>(file.data()) + file.size());
    size_t at = 0;
    if (is_valid_slot(new_slot) && validate_thumbnail_block(bytes.data(), bytes.size(), expected_slot, nullptr, &at)) {
        le::store32(bytes.data() + at + 12, uint32_t(new_slot));
        // The slot number lies within the 128 bytes the checksum covers, so without a new checksum
        // validate_thumbnail_block would reject the file.
        le::store32(bytes.data() + at + 128, crc32(bytes.data() + at, 128));
        if (save_file(path, bytes.data(), win::DWORD(bytes.size()))) return true;
    }
    // A thumbnail that does not belong to the slot is dropped rather than shown for the wrong save.
    win::SetFileAttributesA(path, win::FILE_ATTRIBUTE_NORMAL);
    win::DeleteFileA(path);
    return true;
}

bool delete_slot_thumbnail(int slot) {
    std::string path = is_valid_slot(slot) ? slot_thumbnail_path(slot) : std::string();
    if (path.empty()) return false;
    win::SetFileAttributesA(path.c_str(), win::FILE_ATTRIBUTE_NORMAL);
    if (win::DeleteFileA(path.c_str())) return true;
    win::DWORD error = win::GetLastError();
    // Having no thumbnail to delete counts as done.
    return error == win::ERROR_FILE_NOT_FOUND || error == win::ERROR_PATH_NOT_FOUND;
}

// Copies any used slot, auto slots included, onto a normal one. The destination is backed up, the
// new thumbnail is prepared in a work file, and only then are the slot's own files touched. If
// that last stage fails, the backups are copied back.
bool copy_save_slot(int destination, int source) {
    // is_slot_used also reads the table from disk if needed, which the direct table accesses below
    // depend on.
    if (!is_valid_slot(source) || !is_slot_used(source) || !is_normal_slot(destination)) return false;
    if (destination == source) return true;
    save_state_t& s = save_state();
    const std::string body_bak = slot_file_path(kSavePathKey, kSlotWorkFileNumber, ".body.bak");
    const std::string snap_bak = slot_file_path(kSavePathKey, kSlotWorkFileNumber, ".snap.bak");
    const std::string snap_wrk = slot_file_path(kSavePathKey, kSlotWorkFileNumber, ".snap.wrk");
    const std::string dst_data = slot_data_path(destination), dst_snap = slot_thumbnail_path(destination);
    const std::string src_data = slot_data_path(source), src_snap = slot_thumbnail_path(source);

    bool result = false;
    const save_slot_info_t kept = s.table[destination];
    bool ready = copy_or_clear(body_bak.c_str(), dst_data.c_str()) && copy_or_clear(snap_bak.c_str(), dst_snap.c_str());
    // The thumbnail is relabelled in its work file, so the source keeps its own number and the
    // destination receives a finished picture.
    ready = ready && copy_or_clear(snap_wrk.c_str(), src_snap.c_str()) &&
            relabel_thumbnail(snap_wrk.c_str(), destination, source);
    if (ready) {
        if (copy_or_clear(dst_data.c_str(), src_data.c_str()) && copy_or_clear(dst_snap.c_str(), snap_wrk.c_str())) {
            // The record is copied with its time, and CopyFileA carries the last write time over
            // too, so a later refresh from disk agrees with the table.
            s.table[destination] = s.table[source];
            result = true;
        } else {
            // A backup that does not exist means the destination had no such file, and
            // copy_or_clear then removes the one just written.
            copy_or_clear(dst_data.c_str(), body_bak.c_str());
            copy_or_clear(dst_snap.c_str(), snap_bak.c_str());
            s.table[destination] = kept;
        }
    }
    delete_file_retry(body_bak.c_str());
    delete_file_retry(snap_bak.c_str());
    delete_file_retry(snap_wrk.c_str());
    return result;
}

// Exchanges two normal slots, of which one may be empty; the swap then moves the save and leaves
// the other slot without files. Both slots are backed up before either is changed.
bool swap_save_slots(int first, int second) {
    if (!is_normal_slot(first) || !is_normal_slot(second)) return false;
    if (!is_slot_used(first) && !is_slot_used(second)) return false;
    if (first == second) return true;
    save_state_t& s = save_state();
    auto work = [](const char* ext) { return slot_file_path(kSavePathKey, kSlotWorkFileNumber, ext); };
    // The letter tells where the contents go: the "a" files hold the second slot's data, bound for
    // the first slot, and the "b" files the reverse.
    const std::string a_body_bak = work(".a.body.bak"), b_body_bak = work(".b.body.bak");
    const std::string a_snap_bak = work(".a.snap.bak"), b_snap_bak = work(".b.snap.bak");
    const std::string a_snap_wrk = work(".a.snap.wrk"), b_snap_wrk = work(".b.snap.wrk");
    const std::string first_data = slot_data_path(first), first_snap = slot_thumbnail_path(first);
    const std::string second_data = slot_data_path(second), second_snap = slot_thumbnail_path(second);

    bool result = false;
    const save_slot_info_t kept_first = s.table[first], kept_second = s.table[second];
    bool ready = copy_or_clear(b_body_bak.c_str(), first_data.c_str()) &&
                 copy_or_clear(a_body_bak.c_str(), second_data.c_str()) &&
                 copy_or_clear(b_snap_bak.c_str(), first_snap.c_str()) &&
                 copy_or_clear(a_snap_bak.c_str(), second_snap.c_str());
    ready = ready && copy_or_clear(a_snap_wrk.c_str(), a_snap_bak.c_str()) &&
            copy_or_clear(b_snap_wrk.c_str(), b_snap_bak.c_str()) &&
            relabel_thumbnail(a_snap_wrk.c_str(), first, second) && relabel_thumbnail(b_snap_wrk.c_str(), second, first);
    if (ready) {
        if (copy_or_clear(first_data.c_str(), a_body_bak.c_str()) &&
            copy_or_clear(second_data.c_str(), b_body_bak.c_str()) &&
            copy_or_clear(first_snap.c_str(), a_snap_wrk.c_str()) &&
            copy_or_clear(second_snap.c_str(), b_snap_wrk.c_str())) {
            s.table[first] = kept_second;
            s.table[second] = kept_first;
            result = true;
        } else {
            // The rollback crosses the letters back: "b" was taken from the first slot and "a"
            // from the second.
            copy_or_clear(first_data.c_str(), b_body_bak.c_str());
            copy_or_clear(second_data.c_str(), a_body_bak.c_str());
            copy_or_clear(first_snap.c_str(), b_snap_bak.c_str());
            copy_or_clear(second_snap.c_str(), a_snap_bak.c_str());
            s.table[first] = kept_first;
            s.table[second] = kept_second;
        }
    }
    delete_file_retry(a_body_bak.c_str());
    delete_file_retry(b_body_bak.c_str());
    delete_file_retry(a_snap_bak.c_str());
    delete_file_retry(b_snap_bak.c_str());
    return result;
}

// Deletes the data file first, since it alone decides whether a slot is used. If that fails, the
// thumbnail and the record stay. The thumbnail's own result is ignored.
bool delete_save_slot(int slot) {
    if (!is_normal_slot(slot)) return false;
    refresh_slot_table(false);
    std::string path = slot_data_path(slot);
    if (path.empty() || delete_file_retry(path.c_str()) != 0) return false;
    delete_slot_thumbnail(slot);
    save_state().table[slot].used = false;
    return true;
}

// Writes date, time and text in the user's regional format and local time. If the time cannot be
// converted, the first two stay empty and the text still appears. Output that does not fit is cut
// off.
void format_slot_time(char* buffer, size_t size, const win::FILETIME& time, const char* text) {
    if (!buffer || size == 0) return;
    win::FILETIME local{};
    win::SYSTEMTIME st{};
    char date[64] = "", clock[64] = "";
    if (win::FileTimeToLocalFileTime(&time, &local) && win::FileTimeToSystemTime(&local, &st)) {
        win::GetDateFormatA(win::LOCALE_USER_DEFAULT, 0, &st, nullptr, date, int(sizeof date));
        win::GetTimeFormatA(win::LOCALE_USER_DEFAULT, 0, &st, nullptr, clock, int(sizeof clock));
    }
    std::snprintf(buffer, size, "%s %s %s", date, clock, text ? text : "");
}

// Strips markup in three passes: ruby groups, bracket groups, line breaks. "{base/reading}[x]abc"
// becomes "baseabc". Running out of memory gives an empty text instead of an exception.
std::string strip_message_markup(std::string_view text) {
    try {
        // Ruby groups: "{base/reading}" keeps the base; a group without '/' is dropped.
        std::string ruby;
        for (size_t i = 0; i < text.size();) {
            if (text[i] != '{') {
                // Whole characters are copied because a CP932 trail byte can equal a brace or a
                // bracket and must not be taken for markup.
                size_t n = CharLength(text, i);
                ruby.append(text.substr(i, n));
                i += n;
                continue;
            }
            size_t slash = std::string_view::npos, close = std::string_view::npos;
            for (size_t j = i + 1; j < text.size(); j += CharLength(text, j)) {
                if (text[j] == '}') {
                    close = j;
                    break;
                }
                // The first slash ends the base, so "{a/b/c}" keeps "a".
                if (text[j] == '/' && slash == std::string_view::npos) slash = j;
            }
            if (close != std::string_view::npos) {
                if (slash != std::string_view::npos) ruby.append(text.substr(i + 1, slash - i - 1));
                i = close + 1;
                continue;
            }
            // For an unclosed brace, "ab{cd" gives "abcd", while "ab{cd/e" gives "ab". Either way
            // the text ends here.
            if (slash == std::string_view::npos) ruby.append(text.substr(i + 1));
            break;
        }
        // Bracket groups, brackets included; an unclosed '[' drops the rest.
        std::string plain;
        for (size_t i = 0; i < ruby.size();) {
            if (ruby[i] == '[') {
                size_t j = i + 1;
                while (j < ruby.size() && ruby[j] != ']') j += CharLength(ruby, j);
                if (j >= ruby.size()) break;
                i = j + 1;
                continue;
            }
            size_t n = CharLength(ruby, i);
            plain.append(ruby, i, n);
            i += n;
        }
        // Line breaks.
        std::string out;
        // This pass can go byte by byte, as no CP932 trail byte has the value of a carriage return
        // or line feed.
        for (char c : plain)
            if (c != '\r' && c != '\n') out.push_back(c);
        return out;
    } catch (...) {
        return {};
    }
}

// Rewrites the slot items' text and state from the table. A null `menu` means the one given last,
// and IsMenu guards against a window that has since destroyed it. The table is refreshed even when
// there is no menu.
void update_slot_menu(win::HMENU menu, bool force) {
    save_state_t& s = save_state();
    if (menu) s.menu = menu;
    menu = s.menu;
    refresh_slot_table(force);
    if (!menu || !win::IsMenu(menu)) return;
    const int newest_normal = newest_used_slot(0, kNormalSlotCount - 1);
    const int newest_auto = newest_used_slot(kNormalSlotCount, kSlotCount - 1);

    // A default item is put back without its default state.
    for (int p = 0; p < 2; ++p) {
        win::HMENU popup = win::GetSubMenu(menu, p);
        for (int g = 0, groups = popup ? win::GetMenuItemCount(popup) : 0; g < groups; ++g) {
            win::HMENU group = win::GetSubMenu(popup, g);
            for (int i = 0, n = group ? win::GetMenuItemCount(group) : 0; i < n; ++i) {
                win::UINT state = win::GetMenuState(group, win::UINT(i), win::MF_BYPOSITION);
                if (state == 0xFFFFFFFFu || !(state & win::MF_DEFAULT)) continue;
                win::UINT id = win::GetMenuItemID(group, i);
                win::RemoveMenu(group, win::UINT(i), win::MF_BYPOSITION);
                // The item returns at the same position with the same command but no text. The
                // loop over the slots below finds slot items by command and fills the text in.
                win::InsertMenuA(group, win::UINT(i), win::MF_BYPOSITION | win::MF_STRING, id, "");
            }
        }
    }

    const std::string no_data = Sjis(kNoDataText);
    for (int slot = 0; slot < kSlotCount; ++slot) {
        const save_slot_info_t& r = s.table[slot];
        char text[256];
        if (r.used)
            format_slot_time(text, sizeof text, r.time, std::string(FieldText(r.header.description, 64)).c_str());
        else
            std::snprintf(text, sizeof text, "%s", no_data.c_str());
        // The newest normal and the newest auto save are marked separately as default items, which
        // Windows draws in bold. A search that found nothing gave -1, which matches no slot.
        const bool newest = slot == newest_normal || slot == newest_auto;
        const win::UINT bold = newest ? win::MF_DEFAULT : 0;
        const win::UINT save_cmd = win::UINT(save_command_of_slot(slot));
        const win::UINT load_cmd = win::UINT(load_command_of_slot(slot));
        // The menu holds no save items for auto slots: that call changes nothing.
        win::ModifyMenuA(menu, save_cmd,
                         win::MF_BYCOMMAND | win::MF_STRING | bold |
                             (is_auto_slot(slot) ? win::MF_GRAYED | win::MF_DISABLED : 0),
                         save_cmd, text);
        win::ModifyMenuA(menu, load_cmd,
                         win::MF_BYCOMMAND | win::MF_STRING | bold | (r.used ? 0 : win::MF_GRAYED | win::MF_DISABLED),
                         load_cmd, text);
    }

    // The exit item shows the system's close picture where the system has one.
    const system_info_t* info = get_system_info();
    if (info && (info->os_flags & OS_VISTA_OR_LATER)) {
        win::MENUITEMINFOA exit_item;
        exit_item.fMask = win::MIIM_BITMAP;
        exit_item.hbmpItem = win::HBMMENU_POPUP_CLOSE;
        win::SetMenuItemInfoA(menu, kExitCommand, win::FALSE, &exit_item);
    }
}

// Rebuilds the pending data. A description marks a new save point: header and script data are
// taken afresh. Without one, the script part is kept and just party and progress are renewed.
// Returns 3 if the script data could not be written, the result of SaveGameData if `save_now` is
// set, and 0 otherwise.
int PushGameData(const char* description, const char* entry, bool save_now, bool interactive, bool force) {
    game_data_t& g = save_state().pending;
    bool& whole = save_state().pending_whole;
    // Starts section 1 over with the script data as part 0. On failure it leaves both section and
    // parts empty, so that the next call cannot keep half a script part.
    auto start_section = [&g]() -> bool {
        g.section1.clear();
        g.section1.reserve(2048);
        g.parts.clear();
        // Parts are pairs of offset and length within section 1: script, party, progress. Sizes of
        // 300, 50 and 20 bytes give (0, 300), (300, 50) and (350, 20).
        g.parts.emplace_back(0u, 0u);
        if (!scenario_save_peer().write_script_data(g.section1)) {
            log_printf("%s:%s: error. SaveScriptData", "saveload", "PushGameData");
            g.section1.clear();
            g.parts.clear();
            return false;
        }
        g.parts[0].second = uint32_t(g.section1.size());
        return true;
    };
    if (description) {
        g.header.size = kGameDataHeaderSize;
        g.header.version = kGameDataVersion;
        g.header.program_version = get_version_number();
        SetText(g.header.product, sizeof g.header.product, kProductName);
        SetText(g.header.build, sizeof g.header.build, kBuildType);
        // An empty description, or one starting with '*', leaves the earlier description in the
        // header.
        if (*description && *description != '*')
            SetText(g.header.description, sizeof g.header.description, description);
        std::string script, label;
        scenario_save_peer().top_script(&script, &label);
        SetText(g.header.script, sizeof g.header.script, script);
        // Without an entry name, the label of the topmost script is where the game will go on.
        SetText(g.header.entry, sizeof g.header.entry, entry && *entry ? std::string_view(entry) : label);
        // A save point was reached: a save from here on is either whole or
        // refused as a failure, never as a save not allowed.
        save_state().has_save_point = true;
        if (!start_section()) {
            whole = false;
            return 3;
        }
    } else if (g.section1.size() >= 4 && !g.parts.empty()) {
        // Only the party and progress parts are refreshed.
        g.section1.resize(std::min<size_t>(g.section1.size(), size_t(g.parts[0].first) + g.parts[0].second));
        // Cutting back to part 0 removes the old party and progress data, which are appended again
        // below. In the example of 300, 50 and 20 bytes, the section shrinks from 370 to 300.
        g.parts.resize(1);
    } else if (!start_section()) {
        whole = false;
        return 3;
    }
    whole = true;
    uint32_t at = uint32_t(g.section1.size());
    party_save_peer().write(g.section1);
    g.parts.emplace_back(at, uint32_t(g.section1.size()) - at);
    at = uint32_t(g.section1.size());
    progress_save_peer().write(g.section1);
    g.parts.emplace_back(at, uint32_t(g.section1.size()) - at);
    if (!save_now) return 0;
    // These saves go to an auto slot, where SaveGameData overwrites without asking.
    return SaveGameData(save_command_of_slot(next_auto_slot()), interactive, force);
}

namespace {
// A save the player asked for that failed says so. So does an automatic save
// at a save point, once: a save folder that takes nothing (read-only, full)
// is told at the first save point, not at every one, until a save goes through.
void TellSaveFailed(bool automatic, bool interactive) {
    // A failure that is not shown is not marked as told either, so a later interactive one still
    // reaches the player.
    if (!interactive) return;
    if (automatic) {
        if (save_state().auto_failure_told) return;
        save_state().auto_failure_told = true;
    }
    MessageBox(Sjis(kSaveFailedText), kWarningCaption, win::MB_OK | win::MB_ICONWARNING);
}
}  // namespace

// Writes the pending data to the slot behind a save command. Returns 0 when saved, 2 when the data
// are not whole or the write failed, 4 for a command that is no save command, 5 when overwriting
// was declined or would have needed a question, and 6 when there has been no save point.
int SaveGameData(int save_command, bool interactive, bool force) {
    const int slot = slot_of_save_command(save_command);
    if (slot < 0) return 4;
    if (!pending_game_has_save_point()) {
        log_printf("%s:%s: no save point yet; slot %d is not written.", "saveload", "SaveGameData", slot_file_number(slot));
        return 6;
    }
    const bool automatic = is_auto_slot(slot);
    save_state_t& s = save_state();
    game_data_t& g = s.pending;
    refresh_slot_table(false);
    save_slot_info_t& record = s.table[slot];
    // Only a used normal slot needs consent. Auto slots are meant to be overwritten in turn.
    if (!automatic && record.used && !force) {
        if (!interactive) return 5;
        std::string question_format = Sjis(kOverwriteQuestion);
        char question[512];
        std::snprintf(question, sizeof question, question_format.c_str(),
                      std::string(FieldText(g.header.description, 64)).c_str(), slot_file_number(slot),
                      std::string(FieldText(record.header.description, 64)).c_str());
        // Cancel is the default button, so pressing Enter by reflex keeps the old save.
        if (MessageBox(question, kConfirmCaption, win::MB_OKCANCEL | win::MB_DEFBUTTON2) != win::IDOK) return 5;
    }
    // Pending data that could not be built whole are never saved: the slot
    // keeps its earlier save, and a normal slot says that saving failed.
    if (!s.pending_whole) {
        log_printf("%s:%s: error. the game data are not whole; save%03d keeps its earlier save.", "saveload",
                   "SaveGameData", slot_file_number(slot));
        TellSaveFailed(automatic, interactive);
        return 2;
    }
    // Resume data are taken at the moment of saving, while section 1 dates from the last push.
    // Clearing first keeps an earlier save's bytes from piling up.
    g.section2.clear();
    scenario_save_peer().write_resume_data(g.section2);
    const std::string path = slot_data_path(slot);
    if (!write_game_data_file(path.c_str(), g)) {
        log_printf("%s:%s: error. %s game data save error.", "saveload", "SaveGameData", automatic ? "Auto" : "Normal");
        TellSaveFailed(automatic, interactive);
        // The slot keeps its record: nothing new was written.
        return 2;
    }
    if (automatic) {
        // An automatic save also renews the global file, which load_global_flags reads. The fresh
        // slot file is copied, and if that fails the data are written directly. Should both fail,
        // it is logged and the save itself still counts.
        const std::string global = slot_file_path(kSavePathKey, kGlobalGameDataNumber, ".dat");
        if (copy_file_retry(global.c_str(), path.c_str(), false) != 0 && !write_game_data_file(global.c_str(), g))
            log_printf("%s:%s: error. Global game data save error.", "saveload", "SaveGameData");
        scenario_save_peer().auto_slot_saved(slot);
    } else {
        scenario_save_peer().slot_saved(slot);
    }
    // The record is updated by hand, because the table is not read from disk again unless forced.
    record.header.program_version = g.header.program_version;
    std::memcpy(record.header.product, g.header.product, sizeof g.header.product);
    std::memcpy(record.header.build, g.header.build, sizeof g.header.build);
    std::memcpy(record.header.description, g.header.description, sizeof g.header.description);
    std::memcpy(record.header.script, g.header.script, sizeof g.header.script);
    std::memcpy(record.header.entry, g.header.entry, sizeof g.header.entry);
    win::GetSystemTimeAsFileTime(&record.time);
    record.used = true;
    // Any save that went through, normal or automatic, lets the next automatic failure be told
    // again.
    s.auto_failure_told = false;
    if (!automatic && interactive) MessageBox(Sjis(kSavedText), kNoticeCaption, win::MB_OK | win::MB_ICONINFORMATION);
    return 0;
}

namespace {

// A check-only pass over section 1: the script data, the party and the
// progress data must each read, one after the other, before anything of the
// running game is reset or replaced.
bool CheckGameDataParts(const std::vector<uint8_t>& section1) {
    if (section1.empty()) return true;
    const uint8_t* first = section1.data();
    const uint8_t* end = first + section1.size();
    const uint8_t* pos = first;
    if (!scenario_save_peer().check_script_data(first, end, &pos) || pos < first || pos > end) {
        log_printf("%s:%s: error. LoadScriptData", "saveload", "LoadGameData");
        return false;
    }
    if (!party_save_peer().check(&pos, end) || pos < first || pos > end) {
        log_printf("%s:%s: error. the party data do not read.", "saveload", "LoadGameData");
        return false;
    }
    if (!progress_save_peer().check(&pos, end) || pos < first || pos > end) {
        log_printf("%s:%s: error. the progress data do not read.", "saveload", "LoadGameData");
        return false;
    }
    return true;
}

}  // namespace

// Loads the slot behind a load command. Returns 0 on success, 1 when the file cannot be read, 3
// when its contents or the script it names are not accepted, and 4 for a command that is no load
// command. The checks come before the reset, so a refusal there leaves the running game as it was.
int LoadGameData(int load_command, bool show_error) {
    const int slot = slot_of_load_command(load_command);
    if (slot < 0) return 4;
    save_state_t& s = save_state();
    // Read into a temporary first: a missing or short file leaves the running game alone.
    game_data_t loaded;
    bool whole = true;
    if (!read_game_data_file(slot_data_path(slot).c_str(), &loaded, &whole)) {
        if (show_error) MessageBox(Sjis(kLoadFailedText), kWarningCaption, win::MB_OK | win::MB_ICONWARNING);
        return 1;
    }
    // A section cut short, or a part that does not read, is refused before
    // the reset: the running game, its variables and the pending data stay.
    if (!whole) {
        log_printf("%s:%s: error. a section of save%03d runs past its data.", "saveload", "LoadGameData",
                   slot_file_number(slot));
        return 3;
    }
    if (!CheckGameDataParts(loaded.section1)) return 3;
    // Resume data are optional. Without them the game starts at the saved entry.
    const bool resumes = loaded.header.version >= 2 && !loaded.section2.empty();
    if (resumes && !scenario_save_peer().check_resume_data(loaded.section2.data(), loaded.section2.size())) {
        log_printf("%s:%s: error. the resume data of save%03d do not read.", "saveload", "LoadGameData",
                   slot_file_number(slot));
        return 3;
    }
    // The script the game goes on with must be there before anything of the
    // running game is reset: a slot saved before any save point names none,
    // and a game folder may have lost the one it names. The header's texts
    // are taken up to their field's end, whatever the file holds.
    const std::string script(FieldText(loaded.header.script, sizeof loaded.header.script));
    const std::string entry(FieldText(loaded.header.entry, sizeof loaded.header.entry));
    const resource_path_t script_path =
        script.empty() ? resource_path_t() : resource_path_t::from_key(kScriptPathKey, script.c_str());
    // A file of the script folder that is no scenario script (such as
    // "_global") would start nothing after the reset: it is refused too.
    const bool found = !script_path.empty() && locate_file(script_path);
    if (!found || !scenario_save_peer().script_can_start(script_path.c_str())) {
        const std::string shown = win::ForwardSlashes(script_path.empty() ? script : script_path.str());
        if (script.empty()) log_printf("%s:%s: the saved game names no script; nothing was loaded.", "saveload", "LoadGameData");
        else if (!found) log_printf("%s:%s: the saved script %s is not found; nothing was loaded.", "saveload",
                                    "LoadGameData", shown.c_str());
        else log_printf("%s:%s: the saved script %s has no entry functions; nothing was loaded.", "saveload",
                        "LoadGameData", shown.c_str());
        if (show_error) MessageBox(Sjis(kLoadFailedText), kWarningCaption, win::MB_OK | win::MB_ICONWARNING);
        return 3;
    }
    // From here on the running game is gone, so a new check belongs above this line.
    scenario_save_peer().reset_state();
    // `loaded` is moved from and must not be read after this. The script name and entry were
    // copied out earlier, and the sections are now reached through `g`.
    s.pending = std::move(loaded);
    s.pending_whole = true;
    // Part boundaries are not stored in the file. With no parts, the next push without a
    // description builds the script data anew instead of cutting section 1 at a wrong place.
    s.pending.parts.clear();
    game_data_t& g = s.pending;
    if (!g.section1.empty()) {
        const uint8_t* first = g.section1.data();
        const uint8_t* end = first + g.section1.size();
        const uint8_t* pos = first;
        // Repeats the walk of CheckGameDataParts, this time applying the data, and from the
        // pending copy that stays alive afterwards.
        if (!scenario_save_peer().load_script_data(first, end, &pos) || pos < first || pos > end) {
            log_printf("%s:%s: error. LoadScriptData", "saveload", "LoadGameData");
            return 3;
        }
        if (!party_save_peer().load(&pos, end) || pos < first || pos > end) return 3;
        if (!progress_save_peer().read(&pos, end)) return 3;
    }
    // Comes after the slot's own data, so the global values have the last word, and before the
    // script starts, so it already sees them.
    load_global_flags();
    // Resume data are applied to a script that has started, so they are skipped when starting
    // fails.
    if (scenario_save_peer().start_script(script_path.c_str(), entry.c_str()) && resumes)
        scenario_save_peer().resume(g.section2.data(), g.section2.size());
    // Slot and time feed the one-second rule in next_auto_slot.
    s.last_loaded = slot;
    s.last_load_time = get_time_seconds();
    s.has_save_point = true;
    return 0;
}

int load_slot(int slot, bool show_error) {
    // -1 asks for the latest automatic save, as a "continue" command would.
    if (slot == -1) slot = latest_auto_slot();
    return LoadGameData(load_command_of_slot(slot), show_error);
}

// Takes the three flags from the global file. If that file is missing, cut short or unreadable,
// the function returns false and leaves the flags as they are.
bool load_global_flags() {
    const std::string global = slot_file_path(kSavePathKey, kGlobalGameDataNumber, ".dat");
    if (!FileExists(global)) return false;
    game_data_t g;
    bool whole = true;
    if (!read_game_data_file(global.c_str(), &g, &whole) || !whole || g.section1.empty()) return false;
    std::map<std::string, uint64_t> variables;
    if (!scenario_save_peer().parse_variables(g.section1.data(), g.section1.size(), &variables)) return false;
    for (const char* name : kGlobalFlags) {
        auto it = variables.find(name);
        // A flag the file does not hold is set to 0, so no value from the game before remains.
        scenario_save_peer().set_variable(name, it == variables.end() ? 0 : it->second);
    }
    return true;
}

// Resets the state in memory and leaves the files on disk, so the next lookup reads the slots
// again.
void reset_save_slots_for_tests() { save_state().reset(); }
