/*
 * Fills the part-animation tree from XML and finds the files a project names. A Serialize method
 * reads the children of its own element, passes nested settings an archive on the child element,
 * and leaves lists to ReadObjectList, which creates the objects and calls their Serialize in turn.
 * SsProject::Load drives the whole: it reads the project file, stores its folder, caps the name
 * lists and then loads packs and cell maps by paths joined from that folder and the settings.
 * Objects own their children, while the key lookup by time holds plain pointers into them.
 */
#include "sprite/spritestudio/ss_model.h"

#include <tinyxml2.h>

#include <cstdlib>
#include <cstring>
#include <set>

#include "foundation/system/log.h"

#include "sprite/spritestudio/ss_path.h"

using tinyxml2::XMLElement;

namespace {

struct EnumName {
    int value;
    const char* text;
};

// The fallback is written first, so out is set on every path. "invalid" gives -1 even where the
// fallback differs: for SsIpType an unknown text is 0 but "invalid" is -1.
template <class E, size_t N>
void MatchEnum(const std::string& text, E& out, const EnumName (&table)[N], int unmatched) {
    out = static_cast<E>(unmatched);
    if (text == "invalid") {
        out = static_cast<E>(-1);
        return;
    }
    for (const EnumName& row : table)
        if (text == row.text) {
            out = static_cast<E>(row.value);
            return;
        }
}

// Indexed by SsTag, so the order must follow the enumeration. A text left out would leave a null
// pointer at the end, which the comparison in ParseEnumText cannot take.
const char* const kTagNames[SsTag_num] = {"CELL", "POSX", "POSY", "POSZ", "ROTX", "ROTY", "ROTZ", "SCLX",
                                          "SCLY", "ALPH", "PRIO", "FLPH", "FLPV", "HIDE", "VCOL", "VERT",
                                          "PVTX", "PVTY", "ANCX", "ANCY", "SIZX", "SIZY", "IFLH", "IFLV",
                                          "UVTX", "UVTY", "UVRZ", "UVSX", "UVSY", "BNDR", "USER"};

// The rows in these tables repeat the enumerators' numbers by hand; renumbering an enumeration
// without its table would turn file texts into the wrong value.
const EnumName kIpTypes[] = {{0, "none"},    {1, "linear"},       {2, "hermite"},
                             {3, "bezier"},  {4, "acceleration"}, {5, "deceleration"}};
const EnumName kPartTypes[] = {{0, "null"}, {1, "normal"}, {2, "text"}, {3, "instance"}};
const EnumName kBoundsTypes[] = {{0, "none"},   {1, "quad"},        {2, "aabb"},
                                 {3, "circle"}, {4, "circle_smin"}, {5, "circle_smax"}};
const EnumName kInheritTypes[] = {{0, "parent"}, {1, "self"}};
const EnumName kBlendTypes[] = {{0, "mix"}, {1, "mul"}, {2, "add"}, {3, "sub"}};
const EnumName kSortModes[] = {{0, "prio"}, {1, "z"}};
const EnumName kWrapModes[] = {{0, "clamp"}, {1, "repeat"}, {2, "mirror"}};
const EnumName kFilterModes[] = {{0, "nearest"}, {1, "linear"}};

// An archive of another class and a reader without an element both give null, so callers handle
// the two cases alike.
const XMLElement* ElementOf(ISsXmlArchiver& ar) {
    auto* reader = dynamic_cast<SsXmlIArchiver*>(&ar);
    return reader ? reader->element() : nullptr;
}

}  // namespace

