// The ".x" reader: text and tokenised binary forms, 32- and 64-bit floats,
// references, templates from the file, and refusal of broken input.
#include <gtest/gtest.h>

#include <cstring>

#include "platform/d3dx/xfile.h"
#include "tests/media/mesh/mesh_fixtures.h"

namespace {

using namespace win::xfile;
using meshtest::BinaryX;

// The registry is built on the first call and shared by the later ones. Parse gets the length with
// the data, so it does not depend on a terminator after the text.
bool ParseText(const std::string& text, Document* doc, std::string* error) {
    static const Registry registry;
    return Parse(text.data(), text.size(), registry, doc, error);
}

// Finds the nth direct child of a type, counting from 0, or null. `nth` goes down only when the
// type matches: for nth = 1 the first match lowers it to 0 and the second is returned. References
// count as well, under the type of the object they name.
const Object* Child(const Object& o, const std::string& type, size_t nth = 0) {
    for (const auto& c : o.children)
        if (c->type == type && nth-- == 0) return c.get();
    return nullptr;
}

// `skip` counts bytes but `count` counts floats: (16, 1) reads the fifth float of a record that
// begins with floats.
std::vector<float> FloatsOf(const Object& o, size_t skip, size_t count) {
    std::vector<float> v(count);
    RecordReader r(o.data);
    r.Skip(skip);
    EXPECT_TRUE(r.Floats(v.data(), count));
    return v;
}

TEST(XFileTest, TextFileGivesFramesMeshRecordsAndResolvedReferences) {
    Document doc;
    std::string error;
    ASSERT_TRUE(ParseText(meshtest::QuadText(), &doc, &error)) << error;
    ASSERT_EQ(doc.objects.size(), 1u);
    const Object& root = *doc.objects[0];
    EXPECT_EQ(root.type, "Frame");
    EXPECT_EQ(root.name, "Root");
    // Element 12 is the x translation in a matrix stored row by row.
    EXPECT_EQ(FloatsOf(*Child(root, "FrameTransformMatrix"), 0, 16)[12], 5.0f);
    const Object* mesh = Child(*Child(root, "Frame"), "Mesh");
    ASSERT_NE(mesh, nullptr);
    EXPECT_EQ(mesh->name, "Quad");
    RecordReader r(mesh->data);
    uint32_t nv = 0, nf = 0, corners = 0;
    ASSERT_TRUE(r.Dword(&nv));
    EXPECT_EQ(nv, 5u);
    // A vertex is three floats, 12 bytes, so 5 * 12 = 60 bytes lie between the vertex count and
    // the face count.
    r.Skip(nv * 12);
    ASSERT_TRUE(r.Dword(&nf));
    EXPECT_EQ(nf, 2u);
    // Each face starts with its own number of corners, so the faces differ in length and cannot be
    // skipped by a fixed size.
    ASSERT_TRUE(r.Dword(&corners));
    EXPECT_EQ(corners, 4u);
    const Object* list = Child(*mesh, "MeshMaterialList");
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->children.size(), 2u);
    EXPECT_TRUE(list->children[0]->name.empty());
    EXPECT_EQ(list->children[1]->name, "Glass");
    std::string texture;
    RecordReader t(Child(*list->children[1], "TextureFilename")->data);
    ASSERT_TRUE(t.String(&texture));
    EXPECT_EQ(texture, "@glass.png");
}

TEST(XFileTest, CustomRecordsHaveTheirGuidsAndLayouts) {
    Document doc;
    std::string error;
    // The names go inside the mesh; the two other records follow the frame at top level, which
    // makes three objects.
    std::string text = meshtest::QuadText("a.png", "b.png", "  MeshMaterialName { 2; \"one\", \"two\"; }\n",
                                          "ModelTransform { 2;2;2;; 0;90;0;; 0;1;0;; }\n"
                                          "AnimationCues { \"Walk\"; 1; 2; 10,0,7, 20,3,1;; }\n");
    ASSERT_TRUE(ParseText(text, &doc, &error)) << error;
    ASSERT_EQ(doc.objects.size(), 3u);
    const Object& transform = *doc.objects[1];
    EXPECT_TRUE(transform.type_guid == kModelTransformGuid);
    // Nine floats of 4 bytes. Byte 16 is then the fifth of them, the 90 in "2;2;2;; 0;90;0;;".
    EXPECT_EQ(transform.data.size(), 36u);
    EXPECT_EQ(FloatsOf(transform, 16, 1)[0], 90.0f);
    const Object& cues = *doc.objects[2];
    EXPECT_TRUE(cues.type_guid == kAnimationCuesGuid);
    // "Walk" and its terminator take 5 bytes, two numbers 8, and two cues of three numbers each
    // 24.
    ASSERT_EQ(cues.data.size(), 5u + 8 + 24);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(cues.data.data())), "Walk");
    uint32_t value;
    // Offset 21 is the third number of the first cue. It is not a multiple of 4, because strings
    // are stored without padding, so the value is copied out instead of read through a pointer.
    std::memcpy(&value, cues.data.data() + 5 + 8 + 8, 4);
    EXPECT_EQ(value, 7u);
    const Object* names = Child(*Child(*Child(*doc.objects[0], "Frame"), "Mesh"), "MeshMaterialName");
    ASSERT_NE(names, nullptr);
    EXPECT_TRUE(names->type_guid == kMeshMaterialNameGuid);
    // Four bytes of count come first, then each name with its terminator. The length 8 is given
    // because the literal contains zero bytes and would otherwise end after "one".
    EXPECT_EQ(std::string(names->data.begin() + 4, names->data.end()), std::string("one\0two\0", 8));
}

