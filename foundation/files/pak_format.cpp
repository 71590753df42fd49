/*
 * Reads and writes PAK archives: a header and a descriptor, then a raw-deflate index of entries,
 * then the data area with a deflate stream per file. Reading goes through read_index, which checks
 * the positions and inflates the index in one pass, and parse_entries, which turns the flat bytes
 * into a depth-first list; file contents are inflated later through inflate_pieces. Writing runs
 * the other way: make_tree sorts the inputs into folders, emitter_t sends out the packed data
 * while it collects the index, and assemble puts the head together last. Entry offsets count from
 * the start of the data area, so the index can be built before the size of the head is known.
 */
#include "foundation/files/pak_format.h"

#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <memory>

#include "foundation/files/packed.h"
#include "platform/win32/little_endian.h"
#include "platform/win32/windows.h"

namespace pak {
namespace {

// FILETIME's members are initialised in the order low, high, which matches the order put_time
// writes them in.
FILETIME get_time(const uint8_t* p) { return FILETIME{le::read32(p), le::read32(p + 4)}; }
void put_time(std::vector<uint8_t>* o, const FILETIME& t) {
    le::append32(*o, t.dwLowDateTime);
    le::append32(*o, t.dwHighDateTime);
}

// Moves the handle's file position, so two threads must not use it on one handle at a time. A
// short read counts as a failure.
bool read_at(HANDLE file, uint64_t offset, void* buffer, uint32_t size) {
    LARGE_INTEGER pos{};
    pos.QuadPart = LONGLONG(offset);
    if (!SetFilePointerEx(file, pos, nullptr, FILE_BEGIN)) return false;
    DWORD done = 0;
    return ReadFile(file, buffer, size, &done, nullptr) && done == size;
}

// Reads the thread's last error, so call it straight after the failing Win32 call, before another
// call can replace that value.
std::string error_text(const char* what) { return std::string(what) + " (" + ErrorName(GetLastError()) + ")"; }

// Why a stored name cannot be one path component, or nullptr.
const char* name_problem(const std::string& n) {
    if (n.empty()) return "an empty name";
    if (n.size() > max_name_length) return "a name that is too long";
    if (n == "." || n == "..") return "a name \".\" or \"..\"";
    for (size_t i = 0; i < n.size(); ++i) {
        auto c = static_cast<unsigned char>(n[i]);
        // A double-byte character is checked as a pair and skipped whole: its second byte can have
        // the same value as a backslash or '|' and would otherwise be refused below as a
        // separator.
        if (win::text::IsLeadByte(c)) {
            if (i + 1 >= n.size() || !win::text::IsTrailByte(static_cast<unsigned char>(n[i + 1])))
                return "a name with a broken double-byte character";
            ++i;
            continue;
        }
        // This test must stay ahead of strchr, which also matches the terminator of its list: a
        // zero byte would be reported there as a separator.
        if (c < 0x20 || c == 0x7F) return "a name with a control character";
        if (std::strchr("\\/:*?\"<>|", char(c))) return "a name with a separator or wildcard";
    }
    return nullptr;
}

}  // namespace

// first_clash and make_tree both fold names through this, so they agree on which names are equal.
void lower_case(std::string& s) { s = win::text::LowerCase(s); }

// Walks the flat index with a stack of counts instead of recursion. An entry's depth is the number
// of open levels minus one, and a folder's children follow it directly. On failure `entries` keeps
// what was parsed up to that point, so callers must go by the return value.
bool parse_entries(const uint8_t* bytes, size_t size, uint32_t root_count, uint64_t data_size,
                   std::vector<entry_t>* entries, std::string* error) {
    entries->clear();
    // Entries still to read at each open level, innermost last.
    std::vector<uint32_t> left;
    // The smallest entry is the fixed part, one name byte and the terminator, hence the + 2. A
    // count above this bound cannot be true and is refused before parsing starts.
    if (root_count > size / (entry_fixed_size + 2)) {
        *error = "the root entry count " + std::to_string(root_count) + " is beyond the index";
        return false;
    }
    // Example: a root of 2 entries whose first is a folder with 1 child. The stack goes {2}, {1},
    // then {1,1} when the folder opens, {1,0} after the child, {1} after the pop, {0} after the
    // second root entry, and then empty.
    left.push_back(root_count);
    size_t pos = 0;
    while (!left.empty()) {
        if (left.back() == 0) {
            left.pop_back();
            continue;
        }
        --left.back();
        // `pos` cannot pass `size`, because a name is accepted only with its terminator inside the
        // index; the subtraction therefore does not wrap.
        if (size - pos < entry_fixed_size + 1) {
            *error = "an entry at index offset " + std::to_string(pos) + " is beyond the index";
            return false;
        }
        const uint8_t* p = bytes + pos;
        entry_t e;
        e.data_offset = le::read64(p);
        e.size = le::read64(p + 8);
        // The four bytes at offset 20, between the packed size and the attributes, are skipped;
        // append_entry_bytes writes them as 0.
        e.packed_size = le::read32(p + 16);
        e.attributes = le::read32(p + 24);
        e.creation = get_time(p + 28);
        e.access = get_time(p + 36);
        e.write = get_time(p + 44);
        const uint8_t* name = p + entry_fixed_size;
        size_t room = size - pos - entry_fixed_size;
        // The search is bounded by `room`, so a name without a terminator cannot lead it out of
        // the index.
        const void* end = std::memchr(name, 0, room);
        if (!end) {
            *error = "a name at index offset " + std::to_string(pos) + " has no terminator";
            return false;
        }
        e.name.assign(reinterpret_cast<const char*>(name), size_t(static_cast<const uint8_t*>(end) - name));
        if (const char* why = name_problem(e.name)) {
            *error = std::string("the index holds ") + why + " at offset " + std::to_string(pos);
            return false;
        }
        pos += entry_fixed_size + e.name.size() + 1;
        e.depth = uint32_t(left.size() - 1);
        if (e.is_directory()) {
            // Taken before `e` is moved into the list, since the count is needed again afterwards
            // to open the level.
            uint32_t children = e.child_count();
            if (children > (size - pos) / (entry_fixed_size + 2)) {
                *error = "folder \"" + e.name + "\" counts " + std::to_string(children) +
                         " entries beyond the index";
                return false;
            }
            // An empty folder opens no level, so it may still stand at the deepest allowed one.
            if (children && left.size() >= max_depth) {
                *error = "folders are nested too deeply";
                return false;
            }
            entries->push_back(std::move(e));
            if (children) left.push_back(children);
        } else {
            // The packed size is compared first so that data_size - packed_size cannot wrap.
            // Adding offset and size instead could overflow 64 bits with a huge offset.
            if (e.packed_size > data_size || e.data_offset > data_size - e.packed_size) {
                *error = "the data of \"" + e.name + "\" lies beyond the end of the file";
                return false;
            }
            if (e.size > max_entry_size) {
                *error = "\"" + e.name + "\" states " + std::to_string(e.size) +
                         " bytes: an archive entry holds at most 4 GiB - 1 (" + std::to_string(max_entry_size) +
                         " bytes)";
                return false;
            }
            // Rejects an impossible size here, so that callers who allocate by `size` do not do so
            // for a few packed bytes.
            if (e.size > max_inflated_size(e.packed_size)) {
                *error = "\"" + e.name + "\" states " + std::to_string(e.size) + " bytes that " +
                         std::to_string(e.packed_size) + " packed bytes cannot hold";
                return false;
            }
            entries->push_back(std::move(e));
        }
    }
    // The counts and the byte length must agree exactly; leftover bytes mean that a count is
    // wrong.
    if (pos != size) {
        *error = "the index has " + std::to_string(size - pos) + " bytes after its last entry";
        return false;
    }
    return true;
}

bool read_index(HANDLE file, index_t* index, std::string* error) {
    *index = index_t{};
    LARGE_INTEGER fsize{};
    if (!GetFileSizeEx(file, &fsize)) {
        *error = error_text("cannot get the file size");
        return false;
    }
    index->file_size = uint64_t(fsize.QuadPart);
    uint8_t header[header_size];
    if (index->file_size < header_size + descriptor_size || !read_at(file, 0, header, header_size)) {
        *error = "the file is too short for an archive header";
        return false;
    }
    if (std::memcmp(header, "PAK\0", 4) != 0) {
        *error = "bad magic";
        return false;
    }
    if (le::read16(header + 10) != 0) {
        *error = "unknown format version " + std::to_string(le::read16(header + 10));
        return false;
    }
    // The header states its own length and the descriptor is looked for behind it, so a header
    // longer than header_size is accepted and its extra bytes are ignored.
    index->header_bytes = le::read16(header + 4);
    uint8_t desc[descriptor_size];
    if (index->header_bytes < header_size || uint64_t(index->header_bytes) + descriptor_size > index->file_size ||
        !read_at(file, index->header_bytes, desc, descriptor_size)) {
        *error = "the descriptor lies beyond the end of the file";
        return false;
    }
    // The index offset counts from the end of the header. The sum is made in 64 bits, since a
    // 32-bit offset close to its maximum would wrap.
    uint64_t index_start = uint64_t(index->header_bytes) + le::read32(desc);
    index->root_count = le::read32(desc + 8);
    uint32_t unpacked = le::read32(desc + 12), packed = le::read32(desc + 16);
    // Once this holds, data_start is at most file_size, and the data size passed to parse_entries
    // below cannot wrap.
    if (index_start > index->file_size || packed > index->file_size - index_start) {
        *error = "the index lies beyond the end of the file";
        return false;
    }
    // Must come before the resize calls: `unpacked` is read from the file and decides how much
    // memory is requested.
    if (unpacked > max_index_size || unpacked > max_inflated_size(packed)) {
        *error = "the index states " + std::to_string(unpacked) + " bytes that " + std::to_string(packed) +
                 " packed bytes cannot hold";
        return false;
    }
    index->data_start = index_start + packed;
    std::vector<uint8_t> packed_index, bytes;
    try {
        packed_index.resize(packed);
        bytes.resize(unpacked);
    } catch (const std::bad_alloc&) {
        *error = "out of memory for the index";
        return false;
    }
    if (packed && !read_at(file, index_start, packed_index.data(), packed)) {
        *error = error_text("cannot read the index");
        return false;
    }
    // No output buffer of its own is needed (0), because set_buffers points the codec straight at
    // `bytes`.
    deflate_stream_t z(0);
    if (z.start_inflate(-15) != Z_OK) {
        *error = "cannot start inflating";
        return false;
    }
    static const uint8_t none = 0;
    z.set_buffers(packed ? packed_index.data() : &none, packed, unpacked ? bytes.data() : nullptr, unpacked);
    // One pass has to finish the stream. An index that inflates to more than `unpacked` runs out
    // of room and does not reach Z_STREAM_END; a shorter one ends but fails the total_out
    // comparison.
    int r = z.finish(Z_FINISH);
    if (r != Z_STREAM_END || z.total_out() != unpacked) {
        *error = "the index does not inflate";
        return false;
    }
    return parse_entries(bytes.data(), bytes.size(), index->root_count, index->file_size - index->data_start,
                         &index->entries, error);
}

namespace {

// How inflating an entry ended.
enum class inflated_t { whole, stopped, unreadable, damaged };

// Inflates the packed bytes of an entry, read in chunks of chunk_size
// through `chunk` at their offsets (the handle's file position is not used,
// so several threads may inflate entries of one archive at once).
// `room(&n)` gives the place for the next bytes (n bytes there, at least 1);
// `took(n)` says that n bytes went there and returns false to stop (the
// caller has what it wants, or cannot take more). The stream must end after
// exactly `size` bytes: more, fewer or no end of the stream is damage.
template <class Room, class Took>
inflated_t inflate_pieces(HANDLE file, uint64_t pos, uint32_t packed_size, uint64_t size, uint8_t* chunk, Room room,
                          Took took, std::string* error) {
    z_stream s{};
    if (inflateInit2(&s, -15) != Z_OK) {
        *error = "cannot start inflating";
        return inflated_t::damaged;
    }
    // Releases zlib's state on each of the return paths below.
    struct end_t {
        z_stream* s;
        ~end_t() { inflateEnd(s); }
    } end{&s};
    uint32_t left = packed_size;
    size_t n = 0;
    s.next_out = room(&n);
    s.avail_out = uInt(n);
    int r = Z_OK;
    for (;;) {
        // Refills only when zlib has used up the whole chunk, as a new read overwrites `chunk`.
        // The caller's buffer must hold chunk_size bytes.
        if (s.avail_in == 0 && left > 0) {
            const uint32_t want = std::min(left, chunk_size);
            DWORD got = 0;
            // Splits the 64-bit position into two halves: 0x100000010 gives Offset 0x10 and
            // OffsetHigh 1.
            OVERLAPPED at{};
            at.Offset = DWORD(pos);
            at.OffsetHigh = DWORD(pos >> 32);
            if (!ReadFile(file, chunk, want, &got, &at) || got != want) {
                *error = error_text("cannot read the entry");
                return inflated_t::unreadable;
            }
            left -= want;
            pos += want;
            s.next_in = chunk;
            s.avail_in = want;
        }
        const uInt before = s.avail_out;
        r = inflate(&s, Z_NO_FLUSH);
        const size_t produced = before - s.avail_out;
        // Tested before took(), so that bytes beyond the stated size are not reported to the
        // caller as output.
        if (s.total_out > size) {
            *error = "damaged data (it inflates to more than its " + std::to_string(size) + " bytes)";
            return inflated_t::damaged;
        }
        // Comes before the look at `r`: a caller that has enough stops here, and the rest of the
        // stream is then not checked.
        if (produced && !took(produced)) return inflated_t::stopped;
        if (r == Z_STREAM_END) break;
        // Z_BUF_ERROR is not fatal in itself; it says that zlib could make no progress with the
        // buffers it had. The loop goes on if more input or a new output place can help.
        if (r != Z_OK && r != Z_BUF_ERROR) break;
        // No progress with every packed byte in and room left: the stream has no end.
        if (r == Z_BUF_ERROR && s.avail_in == 0 && left == 0 && s.avail_out > 0) break;
        // New room is asked for only when the old is full; otherwise zlib goes on writing where it
        // stopped.
        if (s.avail_out == 0) {
            s.next_out = room(&n);
            s.avail_out = uInt(n);
        }
    }
    if (r == Z_STREAM_END && s.total_out == size) return inflated_t::whole;
    *error = "damaged data (" + std::to_string(s.total_out) + " of " + std::to_string(size) + " bytes inflated" +
             (r == Z_STREAM_END ? ")" : ", no end of stream)");
    return inflated_t::damaged;
}

}  // namespace

// Reads the first `capacity` bytes of an entry, or the whole entry if it fits. With size 100, a
// capacity of 10 stops after 10 bytes and leaves the rest unchecked, while a capacity of 100 also
// verifies the end of the stream. On failure `count` stays 0, though `buffer` may already be
// partly overwritten.
bool inflate_entry(HANDLE file, uint64_t data_start, uint64_t data_offset, uint32_t packed_size, uint64_t size,
                   void* buffer, uint32_t capacity, uint32_t* count, uint8_t* chunk, std::string* error) {
    *count = 0;
    const uint32_t want = uint32_t(std::min<uint64_t>(capacity, size));
    // An empty entry counts as whole even with capacity 0, so its stream is still run and checked
    // for a proper end.
    const bool whole = want == size;
    if (!whole && want == 0) return true;  // nothing wanted: nothing is read
    auto* dst = static_cast<uint8_t*>(buffer);
    uint32_t placed = 0;
    // Past the wanted bytes of a whole read, one spare byte shows a stream
    // that runs on past its size.
    uint8_t spare = 0;
    // After `want` bytes zlib may still have to read the end-of-stream mark, and inflate_pieces
    // needs at least one byte of room for that; the spare byte provides it.
    auto room = [&](size_t* n) {
        if (placed < want) {
            *n = want - placed;
            return dst + placed;
        }
        *n = 1;
        return &spare;
    };
    auto took = [&](size_t n) {
        if (placed < want) placed += uint32_t(n);
        // The caller's capacity is filled: the rest is not read.
        return whole || placed < want;
    };
    switch (inflate_pieces(file, data_start + data_offset, packed_size, size, chunk, room, took, error)) {
        case inflated_t::whole:
        case inflated_t::stopped: *count = placed; return true;
        default: return false;
    }
}

// Passes an entry on in full pieces and a shorter last one: 150,000 bytes with a piece_size of
// 65,536 give writes of 65,536, 65,536 and 18,928. Damage may show only after earlier pieces were
// written, so the receiver must discard its output when this returns false. A refused write leaves
// `error` as it was. piece_size must be at least 1.
bool inflate_entry_to(HANDLE file, uint64_t data_start, uint64_t data_offset, uint32_t packed_size, uint64_t size,
                      uint8_t* chunk, uint8_t* piece, size_t piece_size,
                      const std::function<bool(const uint8_t*, size_t)>& write, std::string* error) {
    size_t filled = 0;
    bool written = true;
    auto room = [&](size_t* n) {
        *n = piece_size - filled;
        return piece + filled;
    };
    auto took = [&](size_t n) {
        filled += n;
        if (filled < piece_size) return true;
        // Resetting `filled` right after the write keeps the room above 0 for the next call.
        written = write(piece, filled);
        filled = 0;
        return written;
    };
    const inflated_t how = inflate_pieces(file, data_start + data_offset, packed_size, size, chunk, room, took, error);
    // The remainder is written only once the stream has proved whole. An empty entry causes no
    // write at all.
    if (how == inflated_t::whole && filled) written = write(piece, filled);
    return how == inflated_t::whole && written;
}

// Returns a sentence about the first clash, or an empty string if there is none. Paths are
// compared in full and without letter case, so "A/x" clashes with "a/X".
std::string first_clash(const index_t& index) {
    std::map<std::string, std::pair<std::string, bool>> seen;  // lower-cased path -> (path, folder)
    std::vector<std::string> folders;
    for (const entry_t& e : index.entries) {
        // Cuts the folder list back to the entry's parents. This relies on the depth-first order
        // of parse_entries: after "a/b", an entry of depth 0 drops "a".
        folders.resize(e.depth);
        std::string path;
        for (const std::string& f : folders) path += f + "/";
        path += e.name;
        if (e.is_directory()) folders.push_back(e.name);
        std::string key = path;
        lower_case(key);
        const auto [it, added] = seen.try_emplace(key, path, e.is_directory());
        // The same folder may appear twice, even in different letter case; the files inside it are
        // still compared by their full paths.
        if (added || (e.is_directory() && it->second.second)) continue;
        const std::string& first = it->second.first;
        if (e.is_directory() != it->second.second)
            return "\"" + (e.is_directory() ? first : path) + "\" is both a file and a folder";
        if (first == path) return "\"" + path + "\" is in the archive twice";
        return "\"" + first + "\" and \"" + path + "\" are one name (letter case aside)";
    }
    return std::string();
}

// The field order must match the offsets that parse_entries reads: sizes and attributes up to byte
// 28, the three times up to 52, then the name and its terminator.
void append_entry_bytes(const entry_t& e, std::vector<uint8_t>* out) {
    le::append64(*out, e.data_offset);
    le::append64(*out, e.size);
    le::append32(*out, e.packed_size);
    le::append32(*out, 0);
    le::append32(*out, e.attributes);
    put_time(out, e.creation);
    put_time(out, e.access);
    put_time(out, e.write);
    out->insert(out->end(), e.name.begin(), e.name.end());
    out->push_back(0);
}

// Makes the head and appends `data_area`, which build_streamed leaves empty because its data has
// already gone out. read_index accepts only version 0.
std::vector<uint8_t> assemble(const std::vector<uint8_t>& index, uint32_t root_count,
                              const std::vector<uint8_t>& data_area, uint16_t version) {
    // The index is deflated by a single finish call, so the buffer must hold the worst case:
    // zlib's bound plus a margin of 64 bytes.
    std::vector<uint8_t> packed(compressBound(uLong(index.size())) + 64);
    deflate_stream_t z(0);
    z.start_deflate(9, -15);
    static const uint8_t none = 0;
    z.set_buffers(index.empty() ? &none : index.data(), index.size(), packed.data(), packed.size());
    z.finish(Z_FINISH);
    // The part of the buffer that the codec did not use gives the packed length.
    packed.resize(packed.size() - z.output_left());
    std::vector<uint8_t> out(4);
    out.reserve(header_size + descriptor_size + packed.size() + data_area.size());
    // Copies four bytes, the string's terminator included, which is the magic that read_index
    // compares.
    std::memcpy(out.data(), "PAK", 4);
    le::append16(out, header_size);
    le::append16(out, 0);
    le::append16(out, 0);
    le::append16(out, version);
    // This word closes the 16-byte header; the six that follow are the 24-byte descriptor.
    le::append32(out, 0);
    // The index offset, counted from the end of the header: 16 + 24 puts the index at byte 40,
    // right behind the descriptor.
    le::append32(out, descriptor_size);
    le::append32(out, 0);
    le::append32(out, root_count);
    le::append32(out, uint32_t(index.size()));
    le::append32(out, uint32_t(packed.size()));
    le::append32(out, 0);
    out.insert(out.end(), packed.begin(), packed.end());
    out.insert(out.end(), data_area.begin(), data_area.end());
    return out;
}

namespace {

// A file or folder of the archive being built. `input` points into the caller's vector, which must
// outlive the tree, and is null for a folder known only from the paths of its contents.
struct build_node_t {
    std::string name;
    bool directory = false;
    const input_t* input = nullptr;
    std::map<std::string, std::unique_ptr<build_node_t>> children;  // by lower-cased name
};

// Splits at both kinds of slash and drops empty parts, so "a//b\" gives "a" and "b".
std::vector<std::string> split_path(const std::string& path) {
    std::vector<std::string> parts;
    std::string cur;
    for (size_t i = 0; i < path.size(); ++i) {
        auto c = static_cast<unsigned char>(path[i]);
        // Takes both bytes of a double-byte character together, since the second may equal a
        // backslash and would otherwise split the name in its middle.
        if (win::text::IsLeadByte(c) && i + 1 < path.size()) {
            cur += path[i];
            cur += path[++i];
        } else if (c == '\\' || c == '/') {
            if (!cur.empty()) parts.push_back(cur);
            cur.clear();
        } else {
            cur += char(c);
        }
    }
    if (!cur.empty()) parts.push_back(cur);
    return parts;
}

// "4294967296 bytes (4.0 GiB)": a size as the limits are told.
std::string size_text(uint64_t bytes) {
    char gib[32];
    std::snprintf(gib, sizeof gib, "%.1f", double(bytes) / double(uint64_t(1) << 30));
    return std::to_string(bytes) + " bytes (" + gib + " GiB)";
}

std::string too_large(const std::string& path, uint64_t bytes, const char* what) {
    return "\"" + path + "\" " + what + " " + size_text(bytes) + ": an archive entry holds at most 4 GiB - 1 (" +
           std::to_string(max_entry_size) + " bytes)";
}

// The whole-buffer reader of an input that carries its bytes.
class memory_reader_t final : public input_reader_t {
public:
    // Keeps a reference, so the bytes must outlive the reader.
    explicit memory_reader_t(const std::vector<uint8_t>& bytes) : bytes_(bytes) {}
    // The end is told by `got` 0 with a true result, which is what deflate_file waits for.
    bool read(uint8_t* buffer, size_t capacity, size_t* got, std::string*) override {
        *got = std::min(capacity, bytes_.size() - at_);
        if (*got) std::memcpy(buffer, bytes_.data() + at_, *got);
        at_ += *got;
        return true;
    }

private:
    const std::vector<uint8_t>& bytes_;
    size_t at_ = 0;
};

// build_streamed fills this by position, so the order of the first six members matters.
// `data_size` must stay equal to the number of bytes handed to write_data, because it becomes the
// offset of the next file.
struct emitter_t {
    int level;
    const open_input_t& open;
    const std::function<bool(const uint8_t*, size_t)>& write_data;
    std::vector<uint8_t> index;
    uint64_t data_size = 0;
    std::string* error;
    std::vector<uint8_t> in_piece = std::vector<uint8_t>(chunk_size);
    std::vector<uint8_t> out_piece = std::vector<uint8_t>(chunk_size);

