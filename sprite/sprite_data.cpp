/*
 * Loads a sprite file into a SpriteData and manages the life of that shared object. LoadSpriteFile
 * reads the bytes and hands them to LoadImage, which takes the sections in the order textures,
 * frame points, cells, cell extras, animations, checking ranges through FileView. ScriptCompiler
 * turns each animation's text into a block in one shared stream buffer; blocks are held as offsets
 * until the buffer has its final size, then become pointers. A failed load leaves the data partly
 * filled, and the caller still has to call Release, which frees the textures and cues made so far.
 */
#include "sprite/sprite_data.h"

#include <cstring>
#include <mutex>

#include "foundation/files/resource_path.h"
#include "foundation/files/file_io.h"
#include "foundation/files/path_keys.h"
#include "foundation/system/log.h"
#include "foundation/system/start_values.h"
#include "foundation/values/numeric.h"
#include "media/settings_view.h"
#include "media/d3d/d3d_texture.h"
#include "media/sound/direct_sound.h"
#include "platform/win32/files.h"
#include "platform/win32/text.h"

namespace {

std::list<SpriteData*>& DataList() {
    static std::list<SpriteData*> list;
    return list;
}

// Little-endian reads from a file image whose size is known.
struct FileView {
    const uint8_t* bytes;
    size_t size;

    // Testing offset first keeps size - offset from wrapping below zero, and no sum is formed that
    // could overflow. With size 100, Has(96, 4) holds and Has(97, 4) fails because 4 > 3. The
    // readers below check nothing themselves, so call Has for the range first.
    bool Has(size_t offset, size_t count) const { return offset <= size && count <= size - offset; }
    uint16_t U16(size_t at) const { return uint16_t(bytes[at] | (bytes[at + 1] << 8)); }
    int16_t I16(size_t at) const { return int16_t(U16(at)); }
    uint32_t U32(size_t at) const {
        return uint32_t(bytes[at]) | (uint32_t(bytes[at + 1]) << 8) | (uint32_t(bytes[at + 2]) << 16) |
               (uint32_t(bytes[at + 3]) << 24);
    }
    float F32(size_t at) const {
        uint32_t u = U32(at);
        float f;
        std::memcpy(&f, &u, 4);
        return f;
    }
};

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
char Lower(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }

// Writes one animation's stream block into the shared stream buffer.
class ScriptCompiler {
public:
    // Holds references to the buffer and its fill position, so successive Compile calls append
    // their blocks one after another. The buffer must keep its size meanwhile, because Put16 takes
    // out.size() as the capacity.
    ScriptCompiler(SpriteData& data, std::vector<uint8_t>& out, size_t& used) : data_(data), out_(out), used_(used) {}

    // Compiles the script text [begin, end) of `entry`; false (with `why` set)
    // when the file must be refused.
    bool Compile(const char* name, const char* begin, const char* end, SpriteAnimation& entry, const char** why);

private:
    bool Put16(uint16_t w) {
        if (used_ + 2 > out_.size()) return Overflow();
        out_[used_] = uint8_t(w);
        out_[used_ + 1] = uint8_t(w >> 8);
        used_ += 2;
        return true;
    }
    bool PutF(float f) {
        uint32_t u;
        std::memcpy(&u, &f, 4);
        return Put16(uint16_t(u)) && Put16(uint16_t(u >> 16));
    }
    bool Overflow() {
        why_ = "compiled scripts exceed 65536 bytes";
        return false;
    }
    // One frame number of a list, counted at the current frame time.
    bool PutFrame(double number, SpriteAnimation& entry) {
        // The fraction is cut off and the value wraps to 16 bits before the test, so 12.9 becomes
        // frame 12. From 0xFF00 (65280) upward a frame number would read back as a command word.
        uint32_t frame = uint32_t(trunc_to_int64(number)) & 0xFFFFu;
        if (frame >= kSpriteFirstMark) {
            why_ = "frame number collides with the stream marks";
            return false;
        }
        // Playing time is summed with the frame time in force now: "s50p1-3" adds 50 ms three
        // times, giving total_ms 150 and frame_count 3.
        entry.total_ms += frame_time_;
        ++entry.frame_count;
        last_ = frame;
        return Put16(uint16_t(frame));
    }
    bool FrameList(const char*& p, const char* end, SpriteAnimation& entry);
    bool Cue(const char*& p, const char* end);
    bool Move(const char*& p, const char* end);