TEST(XFileTest, BinaryFilesWith32And64BitFloatsReadAlike) {
    for (int bits : {32, 64}) {
        SCOPED_TRACE(bits);
        std::string bin = meshtest::TriangleBinary(bits);
        Document doc;
        std::string error;
        // Parse is called directly, since ParseText is meant for the text cases; the registry is
        // kept across both rounds of the loop.
        static const Registry registry;
        ASSERT_TRUE(Parse(bin.data(), bin.size(), registry, &doc, &error)) << error;
        EXPECT_TRUE(doc.binary);
        EXPECT_EQ(doc.float_bits, bits);
        ASSERT_EQ(doc.objects.size(), 1u);
        const Object* mesh = Child(*doc.objects[0], "Mesh");
        ASSERT_NE(mesh, nullptr);
        // The same byte offsets serve both files, so 64-bit floats are stored as 32-bit ones in
        // the record. After the 4-byte count, p[4] is y of the second vertex and p[8] is z of the
        // third.
        std::vector<float> p = FloatsOf(*mesh, 4, 9);
        EXPECT_EQ(p[4], 1.0f);
        EXPECT_EQ(p[8], 0.5f);
        const Object* material = Child(*Child(*mesh, "MeshMaterialList"), "Material");
        ASSERT_NE(material, nullptr);
        EXPECT_EQ(material->name, "Red");
        EXPECT_EQ(FloatsOf(*material, 16, 1)[0], 8.0f);
    }
}

TEST(XFileTest, TemplatesDeclaredInTheFileAreUsed) {
    // The array's length is the member `a` read just before it, so the reader has to keep earlier
    // values of the record at hand.
    std::string text =
        "xof 0302txt 0064\n"
        "template Pair { <11111111-2222-3333-4444-555555555555> DWORD a; array WORD b[a]; STRING s; }\n"
        "Pair P { 3; 1,2,3; \"x\"; }\n";
    Document doc;
    std::string error;
    ASSERT_TRUE(ParseText(text, &doc, &error)) << error;
    ASSERT_EQ(doc.objects.size(), 1u);
    EXPECT_EQ(doc.objects[0]->type_guid.Data1, 0x11111111u);
    // 4 bytes for `a`, three WORDs of 2 bytes, and "x" with its terminator: 12, with no padding in
    // between.
    EXPECT_EQ(doc.objects[0]->data.size(), 4u + 6 + 2);
}

TEST(XFileTest, ReferencesResolveToEarlierNamedObjects) {
    Document doc;
    std::string error;
    ASSERT_TRUE(ParseText("xof 0303txt 0032\nMaterial Red { 1;0;0;1;; 2; 0;0;0;; 0;0;0;; }\n"
                          "MeshMaterialList { 1; 1; 0;; { Red } { Nowhere } }\n",
                          &doc, &error))
        << error;
    ASSERT_EQ(doc.objects.size(), 2u);
    ASSERT_EQ(doc.objects[1]->children.size(), 1u);  // a reference to nothing is dropped
    const Object& ref = *doc.objects[1]->children[0];
    EXPECT_TRUE(ref.reference);
    EXPECT_EQ(ref.name, "Red");
    EXPECT_EQ(ref.type, "Material");
    // The power follows four floats of colour, at byte 16. Data is read through Resolved, which
    // leads from the reference to the object it names.
    EXPECT_EQ(FloatsOf(ref.Resolved(), 16, 1)[0], 2.0f);
}

