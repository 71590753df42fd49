/*
 * Moves a text memo between its file and an edit box that works in CP932. Load detects the
 * encoding, turns the bytes into UTF-8 with uniform line ends and remembers both that text and its
 * CP932 form; Save compares the edited text with the remembered one and writes the result back in
 * the detected encoding. A Save counts only after a Load, and it ends that round. Text that fails
 * to reach the file is held in memory and takes the file's place at the next Load.
 */
#include "menus/disguise_memo.h"

#include <cstdint>
#include <cstring>

#include "foundation/files/file_io.h"
#include "foundation/files/path_keys.h"
#include "foundation/files/resource_path.h"
#include "foundation/system/log.h"
#include "foundation/system/state_reset.h"
#include "platform/win32/files.h"
#include "platform/win32/text.h"

namespace menus {

namespace {

constexpr char kMemoFileName[] = "memo.txt";

// Pairs bytes into 16-bit units: 30 42 in big-endian order and 42 30 in little-endian order both
// give 0x3042. The damaged flag is set here but not cleared, so the caller must start it at false.
std::u16string MemoUnitsFrom(const unsigned char* p, size_t size, bool big_endian, bool* damaged) {
    if (size % 2) *damaged = true;  // a half unit at the end is dropped
    std::u16string units(size / 2, u'\0');
    for (size_t i = 0; i < units.size(); ++i) {
        unsigned a = p[2 * i], b = p[2 * i + 1];
        units[i] = char16_t(big_endian ? (a << 8 | b) : (b << 8 | a));
    }
    return units;
}

void LogMemoWriteError(const char* reason) {
    log_printf("Error: TDISGUISE_NOTEPAD: %s", "The memo cannot be written.");
    if (reason) log_printf("TDISGUISE_NOTEPAD: %s", reason);
}

}  // namespace

// Works on single bytes and is used for both UTF-8 and CP932 text. That holds because neither
// encoding uses the CR or LF value inside a multi-byte character.
std::string NormaliseMemoLineEnds(std::string_view text) {
    std::string out;
    out.reserve(text.size() + text.size() / 16);
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '\r') {
            // Stepping over the LF of a pair keeps "\r\n" from becoming two line ends, so text
            // that is already normalised comes out unchanged.
            if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
            out += "\r\n";
        } else if (c == '\n') {
            out += "\r\n";
        } else {
            out += c;
        }
    }
    return out;
}

DecodedMemo DecodeMemo(const void* bytes, size_t size) {
    DecodedMemo m;
    const auto* p = static_cast<const unsigned char*>(bytes);
    if (!p) size = 0;
    win::text::Bom bom = win::text::DetectBom(p, size);
    bool exact = true;
    switch (bom) {
        case win::text::Bom::Utf16Le:
        case win::text::Bom::Utf16Be: {
            bool big = bom == win::text::Bom::Utf16Be;
            m.encoding = big ? MemoEncoding::Utf16Be : MemoEncoding::Utf16Le;
            // The two mark bytes are not part of the text; EncodeMemo puts them back.
            std::u16string units = MemoUnitsFrom(p + 2, size - 2, big, &m.damaged);
            m.utf8 = win::text::Utf16ToUtf8(units, &exact);
            break;
        }
        case win::text::Bom::Utf8: {
            m.encoding = MemoEncoding::Utf8Bom;
            std::string_view body(reinterpret_cast<const char*>(p + 3), size - 3);
            // Well-formed bytes are taken as they are. Others go through UTF-16 and back, and the
            // conversion reports through exact whether something had to be replaced.
            if (win::text::IsValidUtf8(body))
                m.utf8.assign(body);
            else
                m.utf8 = win::text::Utf16ToUtf8(win::text::Utf8ToUtf16(body, &exact));
            break;
        }
        default: {
            std::string_view body(reinterpret_cast<const char*>(p), size);
            bool beyond_ascii = false;
            for (unsigned char c : body) beyond_ascii = beyond_ascii || c >= 0x80;
            // Pure ASCII is also valid UTF-8, so it proves nothing about the encoding; such a
            // file, like an empty one, counts as CP932.
            if (beyond_ascii && win::text::IsValidUtf8(body)) {
                m.encoding = MemoEncoding::Utf8;
                m.utf8.assign(body);
            } else {
                m.encoding = MemoEncoding::Cp932;
                m.utf8 = win::text::Cp932ToUtf8(body);
            }
            break;
        }
    }
    if (!exact) m.damaged = true;
    m.utf8 = NormaliseMemoLineEnds(m.utf8);
    return m;
}

