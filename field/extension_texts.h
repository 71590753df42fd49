// The keyword texts of a field: the mesh extension text (CXFileExtend, one
// entry per material block) and the field extension text (CFieldExtend,
// statements that fill an SFieldMapInfo). Both read tokens with CTextLoader;
// keywords and value words are matched ignoring ASCII case, and an error
// stops the parse with one log line while everything set before it stays.
#pragma once
#include <string>
#include <vector>

#include "field/field_records.h"
#include "field/text_loader.h"

// The 79 words of the keyword texts, in table order (index 0..78).
inline constexpr int kFieldKeywordCount = 79;
const char* FieldKeyword(int index);
// Index of a word in the table (ignoring case), or -1.
int FindFieldKeyword(const char* token);

// Largest frame count of "@anime".
inline constexpr int kMaxAnimeFrames = 256;

// Reader with the shared argument rules of both texts.
class CKeywordText : public CTextLoader {
public:
    using CTextLoader::CTextLoader;

protected:
    // Each Read* takes the next token; on a wrong or missing token it reports
    // `message` (UTF-8, the token or "null" appended) and returns false.
    bool Fail(const char* message);
    bool ReadInt(const char* message, int* out);
    bool ReadReal(const char* message, float* out);
    bool ReadName(const char* message, std::string* out);
    // A value word: the value paired with the word's table index.
    struct WordValue {
        int word;
        int32_t value;
    };
    bool ReadWord(const char* message, const WordValue* choices, int count, int32_t* out);
    bool ReadColor(const char* message, int rgb[3]);
    // Optional arguments end at the end of the text or at a keyword (pushed
    // back): *given says whether a value was read.
    bool OptionalInt(const char* message, int* out, bool* given);
    bool OptionalReal(const char* message, float* out, bool* given);
};

class CXFileExtend : public CKeywordText {
public:
    CXFileExtend() : CKeywordText("CXFileExtend") {}
    // The mesh's extension: textName "*..." means the mesh path with the
    // extension "txt"; otherwise textName is a resource name. Null when the
    // text does not exist; otherwise the reader, also when the parse failed
    // (the entries before the error stay).
    static CXFileExtend* Open(const char* meshPath, const char* textName);

    bool Parse(const char* first) override;
    // The first entry of the kind (1 texture, 2 material) whose name equals
    // `name` ignoring ASCII case, or null.
    SXFileMaterial* FindEntry(int32_t kind, const char* name);

    std::vector<SXFileMaterial> entries;

private:
    bool ParseMaterialKeyword(int index, SXFileMaterial& entry);
};

class CFieldExtend : public CKeywordText {
public:
    explicit CFieldExtend(SFieldMapInfo* info) : CKeywordText("CFieldExtend"), target(info) {}
    // Fills info from the field text at path (program-built); false when the
    // file does not exist or the parse fails (fields set before stay set).
    static bool Apply(SFieldMapInfo& info, const char* path);

    bool Parse(const char* first) override;

    SFieldMapInfo* target;

private:
    bool ParseSceneKeyword(int index);
};
