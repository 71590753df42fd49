// meshtool: looks into ".x" models with the game's own reader and draws them
// with the game's own device layer. This program reads and checks; the
// drawing is done by its drawing half, meshtool_render beside it, so that
// info starts without the graphics libraries.
//   meshtool info FILE.x                       what the reader found, as JSON on stdout
//   meshtool render FILE.x OUT.png [--size WxH]  the model lit and textured, from above at an angle, centred
//   meshtool render --field FILE.x OUT.png [--size WxH]  one frame of the model as a field map
//   meshtool box OUT.x X0,Y0,Z0,X1,Y1,Z1,#RRGGBB ...  writes a model of boxes, each of one colour
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <unistd.h>
#include <vector>

#include "foundation/files/file_io.h"
#include "foundation/system/log.h"
#include "platform/d3dx/d3dx9tex.h"
#include "platform/d3dx/xfile.h"
#include "platform/win32/text.h"
#include "tools/common/box_mesh.h"
#include "tools/common/cli.h"
#include "tools/common/drawing_half.h"
#include "tools/common/files.h"
#include "tools/common/json.h"
#include "tools/meshtool/model_path.h"

namespace {

using namespace win;
using meshtoolpath::EnginePath;
using meshtoolpath::Native;
using toolsjson::value;
using xfile::Object;
using xfile::RecordReader;

const Object* Child(const Object& o, const char* type);

// The texture file name as the model loader takes it: the file name part,
// with a "#material" suffix cut before the extension.
std::string LoaderTextureName(const std::string& given) {
    // Either separator ends the folder part, so "tex\a.png" and "tex/a.png" both give "a.png".
    size_t cut = given.find_last_of("\\/");
    std::string texture = cut == std::string::npos ? given : given.substr(cut + 1);
    size_t hash = texture.find('#');
    if (hash != std::string::npos) {
        size_t ext = texture.rfind('.');
        // "wall#stone.png" has its hash at 4 and its dot at 10, so it becomes "wall.png".
        // "wall.v2#stone" has its last dot before the hash and becomes "wall". A name that starts
        // with the hash becomes empty, which callers take as no texture.
        texture = hash == 0 ? std::string()
                            : texture.substr(0, hash) + (ext != std::string::npos && ext > hash ? texture.substr(ext) : "");
    }
    return texture;
}

// Walks the tree depth first and gathers materials in the order they are first met.
// ReportSkippedTextures numbers unnamed materials by that order, so a change to the walk changes
// the numbers in its messages.
void CollectMaterials(const Object& o, std::vector<const Object*>* out, int depth) {
    if (depth > 256) return;
    const Object& r = o.Resolved();
    if (r.type == "Material") {
        // Compared by the address of the resolved object, so a material shared through references
        // is listed once, while two separate materials with equal contents are both kept.
        if (std::find(out->begin(), out->end(), &r) == out->end()) out->push_back(&r);
        return;
    }
    // A reference is followed only when it leads to a material. Descending through other
    // references would walk shared subtrees again, and could go round in a loop until the depth
    // limit.
    if (o.reference) return;
    for (const auto& c : o.children) CollectMaterials(*c, out, depth + 1);
}

// A material's texture file name record, in either spelling of its template.
const Object* TextureChild(const Object& material) {
    // The test looks at the child entry itself, but the resolved object is returned, so the caller
    // can read its record directly. The first match wins.
    for (const auto& c : material.children)
        if (xfile::IsTextureFilename(*c)) return &c->Resolved();
    return nullptr;
}

// Says on stderr, once per material, which texture the model loader would
// skip: not found beside the model, or not a readable image.
void ReportSkippedTextures(const std::string& file, const xfile::Document& doc) {
    std::vector<const Object*> materials;
    for (const auto& o : doc.objects) CollectMaterials(*o, &materials, 0);
    if (materials.empty()) return;
    // EnginePath also remembers the model's folder for the engine's file layer, so it has to run
    // before the first texture is loaded below.
    const std::string engine = EnginePath(file);
    // The trailing backslash is kept so that a bare file name can be appended. With no backslash
    // at all, npos + 1 wraps to 0 and the folder is empty.
    const std::string folder = engine.substr(0, engine.find_last_of('\\') + 1);
    std::map<std::string, const char*> checked;  // texture -> why skipped (null when fine)
    for (size_t k = 0; k < materials.size(); ++k) {
        const Object* t = TextureChild(*materials[k]);
        std::string given;
        if (!t) continue;
        RecordReader r(t->data);
        if (!r.String(&given)) continue;
        std::string texture = LoaderTextureName(given);
        if (texture.empty()) continue;
        // Each distinct texture name is loaded and examined once. Later materials that use it take
        // the stored verdict, yet each still gets its own message.
        auto found = checked.find(texture);
        if (found == checked.end()) {
            const char* why = nullptr;
            owned_file_buffer_t bytes = load_file_owned(resource_path_t::program_built(folder + texture));
            if (!bytes || bytes.size() == 0) {
                why = "not found beside the model";
            } else {
                D3DXIMAGE_INFO info{};
                if (FAILED(D3DXGetImageInfoFromFileInMemory(bytes.data(), UINT(bytes.size()), &info)))
                    why = "not a readable image";
            }
            found = checked.emplace(texture, why).first;
        }
        if (!found->second) continue;
        // The number counts from 1 over all collected materials, those without a texture included:
        // an unnamed third material is "number 3" even if the first two have none.
        std::string material = materials[k]->name.empty() ? "number " + std::to_string(k + 1)
                                                           : "\"" + text::Cp932ToUtf8(materials[k]->name) + "\"";
        std::fprintf(stderr, "meshtool: material %s: texture %s: %s; skipped\n", material.c_str(),
                     text::Cp932ToUtf8(texture).c_str(), found->second);
    }
}

// The names the reader knows templates by.
const std::vector<std::string>& KnownTemplateNames() {
    static const std::vector<std::string> names = [] {
        std::vector<std::string> out;
        const std::string text = xfile::kStandardTemplates;
        // Scans the template text for the 9-character word "template " and takes what follows up
        // to a space or brace. In "template Frame {" the name runs from 9 to 14, giving "Frame".
        // The result is built on the first call and kept.
        for (size_t at = text.find("template "); at != std::string::npos; at = text.find("template ", at + 1)) {
            size_t start = at + 9, end = text.find_first_of(" {", start);
            if (end != std::string::npos) out.push_back(text.substr(start, end - start));
        }
        return out;
    }();
    return names;
}

bool SameIgnoringCase(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// A block whose template name differs from a known one only in letter case is
// ignored by the loader: say so once per such name, naming the known spelling.
void ReportMisspeltTemplates(const xfile::Document& doc) {
    const auto& known = KnownTemplateNames();
    // A type that matches no known name even without regard to case gets no message here. The
    // search stops at the first match, so one type gives at most one line.
    for (const std::string& type : doc.unknown_types) {
        for (const std::string& name : known)
            if (SameIgnoringCase(type, name)) {
                std::fprintf(stderr, "meshtool: unknown template %s ignored; the known one is spelt %s\n",
                             text::Cp932ToUtf8(type).c_str(), name.c_str());
                break;
            }
    }
}

// Referenced frames are passed over, so a frame's name is taken only where the frame itself
// stands. Unnamed frames add an empty string.
void CollectFrameNames(const Object& o, std::vector<std::string>* out, int depth) {
    if (o.reference || depth > 256) return;
    if (o.type == "Frame") out->push_back(o.name);
    for (const auto& c : o.children) CollectFrameNames(*c, out, depth + 1);
}

// Pairs each skin's bone name, the first string of its record, with the mesh it belongs to. The
// mesh parameter carries the name of the nearest enclosing mesh down the recursion and is empty
// outside any mesh.
void CollectSkins(const Object& o, std::vector<std::pair<std::string, std::string>>* out, const std::string& mesh,
                  int depth) {
    if (depth > 256) return;
    const Object& r = o.Resolved();
    if (r.type == "SkinWeights") {
        RecordReader br(r.data);
        std::string bone;
        if (br.String(&bone)) out->emplace_back(mesh, bone);
        return;
    }
    // Unlike CollectFrameNames, this follows a reference to a mesh, because the mesh's skins count
    // wherever it is used. Other references stop here.
    if (o.reference && r.type != "Mesh") return;
    for (const auto& c : r.children) CollectSkins(*c, out, r.type == "Mesh" ? r.name : mesh, depth + 1);
}

// The model loader refuses a skin that names a bone no frame carries.
std::string SkinFault(const xfile::Document& doc) {
    std::vector<std::string> frames;
    std::vector<std::pair<std::string, std::string>> skins;  // mesh, bone
    for (const auto& o : doc.objects) {
        CollectFrameNames(*o, &frames, 0);
        CollectSkins(*o, &skins, "", 0);
    }
    // Frame names are gathered from the whole document before this test, so a skin may name a bone
    // whose frame comes later in the file. Only the first missing bone is reported.
    for (const auto& [mesh, bone] : skins)
        if (std::find(frames.begin(), frames.end(), bone) == frames.end())
            return "the skin of mesh \"" + mesh + "\" names bone \"" + bone + "\", which no frame carries";
    return "";
}

// ---- JSON building
value Str(const std::string& cp932) { return toolsjson::make_string(text::Cp932ToUtf8(cp932)); }
value Num(double d) { return toolsjson::make_real(d); }
value Bool(bool b) { return toolsjson::make_bool(b); }
value Arr() { return toolsjson::make_array(); }
value Obj() { return toolsjson::make_object(); }
// Appends without looking for an existing key, so callers must add each key once. Members stay in
// the order of the calls.
void Add(value& o, const char* key, value v) { o.members.emplace_back(key, std::move(v)); }

value Floats(const float* f, size_t n) {
    value a = Arr();
    for (size_t i = 0; i < n; ++i) a.items.push_back(Num(f[i]));
    return a;
}

// Finds the first child entry of the given type and returns the object it resolves to, so a child
// given by reference reads like one written in place. Null when there is none, which callers take
// as an absent optional block.
const Object* Child(const Object& o, const char* type) {
    for (const auto& c : o.children)
        if (c->type == type) return &c->Resolved();
    return nullptr;
}

// ---- info
struct Info {
    // These three lists fill up while RunInfo walks the document and are moved into the printed
    // object only once nothing has been refused.
    value frames = Arr();
    value meshes = Arr();
    value animations = Arr();
    bool bad = false;
    std::string why;                                 // the first reason the loader would refuse the file
    std::map<const Object*, size_t> listed;          // meshes already summarised: their place in `meshes`
};

// What the model loader refuses in a mesh record: a short record, a face
// index past the vertices, a material list past its bounds. Empty when fine.
std::string MeshFault(const Object& mesh) {
    RecordReader r(mesh.data);
    uint32_t nv = 0, nf = 0;
    // A vertex takes 12 bytes, three 4-byte floats. The count is widened first because the product
    // can pass 32 bits: 400,000,000 vertices would need 4,800,000,000 bytes.
    if (!r.Dword(&nv) || !r.Skip(size_t(nv) * 12) || !r.Dword(&nf)) return "short mesh record";
    for (uint32_t f = 0; f < nf; ++f) {
        uint32_t n = 0;
        // Dividing the bytes left avoids an overflow that n * 4 could have: with 14 bytes left, at
        // most 3 indices are accepted. Since the indices are then known to fit, the reads in the
        // loop below need no check.
        if (!r.Dword(&n) || n > r.left() / 4) return "short mesh record";
        for (uint32_t i = 0; i < n; ++i) {
            uint32_t v = 0;
            r.Dword(&v);
            // Valid indices run from 0 to nv - 1, so with 8 vertices index 8 is refused, and a
            // mesh without vertices refuses every index.
            if (v >= nv) return "face index " + std::to_string(v) + " past " + std::to_string(nv) + " vertices";
        }
    }
    if (const Object* list = Child(mesh, "MeshMaterialList")) {
        RecordReader m(list->data);
        uint32_t nm = 0, ni = 0;
        // The list begins with the material count and the face count, followed by one 4-byte
        // material index per face, which must fit in the rest of the record.
        if (!m.Dword(&nm) || !m.Dword(&ni) || ni > m.left() / 4) return "short material list";
        if (nm > 65536) return "material count " + std::to_string(nm) + " exceeds 65536";
    }
    for (const auto& c : mesh.children)
        if (c->type == "SkinWeights")
            if (std::string fault = xfile::SkinWeightsFault(*c, nv); !fault.empty()) return fault;
    return "";
}

// Reads the record in its fixed order: four diffuse floats, power, three specular, three emissive.
// The variables start at zero for records that are too short. The name comes from the mesh's name
// list first, then the material object, then the texture name.
value MaterialJson(const Object& m, const std::string& given_name) {
    value out = Obj();
    RecordReader r(m.data);
    float face[4] = {}, power = 0, spec[3] = {}, emis[3] = {};
    r.Floats(face, 4);
    r.Float(&power);
    r.Floats(spec, 3);
    r.Floats(emis, 3);
    std::string texture;
    if (const Object* t = TextureChild(m)) {
        RecordReader tr(t->data);
        tr.String(&texture);
    }
    std::string name = given_name.empty() ? m.name : given_name;
    if (name.empty()) {  // a "#" in the texture file name names the material
        size_t hash = texture.find('#');
        if (hash != std::string::npos) {
            std::string rest = texture.substr(hash + 1);
            // From "wall#stone.png" the rest is "stone.png" and the name "stone". Without a dot
            // rfind gives npos, and substr keeps the whole rest.
            name = rest.substr(0, rest.rfind('.'));
        }
    }
    Add(out, "name", Str(name));
    Add(out, "diffuse", Floats(face, 4));
    Add(out, "power", Num(power));
    Add(out, "specular", Floats(spec, 3));
    Add(out, "emissive", Floats(emis, 3));
    // The name is given as written in the file, folder and "#" part included, not in the shortened
    // form LoaderTextureName makes.
    Add(out, "texture", texture.empty() ? value() : Str(texture));
    return out;
}

// Adds one entry to the flat mesh list and records the first fault found. The summary is built
// even for a faulty mesh, but RunInfo then refuses the file and never prints it.
void MeshInfo(const Object& mesh, const std::string& frame, Info* info) {
    // A mesh referenced again is summarised once and its summary repeated.
    auto seen = info->listed.find(&mesh);
    if (seen != info->listed.end()) {
        // This must be a copy: push_back may move the list's storage, which would leave a
        // reference into it dangling.
        value again = info->meshes.items[seen->second];
        for (auto& [key, v] : again.members)
            if (key == "frame") v = Str(frame);
        info->meshes.items.push_back(std::move(again));
        return;
    }
    if (info->why.empty()) {
        std::string fault = MeshFault(mesh);
        if (!fault.empty()) info->why = "mesh \"" + mesh.name + "\": " + fault;
    }
    // The index noted here is that of the entry pushed at the end of this method, so nothing in
    // between may add to the mesh list.
    info->listed[&mesh] = info->meshes.items.size();
    value out = Obj();
    RecordReader r(mesh.data);
    uint32_t nv = 0, nf = 0;
    r.Dword(&nv);
    r.Skip(size_t(nv) * 12);
    r.Dword(&nf);
    uint64_t triangles = 0;
    // Testing the reader as well as the count ends the loop on a cut-off record, where nf may
    // claim far more faces than there are.
    for (uint32_t f = 0; f < nf && r.ok(); ++f) {
        uint32_t n = 0;
        r.Dword(&n);
        r.Skip(size_t(n) * 4);
        // A face of n corners makes n - 2 triangles, so a quad counts as 2. Without the guard a
        // face of 2 corners or fewer would add 0 or wrap round as unsigned.
        if (n >= 3) triangles += n - 2;
    }
    Add(out, "name", Str(mesh.name));
    Add(out, "frame", Str(frame));
    Add(out, "vertices", Num(nv));
    Add(out, "triangles", Num(double(triangles)));
    std::vector<std::string> names;
    if (const Object* mmn = Child(mesh, "MeshMaterialName")) {
        RecordReader nr(mmn->data);
        uint32_t n = 0;
        nr.Dword(&n);
        std::string s;
        for (uint32_t i = 0; i < n && nr.String(&s); ++i) names.push_back(s);
    }
    value materials = Arr();
    const Object* list = Child(mesh, "MeshMaterialList");
    // A mesh without a material list is reported with one material, though its materials array
    // stays empty.
    uint32_t count = 1;
    if (list) {
        RecordReader lr(list->data);
        lr.Dword(&count);
        size_t k = 0;
        for (const auto& c : list->children) {
            if (c->type != "Material") continue;
            // k advances only on Material entries, so the n-th name belongs to the n-th material
            // whatever other blocks stand between them. Past the end of the names, an empty string
            // makes MaterialJson look elsewhere.
            materials.items.push_back(MaterialJson(c->Resolved(), k < names.size() ? names[k] : std::string()));
            ++k;
        }
    }
    Add(out, "material_count", Num(count));
    bool decl_normals = false, decl_uvs = false;
    if (const Object* dd = Child(mesh, "DeclData")) {  // elements: type, method, usage, usage index
        RecordReader dr(dd->data);
        uint32_t n = 0, e[4];
        dr.Dword(&n);
        for (uint32_t i = 0; i < n && dr.Dword(&e[0]) && dr.Dword(&e[1]) && dr.Dword(&e[2]) && dr.Dword(&e[3]); ++i) {
            // Usage 3 is a normal and usage 5 a texture coordinate in Direct3D's vertex
            // declarations. Only usage index 0 counts, so an element 2,0,3,0 sets normals while
            // 2,0,3,1 does not.
            decl_normals |= e[2] == 3 && e[3] == 0;
            decl_uvs |= e[2] == 5 && e[3] == 0;
        }
    }
    Add(out, "normals", Bool(Child(mesh, "MeshNormals") != nullptr || decl_normals));
    Add(out, "texture_coordinates", Bool(Child(mesh, "MeshTextureCoords") != nullptr || decl_uvs));
    Add(out, "vertex_colors", Bool(Child(mesh, "MeshVertexColors") != nullptr));
    value bones = Arr();
    // Each skin adds one entry in file order, with an empty name if its bone cannot be read, so
    // the list length matches the number of skins.
    for (const auto& c : mesh.children) {
        if (c->type != "SkinWeights") continue;
        RecordReader br(c->Resolved().data);
        std::string bone;
        br.String(&bone);
        bones.items.push_back(Str(bone));
    }
    Add(out, "skin_weights", Bool(!bones.items.empty()));
    Add(out, "bones", std::move(bones));
    Add(out, "materials", std::move(materials));
    info->meshes.items.push_back(std::move(out));
}

// Child frames nest inside their parent's JSON, while meshes go to the flat list in info, tied
// back by the frame's name.
value FrameInfo(const Object& frame, Info* info, int depth) {
    value out = Obj();
    Add(out, "name", Str(frame.name));
    // The identity matrix stands in for a frame that has no transform block.
    float m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    if (const Object* t = Child(frame, "FrameTransformMatrix")) {
        RecordReader r(t->data);
        r.Floats(m, 16);
    }
    Add(out, "matrix", Floats(m, 16));
    value children = Arr();
    for (const auto& c : frame.children) {
        if (c->type == "Mesh") MeshInfo(c->Resolved(), frame.name, info);
        // Referenced frames are not entered, so frames that refer to each other cannot recurse.
        // Meshes above are taken through references too, which is why MeshInfo handles repeats.
        if (c->type == "Frame" && !c->reference && depth < 256) children.items.push_back(FrameInfo(*c, info, depth + 1));
    }
    Add(out, "children", std::move(children));
    return out;
}

value AnimationSetInfo(const Object& set) {
    value out = Obj();
    Add(out, "name", Str(set.name));
    value animations = Arr();
    // The position in this table is the key type stored in the file. Type 3 has an empty name and
    // is left out of the output.
    static const char* const kKinds[] = {"rotation", "scale", "position", "", "matrix"};
    for (const auto& a : set.children) {
        if (a->type != "Animation") continue;
        value anim = Obj();
        std::string target;
        uint32_t counts[5] = {};
        for (const auto& c : a->Resolved().children) {
            if (c->type == "Frame") target = c->name;
            if (c->type != "AnimationKey") continue;
            RecordReader r(c->Resolved().data);
            uint32_t kind = 0, n = 0;
            // Several key blocks of one kind add up: rotation blocks of 10 and 20 keys give 30.
            // The range test keeps a bad kind from writing past counts.
            if (r.Dword(&kind) && r.Dword(&n) && kind < 5) counts[kind] += n;
        }
        Add(anim, "frame", Str(target));
        value keys = Obj();
        for (int k = 0; k < 5; ++k)
            if (*kKinds[k]) Add(keys, kKinds[k], Num(counts[k]));
        Add(anim, "keys", std::move(keys));
        animations.items.push_back(std::move(anim));
    }
    Add(out, "animations", std::move(animations));
    return out;
}

// Nothing reaches stdout until the whole file has been accepted, so a refused file gives only
// messages on stderr and status 1. Texture and template warnings come first and do not affect the
// status.
int RunInfo(const std::string& file) {
    std::string bytes, why;
    if (!toolsfiles::read_file(Native(file), bytes, why)) {
        std::fprintf(stderr, "meshtool: %s\n", why.c_str());
        return 1;
    }
    static const xfile::Registry registry;
    xfile::Document doc;
    std::string error;
    if (!xfile::Parse(bytes.data(), bytes.size(), registry, &doc, &error)) {
        std::fprintf(stderr, "meshtool: %s: %s\n", file.c_str(), text::Cp932ToUtf8(error).c_str());
        return 1;
    }
    ReportSkippedTextures(file, doc);
    ReportMisspeltTemplates(doc);
    Info info;
    // Only top-level objects are visited here, and FrameInfo reaches the rest. A mesh outside any
    // frame gets an empty frame name.
    for (const auto& o : doc.objects) {
        if (o->type == "Frame") info.frames.items.push_back(FrameInfo(*o, &info, 0));
        if (o->type == "Mesh") MeshInfo(*o, "", &info);
        if (o->type == "AnimationSet") info.animations.items.push_back(AnimationSetInfo(*o));
    }
    // Refused as the model loader refuses it.
    if (info.why.empty() && doc.objects.empty()) info.why = "no data objects in the file";
    // Runs only when no earlier reason was found, so a mesh fault takes precedence over a missing
    // bone.
    if (info.why.empty()) info.why = SkinFault(doc);
    if (!info.why.empty()) {
        std::fprintf(stderr, "meshtool: %s: %s\n", file.c_str(), text::Cp932ToUtf8(info.why).c_str());
        return 1;
    }
    value root = Obj();
    Add(root, "format", Str(doc.binary ? "binary" : "text"));
    Add(root, "float_bits", Num(doc.float_bits));
    Add(root, "frames", std::move(info.frames));
    Add(root, "meshes", std::move(info.meshes));
    Add(root, "animation_sets", std::move(info.animations));
    std::string out;
    toolsjson::write(out, root);
    std::printf("%s\n", out.c_str());
    return 0;
}

// ---- render: the checks here, the drawing in the drawing half
// Reads and checks the model as the loader would before a device is made, so
// a refusal names its reason; warns about what the picture will lack.
bool CheckModel(const std::string& file) {
    std::string bytes, why, error;
    static const xfile::Registry registry;
    xfile::Document doc;
    if (!toolsfiles::read_file(Native(file), bytes, why)) {
        std::fprintf(stderr, "meshtool: %s\n", why.c_str());
        return false;
    }
    if (!xfile::Parse(bytes.data(), bytes.size(), registry, &doc, &error)) {
        std::fprintf(stderr, "meshtool: %s: %s\n", file.c_str(), text::Cp932ToUtf8(error).c_str());
        return false;
    }
    ReportSkippedTextures(file, doc);
    ReportMisspeltTemplates(doc);
    std::string fault = SkinFault(doc);
    // A document without objects passes SkinFault, having no skins to fail, so emptiness needs its
    // own test.
    if (fault.empty() && doc.objects.empty()) fault = "no data objects in the file";
    if (!fault.empty()) {
        std::fprintf(stderr, "meshtool: %s: %s\n", file.c_str(), text::Cp932ToUtf8(fault).c_str());
        return false;
    }
    return true;
}

// One box of the "box" command: "X0,Y0,Z0,X1,Y1,Z1,#RRGGBB", two opposite
// corners and a colour. False with what is wrong in `error`.
bool ReadBox(const std::string& text, boxmesh::Box* box, std::string* error) {
    std::vector<std::string> parts;
    size_t start = 0;
    // Empty pieces are kept, so "1,,2" gives three parts. The piece after the last comma is added
    // below the loop.
    for (size_t comma; (comma = text.find(',', start)) != std::string::npos; start = comma + 1)
        parts.push_back(text.substr(start, comma - start));
    parts.push_back(text.substr(start));
    if (parts.size() != 7) {
        *error = "wants seven values, X0,Y0,Z0,X1,Y1,Z1,#RRGGBB";
        return false;
    }
    float v[6];
    for (int i = 0; i < 6; ++i) {
        char* end = nullptr;
        v[i] = std::strtof(parts[i].c_str(), &end);
        // strtof stops at the first character it cannot use, so "1.5x" leaves *end at 'x'. An
        // empty part leaves *end at the terminator and needs its own test. Infinities, NaN and
        // sizes beyond 1,000,000 are refused as well.
        if (parts[i].empty() || *end || !std::isfinite(v[i]) || std::fabs(v[i]) > 1e6f) {
            *error = "value " + std::to_string(i + 1) + " ('" + parts[i] + "') is not a number";
            return false;
        }
    }
    // The comparisons are strict, so a box of no thickness, such as Z0 = Z1 = 0, is refused too.
    if (!(v[0] < v[3] && v[1] < v[4] && v[2] < v[5])) {
        *error = "the second corner must lie above the first on every axis (X0 < X1, Y0 < Y1, Z0 < Z1)";
        return false;
    }
    const std::string& c = parts[6];
    // After this test exactly six hex digits follow the '#', so the std::stoul below cannot throw
    // and its result fits 24 bits: "#FF8000" gives 0xFF8000.
    if (c.size() != 7 || c[0] != '#' || c.find_first_not_of("0123456789abcdefABCDEF", 1) != std::string::npos) {
        *error = "the colour ('" + c + "') is not #RRGGBB";
        return false;
    }
    *box = boxmesh::Box{v[0], v[1], v[2], v[3], v[4], v[5], uint32_t(std::stoul(c.substr(1), nullptr, 16))};
    return true;
}

// All boxes are parsed before anything is written, so a bad argument returns 2 and leaves the
// output file untouched. A failed write returns 1.
int RunBox(int argc, char** argv) {
    std::vector<boxmesh::Box> boxes;
    for (int i = 3; i < argc; ++i) {
        boxmesh::Box box;
        std::string error;
        if (!ReadBox(argv[i], &box, &error)) {
            // The first box is argv[3], so i - 2 numbers the boxes from 1.
            std::fprintf(stderr, "meshtool: box %d: %s\n", i - 2, error.c_str());
            return 2;
        }
        boxes.push_back(box);
    }
    const std::string mesh = boxmesh::BoxMesh(boxes, true);
    return toolsfiles::write_file_or_say("meshtool", argv[2], mesh.data(), mesh.size()) ? 0 : 1;
}

const char kUsage[] =
    "Usage: meshtool info FILE.x\n"
    "       meshtool render FILE.x OUT.png [--size WxH]\n"
    "       meshtool render --field FILE.x OUT.png [--size WxH]\n"
    "       meshtool box OUT.x X0,Y0,Z0,X1,Y1,Z1,#RRGGBB [...]\n"
    "Reads text and binary .x models (32- or 64-bit floats). info prints what the\n"
    "reader found as JSON; render draws the model lit and textured (textures beside\n"
    "the file), seen from above at an angle and centred by its bounds, without a\n"
    "display (default size 512x512). Missing textures and misspelt templates are\n"
    "named on stderr.\n"
    "With --field the model is drawn as the game draws a field map: materials from\n"
    "the extension text beside it, the field shader, layers, fog and shadow map.\n"
    "box writes a text .x model of boxes, each given by two opposite corners and\n"
    "its colour (a floor slab, a wall block), for a floor's tiles or a unit; the\n"
    "colour is the boxes' material and vertex colour, which the field draws.\n"
    "Exit status: 0 done, 1 the file was refused or could not be drawn, 2 wrong arguments.\n";

}  // namespace

int main(int argc, char** argv) {
    set_logging_enabled(0);  // the tool reports on the terminal; it writes no game log
    if (int rc = toolscli::standard_options(argc, argv, "meshtool", kUsage); rc >= 0) return rc;
    // Tested before the argument count, so an unknown command given alone is named instead of
    // getting the general usage text.
    if (argc >= 2 && std::strcmp(argv[1], "info") != 0 && std::strcmp(argv[1], "render") != 0 &&
        std::strcmp(argv[1], "box") != 0)
        return toolscli::unknown_command("meshtool", argv[1]);
    if (argc < 3) return toolscli::usage_error(kUsage);
    std::string cmd = argv[1];
    if (cmd == "box") return argc >= 4 ? RunBox(argc, argv) : toolscli::usage_error(kUsage);
    if (cmd == "info" && argc == 3) return RunInfo(argv[2]);
    bool field_map = cmd == "render" && argc >= 3 && std::strcmp(argv[2], "--field") == 0;
    // With --field the file moves one place along. "render --field a.x b.png" has argc 5, first 3
    // and left 2, and a --size pair makes left 4.
    int first = field_map ? 3 : 2;  // FILE.x
    int left = argc - first;
    if (cmd == "render" && (left == 2 || left == 4)) {
        UINT w = 512, h = 512;
        if (left == 4) {
            unsigned a = 0, b = 0;
            char tail = 0;
            // The extra %c catches trailing text: "640x480" converts two fields and passes,
            // "640x480p" converts three and "640" one, and both are refused.
            if (std::strcmp(argv[first + 2], "--size") != 0 ||
                std::sscanf(argv[first + 3], "%ux%u%c", &a, &b, &tail) != 2 || a == 0 || b == 0 || a > 8192 ||
                b > 8192) {
                std::fprintf(stderr, "meshtool: --size wants WxH (1 to 8192 each)\n");
                return 2;
            }
            w = a, h = b;
        }
        // A model refused here ends with status 1 before the drawing half is started.
        if (!CheckModel(argv[first])) return 1;
        // The order must match what meshtool_render reads: mode, model, picture, width, height.
        // What this call returns becomes the exit status.
        return toolscli::run_drawing_half("meshtool", "meshtool_render",
                                          {field_map ? "field" : "model", argv[first], argv[first + 1],
                                           std::to_string(w), std::to_string(h)});
    }
    return toolscli::usage_error(kUsage);
}