    // Deflates one file into the data area; its unpacked and packed sizes.
    bool deflate_file(const input_t& in, uint64_t* size, uint64_t* packed) {
        std::unique_ptr<input_reader_t> reader = open(in, error);
        if (!reader) return false;
        z_stream z{};
        if (deflateInit2(&z, level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
            *error = "cannot start deflating";
            return false;
        }
        struct end_t {
            z_stream* z;
            ~end_t() { deflateEnd(z); }
        } end{&z};
        *size = 0;
        *packed = 0;
        // The round in which the reader delivers 0 bytes finishes the stream. An empty file thus
        // still gets a proper deflate stream, without which inflate_pieces would call it damaged.
        for (bool last = false; !last;) {
            size_t got = 0;
            if (!reader->read(in_piece.data(), in_piece.size(), &got, error)) return false;
            last = got == 0;
            *size += got;
            // Counts the bytes really read, so a file that grows while it is packed is caught too.
            if (*size > max_entry_size) {
                *error = too_large(in.path, *size, "holds more than");
                return false;
            }
            z.next_in = in_piece.data();
            z.avail_in = uInt(got);
            int r = Z_OK;
            // Repeats while the output piece comes back full, as zlib may hold more. When room is
            // left over, the input has been used up and in_piece may be refilled. The last round
            // goes on until Z_STREAM_END.
            do {
                z.next_out = out_piece.data();
                z.avail_out = uInt(out_piece.size());
                r = deflate(&z, last ? Z_FINISH : Z_NO_FLUSH);
                // Z_BUF_ERROR is let through: it comes up when the previous call filled the piece
                // exactly and nothing remained to be written.
                if (r == Z_STREAM_ERROR) {
                    *error = "cannot deflate \"" + in.path + "\"";
                    return false;
                }
                const size_t made = out_piece.size() - z.avail_out;
                *packed += made;
                // Keeps the packed size within 32 bits, which the cast in emit depends on.
                if (*packed > max_entry_size) {
                    *error = too_large(in.path, *size, "packs into more than 4 GiB - 1 bytes; it holds");
                    return false;
                }
                if (made && !write_data(out_piece.data(), made)) {
                    // An empty `error` tells a refused write from the failures that are described
                    // here.
                    error->clear();
                    return false;
                }
            } while (z.avail_out == 0 || (last && r != Z_STREAM_END));
        }
        return true;
    }

    // Writes a folder's entry before its contents and recurses, which gives the order that
    // parse_entries expects. Siblings come out sorted by lower-cased name, whatever the order of
    // the inputs.
    bool emit(const build_node_t& node) {
        for (auto& [key, child] : node.children) {
            entry_t e;
            e.name = child->name;
            // Folders without an input of their own keep the entry's default times.
            if (child->input) {
                e.creation = child->input->creation;
                e.access = child->input->access;
                e.write = child->input->write;
            }
            if (child->directory) {
                e.attributes = FILE_ATTRIBUTE_DIRECTORY;
                // For a folder the size field carries the number of direct children, not bytes.
                e.size = child->children.size();
                append_entry_bytes(e, &index);
                if (!emit(*child)) return false;
                continue;
            }
            uint64_t size = 0, packed = 0;
            // The data must be packed before the entry is appended, since both sizes are known
            // only afterwards.
            if (!deflate_file(*child->input, &size, &packed)) return false;
            e.attributes = FILE_ATTRIBUTE_ARCHIVE;
            e.size = size;
            e.packed_size = uint32_t(packed);
            // The offset is the amount of data before this file: if the first file packs to 300
            // bytes, the second starts at 300.
            e.data_offset = data_size;
            data_size += packed;
            append_entry_bytes(e, &index);
        }
        return true;
    }
};

// The tree of the inputs' paths; false with `error` on a bad path or a name given twice.
bool make_tree(const std::vector<input_t>& inputs, build_node_t* root, std::string* error) {
    root->directory = true;
    for (const input_t& in : inputs) {
        std::vector<std::string> parts = split_path(in.path);
        if (parts.empty()) {
            *error = "an empty path";
            return false;
        }
        build_node_t* node = root;
        for (size_t i = 0; i < parts.size(); ++i) {
            if (const char* why = name_problem(parts[i])) {
                *error = "\"" + in.path + "\" has " + why;
                return false;
            }
            std::string key = parts[i];
            lower_case(key);
            bool last = i + 1 == parts.size();
            auto& slot = node->children[key];
            // The first spelling of a name wins: "Data/x" and then "data/y" share one folder
            // called "Data". An existing node is accepted only as a folder, either on the way to a
            // deeper part or named again by a folder input.
            if (!slot) {
                slot = std::make_unique<build_node_t>();
                slot->name = parts[i];
                slot->directory = !last || in.directory;
            } else if (!slot->directory || (last && !in.directory)) {
                *error = "\"" + in.path + "\" is given twice";
                return false;
            }
            // A folder first created by a path below it gets its times here if it is also given as
            // an input; of two inputs for one folder the later one counts.
            if (last) slot->input = &in;
            node = slot.get();
        }
    }
    return true;
}

}  // namespace

// Data goes to write_data first and `head` is ready only at the end, so the caller has to place
// the head in front of the data. Bad paths are found before the first write; after a later failure
// the data already written belongs to no archive.
bool build_streamed(const std::vector<input_t>& inputs, const open_input_t& open,
                    const std::function<bool(const uint8_t*, size_t)>& write_data, std::vector<uint8_t>* head,
                    std::string* error, int level) {
    build_node_t root;
    if (!make_tree(inputs, &root, error)) return false;
    emitter_t emitter{level, open, write_data, {}, 0, error};
    if (!emitter.emit(root)) return false;
    *head = assemble(emitter.index, uint32_t(root.children.size()), {});
    return true;
}

// Runs build_streamed in memory with the bytes carried by the inputs and joins head and data.
// `out` is replaced only on success.
bool build(const std::vector<input_t>& inputs, std::vector<uint8_t>* out, std::string* error, int level) {
    std::vector<uint8_t> data;
    auto open = [](const input_t& in, std::string*) -> std::unique_ptr<input_reader_t> {
        return std::make_unique<memory_reader_t>(in.data);
    };
    auto write = [&](const uint8_t* bytes, size_t count) {
        data.insert(data.end(), bytes, bytes + count);
        return true;
    };
    std::vector<uint8_t> head;
    if (!build_streamed(inputs, open, write, &head, error, level)) return false;
    head.insert(head.end(), data.begin(), data.end());
    *out = std::move(head);
    return true;
}

}  // namespace pak
