// Reading of the part-animation XML files (projects, anime packs, cell maps).
// Every data class reads itself from an archive positioned on its own element;
// a nested object reads through a fresh archive on the nested element. Missing
// elements and attributes leave the reader's defaults in place.
#pragma once
#include <memory>
#include <string>
#include <vector>

namespace tinyxml2 {
class XMLDocument;
class XMLElement;
}  // namespace tinyxml2

struct SsFloat2 {
    float x = 0.0f;
    float y = 0.0f;
};

class ISsXmlArchiver {
public:
    // 0 for the interface itself, 1 for a reading archive.
    virtual int GetDirection() { return 0; }
    virtual ~ISsXmlArchiver() = default;
    virtual bool ReadFloat4(const char* name, float out[4]) = 0;
    virtual bool ReadFloat2(const char* name, SsFloat2& out) = 0;
    virtual bool ReadString(const char* name, std::string& out) = 0;
    virtual bool ReadStringList(const char* name, std::vector<std::string>& out) = 0;
    virtual bool ReadBool(const char* name, bool& out) = 0;
    virtual bool ReadFloat(const char* name, float& out) = 0;
    virtual bool ReadInt(const char* name, int& out) = 0;
    virtual bool ReadAttributeInt(const char* name, int& out) = 0;
    virtual bool ReadAttributeString(const char* name, std::string& out) = 0;
};

// The reading archive over an element of a parsed document (or none).
class SsXmlIArchiver final : public ISsXmlArchiver {
public:
    explicit SsXmlIArchiver(const tinyxml2::XMLElement* element) : element_(element) {}
    int GetDirection() override { return 1; }
    bool ReadFloat4(const char* name, float out[4]) override;
    bool ReadFloat2(const char* name, SsFloat2& out) override;
    bool ReadString(const char* name, std::string& out) override;
    bool ReadStringList(const char* name, std::vector<std::string>& out) override;
    bool ReadBool(const char* name, bool& out) override;
    bool ReadFloat(const char* name, float& out) override;
    bool ReadInt(const char* name, int& out) override;
    bool ReadAttributeInt(const char* name, int& out) override;
    bool ReadAttributeString(const char* name, std::string& out) override;

    const tinyxml2::XMLElement* element() const { return element_; }
    // The first child element of the current one with that name, or null.
    const tinyxml2::XMLElement* Child(const char* name) const;

private:
    const tinyxml2::XMLElement* element_;
};

// UTF-8 text to code page 932 ('?' for characters it lacks), cut at the first
// zero byte. Null gives an empty text.
std::string Utf8ToShiftJis(const char* text);
// Cuts at every delimiter: "a  b" gives "a", "", "b"; "" gives one empty piece.
std::vector<std::string> SplitText(const std::string& text, char delimiter);

// A parsed file: the document and the file's bytes, alive while a loader reads.
class SsXmlFile {
public:
    SsXmlFile();
    ~SsXmlFile();
    SsXmlFile(const SsXmlFile&) = delete;
    SsXmlFile& operator=(const SsXmlFile&) = delete;
    // Reads the file with load_file and parses it; false for a missing file,
    // an empty one or malformed XML.
    bool Load(const char* path);
    // Parses bytes already in memory.
    bool Parse(const char* bytes, size_t size);
    // The document's first child element with that name, or null.
    const tinyxml2::XMLElement* Root(const char* name) const;

private:
    std::unique_ptr<tinyxml2::XMLDocument> doc_;
};

// Reads a list of objects of one class: the first child element named `list`,
// then its first child named `item` (the list element itself when `item` is
// empty) and every following sibling element whatever its name, one T each.
template <class T>
void ReadObjectList(ISsXmlArchiver& ar, std::vector<std::unique_ptr<T>>& list, const char* list_name,
                    const char* item_name);

namespace ss_detail {
// The first item of a list as ReadObjectList finds it, and the next sibling.
const tinyxml2::XMLElement* FirstListItem(ISsXmlArchiver& ar, const char* list_name, const char* item_name);
const tinyxml2::XMLElement* NextItem(const tinyxml2::XMLElement* item);
}  // namespace ss_detail

template <class T>
void ReadObjectList(ISsXmlArchiver& ar, std::vector<std::unique_ptr<T>>& list, const char* list_name,
                    const char* item_name) {
    if (ar.GetDirection() != 1) return;
    list.clear();
    for (const tinyxml2::XMLElement* item = ss_detail::FirstListItem(ar, list_name, item_name); item;
         item = ss_detail::NextItem(item)) {
        auto object = std::make_unique<T>();
        SsXmlIArchiver sub(item);
        object->Serialize(sub);
        list.push_back(std::move(object));
    }
}
