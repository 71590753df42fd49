/*
 * Parses two keyword texts: one that gives material settings to a mesh's textures and materials,
 * and one that fills the scene record of a field. Both share a word table, in which a word's
 * position is its number, and the argument readers of CKeywordText, which fetch the next token,
 * check it and either store a value or log a message and return false. Optional arguments end at
 * the next keyword, which is pushed back for the statement loop. Values are stored as the text is
 * read, so statements before an error stay applied, and a later statement overrides an earlier one
 * that sets the same field.
 */
#include "field/extension_texts.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "foundation/files/path_keys.h"
#include "foundation/files/resource_path.h"
#include "media/d3d/d3d_texture.h"
#include "platform/win32/text.h"

namespace {

// The position in this table is the word's number, used by Word and by the plain numbers 3 to 17
// in the blend list. A word inserted in the middle shifts all those after it, so both must be
// changed along with it.
const char* const kWords[kFieldKeywordCount] = {
    "@texture", "@material", "@blend",
    // 3..17 blend words
    "none", "copy", "alpha", "add", "sub", "anti", "alpha2", "alpha3", "mask", "copym", "copya", "multi", "step",
    "alpha0", "add0",
    "@layer", "@zenable",
    "true", "false", "usew",
    "@zwrite", "only",
    "@cull", "cw", "ccw", "cw_ccw", "ccw_cw",
    // 30..50 material keywords
    "@poket", "@clip", "@trans", "@water", "@reflect", "@reflect_caster", "@bump", "@bumpmap", "@cubemap",
    "@normalmap", "@multi", "@scroll", "@anime", "@caster", "@receiver", "@zbias", "@trace", "@effect_only",
    "@normal_light", "@fog_disable", "@light_disable",
    "@title", "@bg_image", "@bg_color", "@bg_form",
    "flat", "pipe", "sphere", "landscape",
    // 59..78 scene keywords
    "@sky", "@camera", "@camera_pos", "@camera_axis", "@camera_angle", "@camera_zoom", "@camera_speed",
    "@camera_offset", "@perspective", "@light", "@light_diffuse", "@light_specular", "@light_ambient", "@light_dir",
    "@ambient", "@specular", "@fog", "@shadow", "@shadowmap", "@glare",
};

// Names without a value count on from the one before, so they must follow the table's order; the
// explicit numbers pin the start of each run. "pipe" and "sphere" have no name and are reached as
// kFlat + 1 and kFlat + 2.
enum Word {
    kTexture = 0, kMaterial = 1, kBlend = 2, kNoneWord = 3,
    kLayer = 18, kZEnable = 19, kTrue = 20, kFalse = 21, kUseW = 22, kZWrite = 23, kOnly = 24,
    kCull = 25, kCw = 26, kCcw = 27, kCwCcw = 28, kCcwCw = 29,
    kPoket = 30, kClip, kTrans, kWater, kReflect, kReflectCaster, kBump, kBumpMap, kCubeMap, kNormalMap,
    kMulti, kScroll, kAnime, kCaster, kReceiver, kZBias, kTrace, kEffectOnly, kNormalLight, kFogDisable,
    kLightDisable = 50,
    kTitle = 51, kBgImage, kBgColor, kBgForm, kFlat = 55, kLandscape = 58,
    kSky = 59, kCamera, kCameraPos, kCameraAxis, kCameraAngle, kCameraZoom, kCameraSpeed, kCameraOffset,
    kPerspective, kLight, kLightDiffuse, kLightSpecular, kLightAmbient, kLightDir, kAmbient, kSpecular, kFog,
    kShadow, kShadowMap, kGlare = 78,
};

constexpr double kPiDouble = 3.14159265358979323846;
constexpr double kTurn = 2 * kPiDouble;

float Radians(float degrees) { return float(degrees * kPiDouble / 180.0); }

// Alpha is set to full, so even black is nonzero, which @bg_image relies on. Channels wrap to 8
// bits: (255, 128, 0) gives 0xFFFF8000, and 256 counts as 0.
uint32_t Argb(const int rgb[3]) {
    return 0xFF000000u | uint32_t(rgb[0] & 0xFF) << 16 | uint32_t(rgb[1] & 0xFF) << 8 | uint32_t(rgb[2] & 0xFF);
}

D3DCOLORVALUE LightColor(const int rgb[3]) {
    return {(rgb[0] & 0xFF) / 255.0f, (rgb[1] & 0xFF) / 255.0f, (rgb[2] & 0xFF) / 255.0f, 1.0f};
}

// Yaw turns from +x toward +z and pitch lifts toward +y: (0, 0) gives (1, 0, 0), and a pitch of 90
// degrees points straight up. The division removes what rounding adds to the length.
D3DVECTOR LightDirection(float yaw, float pitch) {
    double x = std::cos(yaw) * std::cos(pitch), y = std::sin(pitch), z = std::sin(yaw) * std::cos(pitch);
    double length = std::sqrt(x * x + y * y + z * z);
    if (length > 0) x /= length, y /= length, z /= length;
    return {float(x), float(y), float(z)};
}

// Messages (UTF-8 here, CP932 in the log).
const char kNoName[] = "名前の指定がありません。";
const char kWrongText[] = "拡張データの記述が間違ってます。";

}  // namespace