    SpriteData& data_;
    std::vector<uint8_t>& out_;
    size_t& used_;
    uint32_t frame_time_ = 20;
    uint32_t last_ = 0;
    const char* why_ = nullptr;
};

// Writes one block: a 16-bit size, the name padded to whole words, the command words, then
// kSpriteWordEnd. The size word is reserved first and filled in once the length is known. Command
// letters are consumed here; the helpers advance p past what they read.
bool ScriptCompiler::Compile(const char* name, const char* begin, const char* end, SpriteAnimation& entry,
                             const char** why) {
    const size_t block = used_;
    const size_t name_length = std::strlen(name);
    // Leaves room for at least one zero byte and keeps the commands on an even distance from the
    // block start: names of 4 and of 5 letters both take 6 bytes.
    const size_t name_bytes = 2 * ((name_length + 2) / 2);
    if (!Put16(0)) return *why = why_, false;
    if (used_ + name_bytes > out_.size()) return *why = "compiled scripts exceed 65536 bytes", false;
    std::memcpy(&out_[used_], name, name_length);
    std::memset(&out_[used_ + name_length], 0, name_bytes - name_length);
    used_ += name_bytes;
    const size_t commands = used_;

    frame_time_ = 20;
    const char* p = begin;
    bool ok = true;
    while (ok && p < end) {
        const char c = *p;
        if (static_cast<unsigned char>(c) <= 0x20 || c == ',') {
            ++p;
            continue;
        }
        const char lc = Lower(c);
        if (lc == 's') {
            ++p;
            // The number must follow the letter at once, because ParseSpriteNumber skips no
            // blanks. The new time applies to frames compiled after it, not to earlier ones.
            uint32_t t = uint32_t(trunc_to_int64(ParseSpriteNumber(p, end))) & 0xFFFFu;
            frame_time_ = t;
            ok = Put16(kSpriteWordFrameTime) && Put16(uint16_t(t));
        } else if (lc == 'p') {
            ++p;
            ok = FrameList(p, end, entry);
        } else if (lc == 'm') {
            ++p;
            ok = Move(p, end);
        } else {
            // An unknown command drops what this script compiled.
            used_ = commands;
            // ok is still true, so the file is not refused: the block ends up with its name and
            // the end word, and the animation keeps its index.
            break;
        }
    }
    if (ok) ok = Put16(kSpriteWordEnd);
    // The size has to fit its 16-bit word. A single block filling all 65536 bytes would pass the
    // buffer check and yet store size 0.
    if (ok && used_ - block > 0xFFFF) {
        why_ = "compiled script block exceeds 65535 bytes";
        ok = false;
    }
    if (!ok) {
        *why = why_;
        return false;
    }
    const size_t size = used_ - block;
    out_[block] = uint8_t(size);
    out_[block + 1] = uint8_t(size >> 8);
    entry.block = reinterpret_cast<const uint8_t*>(block);  // an offset until the buffer is final
    return true;
}

// Reads items up to a character that belongs to none and leaves p on it for Compile. "p1-3b"
// becomes the list word, 1, 2, 3, the event word, 1 and the list end word. Tabs and line breaks
// end the list too, since just commas and spaces separate items.
bool ScriptCompiler::FrameList(const char*& p, const char* end, SpriteAnimation& entry) {
    if (!Put16(kSpriteWordList)) return false;
    last_ = 0;
    while (p < end) {
        const char c = *p;
        const char lc = Lower(c);
        if (c == ',' || c == ' ') {
            ++p;
        } else if (IsDigit(c)) {
            if (!PutFrame(ParseSpriteNumber(p, end), entry)) return false;
        } else if (c == '-') {
            ++p;
            const double n = ParseSpriteNumber(p, end);
            const int64_t upto = trunc_to_int64(n);
            // The number before the dash has already been written, so the range starts one past
            // it: "3-6" writes 3, then 4, 5 and 6. An end that is not above last_ adds nothing.
            for (int64_t f = int64_t(last_) + 1; f <= upto; ++f)
                if (!PutFrame(double(f), entry)) return false;
            last_ = uint32_t(upto) & 0xFFFFu;
        } else if (lc >= 'a' && lc <= 'z' && lc != 'm' && lc != 'n' && lc != 'p' && lc != 's') {
            // Events run from 'a' = 0 to 'z' = 25. The letters m, p and s are excluded because
            // they start the next command; n ends the list as well.
            ++p;
            if (!Put16(kSpriteWordEvent) || !Put16(uint16_t(lc - 'a'))) return false;
        } else if (c == '(') {
            if (!Cue(p, end)) return false;
        } else {
            break;
        }
    }
    return Put16(kSpriteWordListEnd);
}

// Turns "(name)" into a sound slot and a cue word. A malformed cue refuses the file, while a full
// cue table or a sound that cannot be created leaves the cue out and compiling goes on.
bool ScriptCompiler::Cue(const char*& p, const char* end) {
    const char* name = p + 1;
    const char* close = static_cast<const char*>(std::memchr(name, ')', size_t(end - name)));
    if (!close) {
        why_ = "sound cue without \")\"";
        return false;
    }
    if (close - name > 63) {
        why_ = "sound cue name longer than 63 characters";
        return false;
    }
    // Moving past the bracket before the early returns keeps FrameList from meeting a dropped cue
    // again and looping on it.
    p = close + 1;
    if (data_.cue_count >= kSpriteMaxCues) return true;
    const std::string text(name, close);
    const char* path = make_path(14, text.c_str());
    DSSound* sound = nullptr;
    HRESULT hr = (path && *path)
                     ? DS_CreateWaveBuffer(resource_path_t::program_built(path), &sound, win::DSBCAPS_CTRLVOLUME | win::DSBCAPS_LOCSOFTWARE, 0, 1.0f)
                     : E_FAIL;
    if (FAILED(hr) || !sound) return true;  // a missing cue is dropped from the script
    const int index = data_.cue_count++;
    data_.cues[index] = sound;
    return Put16(kSpriteWordCue) && Put16(uint16_t(index));
}

// The command word is followed by two whole numbers for SPA or three floats for SPX, making 3 or 7
// words. A missing number is stored as 0, so the operand count stays fixed.
bool ScriptCompiler::Move(const char*& p, const char* end) {
    const int count = data_.is_float ? 3 : 2;
    if (!Put16(kSpriteWordMove)) return false;
    for (int i = 0; i < count; ++i) {
        while (p < end && (*p == ',' || *p == ' ')) ++p;
        const float v = ParseSpriteNumber(p, end);
        if (data_.is_float) {
            if (!PutF(v)) return false;
        } else if (!Put16(uint16_t(trunc_to_int64(v)))) {
            return false;
        }
    }
    return true;
}

// The whole load; `why` names what is wrong with a refused file.
int LoadImage(const char* path, const FileView& f, SpriteData* data, unsigned mip_levels, const char** why) {
    // The header is a 4-byte magic and four int16 counts. Refusals use the comma operator: the
    // message goes to *why and the value returned is 0.
    if (f.size < 12) return *why = "file shorter than its header", 0;
    const char* magic = reinterpret_cast<const char*>(f.bytes);
    int version;
    if (std::memcmp(magic, "SPX", 3) == 0) {
        data->is_float = true;
        if (magic[3] == '5') version = 5;
        else if (magic[3] == '4') version = 4;
        else if (magic[3] == '3') version = 3;
        else if (magic[3] == '0') version = 2;
        else return *why = "unknown magic", 0;
    } else if (std::memcmp(magic, "SPA", 3) == 0) {
        if (magic[3] >= '2' && magic[3] <= '5') version = magic[3] - '0';
        else return *why = "unknown magic", 0;
    } else {
        return *why = "unknown magic", 0;
    }
    // Version 3 brings two fixed points per frame, version 4 a counted list of points, version 5 a
    // table of section offsets. "SPX0" counts as version 2 and has none of them.
    const bool has_points = version >= 3, counted_points = version >= 4, has_table = version >= 5;

    data->texture_count = f.I16(4);
    data->cell_count = f.I16(6);
    data->frame_count = f.I16(8);
    data->animation_count = f.I16(10);
    data->path = path;
    if (data->texture_count < 0 || data->cell_count < 0 || data->frame_count < 0 || data->animation_count < 0)
        return *why = "negative count", 0;
    if (data->texture_count > kSpriteMaxTextures) return *why = "more than 256 textures", 0;

    // Without the table the sections lie back to back and cursor moves from one to the next. With
    // it, section starts come from their own offsets.
    size_t texture_at = 12, points_at = 0, cells_at = 0, extras_at = 0, animations_at = 0;
    if (has_table) {
        if (!f.Has(12, 24)) return *why = "offset table outside the file", 0;
        texture_at = f.U32(16);
        points_at = f.U32(20);
        cells_at = f.U32(24);
        extras_at = f.U32(28);
        animations_at = f.U32(32);
    }

    // Textures, each named relative to the sprite file's folder.
    if (!f.Has(texture_at, size_t(data->texture_count) * 256)) return *why = "texture records outside the file", 0;
    {
        const UINT levels = media_settings().mip_maps ? mip_levels : 1;
        const std::string folder(path, size_t(D3D_FileNamePart(path) - path));
        int failed = 0;
        for (int i = 0; i < data->texture_count && !failed; ++i) {
            const size_t at = texture_at + size_t(i) * 256;
            const char* field = reinterpret_cast<const char*>(f.bytes + at);
            // The name field may fill all 252 bytes without a terminator, so its length is
            // bounded. The last 4 bytes of the record hold the blend kind.
            const std::string name(field, strnlen(field, 252));
            data->blend_kinds[i] = int32_t(f.U32(at + 252));
            if (const char* problem = resource_name_problem(name)) {
                log_printf("LoadSpriteFile: texture name \"%s\": %s", name.c_str(), problem);
                failed = 1;
                break;
            }
            const std::string texture_path = folder + name;
            HRESULT hr = D3D_CreateTextureFromFile(resource_path_t::program_built(texture_path), &data->textures[i], 0, 0,
                                                   win::D3DFMT_UNKNOWN, win::D3DPOOL_MANAGED, 1, 0, levels);
            if (FAILED(hr) || !data->textures[i]) {
                log_printf("LoadSpriteFile: texture \"%s\" cannot be created",
                           win::ForwardSlashes(texture_path).c_str());
                failed = 1;
            }
        }
        // The textures made so far stay in their slots: SpriteData::Release
        // releases them, once.
        if (failed) return *why = "texture failed", 0;
    }
    size_t cursor = texture_at + size_t(data->texture_count) * 256;

    // Frame points.
    if (has_points) {
        if (has_table) cursor = points_at;
        const size_t frames = size_t(data->frame_count);
        data->frame_points.assign(frames, SpriteFramePoints{});
        if (!counted_points) {
            if (!f.Has(cursor, frames * 8)) return *why = "frame points outside the file", 0;
            data->point_storage.resize(frames * 2);
            for (size_t i = 0; i < frames; ++i) {
                uint32_t a = f.U32(cursor + i * 8), b = f.U32(cursor + i * 8 + 4);
                data->point_storage[i * 2] = a;
                data->point_storage[i * 2 + 1] = b;
                // 0x7FFF7FFF marks an absent point. If the first is absent the count is 0 even
                // when the second is set; otherwise the second decides between 1 and 2.
                data->frame_points[i].count = a == 0x7FFF7FFFu ? 0 : (b == 0x7FFF7FFFu ? 1 : 2);
            }
            for (size_t i = 0; i < frames; ++i)
                if (data->frame_points[i].count) data->frame_points[i].points = &data->point_storage[i * 2];
            cursor += frames * 8;
        } else {
            // The first pass checks the ranges and adds up the counts, so the storage is sized
            // once. The second can then read without checks and keep pointers into point_storage,
            // which a later resize would leave dangling.
            size_t at = cursor, total = 0;
            for (size_t i = 0; i < frames; ++i) {
                if (!f.Has(at, 4)) return *why = "frame points outside the file", 0;
                const uint32_t n = f.U32(at);
                if (!f.Has(at + 4, size_t(n) * 4)) return *why = "frame points outside the file", 0;
                total += n;
                at += 4 + size_t(n) * 4;
            }
            data->point_storage.resize(total);
            at = cursor;
            size_t filled = 0;
            for (size_t i = 0; i < frames; ++i) {
                const uint32_t n = f.U32(at);
                for (uint32_t k = 0; k < n; ++k) data->point_storage[filled + k] = f.U32(at + 4 + size_t(k) * 4);
                data->frame_points[i].count = int32_t(n);
                if (n) data->frame_points[i].points = &data->point_storage[filled];
                filled += n;
                at += 4 + size_t(n) * 4;
            }
            cursor = at;
        }
    }

    // Cells.
    if (has_table) cursor = cells_at;
    if (!f.Has(cursor, size_t(data->cell_count) * 16)) return *why = "cell records outside the file", 0;
    data->cells.resize(size_t(data->cell_count));
    for (size_t i = 0; i < data->cells.size(); ++i) {
        const size_t at = cursor + i * 16;
        SpriteCell& c = data->cells[i];
        c.texture = f.U16(at);
        // Keeps the index inside the textures array. An index from texture_count up to 255 is
        // accepted and finds a null slot.
        if (c.texture >= kSpriteMaxTextures) return *why = "cell texture index above 255", 0;
        c.frame = f.U16(at + 2);
        c.left = f.I16(at + 4);
        c.top = f.I16(at + 6);
        c.right = c.left + f.I16(at + 8);
        c.bottom = c.top + f.I16(at + 10);
        c.offset_x = f.I16(at + 12);
        c.offset_y = f.I16(at + 14);
    }
    cursor += data->cells.size() * 16;

    // Cell extras: rotation and scale of the k-th cell of a frame.
    if (has_table && extras_at != 0) {
        if (!f.Has(extras_at, 4)) return *why = "cell extras outside the file", 0;
        const uint32_t m = f.U32(extras_at);
        if (!f.Has(extras_at + 4, size_t(m) * 28)) return *why = "cell extras outside the file", 0;
        for (uint32_t r = 0; r < m; ++r) {
            // A record holds the frame, k, three rotation floats and three scale floats. Cells of
            // one frame must be adjacent for k to reach them: with cells of frames 0, 0, 1, frame
            // 0 and k = 1 finds cell 1, while k = 2 lands on a cell of frame 1 and is ignored.
            const size_t at = extras_at + 4 + size_t(r) * 28;
            const uint16_t frame = f.U16(at);
            const size_t k = f.U16(at + 2);
            size_t first = 0;
            while (first < data->cells.size() && data->cells[first].frame != frame) ++first;
            if (first >= data->cells.size() || k >= data->cells.size() - first) continue;
            SpriteCell& c = data->cells[first + k];
            if (c.frame != frame) continue;
            for (int j = 0; j < 3; ++j) {
                c.rotation[j] = f.F32(at + 4 + size_t(j) * 4);
                c.scale[j] = f.F32(at + 16 + size_t(j) * 4);
            }
        }
    }

    // Animations.
    if (has_table) cursor = animations_at;
    if (!f.Has(cursor, size_t(data->animation_count) * 36)) return *why = "animation records outside the file", 0;
    // Sized in full up front, because the compiler does not grow the buffer. All animations of the
    // file share these 65536 bytes.
    data->streams.assign(kSpriteStreamBytes, 0);
    data->animations.resize(size_t(data->animation_count));
    size_t used = 0;
    ScriptCompiler compiler(*data, data->streams, used);
    for (size_t i = 0; i < data->animations.size(); ++i) {
        const size_t at = cursor + i * 36;
        const char* field = reinterpret_cast<const char*>(f.bytes + at);
        const size_t name_length = strnlen(field, 32);
        if (name_length > 31) return *why = "animation name longer than 31 characters", 0;
        const std::string name(field, name_length);
        const size_t script_at = f.U16(at + 32), script_length = f.U16(at + 34);
        if (!f.Has(script_at, script_length)) return *why = "script text outside the file", 0;
        const char* script = reinterpret_cast<const char*>(f.bytes + script_at);
        if (!compiler.Compile(name.c_str(), script, script + script_length, data->animations[i], why)) return 0;
        // emplace keeps an existing key, so of two animations with the same upper-cased name the
        // first is found by name.
        data->name_index.emplace(SpriteUpperName(name.c_str(), name.size()), int(i));
    }
    // Final buffer: turn the block offsets into pointers.
    data->streams.resize(used);
    // This may move the bytes, so the pointers are set afterwards. From then on streams must not
    // be resized, because block and name point into it.
    data->streams.shrink_to_fit();
    for (SpriteAnimation& a : data->animations) {
        const uint8_t* block = data->streams.data() + reinterpret_cast<uintptr_t>(a.block);
        a.block = block;
        a.name = reinterpret_cast<const char*>(block + 2);
    }
    return 1;
}

}  // namespace

