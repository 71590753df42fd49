// The part-animation object model: a project names its anime packs (a part
// hierarchy and its animations) and its cell maps (an image cut into cells).
// The loaders fill the tree; afterwards only the project cache writes the
// lookup fields (the maps by name, part links, textures), once, before any
// player reads the tree.
#pragma once
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "foundation/values/dynamic_value.h"
#include "sprite/spritestudio/ss_archive.h"

class D3DTexture;

// Enumerations, stored as int. Unmatched texts give -1 (0 for SsIpType).
enum SsTag : int {
    SsTag_invalid = -1,
    SsTag_CELL = 0, SsTag_POSX, SsTag_POSY, SsTag_POSZ, SsTag_ROTX, SsTag_ROTY, SsTag_ROTZ, SsTag_SCLX,
    SsTag_SCLY, SsTag_ALPH, SsTag_PRIO, SsTag_FLPH, SsTag_FLPV, SsTag_HIDE, SsTag_VCOL, SsTag_VERT,
    SsTag_PVTX, SsTag_PVTY, SsTag_ANCX, SsTag_ANCY, SsTag_SIZX, SsTag_SIZY, SsTag_IFLH, SsTag_IFLV,
    SsTag_UVTX, SsTag_UVTY, SsTag_UVRZ, SsTag_UVSX, SsTag_UVSY, SsTag_BNDR, SsTag_USER,
    SsTag_num = 31
};
enum SsIpType : int { SsIpType_invalid = -1, SsIpType_none, SsIpType_linear, SsIpType_hermite, SsIpType_bezier,
                      SsIpType_acceleration, SsIpType_deceleration };
enum SsPartType : int { SsPartType_invalid = -1, SsPartType_null, SsPartType_normal, SsPartType_text,
                        SsPartType_instance };
enum SsBoundsType : int { SsBoundsType_invalid = -1, SsBoundsType_none, SsBoundsType_quad, SsBoundsType_aabb,
                          SsBoundsType_circle, SsBoundsType_circle_smin, SsBoundsType_circle_smax };
enum SsInheritType : int { SsInheritType_invalid = -1, SsInheritType_parent, SsInheritType_self };
enum SsAlphaBlendType : int { SsAlphaBlendType_invalid = -1, SsAlphaBlendType_mix, SsAlphaBlendType_mul,
                              SsAlphaBlendType_add, SsAlphaBlendType_sub };
enum SsSortMode : int { SsSortMode_invalid = -1, SsSortMode_prio, SsSortMode_z };
enum SsWrapMode : int { SsWrapMode_invalid = -1, SsWrapMode_clamp, SsWrapMode_repeat, SsWrapMode_mirror };
enum SsFilterMode : int { SsFilterMode_invalid = -1, SsFilterMode_nearest, SsFilterMode_linear };

// Exact, case-sensitive matches of the whole text.
void ParseEnumText(const std::string& text, SsTag& out);
void ParseEnumText(const std::string& text, SsIpType& out);
void ParseEnumText(const std::string& text, SsPartType& out);
void ParseEnumText(const std::string& text, SsBoundsType& out);
void ParseEnumText(const std::string& text, SsInheritType& out);
void ParseEnumText(const std::string& text, SsAlphaBlendType& out);
void ParseEnumText(const std::string& text, SsSortMode& out);
void ParseEnumText(const std::string& text, SsWrapMode& out);
void ParseEnumText(const std::string& text, SsFilterMode& out);
// The text of a tag ("CELL" ...), "invalid" outside 0..30.
const char* SsTagName(int tag);

// Reads an element's text (empty when missing) through the enumeration's table.
template <class E>
void ReadEnum(ISsXmlArchiver& ar, const char* name, E& out) {
    if (ar.GetDirection() != 1) return;
    std::string text;
    ar.ReadString(name, text);
    ParseEnumText(text, out);
}
template <class E>
void ReadAttributeEnum(ISsXmlArchiver& ar, const char* name, E& out) {
    if (ar.GetDirection() != 1) return;
    std::string text;
    ar.ReadAttributeString(name, text);
    ParseEnumText(text, out);
}

struct SsCurve {
    float startTime = 0, startValue = 0, endTime = 0, endValue = 0;
    float startKeyTime = 0, endKeyTime = 0;
};

struct SsProjectSettings {
    std::string animeBaseDirectory;
    std::string cellMapBaseDirectory;
    std::string imageBaseDirectory;
    std::string exportBaseDirectory;
    bool queryExportBaseDirectory = false;
    SsWrapMode wrapMode = SsWrapMode_invalid;
    void Serialize(ISsXmlArchiver& ar);
};

struct SsAnimationSettings {
    int fps = 0;
    int frameCount = 0;
    SsSortMode sortMode = SsSortMode_invalid;
    SsFloat2 canvasSize;
    SsFloat2 pivot;
    void Serialize(ISsXmlArchiver& ar);
};

class SsPart {
public:
    virtual ~SsPart() = default;
    void Serialize(ISsXmlArchiver& ar);

    std::string name;
    int arrayIndex = 0;
    int parentIndex = 0;
    SsPartType type = SsPartType_invalid;
    SsBoundsType boundsType = SsBoundsType_invalid;
    SsInheritType inheritType = SsInheritType_invalid;
    SsAlphaBlendType alphaBlendType = SsAlphaBlendType_invalid;
    int show = 0;
    int locked = 0;
    float inheritRates[SsTag_num];
    SsPart();
};