const char* FieldKeyword(int index) { return index >= 0 && index < kFieldKeywordCount ? kWords[index] : nullptr; }

// Ignores case. Null gives -1, so the result of NextToken can be passed in directly even at the
// end of the text.
int FindFieldKeyword(const char* token) {
    if (!token) return -1;
    for (int i = 0; i < kFieldKeywordCount; ++i)
        if (lstrcmpiA(token, kWords[i]) == 0) return i;
    return -1;
}

// ---------------------------------------------------------------- shared argument rules

bool CKeywordText::Fail(const char* message) {
    // The offending token is appended to the message, or "null" if there is none. The constant
    // false lets a reader report and return in one statement.
    const char* t = token();
    ReportError("%s%s", win::text::Utf8ToCp932(message).c_str(), t ? t : "null");
    return false;
}

bool CKeywordText::ReadInt(const char* message, int* out) {
    const char* t = NextToken();
    // The check comes first because atoi turns any word into 0. On failure *out keeps its value.
    if (!t || !IsNumber(t)) return Fail(message);
    *out = std::atoi(t);
    return true;
}

bool CKeywordText::ReadReal(const char* message, float* out) {
    const char* t = NextToken();
    if (!t || !IsReal(t)) return Fail(message);
    *out = float(std::atof(t));
    return true;
}

bool CKeywordText::ReadName(const char* message, std::string* out) {
    const char* t = NextToken();
    // Refusing a keyword keeps a forgotten name from swallowing the statement that follows.
    if (!t || IsKeyword(t)) return Fail(message);
    *out = t;
    return true;
}

// The word must be among the choices, not just in the table: "only" is valid after @zwrite but
// fails after @cull.
bool CKeywordText::ReadWord(const char* message, const WordValue* choices, int count, int32_t* out) {
    int w = FindFieldKeyword(NextToken());
    for (int i = 0; i < count; ++i)
        if (w >= 0 && choices[i].word == w) {
            *out = choices[i].value;
            return true;
        }
    return Fail(message);
}

// The range is not checked here; Argb and LightColor keep the low 8 bits. On an error in a later
// channel the earlier ones are already written.
bool CKeywordText::ReadColor(const char* message, int rgb[3]) {
    for (int i = 0; i < 3; ++i)
        if (!ReadInt(message, &rgb[i])) return false;
    return true;
}

// Three outcomes: a number is stored and sets given; the end of the text or a keyword succeeds
// with given false and *out untouched, so callers can preload a default; another word is an error.
bool CKeywordText::OptionalInt(const char* message, int* out, bool* given) {
    *given = false;
    const char* t = NextToken();
    if (!t) return true;
    if (IsKeyword(t)) return PushBack();
    if (!IsNumber(t)) return Fail(message);
    *out = std::atoi(t);
    *given = true;
    return true;
}

// Follows the rules of OptionalInt, for a real.
bool CKeywordText::OptionalReal(const char* message, float* out, bool* given) {
    *given = false;
    const char* t = NextToken();
    if (!t) return true;
    if (IsKeyword(t)) return PushBack();
    if (!IsReal(t)) return Fail(message);
    *out = float(std::atof(t));
    *given = true;
    return true;
}

// ---------------------------------------------------------------- mesh extension text