void ParseEnumText(const std::string& text, SsTag& out) {
    out = SsTag_invalid;
    for (int i = 0; i < SsTag_num; ++i)
        if (text == kTagNames[i]) out = static_cast<SsTag>(i);
}
// A key with no ipType thus becomes none, for which SsInterpolate holds the start value.
void ParseEnumText(const std::string& text, SsIpType& out) { MatchEnum(text, out, kIpTypes, 0); }
void ParseEnumText(const std::string& text, SsPartType& out) { MatchEnum(text, out, kPartTypes, -1); }
void ParseEnumText(const std::string& text, SsBoundsType& out) { MatchEnum(text, out, kBoundsTypes, -1); }
void ParseEnumText(const std::string& text, SsInheritType& out) { MatchEnum(text, out, kInheritTypes, -1); }
void ParseEnumText(const std::string& text, SsAlphaBlendType& out) { MatchEnum(text, out, kBlendTypes, -1); }
void ParseEnumText(const std::string& text, SsSortMode& out) { MatchEnum(text, out, kSortModes, -1); }
void ParseEnumText(const std::string& text, SsWrapMode& out) { MatchEnum(text, out, kWrapModes, -1); }
void ParseEnumText(const std::string& text, SsFilterMode& out) { MatchEnum(text, out, kFilterModes, -1); }

const char* SsTagName(int tag) { return tag >= 0 && tag < SsTag_num ? kTagNames[tag] : "invalid"; }

// ---- values

