// The ".pak" archive format: reading and checking an archive's index, and
// inflating one entry. The game's archive file system and paktool share it.
//
// File header (16 bytes): "PAK\0", uint16 header size (offset of the
// descriptor), 2 reserved words, uint16 version 0, reserved uint32.
// Descriptor (24 bytes): uint32 index offset (from the descriptor), reserved,
// uint32 root entry count, uint32 unpacked index size, uint32 packed index
// size, reserved. The index (raw deflate) holds the entries depth-first; each
// is 52 fixed bytes and a zero-terminated CP932 name. The data area follows
// the index; every file is a raw deflate stream in it.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/win32/types.h"

namespace pak {

inline constexpr uint32_t header_size = 16;
inline constexpr uint32_t descriptor_size = 24;
inline constexpr uint32_t entry_fixed_size = 52;
inline constexpr uint32_t chunk_size = 65536;
inline constexpr uint32_t max_depth = 128;
inline constexpr uint32_t max_name_length = 259;
inline constexpr uint32_t max_index_size = 256u << 20;

struct entry_t {
    uint64_t data_offset = 0;  // from the start of the data area
    uint64_t size = 0;         // unpacked bytes; a directory's child count
    uint32_t packed_size = 0;
    uint32_t attributes = 0;
    win::FILETIME creation{};
    win::FILETIME access{};
    win::FILETIME write{};
    std::string name;  // one component, CP932, as stored
    uint32_t depth = 0;

    bool is_directory() const { return (attributes & 0x10) != 0; }
    uint32_t child_count() const { return uint32_t(size); }
};

struct index_t {
    uint32_t header_bytes = header_size;  // the header's size field
    uint32_t root_count = 0;
    uint64_t data_start = 0;  // file offset of the data area
    uint64_t file_size = 0;
    std::vector<entry_t> entries;  // depth-first, as in the index
};

// Reads the header, descriptor and index of an open archive and checks all of
// it: magic and version, sizes and offsets within the file, an index that
// inflates to exactly its stated size, entry counts and names within the
// index (terminated, not empty, no separators, wildcards, control characters,
// "." or ".."), file data within the data area, unpacked sizes that the
// packed bytes can hold. False with `error` saying what is wrong.
bool read_index(win::HANDLE file, index_t* index, std::string* error);

// The first pair of entries that would be one file or folder: two files, or
// a file and a folder, whose paths are one when letter case is ignored (as
// the game looks names up). Two folders of one name merge. Empty when there
// is none; else a sentence naming both by their paths in the archive
// (CP932, '/' between folders).
std::string first_clash(const index_t& index);

// Checks and splits an inflated index (the part of read_index after inflating).
bool parse_entries(const uint8_t* bytes, size_t size, uint32_t root_count, uint64_t data_size,
                   std::vector<entry_t>* entries, std::string* error);

// Inflates one file entry into `buffer`, reading the packed bytes in chunks of
// chunk_size through `chunk` (a buffer of chunk_size bytes). `count` gets
// min(capacity, size). Reading stops once `capacity` bytes are placed; a whole
// read must end the deflate stream after exactly `size` bytes. The packed bytes
// are read at their offsets (the handle's file position is left alone), so
// threads may read one handle at once, each with its own `chunk`.
bool inflate_entry(win::HANDLE file, uint64_t data_start, uint64_t data_offset, uint32_t packed_size,
                   uint64_t size, void* buffer, uint32_t capacity, uint32_t* count, uint8_t* chunk,
                   std::string* error);

// Inflates one whole file entry piece by piece: `piece` (piece_size bytes,
// at least 1) is filled again and again and each filling handed to
// `write(bytes, count)` in order, so that an entry of any size needs no more
// memory than that. False with `error` when the data is damaged or cannot be
// read, and false as soon as `write` returns false (then `error` is left
// alone: the writer says why). Only a whole entry hands over its last piece:
// a damaged one may have handed over earlier pieces.
bool inflate_entry_to(win::HANDLE file, uint64_t data_start, uint64_t data_offset, uint32_t packed_size,
                      uint64_t size, uint8_t* chunk, uint8_t* piece, size_t piece_size,
                      const std::function<bool(const uint8_t*, size_t)>& write, std::string* error);

// One entry's 52 fixed bytes and name as the index stores them.
void append_entry_bytes(const entry_t& entry, std::vector<uint8_t>* out);

// Header + descriptor + the deflated index + the data area.
std::vector<uint8_t> assemble(const std::vector<uint8_t>& index, uint32_t root_count,
                              const std::vector<uint8_t>& data_area, uint16_t version = 0);

// The most bytes one entry holds, unpacked or packed (4 GiB - 1).
inline constexpr uint64_t max_entry_size = 0xFFFFFFFFull;

// What goes into an archive: a file (data) or a folder (no data), by its
// relative path with '\' separators.
struct input_t {
    std::string path;
    bool directory = false;
    std::vector<uint8_t> data;
    win::FILETIME creation{};
    win::FILETIME access{};
    win::FILETIME write{};
};

// Builds a whole archive: folders made from the paths (with the times of an
// input folder when one is given), names sorted within each folder, every file
// raw-deflated at `level`. False with `error` on a bad path or two inputs
// with one name.
bool build(const std::vector<input_t>& inputs, std::vector<uint8_t>* out, std::string* error, int level = 9);

// The bytes of one file input, read piece by piece.
class input_reader_t {
public:
    virtual ~input_reader_t() = default;
    // Up to `capacity` next bytes into `buffer`; *got 0 at the end. False
    // (with `error` saying why) when they cannot be read.
    virtual bool read(uint8_t* buffer, size_t capacity, size_t* got, std::string* error) = 0;
};
// Opens the bytes of the file input `in`; null (with `error` set) when it cannot.
using open_input_t = std::function<std::unique_ptr<input_reader_t>(const input_t& in, std::string* error)>;

// The same archive as build, made piece by piece: each file is read through
// `open` and deflated straight into `write_data` (the data area, in the
// order the index lists the files), so no file is held whole; `head` gets
// the header, the descriptor and the deflated index, which go before the
// data area. A file of more than max_entry_size bytes, or that packs into
// more, is refused naming that limit. False with `error`; false as soon as
// `write_data` returns false (the writer says why; `error` is left empty).
bool build_streamed(const std::vector<input_t>& inputs, const open_input_t& open,
                    const std::function<bool(const uint8_t*, size_t)>& write_data, std::vector<uint8_t>* head,
                    std::string* error, int level = 9);

// Whole CP932 characters to lower case (LCMapStringA with LCMAP_LOWERCASE):
// the archive tree's keys.
void lower_case(std::string& s);

}  // namespace pak