CXFileExtend* CXFileExtend::Open(const char* meshPath, const char* textName) {
    if (!textName) return nullptr;
    resource_path_t path;
    // A leading '*' means the text lies beside the mesh under the same name: "a/b.x" leads to
    // "a/b.txt".
    if (textName[0] == '*') {
        if (!meshPath) return nullptr;
        std::string p = meshPath;
        size_t slash = p.find_last_of("\\/:");
        size_t dot = p.rfind('.');
        // A dot counts as the start of the extension just when it follows the last separator;
        // "dir.v2/mesh" therefore keeps its full name.
        if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) p.erase(dot);
        path = resource_path_t::program_built(p + ".txt");
    } else {
        path = resource_path_t::from_name(textName, "CXFileExtend::Open");
    }
    if (path.empty() || !locate_file(path)) return nullptr;
    // The caller gets this heap object whatever Load returns; null means that there was no name or
    // no file.
    auto* reader = new CXFileExtend;
    reader->Load(path);
    return reader;
}

// kind is 1 for a texture entry and 2 for a material entry, as Parse stores them. With duplicate
// names the first entry wins. The result points into entries.
SXFileMaterial* CXFileExtend::FindEntry(int32_t kind, const char* name) {
    if (!name) return nullptr;
    for (SXFileMaterial& entry : entries)
        if (entry.materialKind == kind && lstrcmpiA(entry.materialName.c_str(), name) == 0) return &entry;
    return nullptr;
}

bool CXFileExtend::Parse(const char* first) {
    const char* t = first;
    while (t) {
        int index = FindFieldKeyword(t);
        // Settings need an entry to belong to, so each block must open with @texture or @material.
        if (index != kTexture && index != kMaterial) return Fail(kWrongText);
        const char* name = NextToken();
        if (!name || IsKeyword(name)) {
            ReportError("%s", win::text::Utf8ToCp932(kNoName).c_str());
            return false;
        }
        entries.emplace_back(index == kTexture ? 1 : 2);
        entries.back().materialName = name;
        // t is the outer loop's variable: on the break it holds the next block's opening word,
        // which the outer loop then examines, and at the end of the text it is null and stops both
        // loops.
        while ((t = NextToken()) != nullptr) {
            index = FindFieldKeyword(t);
            if (index == kTexture || index == kMaterial) break;
            if (!ParseMaterialKeyword(index, entries.back())) return false;
        }
    }
    return true;
}