class SsModel {
public:
    virtual ~SsModel() = default;
    std::vector<std::unique_ptr<SsPart>> partList;
};

class SsKeyframe {
public:
    virtual ~SsKeyframe() = default;
    void Serialize(ISsXmlArchiver& ar);

    int time = 0;
    SsIpType ipType = SsIpType_invalid;
    SsCurve curve;
    dynamic_value value;
    // The same shape as `value` with every text kept as written (converted to
    // code page 932, never turned into a number), so that colours of decimal
    // digits only and integers above 2^24 keep their exact digits.
    dynamic_value rawValue;
};

class SsAttribute {
public:
    virtual ~SsAttribute() = default;
    void Serialize(ISsXmlArchiver& ar);
    // Lookups by key time; null when the track has no key.
    const SsKeyframe* FindKeyAtOrBefore(int frame) const;
    const SsKeyframe* FindKeyAfter(int frame) const;
    const SsKeyframe* FirstKey() const;

    SsTag tag = SsTag_invalid;
    std::vector<std::unique_ptr<SsKeyframe>> keys;
    std::map<int, SsKeyframe*> keyByTime;  // of equal times the later key in the file
};

class SsPartAnime {
public:
    virtual ~SsPartAnime() = default;
    void Serialize(ISsXmlArchiver& ar);

    std::string partName;
    std::vector<std::unique_ptr<SsAttribute>> attributes;
    SsPart* part = nullptr;              // set by the project cache
    SsPartAnime* parentAnime = nullptr;  // set by the project cache
};

class SsAnimation {
public:
    virtual ~SsAnimation() = default;
    void Serialize(ISsXmlArchiver& ar);

    std::string name;
    SsAnimationSettings settings;
    std::vector<std::unique_ptr<SsPartAnime>> partAnimes;
};

class SsCell {
public:
    virtual ~SsCell() = default;
    void Serialize(ISsXmlArchiver& ar);

    std::string name;
    SsFloat2 pos;
    SsFloat2 size;
    SsFloat2 pivot;
    bool rotated = false;
};

class SsCellMap {
public:
    virtual ~SsCellMap() = default;
    static std::unique_ptr<SsCellMap> Load(const char* path);
    void Serialize(ISsXmlArchiver& ar);

    std::string name;
    std::string fileName;  // the name the project lists the map by (set by SsProject::Load)
    std::string imagePath;
    SsFloat2 pixelSize;
    bool overrideTexSettings = false;
    SsWrapMode wrapMode = SsWrapMode_invalid;
    SsFilterMode filterMode = SsFilterMode_invalid;
    std::vector<std::unique_ptr<SsCell>> cells;
    std::shared_ptr<D3DTexture> texture;                  // set by the project cache
    SsFloat2 uvScale;                                     // set by the project cache
    std::unordered_map<std::string, SsCell*> cellByName;  // set by the project cache
};

class SsAnimePack {
public:
    virtual ~SsAnimePack() = default;
    static std::unique_ptr<SsAnimePack> Load(const char* path);
    void Serialize(ISsXmlArchiver& ar);

    SsAnimationSettings settings;
    std::string name;
    SsModel model;
    std::vector<std::string> cellmapNames;
    std::vector<std::unique_ptr<SsAnimation>> animeList;
    std::vector<SsCellMap*> packCellMaps;                           // set by the project cache
    std::unordered_map<std::string, SsAnimation*> animationByName;  // set by the project cache
};

class SsProject {
public:
    // Files one project may name of each kind; past it the rest are left out
    // (logged), and the name lists hold only the first ones.
    static constexpr size_t kMaxProjectFiles = 1024;

    virtual ~SsProject() = default;
    // The project at `path` (a path load_file takes) with every pack and cell
    // map that loads; null when the project file is missing or malformed.
    static std::unique_ptr<SsProject> Load(const char* path);
    void Serialize(ISsXmlArchiver& ar);

    std::string GetAnimeDirectory() const;
    std::string GetCellMapDirectory() const;
    // "" past the end of the name list (or when the folder is refused).
    std::string GetAnimePackPath(size_t index) const;
    std::string GetCellMapPath(size_t index) const;

    SsProjectSettings settings;
    std::vector<std::string> cellmapNames;
    std::vector<std::string> animepackNames;
    // How many names the file gave of each kind, before the cap.
    size_t cellmapNamesGiven = 0;
    size_t animepackNamesGiven = 0;
    std::vector<std::unique_ptr<SsAnimePack>> animePacks;
    std::vector<std::unique_ptr<SsCellMap>> cellMaps;
    std::unordered_map<std::string, SsAnimePack*> animePackByName;  // set by the project cache
    std::string projectDirectory;
};

// A key's "value" element (or the element itself for an empty name) as a
// value: an object of its child elements, a float for numeric text, else the
// text; nothing found leaves `out` unchanged. `raw`, when given, receives the
// same shape with texts unconverted.
void ReadKeyValue(ISsXmlArchiver& ar, const char* name, dynamic_value& out, dynamic_value* raw = nullptr);
dynamic_value ParseValueText(const std::string& text);
// Only digits, '+', '-' and '.'.
bool IsNumericText(const std::string& text);