std::string EncodeMemo(std::string_view utf8, MemoEncoding encoding) {
    switch (encoding) {
        case MemoEncoding::Cp932:
            return win::text::Utf8ToCp932(utf8);
        case MemoEncoding::Utf8:
            return std::string(utf8);
        case MemoEncoding::Utf8Bom:
            return "\xEF\xBB\xBF" + std::string(utf8);
        case MemoEncoding::Utf16Le:
        case MemoEncoding::Utf16Be: {
            bool big = encoding == MemoEncoding::Utf16Be;
            std::u16string units = win::text::Utf8ToUtf16(utf8);
            // The mark comes first, then each unit in the same byte order: U+3042 in big-endian
            // form is written as FE FF 30 42.
            std::string out = big ? "\xFE\xFF" : "\xFF\xFE";
            for (char16_t u : units) {
                char hi = char(u >> 8), lo = char(u & 0xFF);
                out += big ? hi : lo;
                out += big ? lo : hi;
            }
            return out;
        }
    }
    return std::string(utf8);
}

std::string DisguiseMemo::Load() {
    if (loaded_) return shown_cp932_;
    // Set before the file is touched, so a failed read also counts as loaded and a second call
    // does not try again.
    loaded_ = true;
    std::string utf8;
    // An unsaved memo is newer than the file, so the file is not read. The encoding and the
    // unreadable mark stay as the earlier Load left them.
    if (kept_) {
        utf8 = kept_utf8_;
    } else {
        const char* built = make_path(5, kMemoFileName);
        std::string path = built ? built : "";
        if (!path.empty() && win::GetFileAttributesA(path.c_str()) != win::INVALID_FILE_ATTRIBUTES) {
            win::DWORD size = 0;
            // One byte more than the limit is requested, so that a file of exactly 16777216 bytes
            // can be told from a longer one.
            owned_file_buffer_t file = load_file_owned(resource_path_t::program_built(path), win::DWORD(kMemoMaxBytes + 1));
            if (file) size = file.size();
            if (!file || size > kMemoMaxBytes) {
                log_printf("TDISGUISE_NOTEPAD: %s cannot be read; it is left as it is", path.c_str());
                // The edit box then starts empty. Without this mark, Save would replace the
                // existing file with that empty text.
                file_unreadable_ = true;
            } else {
                DecodedMemo m = DecodeMemo(file.data(), size);
                if (m.damaged) log_printf("TDISGUISE_NOTEPAD: %s holds bytes that are no text; they were replaced", path.c_str());
                utf8 = std::move(m.utf8);
                encoding_ = m.encoding;
                file_unreadable_ = false;
            }
        } else {
            // No memo yet: the next one is written as UTF-8 with a mark.
            file_unreadable_ = false;
            encoding_ = MemoEncoding::Utf8Bom;
        }
    }
    shown_utf8_ = NormaliseMemoLineEnds(utf8);
    shown_cp932_ = win::text::Utf8ToCp932(shown_utf8_);
    return shown_cp932_;
}

bool DisguiseMemo::Save(std::string_view edit_text_cp932) {
    if (!loaded_) return true;
    // A second Save without a Load in between does nothing and returns true.
    loaded_ = false;
    std::string edited = NormaliseMemoLineEnds(edit_text_cp932);
    // Unchanged text goes back as the stored Unicode. After an edit the whole text is converted
    // from CP932, so characters outside that code page survive only when nothing was changed.
    std::string utf8 = edited == shown_cp932_ ? shown_utf8_ : win::text::Cp932ToUtf8(edited);
    // The text is kept before the write is attempted, so both failure returns below leave it for
    // the next Load. It is dropped only after save_file succeeds.
    kept_utf8_ = utf8;
    kept_ = true;
    if (file_unreadable_) {
        LogMemoWriteError("memo.txt could not be read, so it is not written over");
        return false;
    }
    const char* built = make_path(5, kMemoFileName);
    std::string bytes = EncodeMemo(utf8, encoding_);
    if (!built || !save_file(built, bytes.data(), win::DWORD(bytes.size()))) {
        LogMemoWriteError(nullptr);
        return false;
    }
    kept_ = false;
    kept_utf8_.clear();
    return true;
}

DisguiseMemo& disguise_memo() {
    static DisguiseMemo memo;
    return memo;
}

namespace {
// Goes through the accessor, so the memo object is constructed on first use whatever the order of
// static initialisation.
void ResetDisguiseMemo() { disguise_memo().Reset(); }
const foundation::StateReset kDisguiseMemoReset("menus.disguise_memo", foundation::kSubsystemLayer, ResetDisguiseMemo);
}  // namespace

}  // namespace menus