bool IsNumericText(const std::string& text) {
    // An empty text passes the loop and counts as numeric, so ParseValueText turns it into 0.
    // Letters fail, so "1e5" stays a text.
    for (unsigned char c : text)
        if (!((c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.')) return false;
    return true;
}

dynamic_value ParseValueText(const std::string& text) {
    // A float keeps about seven digits: "80112233" becomes 80112232. This loss is why key frames
    // also store the raw text.
    if (IsNumericText(text)) return dynamic_value(static_cast<float>(std::atof(text.c_str())));
    return dynamic_value(text);
}

namespace {

// Text of an element when its first child node is text (what tinyxml2's GetText gives).
const char* DirectText(const XMLElement* e) { return e->GetText(); }

void ReadValueElement(const XMLElement* v, dynamic_value& out, dynamic_value* raw) {
    // Child elements decide the shape: with any present the value is an object and text beside
    // them is ignored. Children "x" holding 1.5 and "id" holding 007 give the numbers 1.5 and 7 in
    // out, and the texts "1.5" and "007" in raw.
    if (v->FirstChildElement()) {
        dynamic_value::object_t members;
        dynamic_value::object_t raw_members;
        for (const XMLElement* c = v->FirstChildElement(); c; c = c->NextSiblingElement()) {
            dynamic_value member;
            dynamic_value raw_member;
            if (const char* t = DirectText(c)) {
                std::string text = Utf8ToShiftJis(t);
                member = ParseValueText(text);
                raw_member = dynamic_value(text);
            } else {
                // No leading text means either nested elements or nothing at all; in the second
                // case the call writes nothing and the member is stored as a default value.
                ReadValueElement(c, member, raw ? &raw_member : nullptr);
            }
            // Assigning by name lets a later child replace an earlier one of the same name.
            members[c->Name()] = std::move(member);
            if (raw) raw_members[c->Name()] = std::move(raw_member);
        }
        // The object is built aside and assigned whole, so members from an earlier read are not
        // mixed in.
        out = dynamic_value(std::move(members));
        if (raw) *raw = dynamic_value(std::move(raw_members));
        return;
    }
    if (const char* t = DirectText(v)) {
        std::string text = Utf8ToShiftJis(t);
        out = ParseValueText(text);
        if (raw) *raw = dynamic_value(text);
    }
}

}  // namespace

void ReadKeyValue(ISsXmlArchiver& ar, const char* name, dynamic_value& out, dynamic_value* raw) {
    const XMLElement* e = ElementOf(ar);
    if (!e) return;
    const XMLElement* v = (name && *name) ? e->FirstChildElement(name) : e;
    if (!v) return;
    ReadValueElement(v, out, raw);
}

// ---- settings and parts

void SsProjectSettings::Serialize(ISsXmlArchiver& ar) {
    // Missing directories keep their empty defaults; a missing flag ends as false and a missing
    // wrap mode as -1.
    ar.ReadString("animeBaseDirectory", animeBaseDirectory);
    ar.ReadString("cellMapBaseDirectory", cellMapBaseDirectory);
    ar.ReadString("imageBaseDirectory", imageBaseDirectory);
    ar.ReadString("exportBaseDirectory", exportBaseDirectory);
    ar.ReadBool("queryExportBaseDirectory", queryExportBaseDirectory);
    ReadEnum(ar, "wrapMode", wrapMode);
}

void SsAnimationSettings::Serialize(ISsXmlArchiver& ar) {
    // A missing or damaged number becomes 0 and negative ones pass unchanged, so code that divides
    // by fps has to check it first.
    ar.ReadInt("fps", fps);
    ar.ReadInt("frameCount", frameCount);
    ar.ReadFloat2("canvasSize", canvasSize);
    ar.ReadFloat2("pivot", pivot);
    ReadEnum(ar, "sortMode", sortMode);
}

SsPart::SsPart() {
    for (float& r : inheritRates) r = 1.0f;
    // Must follow the loop above, which sets the whole array to 1: flips and hiding are not
    // inherited unless the file gives a rate for them.
    for (int t : {SsTag_FLPH, SsTag_FLPV, SsTag_HIDE, SsTag_IFLH, SsTag_IFLV}) inheritRates[t] = 0.0f;
}

void SsPart::Serialize(ISsXmlArchiver& ar) {
    ar.ReadString("name", name);
    ar.ReadInt("arrayIndex", arrayIndex);
    ar.ReadInt("parentIndex", parentIndex);
    ReadEnum(ar, "type", type);
    ReadEnum(ar, "boundsType", boundsType);
    ReadEnum(ar, "inheritType", inheritType);
    ReadEnum(ar, "alphaBlendType", alphaBlendType);
    ar.ReadInt("show", show);
    ar.ReadInt("locked", locked);
    if (ar.GetDirection() != 1) return;
    const XMLElement* e = ElementOf(ar);
    // The name is matched exactly as spelled here; without such an element the constructor's rates
    // stay.
    const XMLElement* rates = e ? e->FirstChildElement("ineheritRates") : nullptr;
    if (!rates) return;
    for (const XMLElement* c = rates->FirstChildElement(); c; c = c->NextSiblingElement()) {
        SsTag tag;
        // The child's element name is itself the tag: a child ALPH holding 0.5 sets
        // inheritRates[9] to 0.5. An empty child sets its rate to 0.
        ParseEnumText(c->Name(), tag);
        const char* t = c->GetText();
        float rate = static_cast<float>(std::atof(t ? t : ""));
        // An unknown name parses to -1, which would write in front of the array.
        if (tag >= 0 && tag < SsTag_num) inheritRates[tag] = rate;
    }
}

// ---- key frames

void SsKeyframe::Serialize(ISsXmlArchiver& ar) {
    ar.ReadAttributeInt("time", time);
    std::string ip;
    ar.ReadAttributeString("ipType", ip);
    ParseEnumText(ip, ipType);
    if (ipType == SsIpType_hermite || ipType == SsIpType_bezier) {
        // Seeded with the present values in the order of the file's four numbers. The curve's two
        // key times are not among them and keep their values, though SsBezierValue needs them set.
        float four[4] = {curve.startTime, curve.startValue, curve.endTime, curve.endValue};
        if (ar.ReadFloat4("curve", four)) {
            curve.startTime = four[0];
            curve.startValue = four[1];
            curve.endTime = four[2];
            curve.endValue = four[3];
        }
    }
    ReadKeyValue(ar, "value", value, &rawValue);
}

void SsAttribute::Serialize(ISsXmlArchiver& ar) {
    ReadAttributeEnum(ar, "tag", tag);
    // With the empty item name the first "key" child starts the list and its following siblings,
    // whatever their names, are read as keys too.
    ReadObjectList(ar, keys, "key", "");
    keyByTime.clear();
    // Of two keys with the same time both stay in keys, but only the later one can be looked up.
    // The pointers belong to keys, so changing that list or a key's time calls for building the
    // map again.
    for (auto& k : keys) keyByTime[k->time] = k.get();
}

const SsKeyframe* SsAttribute::FindKeyAtOrBefore(int frame) const {
    if (keys.empty()) return nullptr;
    auto it = keyByTime.upper_bound(frame);
    if (it == keyByTime.begin()) return nullptr;
    // upper_bound finds the first key past the frame, so the one before it is the answer: with
    // keys at 0, 10 and 20, frame 10 gives 10 and frame 9 gives 0. A frame before the first key
    // gives null.
    return std::prev(it)->second;
}

const SsKeyframe* SsAttribute::FindKeyAfter(int frame) const {
    if (keys.empty()) return nullptr;
    // Strictly later than the frame, so this key and the one from FindKeyAtOrBefore never share a
    // time and the span between them is not 0.
    auto it = keyByTime.upper_bound(frame);
    return it == keyByTime.end() ? nullptr : it->second;
}

const SsKeyframe* SsAttribute::FirstKey() const {
    if (keys.empty() || keyByTime.empty()) return nullptr;
    // The earliest key by time, which need not be the first one in the file.
    return keyByTime.begin()->second;
}

void SsPartAnime::Serialize(ISsXmlArchiver& ar) {
    ar.ReadString("partName", partName);
    ReadObjectList(ar, attributes, "attributes", "attribute");
}

void SsAnimation::Serialize(ISsXmlArchiver& ar) {
    ar.ReadString("name", name);
    if (auto* reader = dynamic_cast<SsXmlIArchiver*>(&ar)) {
        // Without a "settings" child the archive holds null; its reads then fail quietly and the
        // settings keep their defaults.
        SsXmlIArchiver sub(reader->Child("settings"));
        settings.Serialize(sub);
    }
    ReadObjectList(ar, partAnimes, "partAnimes", "partAnime");
}

// ---- cell maps

void SsCell::Serialize(ISsXmlArchiver& ar) {
    ar.ReadString("name", name);
    ar.ReadFloat2("pos", pos);
    ar.ReadFloat2("size", size);
    ar.ReadFloat2("pivot", pivot);
    ar.ReadBool("rotated", rotated);
}

void SsCellMap::Serialize(ISsXmlArchiver& ar) {
    ar.ReadString("name", name);
    ar.ReadString("imagePath", imagePath);
    ar.ReadFloat2("pixelSize", pixelSize);
    ar.ReadBool("overrideTexSettings", overrideTexSettings);
    // Both modes are read whether or not overrideTexSettings is set.
    ReadEnum(ar, "wrapMode", wrapMode);
    ReadEnum(ar, "filterMode", filterMode);
    ReadObjectList(ar, cells, "cells", "cell");
}

namespace {

// A file whose document holds one object under `root`: null when the file is
// missing or malformed; a missing root element leaves the object's defaults.
template <class T>
std::unique_ptr<T> LoadDocument(const char* path, const char* root) {
    // The document is freed on return, so a Serialize method must not keep an element pointer in
    // its object.
    SsXmlFile file;
    if (!path || !file.Load(path)) return nullptr;
    auto object = std::make_unique<T>();
    SsXmlIArchiver ar(file.Root(root));
    object->Serialize(ar);
    return object;
}

}  // namespace

std::unique_ptr<SsCellMap> SsCellMap::Load(const char* path) {
    return LoadDocument<SsCellMap>(path, "SpriteStudioCellMap");
}

// ---- anime packs

void SsAnimePack::Serialize(ISsXmlArchiver& ar) {
    auto* reader = dynamic_cast<SsXmlIArchiver*>(&ar);
    if (reader) {
        SsXmlIArchiver sub(reader->Child("settings"));
        settings.Serialize(sub);
    }
    ar.ReadString("name", name);
    if (reader) {
        // SsModel has no Serialize of its own, so its part list is read here. A missing "Model"
        // leaves the list empty.
        SsXmlIArchiver model_ar(reader->Child("Model"));
        ReadObjectList(model_ar, model.partList, "partList", "value");
    }
    ar.ReadStringList("cellmapNames", cellmapNames);
    ReadObjectList(ar, animeList, "animeList", "anime");
}

std::unique_ptr<SsAnimePack> SsAnimePack::Load(const char* path) {
    return LoadDocument<SsAnimePack>(path, "SpriteStudioAnimePack");
}

// ---- projects

void SsProject::Serialize(ISsXmlArchiver& ar) {
    if (auto* reader = dynamic_cast<SsXmlIArchiver*>(&ar)) {
        SsXmlIArchiver sub(reader->Child("settings"));
        settings.Serialize(sub);
    }
    // Only names are read here; the files wait for Load, since their paths need projectDirectory.
    ar.ReadStringList("cellmapNames", cellmapNames);
    ar.ReadStringList("animepackNames", animepackNames);
}

std::string SsProject::GetAnimeDirectory() const {
    return CombineFolderPath(projectDirectory, settings.animeBaseDirectory);
}

std::string SsProject::GetCellMapDirectory() const {
    return CombineFolderPath(projectDirectory, settings.cellMapBaseDirectory);
}

namespace {

// A folder followed by a name from the project; names that would leave the
// folder are refused by the join.
std::string NamedPath(const std::string& folder, const std::vector<std::string>& names, size_t index,
                      bool folder_refused) {
    if (index >= names.size() || folder_refused) return std::string();
    return CombineFilePath(folder, names[index]);
}

bool Refused(const std::string& joined, const std::string& a, const std::string& b) {
    // An empty join is a refusal unless both inputs were empty. Without this distinction NamedPath
    // would take a refused folder for an empty one and join the name to it.
    return joined.empty() && !(a.empty() && b.empty());
}

}  // namespace

std::string SsProject::GetAnimePackPath(size_t index) const {
    std::string folder = GetAnimeDirectory();
    return NamedPath(folder, animepackNames, index,
                     Refused(folder, projectDirectory, settings.animeBaseDirectory));
}

std::string SsProject::GetCellMapPath(size_t index) const {
    std::string folder = GetCellMapDirectory();
    return NamedPath(folder, cellmapNames, index,
                     Refused(folder, projectDirectory, settings.cellMapBaseDirectory));
}

namespace {

constexpr size_t kMaxProjectFiles = SsProject::kMaxProjectFiles;

void CapNames(std::vector<std::string>& names, const char* path, const char* kind) {
    if (names.size() <= kMaxProjectFiles) return;
    log_printf("part-animation project %s names %zu %s; only the first %zu are read", path, names.size(), kind,
               kMaxProjectFiles);
    names.resize(kMaxProjectFiles);
}

// The same file named twice (in any letter case) is read once.
bool FirstTime(std::set<std::string>& seen, const std::string& file) {
    std::string key = file;
    // Only the copy is folded, and only A to Z, so the file is still opened by the spelling the
    // project gives.
    for (char& c : key)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return seen.insert(key).second;
}

}  // namespace

std::unique_ptr<SsProject> SsProject::Load(const char* path) {
    auto project = LoadDocument<SsProject>(path, "SpriteStudioProject");
    if (!project) return nullptr;
    // Has to come before the loops, because GetAnimePackPath and GetCellMapPath join onto this
    // folder.
    project->projectDirectory = GetDirectoryPart(path);
    // Counted before CapNames shortens the lists, so that the full numbers remain known.
    project->animepackNamesGiven = project->animepackNames.size();
    project->cellmapNamesGiven = project->cellmapNames.size();
    CapNames(project->animepackNames, path, "anime packs");
    CapNames(project->cellmapNames, path, "cell maps");
    std::set<std::string> seen;
    for (size_t i = 0; i < project->animepackNames.size(); ++i) {
        std::string pack_path = project->GetAnimePackPath(i);
        if (pack_path.empty() || !FirstTime(seen, pack_path)) continue;
        // Refused, repeated and unreadable files are skipped without failing the project, so
        // positions in animePacks need not match those in animepackNames: names A, a, B can give
        // just two packs.
        if (auto pack = SsAnimePack::Load(pack_path.c_str())) project->animePacks.push_back(std::move(pack));
    }
    // Cleared so that a cell map is not skipped for sharing a path with a pack.
    seen.clear();
    for (size_t i = 0; i < project->cellmapNames.size(); ++i) {
        std::string map_path = project->GetCellMapPath(i);
        if (map_path.empty() || !FirstTime(seen, map_path)) continue;
        if (auto map = SsCellMap::Load(map_path.c_str())) {
            // Keeps the name as listed, not the joined path; for a file listed twice the first
            // spelling that comes up is the one kept.
            map->fileName = project->cellmapNames[i];
            project->cellMaps.push_back(std::move(map));
        }
    }
    return project;
}
