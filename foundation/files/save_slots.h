// Save slots and game-data files. 100 normal slots (0-99) that the player
// picks and 10 auto slots (100-109) that save points fill in turn; each slot is
// one packed file in the save folder (path key 6) with a thumbnail picture
// beside it that carries an information block ("SVIB"). The global game data
// (file 980) keeps the latest auto save for the global flags.
//
// The running game keeps one pending game-data record: save points build it
// (PushGameData), SaveGameData writes it into a slot, LoadGameData reads a
// slot back into it and restarts the scenario from it. What the three parts
// of section 1 and section 2 hold belongs to the scenario engine, the party
// data and the menus; they reach this layer through the peers of
// game_data_peers.h. Everything here runs on the main thread.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/win32/types.h"

inline constexpr int kNormalSlotCount = 100;
inline constexpr int kAutoSlotCount = 10;
inline constexpr int kSlotCount = 110;
inline constexpr int kGlobalGameDataNumber = 980;
inline constexpr int kSlotWorkFileNumber = 111;
inline constexpr int kSavePathKey = 6;
// The path key of scripts ("script\%s" with ".scb"): a saved game names its script by its bare name.
inline constexpr int kScriptPathKey = 12;
inline constexpr int kLoadCommandBase = 40200;
inline constexpr int kSaveCommandBase = 40400;
inline constexpr uint32_t kGameDataHeaderSize = 208;
inline constexpr uint32_t kGameDataVersion = 5;

// The 208-byte header at the start of every game-data file and slot record.
// Texts are Shift-JIS, zero-terminated, cut to fit their field.
struct game_data_header_t {
    uint32_t size = kGameDataHeaderSize;  // in a file: the total unpacked byte count
    uint32_t version = kGameDataVersion;  // 2 or later carry section 2
    uint32_t reserved = 0;
    uint32_t program_version = 0;         // major 8 bits, minor 8 bits, third 16 bits
    char product[48] = {};                // "orven4"
    char build[16] = {};                  // "release"
    char description[64] = {};            // the text of the save point
    char script[32] = {};                 // the script to start on load (path key 12)
    char entry[32] = {};                  // the label in that script
};
static_assert(sizeof(game_data_header_t) == 208);

// One slot's record (220 bytes): the header as read from the slot's file, the
// save time (UTC) and the used flag.
struct save_slot_info_t {
    game_data_header_t header;
    win::FILETIME time{};
    bool used = false;
};
static_assert(sizeof(save_slot_info_t) == 220);

// The empty defaults: size 208, version 5, texts empty, time 0, not used.
void init_empty_slot_header(save_slot_info_t* info);

// The pending game data: the header, section 1 (script data, party data and
// progress data one after another), the list of those parts (offset and
// length, in memory only) and section 2 (the scenario's resume data).
struct game_data_t {
    game_data_header_t header;
    std::vector<uint8_t> section1;
    std::vector<std::pair<uint32_t, uint32_t>> parts;
    std::vector<uint8_t> section2;
};
game_data_t& pending_game_data();
// Whether the pending game data holds a save point (a save point built it or
// a load read it). Before that it names no script a load could start, and a
// slot written from it could not be loaded.
bool pending_game_has_save_point();

// Slot numbers, files and window-menu commands.
constexpr bool is_normal_slot(int slot) { return slot >= 0 && slot < kNormalSlotCount; }
constexpr bool is_auto_slot(int slot) { return slot >= kNormalSlotCount && slot < kSlotCount; }
constexpr bool is_valid_slot(int slot) { return slot >= 0 && slot < kSlotCount; }
constexpr int auto_slot(int index) { return kNormalSlotCount + index; }
// slot + 1 for slots up to 110, larger numbers (980) as they are.
constexpr int slot_file_number(int slot) { return slot <= kSlotCount ? slot + 1 : slot; }
// make_path(key, slot_file_number(slot)) with its extension replaced
// (".dat" -> ".bmp"; save111.dat -> save111.snap.wrk). "" when the path fails.
std::string slot_file_path(int key, int slot, const char* extension);
// The path of the slot's game data (save001.dat ...) and of its thumbnail (save001.bmp ...).
std::string slot_data_path(int slot);
std::string slot_thumbnail_path(int slot);
// At start-up, while no save can be running: deletes the temporary files
// that saves killed half-way left in the save folder. The count removed.
int remove_stale_save_temporaries();
int load_command_of_slot(int slot);  // 40200 + slot, 0 above slot 109
int save_command_of_slot(int slot);  // 40400 + slot, 0 above slot 109
int slot_of_load_command(int command);  // -1 when no slot has it
int slot_of_save_command(int command);

// The slot table.
// Reads every slot's header; without `force` only the first call reads.
void refresh_slot_table(bool force);
bool is_slot_used(int slot);
// nullptr above slot 109. The record stays where it is for the program's life.
const save_slot_info_t* get_slot_info(int slot);
save_slot_info_t* get_slot_header(int slot);
const game_data_header_t& get_loaded_game_header();
// Among the used slots of [first, last] the one saved last (the lower slot on
// equal times); -1 when none is used.
int newest_used_slot(int first, int last);