int LoadSpriteFile(const char* path, SpriteData* data, unsigned mip_levels) {
    if (!path || !data) return 0;
    owned_file_buffer_t file = load_file_owned(resource_path_t::program_built(path));
    if (!file) return 0;  // load_file has logged it
    const char* why = "invalid file";
    const FileView view{static_cast<const uint8_t*>(file.data()), file.size()};
    if (LoadImage(path, view, data, mip_levels, &why)) return 1;
    log_printf("LoadSpriteFile: %s: %s", win::ForwardSlashes(path).c_str(), why);
    return 0;
}

// List iterators stay valid while other entries come and go, so the destructor can unlink through
// link_ without a search.
SpriteData::SpriteData() { link_ = DataList().insert(DataList().end(), this); }

SpriteData::~SpriteData() { DataList().erase(link_); }

// The call that returns 0 has deleted the object, so the caller must drop its pointer then.
int SpriteData::Release() {
    if (--refs > 0) return refs;
    for (D3DTexture*& t : textures) {
        if (t) t->Release();
        t = nullptr;
    }
    {
        // A sound device destroyed first took its sounds with it.
        std::lock_guard<std::recursive_mutex> lock(sound_lock());
        for (DSSound*& s : cues) {
            if (s && g_directSound && g_directSound->Contains(s)) ReleaseSound(s);
            s = nullptr;
        }
    }
    delete this;
    return 0;
}