// Applies one setting to the entry opened last. An unknown word arrives as -1 and, like a scene
// keyword, falls to the default case.
bool CXFileExtend::ParseMaterialKeyword(int index, SXFileMaterial& e) {
    uint32_t& flags = e.materialFlags;
    bool given = false;
    switch (index) {
    case kBlend: {
        // The first number of each pair is the word's position in kWords, from "none" at 3 to
        // "add0" at 17.
        static const WordValue blends[] = {{3, kBlendNone},  {4, kBlendCopy},   {5, kBlendAlpha},   {6, kBlendAdd},
                                           {7, kBlendSub},   {8, kBlendAnti},   {9, kBlendAlpha2},  {10, kBlendAlpha3},
                                           {11, kBlendMask}, {12, kBlendCopyM}, {13, kBlendCopyA},  {14, kBlendMulti},
                                           {15, kBlendStep}, {16, kBlendAlpha0}, {17, kBlendAdd0}};
        return ReadWord("ブレンドの指定が間違ってます。", blends, 15, &e.blendMode);
    }
    case kLayer: {
        const char* m = "レイヤーの指定が間違ってます。";
        int v = 0;
        if (!ReadInt(m, &v)) return false;
        if (v < 0 || v > 15) return Fail(m);
        e.drawOrder = v;
        return true;
    }
    case kZEnable: {
        static const WordValue modes[] = {{kTrue, 1}, {kFalse, 0}, {kUseW, 2}};
        return ReadWord("Ｚバッファチェックの指定が間違ってます。", modes, 3, &e.zEnable);
    }
    case kZWrite: {
        static const WordValue modes[] = {{kTrue, 1}, {kFalse, 0}, {kOnly, 2}};
        return ReadWord("Ｚバッファ書き込みの指定が間違ってます。", modes, 3, &e.zWrite);
    }
    case kCull: {
        static const WordValue modes[] = {{kNoneWord, 1}, {kCw, 2}, {kCcw, 3}, {kCwCcw, 12}, {kCcwCw, 13}};
        return ReadWord("カリングの指定が間違ってます。", modes, 5, &e.cullMode);
    }
    // @poket, @clip and @trans each take away the opaque flag but not one another's, so an entry
    // naming two of them carries both.
    case kPoket: flags = (flags & ~MF_OPAQUE) | MF_POKET; return true;
    case kClip: flags = (flags & ~MF_OPAQUE) | MF_CLIP; return true;
    case kTrans: {
        const char* m = "トランスの指定が間違ってます。";
        flags = (flags & ~MF_OPAQUE) | MF_TRANS;
        int v = 0;
        // Arguments can be left out from the end. "@trans 0.5 128" sets transParam to 0.5 and
        // transMinAlpha to about 0.502 and leaves transKind alone.
        if (!OptionalReal(m, &e.transParam, &given)) return false;
        if (!given) return true;
        if (!OptionalInt(m, &v, &given)) return false;
        if (!given) return true;
        e.transMinAlpha = v / 255.0f;
        if (!OptionalInt(m, &v, &given)) return false;
        if (given) e.transKind = v;
        return true;
    }
    case kWater: {
        const char* m = "水面の指定が間違ってます。";
        flags |= MF_WATER | MF_UNDER;
        // Defaults for arguments left out; they are set anew by each @water.
        e.waterWave = 0.06f;
        e.underWave = 0.02f;
        if (!OptionalReal(m, &e.waterWave, &given)) return false;
        if (!given) return true;
        if (!OptionalReal(m, &e.underWave, &given)) return false;
        // An explicit 0 as the second value switches the under flag off again; leaving the value
        // out keeps the flag and 0.02.
        if (given) flags = e.underWave != 0 ? flags | MF_UNDER : flags & ~MF_UNDER;
        return true;
    }
    case kReflect: flags |= MF_REFLECT; return true;
    case kReflectCaster: {
        int v = 0;
        if (!ReadInt("特殊な映り込み対象物の指定が間違ってます。", &v)) return false;
        // The argument picks one of two flags: nonzero for reflect-only, 0 for no reflection.
        // Neither choice clears the other flag.
        flags |= v ? MF_REFLECT_ONLY : MF_NO_REFLECT;
        return true;
    }
    case kBump:
    case kBumpMap: {
        const char* m = "バンプの指定が間違ってます。";
        flags |= MF_BUMP;
        if (!ReadName(m, &e.bumpTexture)) return false;
        int v = 0;
        if (!OptionalInt(m, &v, &given)) return false;
        if (given) e.bumpValue = v;
        return true;
    }
    case kCubeMap:
        flags |= MF_CUBEMAP;
        return ReadName("キューブマップの指定が間違ってます。", &e.cubeMapName);
    case kNormalMap: {
        const char* m = "法線マップの指定が間違ってます。";
        flags |= MF_NORMALMAP;
        if (!ReadName(m, &e.normalMapName)) return false;
        return OptionalReal(m, &e.heightScale, &given);
    }
    case kMulti: {
        const char* m = "マルチレイヤ－の指定が間違ってます。";
        flags |= MF_MULTI;
        if (!ReadName(m, &e.multiTexture)) return false;
        if (!OptionalReal(m, &e.multiScaleU, &given)) return false;
        // V is looked for just when U was given, since a missing U means that the statement has
        // already ended.
        return !given || OptionalReal(m, &e.multiScaleV, &given);
    }
    case kScroll: {
        const char* m = "スクロールの指定が間違ってます。";
        int v = 0;
        if (!ReadInt(m, &v)) return false;
        if (v < 0 || v > 2) return Fail(m);
        e.scrollStages = v;
        if (!OptionalReal(m, &e.scrollU, &given)) return false;
        if (!given) return true;
        if (!OptionalReal(m, &e.scrollV, &given)) return false;
        return !given || OptionalReal(m, &e.scrollPeriod, &given);
    }
    case kAnime: {
        const char* m = "アニメーションの指定が間違ってます。";
        int count = 0;
        float cycle = 0;
        if (!ReadInt(m, &count)) return false;
        // The count sizes the frame list below, so it is bounded before anything is allocated.
        if (count < 1 || count > kMaxAnimeFrames) return Fail(m);
        if (!ReadReal(m, &cycle)) return false;
        // Written as a negation so that NaN is refused along with 0 and negative values.
        if (!(cycle > 0) || !std::isfinite(cycle)) return Fail(m);
        // A repeated @anime in one entry replaces the list, so the references held by the old
        // frames are released first. The new slots start as null.
        for (D3DTexture* frame : e.animeFrames)
            if (frame) frame->Release();
        e.animeFrames.assign(size_t(count), nullptr);
        e.animeCycle = cycle;
        return true;
    }
    case kCaster: {
        int v = 0;
        if (!ReadInt("キャスターの指定が間違ってます。", &v)) return false;
        // Unlike the plain flag words, @caster and @receiver take a number, and 0 removes a flag
        // that is already set.
        flags = v ? flags | MF_CASTER : flags & ~MF_CASTER;
        return true;
    }
    case kReceiver: {
        int v = 0;
        if (!ReadInt("レシーバーの指定が間違ってます。", &v)) return false;
        flags = v ? flags | MF_RECEIVER : flags & ~MF_RECEIVER;
        return true;
    }
    case kZBias: {
        float v = 0;
        if (!ReadReal("Ｚバイアスの指定が間違ってます。", &v)) return false;
        // Limits the bias to 0 through 16: 20 becomes 16 and -3 becomes 0.
        e.zBias = v > 16 ? 16.0f : v >= 0 ? v : 0.0f;  // NaN gives 0
        return true;
    }
    case kTrace: {
        const uint32_t bits[3] = {MF_TRACE_X, MF_TRACE_Y, MF_TRACE_Z};
        // Expects three numbers in the order x, y, z: "1 0 1" sets the X and Z flags and clears Y.
        for (uint32_t bit : bits) {
            int v = 0;
            if (!ReadInt("トレースの指定が間違ってます。", &v)) return false;
            flags = v ? flags | bit : flags & ~bit;
        }
        return true;
    }
    case kEffectOnly: flags |= MF_EFFECT_ONLY; return true;
    case kNormalLight: flags |= MF_NORMAL_LIGHT; return true;
    case kFogDisable: flags |= MF_FOG_DISABLE; return true;
    case kLightDisable: flags |= MF_LIGHT_DISABLE; return true;
    default: return Fail(kWrongText);
    }
}