// The auto-slot ring.
int latest_auto_slot();
int next_auto_slot();

// Game-data files. The byte form: the header (its size field holding the
// total), the length and bytes of section 1, the length and bytes of section 2.
std::vector<uint8_t> game_data_bytes(const game_data_t& data);
// Reads the byte form; false when it is shorter than 212 bytes. Lengths that
// do not fit in the bytes leave their section empty, and *whole (when given)
// is false: a section cut short, which a load refuses.
bool parse_game_data(const uint8_t* bytes, size_t size, game_data_t* out, bool* whole = nullptr);
bool write_game_data_file(const char* path, const game_data_t& data);
bool read_game_data_file(const char* path, game_data_t* out, bool* whole = nullptr);

// File operations with retries for files another process holds (sharing or
// lock violation, user-mapped section): up to 10 tries, 50 ms apart.
// 0 done, else the last system error (-1 when the system gave none).
win::DWORD copy_file_retry(const char* destination, const char* source, bool fail_if_exists);
// A missing file counts as deleted.
win::DWORD delete_file_retry(const char* path);
// Copies over the destination; a missing source deletes the destination instead.
bool copy_or_clear(const char* destination, const char* source);

// Thumbnails: a BMP picture with the 132-byte information block inserted
// before its pixel data.
inline constexpr uint32_t kThumbnailBlockSize = 132;
inline constexpr uint32_t kThumbnailBlockVersion = 2;
inline constexpr size_t kThumbnailDescriptionMax = 106;
struct save_thumbnail_block_t {
    char magic[4] = {'S', 'V', 'I', 'B'};
    uint32_t size = kThumbnailBlockSize;
    uint32_t version = kThumbnailBlockVersion;
    uint32_t slot = 0;
    uint32_t flags = 0;  // bit 0: the snapshot flag
    char description[108] = {};
    uint32_t crc = 0;    // crc32 of bytes 0-127
};
static_assert(sizeof(save_thumbnail_block_t) == 132);

// Where the block of a thumbnail file starts: 14 + the info-header size + the
// palette size. False when the headers or the block's 132 bytes lie outside the file.
bool find_thumbnail_block(const uint8_t* file, size_t size, size_t* offset);
// Finds the block and checks magic, size, version, slot and CRC-32.
bool validate_thumbnail_block(const uint8_t* file, size_t size, int slot, save_thumbnail_block_t* block,
                              size_t* offset);
// The thumbnail file of a BMP picture (more than 54 bytes); empty on failure.
std::vector<uint8_t> make_thumbnail_file(const uint8_t* bmp, size_t size, int slot, bool flag,
                                         std::string_view description);
// The plain picture back from a thumbnail file whose block starts at `offset`.
std::vector<uint8_t> thumbnail_picture(const uint8_t* file, size_t size, size_t offset);
// Writes the thumbnail file whole, or false with the file as it was before.
bool write_thumbnail_file(const char* path, const uint8_t* bmp, size_t size, int slot, bool flag,
                          std::string_view description);
// Reads the slot's thumbnail: the plain picture, the flag and the description
// (markup stripped). False (and an empty description) when it is missing or refused.
bool read_thumbnail_file(int slot, std::vector<uint8_t>* picture, bool* flag, std::string* description);
// Relabels the thumbnail at `path` from `expected_slot` to `new_slot`. A
// missing file gives true; a refused block deletes the file and gives true;
// a file of 54 bytes or less, or one that does not load, gives false.
bool relabel_thumbnail(const char* path, int new_slot, int expected_slot);
bool delete_slot_thumbnail(int slot);

// Slot operations of the save and load screens.
bool copy_save_slot(int destination, int source);
bool swap_save_slots(int first, int second);
bool delete_save_slot(int slot);

// Texts.
// "%s %s %s": the local date, the local time and the text, cut to the buffer.
void format_slot_time(char* buffer, size_t size, const win::FILETIME& time, const char* text);
// Drops ruby readings ("{base/reading}" keeps base), bracket groups and line breaks.
std::string strip_message_markup(std::string_view text);

// The window menu: the slot items of the Load and Save popups of `menu` (the
// File popup). A menu given once is kept for later calls with nullptr.
void update_slot_menu(win::HMENU menu, bool force);

// Game data. Result codes as in the save and load screens: see the .cpp;
// SaveGameData gives 6 (nothing written) while no save point has built the
// pending game data.
int PushGameData(const char* description, const char* entry, bool save_now, bool interactive, bool force);
int SaveGameData(int save_command, bool interactive, bool force);
int LoadGameData(int load_command, bool show_error);
// LoadGameData with the slot's load command; -1 means the latest auto slot.
int load_slot(int slot, bool show_error);
bool load_global_flags();

// Tests: the slot table, the pending data, the ring and the kept menu back to their start.
void reset_save_slots_for_tests();