int SpriteData::FindAnimation(const char* name, int length) const {
    if (!name) return -1;
    // A negative length means the name runs to its terminator; otherwise at most length characters
    // count.
    const size_t n = length < 0 ? std::strlen(name) : size_t(length);
    if (n > 255) return -1;
    auto it = name_index.find(SpriteUpperName(name, n));
    return it == name_index.end() ? -1 : it->second;
}

const std::list<SpriteData*>& sprite_data_list() { return DataList(); }

std::string SpriteUpperName(const char* name, size_t length) {
    std::string out(name, strnlen(name, length));
    for (size_t i = 0; i < out.size(); ++i) {
        const auto c = static_cast<unsigned char>(out[i]);
        if (win::text::IsLeadByte(c)) {
            // A trail byte can have the value of a lower-case letter, and changing it would turn
            // the character into another one.
            ++i;  // the trail byte of a double-byte character stays as it is
        } else if (c >= 'a' && c <= 'z') {
            out[i] = char(c - 'a' + 'A');
        }
    }
    return out;
}

// Gathers the digits as if there were no point and divides once at the end: "12.34" gives value
// 1234 and divisor 100. Without digits the result is zero and the cursor has moved past a minus
// sign at most, so a looping caller must advance by itself. Plus signs, exponents and leading
// blanks are not accepted.
float ParseSpriteNumber(const char*& cursor, const char* end) {
    auto more = [&](const char* p) { return !end || p < end; };
    const char* p = cursor;
    float sign = 1.0f;
    if (more(p) && *p == '-') {
        sign = -1.0f;
        ++p;
    }
    float value = 0.0f, divisor = 1.0f;
    while (more(p) && (IsDigit(*p) || *p == '.')) {
        if (*p == '.') {
            // A point counts only before a digit; a second point ends the number.
            if (divisor > 1.0f || !more(p + 1) || !IsDigit(p[1])) break;
            ++p;
            divisor = 10.0f;
        } else if (divisor > 1.0f) {
            divisor *= 10.0f;
        }
        value = value * 10.0f + float(*p - '0');
        ++p;
    }
    cursor = p;
    return sign * value / divisor;
}
