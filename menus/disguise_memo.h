// The memo of the editor disguise: "memo.txt" in the user's folder (path key
// 5), read in whatever encoding its byte-order mark names and written back in
// that encoding, so that a memo kept with another editor keeps its characters.
// The editor box itself works in CP932.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>

namespace menus {

enum class MemoEncoding {
    Cp932,    // no mark, not UTF-8: the program's code page
    Utf8,     // no mark, well-formed UTF-8 with characters beyond ASCII
    Utf8Bom,  // EF BB BF (also the form of a new memo)
    Utf16Le,  // FF FE
    Utf16Be,  // FE FF
};

struct DecodedMemo {
    std::string utf8;  // line ends "\r\n"
    MemoEncoding encoding = MemoEncoding::Utf8Bom;
    bool damaged = false;  // bytes that were no text in that encoding were replaced
};

// Every "\r\n", "\r" or "\n" becomes "\r\n".
std::string NormaliseMemoLineEnds(std::string_view text);
// The file's bytes as text. A UTF-32 mark is no mark of ours: such a file is
// read as CP932 like any other unmarked one.
DecodedMemo DecodeMemo(const void* bytes, size_t size);
// The file's bytes for UTF-8 text, mark included.
std::string EncodeMemo(std::string_view utf8, MemoEncoding encoding);

// The memo of one editor disguise after another: loaded once per editor,
// saved when its edit box goes away. A memo that could not be written stays
// in memory and is what the next editor shows.
class DisguiseMemo {
public:
    // A new editor: the memo is loaded again by the next Load.
    void BeginEditor() { loaded_ = false; }
    // The edit box text (CP932, "\r\n" line ends) for the editor.
    std::string Load();
    // The edit box text as the editor closes; written to "memo.txt" when
    // the memo was loaded. False when it could not be written (logged, kept).
    bool Save(std::string_view edit_text_cp932);

    bool loaded() const { return loaded_; }
    bool kept() const { return kept_; }
    MemoEncoding encoding() const { return encoding_; }
    // Tests: forget everything.
    void Reset() { *this = DisguiseMemo{}; }

private:
    bool loaded_ = false;
    bool kept_ = false;
    std::string kept_utf8_;
    // What the edit box got, and the Unicode text behind it: an edit box left
    // as it was gives back the text as read, characters outside CP932 included.
    std::string shown_cp932_;
    std::string shown_utf8_;
    MemoEncoding encoding_ = MemoEncoding::Utf8Bom;
    // "memo.txt" exists but could not be read: it is never written over.
    bool file_unreadable_ = false;
};

DisguiseMemo& disguise_memo();

// The largest memo read (16 MiB); a longer file is not read.
inline constexpr size_t kMemoMaxBytes = 16u << 20;

}  // namespace menus
