// Reader of ".x" files ("xof 0302"/"xof 0303", text or tokenised binary,
// 32- or 64-bit floats). Templates come from registered template texts and
// from the file itself; every data object whose template is known is read
// into a flat byte record (see below), with its child objects. Compressed
// files are refused. Every count is checked against the bytes that remain,
// and the elements one data object may produce in total (the product of its
// nested array counts) against the bytes that remain and a fixed cap.
//
// Record layout: members in template order, packed without padding. WORD 2
// bytes, DWORD/SDWORD 4, FLOAT 4 (64-bit files are narrowed), DOUBLE 8,
// CHAR/UCHAR/BYTE 1, STRING its bytes followed by one zero byte; a member of
// a template type is that template's record; arrays repeat their element.
#pragma once
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/win32/types.h"

namespace win::xfile {

enum class Prim : uint8_t { Word, Dword, Sdword, Float, Double, Char, Uchar, Byte, String, Struct };

struct Member {
    Prim prim = Prim::Dword;
    std::string type;                // template name for Prim::Struct
    std::string name;
    bool array = false;
    std::vector<std::string> dims;   // each a decimal count or the name of an earlier member
};

struct Template {
    std::string name;
    GUID guid;
    std::vector<Member> members;
};

struct Object {
    std::string type;   // template name
    GUID type_guid;
    std::string name;   // may be empty
    GUID id;
    bool reference = false;  // reached through a { name } reference
    std::vector<uint8_t> data;
    std::vector<std::shared_ptr<const Object>> children;
    // A reference shares the object it names: its own data and children stay
    // empty, and target holds the named object (nothing is copied).
    std::shared_ptr<const Object> target;
    // The object whose data and children this one stands for.
    const Object& Resolved() const { return target ? *target : *this; }
};
using ObjectPtr = std::shared_ptr<const Object>;

// Template set: the standard mesh/frame/animation templates are known to
// every reader; more can be registered from template text.
class Registry {
public:
    Registry();  // the standard templates and the engine's custom ones
    // Adds the templates of a ".x" text or binary file holding only templates.
    bool Register(const void* data, size_t size, std::string* error);
    const Template* Find(const std::string& name) const;
    void Add(Template t);

private:
    std::map<std::string, Template> templates_;
};

struct Document {
    bool binary = false;
    int float_bits = 32;
    std::vector<ObjectPtr> objects;  // top-level data objects in file order
    std::vector<std::string> unknown_types;  // names of unknown templates whose blocks were skipped
};

// Reads a whole file; false with a one-line reason in *error.
bool Parse(const void* data, size_t size, const Registry& registry, Document* out, std::string* error);

// The template text every registry starts with (standard templates plus
// MeshMaterialName, ModelTransform and AnimationCues).
extern const char kStandardTemplates[];

// GUIDs of the engine's custom templates.
inline constexpr GUID kMeshMaterialNameGuid{0xDC475F64, 0xB932, 0x4F21, {0x95, 0xD2, 0x92, 0x54, 0xB8, 0xD0, 0x15, 0x7D}};
inline constexpr GUID kModelTransformGuid{0xDC2BED6E, 0x02A4, 0x41C5, {0x98, 0xE9, 0xA3, 0x82, 0x69, 0xDE, 0x04, 0x59}};
inline constexpr GUID kAnimationCuesGuid{0x46787183, 0xA277, 0x4CCB, {0xB4, 0xFB, 0xFA, 0x4E, 0xCA, 0x56, 0x76, 0xF6}};

// Bounds-checked reading of a record.
class RecordReader {
public:
    RecordReader(const uint8_t* p, size_t n) : p_(p), n_(n) {}
    explicit RecordReader(const std::vector<uint8_t>& v) : p_(v.data()), n_(v.size()) {}
    bool Dword(uint32_t* v);
    bool Word(uint16_t* v);
    bool Float(float* v);
    bool Floats(float* v, size_t count);
    bool String(std::string* s);
    bool Skip(size_t bytes);
    size_t left() const { return n_ - pos_; }
    size_t pos() const { return pos_; }
    bool ok() const { return ok_; }

private:
    template <class T>
    bool Get(T* v);

    const uint8_t* p_;
    size_t n_;
    size_t pos_ = 0;
    bool ok_ = true;
};

// What makes a SkinWeights record of a mesh of `vertex_count` vertices
// unreadable for the model loader: a short record, or a vertex index past
// the mesh's vertices. Empty when the loader takes it.
std::string SkinWeightsFault(const Object& weights, uint32_t vertex_count);

// True for a texture file name record: the template is spelt
// "TextureFilename" or, as some exporters write it, "TextureFileName".
bool IsTextureFilename(const Object& o);

}  // namespace win::xfile
