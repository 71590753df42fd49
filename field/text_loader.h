// CTextLoader: the reader under the keyword texts of field meshes and field
// scenes. It loads a whole text, splits it into tokens (delimiters, quotes,
// "//" comments to the end of the line), hands the token stream to the
// subclass's parser and reports errors as one log line naming the reader,
// the file and the line of the offending token.
#pragma once
#include <cstddef>
#include <string>
#include <vector>

#include "platform/win32/debug.h"

class resource_path_t;

class CTextLoader {
public:
    explicit CTextLoader(const char* name);
    CTextLoader(const CTextLoader&) = delete;
    CTextLoader& operator=(const CTextLoader&) = delete;

    // Writes a finished error line (to the log).
    virtual void Output(const char* text);
    // Characters that separate tokens.
    virtual const char* Delimiters();
    virtual int IsComment(const char* token);  // begins with "//"
    virtual int IsKeyword(const char* token);  // begins with "@"
    virtual int IsNumber(const char* token);   // digit, "+" or "-" first
    virtual int IsReal(const char* token);     // a number or "." first
    // The parser: called once with the first token (null for a text without one).
    virtual bool Parse(const char* first) = 0;
    virtual ~CTextLoader();
    // Loads the whole file (disk first, then archives) and parses it; false
    // for a missing or empty file (no error line) or when the parser fails.
    virtual bool Load(const resource_path_t& path);

    // Parses a text held in memory (size bytes, zero bytes allowed: the text ends there).
    bool ParseText(const char* data, size_t size);
    // The next token with comments skipped, or null at the end of the text.
    const char* NextToken();
    // The next NextToken returns the current token again.
    bool PushBack();
    // Outputs "<name>: error: file(<path>): line(<n>): <message>".
    void ReportError(const char* format, ...) ORVEN4_PRINTF(2, 3);

    const std::string& name() const { return name_; }
    const std::string& path() const { return path_; }
    const char* token() const { return token_; }
    // Line of the current token (1-based); the last line without one.
    int CurrentLine() const;

private:
    char* Tokenize(char* start);
    void SkipComments();

    std::string name_;
    std::string path_ = "*";
    std::vector<char> lines_;
    std::vector<char> work_;
    char* text_ = nullptr;
    char* token_ = nullptr;
    bool pushed_back_ = false;
    char* continuation_ = nullptr;  // where the next token search starts; null at the end
};