TEST(XFileTest, UnknownObjectsAreSkipped) {
    Document doc;
    std::string error;
    // No template describes "Mystery". The inner braces show that skipping must match them in
    // pairs: stopping at the first "}" would leave the reader in the middle of the object.
    ASSERT_TRUE(ParseText("xof 0303txt 0032\nMystery { 1; { 2; } }\nHeader { 1; 0; 1; }\n", &doc, &error)) << error;
    ASSERT_EQ(doc.objects.size(), 1u);
    EXPECT_EQ(doc.objects[0]->type, "Header");
}

TEST(XFileTest, BrokenInputIsRefusedWithAReason) {
    const std::string quad = meshtest::QuadText();
    struct Case {
        const char* what;
        std::string bytes;
        const char* reason;
    };
    // A list that claims 0x40000000 numbers but holds three. At 4 bytes each that is 2^32 bytes,
    // which becomes 0 in 32-bit arithmetic, so the check against the file's size must not be done
    // that way.
    BinaryX huge_list;
    huge_list.Name("Mesh").Open().Ints({1, 2, 3}, 0x40000000u);
    // The last case asks for 4194305 elements, one more than 2^22. Its spaces make the file longer
    // than that count, so the limit on elements has to refuse it and not the comparison with the
    // file's size. Empty records are used because they take no room themselves.
    const Case cases[] = {
        {"empty", "", "not an X file"},
        {"magic", "xox 0303txt 0032\n", "not an X file"},
        {"version", "xof 0402txt 0032\n", "version"},
        {"text zip", "xof 0303tzip0032\nxxxx", "compressed"},
        {"binary zip", "xof 0303bzip0032\nxxxx", "compressed"},
        {"float size", "xof 0303txt 0016\n", "float size"},
        {"oversized vertex count", "xof 0303txt 0032\nMesh { 100000000; 1;2;3;; 0;; }\n", "exceeds the file"},
        {"oversized binary list", huge_list.bytes(), "exceeds the file"},
        {"unclosed", quad.substr(0, quad.size() - 3), "not closed"},
        {"bad number", "xof 0303txt 0032\nHeader { 1; 0x; 1; }\n", ""},
        {"recursive template",
         "xof 0303txt 0032\ntemplate Loop { <11111111-2222-3333-4444-555555555555> Loop inner; }\nLoop { 1; }\n",
         "nested too deeply"},
        {"nested arrays of empty records", meshtest::NestedEmptyArraysText(), "exceeds the file"},
        {"array past the element cap",
         "xof 0303txt 0032\ntemplate Wide { <A0000000-0000-0000-0000-000000000009> array Wide2 w[4194305]; }\n"
         "template Wide2 { <A0000000-0000-0000-0000-00000000000A> }\nWide { }" + std::string(4194400, ' '),
         "elements"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Document doc;
        std::string error;
        EXPECT_FALSE(ParseText(c.bytes, &doc, &error));
        EXPECT_FALSE(error.empty());
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
        // A refused file leaves no objects behind, even when the fault comes after some were read,
        // as in the file that is not closed.
        EXPECT_TRUE(doc.objects.empty());
    }
}

TEST(XFileTest, ReferencesShareTheObjectTheyName) {
    // Thousands of references to one mesh hold that mesh once.
    Document doc;
    std::string error;
    ASSERT_TRUE(ParseText(meshtest::ReferencedMeshText(200, 12000), &doc, &error)) << error;
    ASSERT_EQ(doc.objects.size(), 2u);
    const Object& mesh = *doc.objects[0];
    const Object& frame = *doc.objects[1];
    ASSERT_EQ(frame.children.size(), 12000u);
    for (const auto& c : frame.children) {
        ASSERT_TRUE(c->reference);
        EXPECT_EQ(c->type, "Mesh");
        // Comparing addresses shows that it is the same object, not an equal copy; the reference
        // holds no data of its own.
        EXPECT_EQ(&c->Resolved(), &mesh);
        EXPECT_TRUE(c->data.empty());
    }
    // Vertex count 4, vertices 200 * 12 = 2400, face count 4, and one triangle of 16 bytes (its
    // corner count and three indices): 2424 in all.
    EXPECT_EQ(mesh.data.size(), 4u + 200u * 12u + 4u + 16u);
}

// `count` named frames, then one frame that references each of them.
std::string ManyNamedFramesText(int count) {
    std::string text = "xof 0303txt 0032\n";
    for (int i = 0; i < count; ++i) text += "Frame F" + std::to_string(i) + " { }\n";
    text += "Frame All {";
    for (int i = 0; i < count; ++i) text += " { F" + std::to_string(i) + " }";
    return text + " }\n";
}

TEST(XFileTest, EachReferenceFindsItsNamedObjectAmongMany) {
    // 60,000 named frames and a reference to each: every one finds its own
    // frame (an index of names, not a scan of every object per reference).
    Document doc;
    std::string error;
    ASSERT_TRUE(ParseText(ManyNamedFramesText(60000), &doc, &error)) << error;
    ASSERT_EQ(doc.objects.size(), 60001u);
    const Object& all = *doc.objects.back();
    ASSERT_EQ(all.children.size(), 60000u);
    for (size_t i = 0; i < all.children.size(); ++i) {
        // ASSERT stops at the first wrong reference; EXPECT could print tens of thousands of
        // failures.
        ASSERT_TRUE(all.children[i]->reference);
        ASSERT_EQ(&all.children[i]->Resolved(), doc.objects[i].get()) << i;
    }
}

// A reference is looked up at the moment it is read, among the objects before it. A name used
// twice gives the newer object, while an id still reaches the older one, which shows that the two
// are looked up separately.
TEST(XFileTest, ReferencesTakeTheLatestObjectOfANameOrId) {
    Document doc;
    std::string error;
    ASSERT_TRUE(ParseText("xof 0303txt 0032\n"
                          "Frame A <11111111-2222-3333-4444-555555555555> { }\n"
                          "Frame A { }\n"
                          "Frame B <66666666-2222-3333-4444-555555555555> { }\n"
                          "Frame Refs { { A } { <11111111-2222-3333-4444-555555555555> } "
                          "{ <66666666-2222-3333-4444-555555555555> } { Later } }\n"
                          "Frame Later { }\n",
                          &doc, &error))
        << error;
    ASSERT_EQ(doc.objects.size(), 5u);
    const Object& refs = *doc.objects[3];
    ASSERT_EQ(refs.children.size(), 3u);  // a name not seen yet is dropped
    EXPECT_EQ(&refs.children[0]->Resolved(), doc.objects[1].get());  // the second "A"
    EXPECT_EQ(&refs.children[1]->Resolved(), doc.objects[0].get());  // by id: the first "A"
    EXPECT_EQ(&refs.children[2]->Resolved(), doc.objects[2].get());
}

TEST(XFileTest, MalformedReferencesAreRefused) {
    // A second word after the name, a semicolon after it, and a file that ends before the closing
    // brace. Unlike a reference to an unknown name, which is dropped, these refuse the whole file.
    for (const char* text : {"xof 0303txt 0032\nFrame A { }\nFrame B { { A 2 } }\n",
                             "xof 0303txt 0032\nFrame A { }\nFrame B { { A ; } }\n",
                             "xof 0303txt 0032\nFrame A { }\nFrame B { { A"}) {
        SCOPED_TRACE(text);
        Document doc;
        std::string error;
        EXPECT_FALSE(ParseText(text, &doc, &error));
        EXPECT_NE(error.find("bad reference"), std::string::npos) << error;
    }
}

TEST(XFileTest, EveryPrefixOfAFileIsHandled) {
    // Cut text and binary files anywhere: each cut reads or fails, never past the end.
    for (const std::string& full : {meshtest::QuadText(), meshtest::TriangleBinary(32)}) {
        // Starts with the empty file, where data() may be null and the size is 0.
        for (size_t n = 0; n < full.size(); ++n) {
            // The vector holds just the bytes of the cut, with no terminator behind them as a
            // string would have, so a read even one byte too far can be noticed.
            std::vector<char> cut(full.begin(), full.begin() + long(n));  // exact size for the sanitizers
            Document doc;
            std::string error;
            static const Registry registry;
            // Success is allowed, as a cut may take no more than the blanks at the end; a failure
            // has to come with a reason.
            if (!Parse(cut.data(), cut.size(), registry, &doc, &error)) {
                EXPECT_FALSE(error.empty());
            }
        }
    }
}

TEST(XFileTest, RecordReaderStaysInsideItsRecord) {
    // The number 1 as four bytes, lowest first, then two letters with nothing after them.
    const uint8_t bytes[] = {1, 0, 0, 0, 'a', 'b'};
    RecordReader r(bytes, sizeof bytes);
    uint32_t v = 0;
    std::string s;
    EXPECT_TRUE(r.Dword(&v));
    EXPECT_FALSE(r.String(&s));  // no terminator inside the record
    // Only two bytes are left after the number, too few for another one. ok() then reports the
    // failure, so a caller may read several values and ask once at the end.
    EXPECT_FALSE(r.Dword(&v));
    EXPECT_FALSE(r.ok());
    // An empty array (skin weights of count 0) copies nothing into no buffer.
    RecordReader empty(bytes, sizeof bytes);
    EXPECT_TRUE(empty.Floats(nullptr, 0));
    EXPECT_TRUE(empty.ok());
}

}  // namespace
