// What the parts of the sample generator share: the output folder that
// files are written into, the source folder, and the reading of the JSON
// descriptions (colours by name or "#RRGGBB" / "#AARRGGBB").
#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "tools/sampleassets/canvas.h"

namespace sampleart {

using json = nlohmann::json;

class Output {
public:
    Output(std::string out, std::string source) : out_(std::move(out)), source_(std::move(source)) {}

    // Writes the bytes to OUT/relative, making its folders; false (with a
    // message on standard error) when it cannot.
    bool Write(const std::string& relative, const std::string& bytes);
    bool WritePicture(const std::string& relative, const Picture& picture);
    // Reads SOURCE/relative; false with a message when it cannot.
    bool ReadSource(const std::string& relative, std::string* text) const;
    // Reads and parses SOURCE/relative as JSON; false with a message (file,
    // line and column) when it cannot.
    bool ReadJson(const std::string& relative, json* out) const;
    // The names (without the extension) of the files SOURCE/folder/*ext, sorted.
    std::vector<std::string> SourceNames(const std::string& folder, const std::string& ext) const;

    // The named colours of the description files.
    std::map<std::string, uint32_t> colours;

private:
    std::string out_, source_;
};

// Reports a fault in a description: "sampleassets: FILE: what".
bool Fault(const std::string& file, const std::string& what);

// A colour: a name of `colours`, "#RRGGBB" (opaque) or "#AARRGGBB"; false
// for anything else.
bool ParseColour(const json& value, const std::map<std::string, uint32_t>& colours, uint32_t* out);

// Reads the description file and hands each entry of its list `list` to
// `write`; false when the file cannot be read, an entry throws (reported
// with the file's name) or `write` answers false for one. A missing list
// is none when `optional`.
bool ForEachEntry(Output& o, const std::string& file, const char* list, const std::function<bool(const json&)>& write,
                  bool optional = false);

// Typed members with defaults; a present member of the wrong type throws
// (the caller reports it).
uint32_t ColourOf(const json& object, const char* key, const Output& o, uint32_t fallback = 0);
int IntOf(const json& object, const char* key, int fallback);
double RealOf(const json& object, const char* key, double fallback);
std::string TextOf(const json& object, const char* key, const std::string& fallback = "");

// The parts, each reading its own description file(s) under SOURCE.
bool WritePictures(Output& o);   // art/pictures.json
bool WriteFigures(Output& o);    // art/figures.json: unit sheets and sprite files
bool WriteSounds(Output& o);     // art/sounds.json
bool WriteMeshes(Output& o);     // art/meshes.json
bool WriteRecords(Output& o);    // tables/*.json of the record files, maps/*.txt

}  // namespace sampleart