// ---------------------------------------------------------------- field extension text

bool CFieldExtend::Apply(SFieldMapInfo& info, const char* path) {
    // False means no path, no file or a failed Load. The reader writes straight into info, so a
    // failure partway leaves the earlier statements in effect.
    if (!path) return false;
    resource_path_t p = resource_path_t::program_built(path);
    if (!locate_file(p)) return false;
    CFieldExtend reader(&info);
    return reader.Load(p);
}

// Each statement must consume its own arguments completely; a leftover word is taken as the next
// keyword and ends the parse with an error.
bool CFieldExtend::Parse(const char* first) {
    for (const char* t = first; t; t = NextToken())
        if (!ParseSceneKeyword(FindFieldKeyword(t))) return false;
    return true;
}

bool CFieldExtend::ParseSceneKeyword(int index) {
    SFieldMapInfo& info = *target;
    bool given = false;
    int rgb[3] = {0, 0, 0};
    switch (index) {
    case kTitle: {
        const char* m = "タイトルの指定が間違ってます。";
        std::string name;
        if (!ReadName(m, &name)) return false;
        int v = 0;
        // The numbers of a title are checked but not stored: six must be there, and up to five
        // more may follow. The name is dropped as well, so @title leaves the scene record
        // unchanged.
        for (int i = 0; i < 6; ++i)
            if (!ReadInt(m, &v)) return false;
        for (int i = 0; i < 5; ++i) {
            if (!OptionalInt(m, &v, &given)) return false;
            if (!given) return true;
        }
        const char* t = NextToken();  // a twelfth word is read and dropped
        if (t && IsKeyword(t)) PushBack();
        return true;
    }
    case kBgImage: {
        const char* m = "バックグラウンド画像の指定が間違ってます。";
        if (!ReadName(m, &info.bgImage) || !ReadReal(m, &info.bgScaleU) || !ReadReal(m, &info.bgScaleV))
            return false;
        // 0 means that no color was set, and the image then gets white. A @bg_color given earlier
        // survives, even black, because Argb makes it 0xFF000000.
        if (info.bgColor == 0) info.bgColor = 0xFFFFFFFFu;
        return true;
    }
    case kBgColor:
        if (!ReadColor("バックグラウンド色の指定が間違ってます。", rgb)) return false;
        info.bgColor = Argb(rgb);
        return true;
    case kBgForm: {
        const char* m = "バックグラウンド形状の指定が間違ってます。";
        static const WordValue forms[] = {{kFlat, 0}, {kFlat + 1, 1}, {kFlat + 2, 2}, {kLandscape, 3}};
        if (!ReadWord(m, forms, 4, &info.bgForm)) return false;
        // Just the landscape form takes a further number; after the other forms it would be read
        // as the next statement and fail.
        if (info.bgForm == 3) return OptionalReal(m, &info.bgFormParam, &given);
        return true;
    }
    case kSky: {
        const char* m = "空の指定が間違ってます。";
        return ReadName(m, &info.skyImage) && ReadReal(m, &info.skyScrollU) && ReadReal(m, &info.skyScrollV);
    }
    case kCamera: {
        const char* m = "カメラの指定が間違ってます。";
        // All six numbers are collected first, so a bad one leaves the camera as it was. The
        // fourth and fifth are degrees in the text and radians in the record.
        float v[6];
        for (float& x : v)
            if (!ReadReal(m, &x)) return false;
        info.camera = {v[0], v[1], v[2], Radians(v[3]), Radians(v[4]), v[5]};
        return true;
    }
    case kCameraPos: {
        const char* m = "カメラ位置範囲の指定が間違ってます。";
        float v[6];
        for (float& x : v)
            if (!ReadReal(m, &x)) return false;
        info.cameraMin.x = v[0], info.cameraMin.y = v[1], info.cameraMin.z = v[2];
        info.cameraMax.x = v[3], info.cameraMax.y = v[4], info.cameraMax.z = v[5];
        return true;
    }
    case kCameraAxis: {
        const char* m = "カメラ方角範囲の指定が間違ってます。";
        float low = 0, high = 0;
        if (!ReadReal(m, &low)) return false;
        // Infinity or NaN would make the fmod below yield NaN and spoil both limits.
        if (!std::isfinite(low)) return Fail(m);
        if (!ReadReal(m, &high)) return false;
        if (!std::isfinite(high)) return Fail(m);
        double a = low * kPiDouble / 180.0, b = high * kPiDouble / 180.0;
        if (b < a) {
            // Raise the maximum by whole turns until it is not below the minimum.
            double short_by = std::fmod(a - b, kTurn);
            // With a minimum of 270 and a maximum of 90 degrees, short_by is 180 and the maximum
            // becomes 270 + 180 = 450, the same heading one turn on. A gap of exact whole turns
            // makes both limits equal.
            b = short_by == 0 ? a : a + (kTurn - short_by);
        }
        info.cameraMin.yaw = float(a);
        info.cameraMax.yaw = float(b);
        return true;
    }
    case kCameraAngle:
    case kCameraZoom: {
        bool angle = index == kCameraAngle;
        const char* m = angle ? "カメラ仰角範囲の指定が間違ってます。" : "カメラズーム範囲の指定が間違ってます。";
        float low = 0, high = 0;
        if (!ReadReal(m, &low) || !ReadReal(m, &high)) return false;
        // Both ranges share the reading, but angles are converted from degrees while zoom
        // distances are stored as written. Low and high are not put in order.
        if (angle) {
            info.cameraMin.pitch = Radians(low);
            info.cameraMax.pitch = Radians(high);
        } else {
            info.cameraMin.distance = low;
            info.cameraMax.distance = high;
        }
        return true;
    }
    case kCameraSpeed: {
        const char* m = "カメラ速度の指定が間違ってます。";
        float v[6];
        for (float& x : v)
            if (!ReadReal(m, &x)) return false;
        // The speeds are stored as written, without the degree conversion that @camera applies to
        // its angles.
        info.cameraSpeed = {v[0], v[1], v[2], v[3], v[4], v[5]};
        return true;
    }
    case kCameraOffset: {
        const char* m = "カメラオフセットの指定が間違ってます。";
        float v[3];
        for (float& x : v)
            if (!ReadReal(m, &x)) return false;
        for (int i = 0; i < 3; ++i) info.cameraOffset[i] = v[i];
        return true;
    }
    case kPerspective: {
        const char* m = "パースの指定が間違ってます。";
        float fov = 0, znear = 0, zfar = 0, aspect = 0;
        if (!ReadReal(m, &fov) || !ReadReal(m, &znear) || !ReadReal(m, &zfar)) return false;
        info.fov = Radians(fov);
        info.nearZ = znear;
        info.farZ = zfar;
        if (!OptionalReal(m, &aspect, &given)) return false;
        // Without a fourth number the aspect comes from the display, replacing one set by an
        // earlier @perspective.
        info.aspect = given ? aspect : FieldDisplayAspect();
        return true;
    }
    case kLight: {
        const char* m = "ライトの指定が間違ってます。";
        float yaw = 0, pitch = 0;
        if (!ReadColor(m, rgb) || !ReadReal(m, &yaw) || !ReadReal(m, &pitch)) return false;
        // Fills the color and direction fields of light 0 from one color: 255 gives a diffuse and
        // specular of 1.0 and an ambient of 0.1. The narrower @light_ words must therefore come
        // after @light, or their values are overwritten.
        D3DLIGHT9& light = info.lights[0];
        light.Diffuse = LightColor(rgb);
        light.Specular = light.Diffuse;
        light.Ambient = {light.Diffuse.r * 0.1f, light.Diffuse.g * 0.1f, light.Diffuse.b * 0.1f, 0.1f};
        light.Direction = LightDirection(Radians(yaw), Radians(pitch));
        info.lightEnable[0] = 1;
        return true;
    }
    case kLightDiffuse:
        if (!ReadColor("ライトのディフューズの指定が間違ってます。", rgb)) return false;
        info.lights[0].Diffuse = LightColor(rgb);
        info.lightEnable[0] = 1;
        return true;
    // Sets the color without switching the light on; that is left to @light and @light_diffuse.
    case kLightSpecular:
        if (!ReadColor("ライトのスペキュラの指定が間違ってます。", rgb)) return false;
        info.lights[0].Specular = LightColor(rgb);
        return true;
    case kLightAmbient:
        if (!ReadColor("ライトのアンビエントの指定が間違ってます。", rgb)) return false;
        info.lights[0].Ambient = LightColor(rgb);
        return true;
    case kLightDir: {
        const char* m = "ライトの方向の指定が間違ってます。";
        float yaw = 0, pitch = 0;
        if (!ReadReal(m, &yaw) || !ReadReal(m, &pitch)) return false;
        info.lights[0].Direction = LightDirection(Radians(yaw), Radians(pitch));
        return true;
    }
    case kAmbient:
        if (!ReadColor("アンビエントの指定が間違ってます。", rgb)) return false;
        info.ambient = Argb(rgb);
        return true;
    case kSpecular: info.specularEnable = 1; return true;
    case kFog: {
        const char* m = "フォグの指定が間違ってます。";
        if (!ReadReal(m, &info.fogStart) || !ReadReal(m, &info.fogEnd) || !ReadColor(m, rgb)) return false;
        info.fogColor = Argb(rgb);
        // Fog is switched on after all five numbers have been read, though start and end may
        // already be stored when the color fails.
        info.fogEnable = 1;
        return true;
    }
    case kShadow: {
        const char* m = "影の指定が間違ってます。";
        if (!ReadReal(m, &info.shadowParams[0]) || !ReadReal(m, &info.shadowParams[1])) return false;
        // When the third number is left out, its slot keeps the value it had.
        return OptionalReal(m, &info.shadowParams[2], &given);
    }
    case kShadowMap: {
        // Never fails: a word that is no real is read as the next statement.
        info.shadowMapDarkness = 0.7f;
        info.shadowMapBias = 0.01f;
        float* slots[2] = {&info.shadowMapDarkness, &info.shadowMapBias};
        // "@shadowmap 0.5" sets the darkness to 0.5 and keeps the bias at 0.01.
        for (float* slot : slots) {
            const char* t = NextToken();
            if (!t) return true;
            if (!IsReal(t)) return PushBack();
            *slot = float(std::atof(t));
        }
        return true;
    }
    case kGlare: {
        const char* m = "グレアの指定が間違ってます。";
        // Each @glare starts again from these defaults, so "@glare 0.5" gives 0.5, 0, 0.06, 4 and
        // 2 whatever an earlier one set.
        info.glareIntensity = 0.3f;
        info.glareSceneAlpha = 0;
        info.glareSpread = 0.06f;
        info.glareDirections = 4;
        info.glareSteps = 2;
        float* reals[3] = {&info.glareIntensity, &info.glareSceneAlpha, &info.glareSpread};
        for (float* slot : reals) {
            if (!OptionalReal(m, slot, &given)) return false;
            if (!given) return true;
        }
        if (!OptionalInt(m, &info.glareDirections, &given)) return false;
        if (!given) return true;
        return OptionalInt(m, &info.glareSteps, &given);
    }
    default: return Fail(kWrongText);
    }
}
