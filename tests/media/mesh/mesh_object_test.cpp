// Models on the fake device: loading with material names, keys and textures,
// the program's records, drawing by material key as a recorded call sequence,
// vertex alpha, duplicates and their user blocks, the lists and the report.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "foundation/files/archive.h"
#include "foundation/files/pak_format.h"
#include "media/d3d/d3d_texture.h"
#include "media/mesh/d3d_object.h"
#include "platform/d3d9/fake/fake_d3d9.h"
#include "platform/win32/fake/memory_files.h"
#include "tests/media/mesh/mesh_fixtures.h"
#include "tests/media/mesh/mesh_model_fixture.h"
#include "tests/support/fake_application.h"
#include "tests/support/resident_memory.h"
#include "tests/media/d3d/image_fixtures.h"

namespace {

using platform::fake::D3D9;
using MeshObjectTest = meshtest::MeshModelTest;

TEST_F(MeshObjectTest, LoadsHierarchyMaterialsNamesKeysAndTextures) {
    // The name "stone#glow.png" carries two facts: the part between # and the extension names the
    // material, and the rest, stone.png, is the file to load from the model's own folder. A
    // leading @ gives the material key 1 where a plain name gives 0.
    D3DObject* m = Load("Model.x", meshtest::QuadText("stone#glow.png", "@glass.png"));
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->name, "Model.x");
    EXPECT_STREQ(m->GetName(nullptr), "\\game\\Model.x");
    // Six bytes take the five characters of "\game" and the terminator, so a name cut here still
    // reads as a string.
    char small[6];
    m->GetName(small, sizeof small);
    EXPECT_STREQ(small, "\\game");  // cut to the buffer, never past it
    ASSERT_NE(m->root, nullptr);
    EXPECT_STREQ(m->root->Name, "Root");
    EXPECT_STREQ(m->root->pFrameFirstChild->Name, "Body");
    D3DMesh* mc = Container(m);
    ASSERT_NE(mc, nullptr);
    EXPECT_STREQ(mc->Name, "Quad");
    ASSERT_EQ(mc->NumMaterials, 2u);
    EXPECT_EQ(mc->MeshData.pMesh->GetNumFaces(), 3u);  // the four-corner face became two triangles
    EXPECT_EQ(mc->MeshData.pMesh->GetNumVertices(), 5u);
    EXPECT_EQ(mc->MeshData.pMesh->GetFVF(), DWORD(D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX1));
    EXPECT_EQ(mc->material_names[0], "glow");   // from "stone#glow.png"
    EXPECT_EQ(mc->material_names[1], "Glass");  // from the Material object's name
    EXPECT_EQ(mc->material_keys[0], 0);
    EXPECT_EQ(mc->material_keys[1], 1);  // "@glass.png"
    ASSERT_NE(mc->textures[0], nullptr);
    EXPECT_STREQ(mc->textures[0]->source_path, "\\game\\stone.png");
    ASSERT_NE(mc->textures[1], nullptr);
    // Ambient follows diffuse; the texture file name is not kept.
    EXPECT_EQ(mc->pMaterials[1].MatD3D.Ambient.r, 0.5f);
    EXPECT_EQ(mc->pMaterials[1].pTextureFilename, nullptr);
    m->Release();
}

// Exporters spell the texture template "TextureFileName" as well, declared
// in the file or not: the model's textures load all the same.
TEST_F(MeshObjectTest, TheTextureTemplateSpeltTextureFileNameGivesTheTextures) {
    std::string model = meshtest::QuadText("stone.png", "@glass.png");
    // The search is case-sensitive, so a replaced name no longer matches and the loop ends. Both
    // spellings have 15 characters.
    for (size_t at = model.find("TextureFilename"); at != std::string::npos; at = model.find("TextureFilename"))
        model.replace(at, 15, "TextureFileName");
    // The declaration goes in right after the header line, ahead of the objects that use it.
    const std::string declared =
        "template TextureFileName {\n <A42790E1-7810-11cf-8F52-0040333594A3>\n STRING filename;\n}\n";
    std::string older = model;
    // The first "0303" in the text is the version in the header, so only that changes.
    older.replace(older.find("0303"), 4, "0302");
    const std::pair<const char*, std::string> shapes[] = {
        {"undeclared", model},
        {"declared in the file", model.substr(0, model.find('\n') + 1) + declared + model.substr(model.find('\n') + 1)},
        {"an older header, with Windows line ends", [&] {
             std::string crlf;
             for (char c : older) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
             return crlf;
         }()},
    };
    for (const auto& [what, text] : shapes) {
        SCOPED_TRACE(what);
        D3DObject* m = Load("spelt.x", text);
        ASSERT_NE(m, nullptr);
        D3DMesh* mc = Container(m);
        ASSERT_EQ(mc->NumMaterials, 2u);
        ASSERT_NE(mc->textures[0], nullptr);
        EXPECT_STREQ(mc->textures[0]->source_path, "\\game\\stone.png");
        EXPECT_NE(mc->textures[1], nullptr);
        m->Release();
    }
}

TEST_F(MeshObjectTest, ModelsAndTheirTexturesLoadFromArchives) {
    // Entries are named by the full path inside the archive. The model and its texture share the
    // folder "model", which is how the bare name "rock.png" in the model leads to
    // "model\rock.png".
    auto input = [](const std::string& path, const std::string& bytes) {
        pak::input_t in;
        in.path = path;
        in.data.assign(bytes.begin(), bytes.end());
        return in;
    };
    std::string png = imagetest::Str(imagetest::Encode(win::dximage::kFilePng, 4, 4, imagetest::Solid(4, 4, ~0u)));
    std::vector<uint8_t> pak;
    std::string error;
    ASSERT_TRUE(pak::build({input("model\\packed.x", meshtest::QuadText("rock.png", "@glass.png")),
                            input("model\\rock.png", png)},
                           &pak, &error))
        << error;
    Put("models.pak", std::string(pak.begin(), pak.end()));
    ASSERT_TRUE(mount_archive("\\game\\models.pak", merge_newer_wins));
    // Mounting and being ready are separate steps, so the load waits for the second one before it
    // asks for a file.
    ASSERT_TRUE(wait_archives_ready(10000));
    D3DObject* m = nullptr;
    ASSERT_EQ(D3DObject::Load("model\\packed.x", &m, D3DXMESH_MANAGED), D3D_OK) << Log();
    D3DMesh* mc = Container(m);
    ASSERT_NE(mc->textures[0], nullptr);
    EXPECT_STREQ(mc->textures[0]->source_path, "model\\rock.png");
    EXPECT_EQ(mc->textures[1], nullptr);  // not in the archive, not beside it
    m->Release();
    // The fixture's own TearDown does not unmount, so the test does it itself.
    unmount_archives();
}

TEST_F(MeshObjectTest, DeclDataGivesNormalsAndTextureCoordinates) {
    // DeclData stores floats as the whole numbers of their bits: 3212836864 is 0xBF800000, or
    // -1.0, 1056964608 is 0x3F000000, or 0.5, and 1048576000 is 0x3E800000, or 0.25.
    const std::string v = "0,0,3212836864,1056964608,1048576000";  // normal (0,0,-1), uv (0.5,0.25)
    // Each element gives type, method, usage and usage index: 2;0;3;0 is a three-float normal and
    // 1;0;5;0 a two-float texture coordinate. That is 5 numbers a vertex, so 3 vertices need the
    // 15 announced.
    D3DObject* m = Load("decl.x", "xof 0303txt 0032\nFrame F { Mesh Tri { 3; 0;0;0;, 0;1;0;, 1;0;0;; 1; 3;0,1,2;;\n"
                                  " DeclData { 2; 2;0;3;0;, 1;0;5;0;; 15; " + v + "," + v + "," + v + "; } } }\n");
    ASSERT_NE(m, nullptr);
    // The mesh lies directly in the only frame, so it hangs on the root itself and Container,
    // which looks in the first child, does not fit.
    auto* mc = static_cast<D3DMesh*>(m->root->pMeshContainer);
    ASSERT_NE(mc, nullptr);
    ID3DXMesh* mesh = mc->MeshData.pMesh;
    EXPECT_EQ(mesh->GetFVF(), DWORD(D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX1));
    float* p = nullptr;
    ASSERT_EQ(mesh->LockVertexBuffer(D3DLOCK_READONLY, reinterpret_cast<void**>(&p)), D3D_OK);
    // A vertex is 8 floats: position 0 to 2, normal 3 to 5, texture coordinate 6 and 7. Vertex 1
    // therefore starts at float 8.
    EXPECT_EQ(p[5], -1.0f);   // normal z of vertex 0
    EXPECT_EQ(p[8 + 6], 0.5f);  // u of vertex 1
    EXPECT_EQ(p[8 + 7], 0.25f);
    mesh->UnlockVertexBuffer();
    m->Release();
    // A DeclData whose data does not fit its vertices is refused.
    Put("baddecl.x", "xof 0303txt 0032\nFrame F { Mesh Tri { 3; 0;0;0;, 0;1;0;, 1;0;0;; 1; 3;0,1,2;;\n"
                     " DeclData { 1; 2;0;3;0;; 2; 1,2; } } }\n");
    // One three-float normal for each of 3 vertices needs 9 numbers, and this record brings 2.
    D3DObject* bad = nullptr;
    EXPECT_EQ(D3DObject::Load("\\game\\baddecl.x", &bad, 0), D3DXERR_INVALIDDATA);
}

TEST_F(MeshObjectTest, MaterialNameSourcesInRisingPrecedence) {
    struct Case {
        std::string tex0, extra;
        std::string name0, name1;
        bool texture0;
    };
    // A MeshMaterialName entry wins over both the # part of the texture name and the Material
    // object's name. A record shorter than the material list replaces only the names it has: with
    // one entry, "first" takes the place of "glow" while material 1 stays "Glass". A texture name
    // with nothing before the # gives a name but no file.
    const Case cases[] = {
        {"#only.png", "", "only", "Glass", false},                                            // no texture to load
        {"stone#glow.png", "MeshMaterialName { 1; \"first\"; }\n", "first", "Glass", true},  // shorter record
        {"stone.png", "MeshMaterialName { 2; \"a\", \"b\"; }\n", "a", "b", true},
        {"..\\..\\stone.png", "", "", "Glass", true},  // only the bare file name is used
        {"c:stone.png", "", "", "Glass", false},          // refused, with a log line
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tex0 + " " + c.extra);
        D3DObject* m = Load("names.x", meshtest::QuadText(c.tex0, "@glass.png", c.extra));
        ASSERT_NE(m, nullptr);
        D3DMesh* mc = Container(m);
        EXPECT_EQ(mc->material_names[0], c.name0);
        EXPECT_EQ(mc->material_names[1], c.name1);
        EXPECT_EQ(mc->textures[0] != nullptr, c.texture0);
        m->Release();
    }
    EXPECT_NE(Log().find("D3DMesh::LoadMaterials: refused name:"), std::string::npos) << Log();
}

TEST_F(MeshObjectTest, RenderDrawsBySubsetKey) {
    D3DObject* m = Load("keys.x", meshtest::QuadText());
    ASSERT_NE(m, nullptr);
    m->Update(0);
    // Subset 0 (key 0) holds faces 0-1, subset 1 (key 1) face 2.
    const std::string draw0 = "Draw 4, 0, 0, 4, 0, 2", draw1 = "Draw 4, 0, 2, 3, 6, 1";
    // The key -1 draws all subsets in order; another value draws only the subsets whose material
    // key equals it.
    auto all = DrawCalls(m, -1);
    std::vector<std::string> expect_all = {"SetMaterial", "SetTexture", draw0, "SetMaterial", "SetTexture", draw1};
    EXPECT_EQ(all, expect_all);
    std::vector<std::string> expect1 = {"SetMaterial", "SetTexture", draw1};
    EXPECT_EQ(DrawCalls(m, 1), expect1);
    std::vector<std::string> expect0 = {"SetMaterial", "SetTexture", draw0};
    EXPECT_EQ(DrawCalls(m, 0), expect0);
    m->Release();
}

// A fan of t triangles over t + 2 vertices, one half-transparent material.
std::string Fan(const std::string& name, int t) {
    std::string v, f, m = "0";
    // The list needs one material index per triangle. It begins with the first "0" and the loop
    // adds t - 1 more, so t = 3 gives "0, 0, 0".
    for (int i = 1; i < t; ++i) m += ", 0";
    // Vertex i sits at (i, i * i), on a parabola, so no three vertices lie on a line and no
    // triangle is empty. For t = 2 the points are (0,0), (1,1), (2,4) and (3,9), and the triangles
    // 0,1,2 and 0,2,3.
    for (int i = 0; i < t + 2; ++i) v += std::to_string(i) + ".0;" + std::to_string(i * i) + ".0;0.0;" + (i < t + 1 ? ", " : ";\n");
    for (int i = 0; i < t; ++i)
        f += "3;0," + std::to_string(i + 1) + "," + std::to_string(i + 2) + ";" + (i + 1 < t ? ", " : ";\n");
    return "Mesh " + name + " {\n " + std::to_string(t + 2) + ";\n " + v + " " + std::to_string(t) + ";\n " + f +
           " MeshMaterialList { 1; " + std::to_string(t) + "; " + m +
           ";; Material { 1.0;1.0;1.0;0.5;; 1.0; 0.0;0.0;0.0;; 0.0;0.0;0.0;; } }\n}\n";
}

// Frame A (one triangle) has the child A1 (three) and the sibling B (two):
// A's containers, then the sibling's subtree, then the children's.
TEST_F(MeshObjectTest, RenderVisitsSiblingsBeforeChildren) {
    // The three meshes have different triangle counts, so the last argument of a draw tells which
    // mesh it came from. The expected 1, 2, 3 stands for MA, then MB, then MA1; going to children
    // first would give 1, 3, 2.
    const std::string text = "xof 0303txt 0032\nFrame Root {\n Frame A {\n" + Fan("MA", 1) + "  Frame A1 {\n" +
                             Fan("MA1", 3) + "  }\n }\n Frame B {\n" + Fan("MB", 2) + " }\n}\n";
    D3DObject* m = Load("siblings.x", text);
    ASSERT_NE(m, nullptr);
    m->Update(0);
    ASSERT_EQ(m->SetVertexColor(128), D3D_OK);
    std::vector<std::string> draws;
    for (const std::string& call : DrawCalls(m, -1))
        if (call.rfind("Draw ", 0) == 0) draws.push_back(call);
    // Arguments: type, base vertex, lowest index, vertex count, first index, triangles.
    EXPECT_EQ(draws, (std::vector<std::string>{"Draw 4, 0, 0, 3, 0, 1", "Draw 4, 0, 0, 4, 0, 2", "Draw 4, 0, 0, 5, 0, 3"}));
    m->Release();
}

TEST_F(MeshObjectTest, RenderUsesTheCombinedFrameMatrix) {
    D3DObject* m = Load("placed.x", meshtest::QuadText());
    ASSERT_NE(m, nullptr);
    m->position = D3DXVECTOR3(0, 0, 3);
    // Writing the position alone changes no matrix. The flag marks the placement as changed for
    // the Update that follows.
    m->flags |= D3DObject::kPlacementDirty;
    m->Update(0);
    D3DXMATRIX world;
    D3D9().ClearCalls();
    ASSERT_EQ(m->Render(-1), D3D_OK);
    ASSERT_EQ(D3DApplication::Get()->device->GetTransform(D3DTS_WORLD, &world), D3D_OK);
    // The mesh sits in Body, which has no matrix of its own, so the x move of 5 comes down from
    // its parent Root. The matrix set on the device must hold both this and the model's own z move
    // of 3.
    EXPECT_EQ(world._41, 5.0f);  // the Root frame's own move
    EXPECT_EQ(world._43, 3.0f);  // the model's position
    m->Release();
}

TEST_F(MeshObjectTest, ModelTransformSetsTheBaseMatrix) {
    D3DObject* m = Load("base.x", meshtest::QuadText("a.png", "b.png", "", "ModelTransform { 2;2;2;; 0;90;0;; 0;1;0;; }\n"));
    ASSERT_NE(m, nullptr);
    // The record holds scale, turn in degrees and move, applied in that order: (1,0,0) becomes
    // (2,0,0), then (0,0,-2), then (0,1,-2). Moving before scaling would double the lift and give
    // y = 2.
    D3DXVECTOR3 p(1, 0, 0), out;
    D3DXVec3TransformCoord(&out, &p, &m->base);
    EXPECT_NEAR(out.x, 0.0f, 1e-5);
    EXPECT_NEAR(out.y, 1.0f, 1e-5);
    EXPECT_NEAR(out.z, -2.0f, 1e-5);  // doubled, a quarter turn about Y, lifted by 1
    m->Release();
}

TEST_F(MeshObjectTest, CueRecordsAreCheckedAgainstTheirData) {
    // Declaring the template in the file gives the record a layout in which the cue count and the
    // amount of data can disagree. The good record further down needs no declaration.
    std::string tmpl =
        "template AnimationCues { <46787183-A277-4CCB-B4FB-FA4ECA5676F6> STRING set; DWORD playback; DWORD n;"
        " DWORD raw_count; array DWORD raw[raw_count]; }\n";
    // A record whose count claims more cues than its data holds, and a good one.
    std::string text = meshtest::QuadText();
    text.insert(text.find('\n') + 1, tmpl);
    text += "AnimationCues { \"Run\"; 0; 1000; 3; 1,2,3;; }\n";
    // A cue is three numbers, time, kind and value, so 10,0,7 is time 10, kind 0, value 7. In the
    // bad record 1000 cues would need 3000 numbers, and only four follow the count.
    std::string good = meshtest::QuadText("a.png", "b.png", "", "AnimationCues { \"Walk\"; 1; 2; 10,0,7, 20,3,1;; }\n");
    D3DObject* bad = Load("badcues.x", text);
    ASSERT_NE(bad, nullptr);
    // A bad cue record costs only itself: the model still loads, without an entry for "Run" and
    // with a line in the log.
    EXPECT_FALSE(bad->cues && bad->cues->count("Run"));
    EXPECT_TRUE(Logged("D3DObjLoadUserData::LoadTopLevelData: D3DXERR_INVALIDDATA \"AnimationCues\"")) << Log();
    bad->Release();
    D3DObject* m = Load("cues.x", good);
    ASSERT_NE(m, nullptr);
    ASSERT_TRUE(m->cues && m->cues->count("Walk"));
    const D3DCueRecord& r = *m->cues->at("Walk");
    EXPECT_EQ(r.playback, 1);
    ASSERT_EQ(r.cues.size(), 2u);
    EXPECT_EQ(r.cues[0].time, 10u);
    EXPECT_EQ(r.cues[0].value, 7);
    EXPECT_EQ(r.cues[1].kind, 3);
    EXPECT_FALSE(m->LoadSoundCues("x", "\1\0\0\0", 4));  // shorter than its header
    m->Release();
}

TEST_F(MeshObjectTest, ShortModelTransformIsRefusedAndLogged) {
    std::string text = meshtest::QuadText();
    // The full record has nine floats, as in "2;2;2;; 0;90;0;; 0;1;0;;", but this declaration
    // leaves two. The record is refused as a whole, so the base matrix stays the identity and does
    // not take up the 3s it does hold.
    text.insert(text.find('\n') + 1,
                "template ModelTransform { <DC2BED6E-02A4-41C5-98E9-A38269DE0459> FLOAT sx; FLOAT sy; }\n");
    text += "ModelTransform { 3; 3; }\n";
    D3DObject* m = Load("short.x", text);
    ASSERT_NE(m, nullptr);
    EXPECT_TRUE(D3DXMatrixIsIdentity(&m->base));
    EXPECT_TRUE(Logged("D3DObjLoadUserData::LoadTopLevelData: D3DXERR_INVALIDDATA \"ModelTransform\"")) << Log();
    m->Release();
}

TEST_F(MeshObjectTest, FailedLoadsAreLoggedWithThePath) {
    // Starts from a non-null value so that the check after the failed load proves Load itself
    // cleared the pointer.
    D3DObject* m = reinterpret_cast<D3DObject*>(1);
    EXPECT_EQ(D3DObject::Load("\\game\\missing.x", &m, 0), E_FAIL);
    EXPECT_EQ(m, nullptr);
    EXPECT_TRUE(Logged("D3DObject::Load: E_FAIL \"\\game\\missing.x\"")) << Log();
    // The first 200 characters end inside the vertex list of the mesh, where the reader still
    // wants numbers.
    Put("broken.x", meshtest::QuadText().substr(0, 200));
    EXPECT_EQ(D3DObject::Load("\\game\\broken.x", &m, 0), D3DXERR_INVALIDDATA);
    // One line names the file and the reason.
    EXPECT_TRUE(Logged("D3DObject::LoadObject: D3DXERR_INVALIDDATA \"\\game\\broken.x\": number expected")) << Log();
    // Nested arrays of empty records, and one mesh referenced past the cap of
    // the records a load may build: refused, not hours or gigabytes.
    Put("nested.x", meshtest::NestedEmptyArraysText());
    EXPECT_EQ(D3DObject::Load("\\game\\nested.x", &m, 0), D3DXERR_INVALIDDATA);
    EXPECT_TRUE(Logged("exceeds the file")) << Log();
    // The file stores its 60000 points once, but building them for 1200 references would make 72
    // million. Three references make 180000, which must still load, so the cap does not refuse
    // ordinary sharing.
    Put("refs.x", meshtest::ReferencedMeshText(60000, 1200));
    EXPECT_EQ(D3DObject::Load("\\game\\refs.x", &m, 0), D3DXERR_INVALIDDATA);
    Put("few_refs.x", meshtest::ReferencedMeshText(60000, 3));  // well inside the cap
    ASSERT_EQ(D3DObject::Load("\\game\\few_refs.x", &m, 0), D3D_OK);
    m->Release();
    m = nullptr;
    Put("compressed.x", "xof 0303tzip0032\nxxxx");
    EXPECT_EQ(D3DObject::Load("\\game\\compressed.x", &m, 0), D3DXERR_INVALIDDATA);
    EXPECT_TRUE(Logged("D3DObject::LoadObject: D3DXERR_INVALIDDATA \"\\game\\compressed.x\": compressed X files (tzip) "
                       "are not supported"))
        << Log();
    // The one model that loaded was released above, so anything counted here would be a leftover
    // of a failed load.
    EXPECT_EQ(D3DObject_Count(), 0u);
    EXPECT_EQ(D3DMesh_Count(), 0u);
}

TEST_F(MeshObjectTest, FramesReferencingEachOtherAreWalkedOnce) {
    // 39 frames, each referencing the one before twice: 2^39 paths to the
    // mesh in a file of 1.3 KB. The load walks each object once, in little
    // memory, and the mesh keeps the name of its referenced material.
    const std::string text = meshtest::DoublyReferencedFramesText(39);
    // Keeps the point of the test true: the input must stay tiny for the memory limit below to say
    // anything about the walk.
    ASSERT_LT(text.size(), 2000u);
    const long before = testsupport::PeakResidentKb(true);
    D3DObject* m = Load("doubled.x", text);
    const long peak = testsupport::PeakResidentKb(false);
    ASSERT_NE(m, nullptr);
    // The limit, 64 * 1024 KB or 64 MB, is checked only if both readings are positive.
    if (before > 0 && peak > 0) {
        EXPECT_LT(peak - before, 64 * 1024) << "KB resident past the start";
    }
    // The top-level mesh's container sits under the loader's own root frame.
    const D3DMesh* mc = nullptr;
    // Searches the root and its siblings for the first frame with a container, as the mesh is at
    // the top level and has no frame of its own in the file.
    for (D3DXFRAME* f = m->root; f && !mc; f = f->pFrameSibling) mc = static_cast<D3DMesh*>(f->pMeshContainer);
    ASSERT_NE(mc, nullptr);
    ASSERT_EQ(mc->material_names.size(), 1u);
    EXPECT_EQ(mc->material_names[0], "Glass");
    m->Release();
}

TEST_F(MeshObjectTest, SkinnedMeshFindsItsBonesOrFails) {
    // Vertices 0 and 1 follow the frame "Root" with full weight, and the bone's offset matrix is
    // the identity, so skinning moves them by exactly the frame's combined matrix.
    const std::string skin =
        "   XSkinMeshHeader { 1; 1; 1; }\n"
        "   SkinWeights { \"Root\"; 2; 0, 1; 1.0, 1.0; 1,0,0,0, 0,1,0,0, 0,0,1,0, 0,0,0,1;; }\n";
    D3DObject* m = Load("skin.x", meshtest::QuadText("a.png", "b.png", skin));
    ASSERT_NE(m, nullptr);
    D3DMesh* mc = Container(m);
    ASSERT_NE(mc->pSkinInfo, nullptr);
    ASSERT_NE(mc->source_mesh, nullptr);
    // A skinned container holds two separate meshes, the source and the one that is drawn. The
    // positions checked below are read from the drawn one.
    EXPECT_NE(mc->source_mesh, mc->MeshData.pMesh);
    ASSERT_EQ(mc->bone_matrices.size(), 1u);
    // The bone is a pointer into the frame, not a copy, so a later Update of the frame reaches the
    // skin with no further step. It also means the frame must outlive the container's use of it.
    EXPECT_EQ(mc->bone_matrices[0], &m->root->combined);
    EXPECT_EQ(mc->attribute_table.size(), 2u);
    // Skinning moves the weighted vertices by the bone's combined matrix (x + 5).
    m->Update(0);
    // Render does the skinning, after Update has set the combined matrices, so the vertex buffer
    // is read only after both: x = -1 plus the root's 5 gives 4.
    D3D9().ClearCalls();
    ASSERT_EQ(m->Render(-1), D3D_OK);
    float* v = nullptr;
    ASSERT_EQ(mc->MeshData.pMesh->LockVertexBuffer(D3DLOCK_READONLY, reinterpret_cast<void**>(&v)), D3D_OK);
    EXPECT_EQ(v[0], 4.0f);  // vertex 0 was at x = -1
    mc->MeshData.pMesh->UnlockVertexBuffer();
    m->Release();

    // Vertex 0 and its weight are valid, so the unknown bone name alone makes this load fail.
    std::string missing = meshtest::QuadText("a.png", "b.png",
                                             "   SkinWeights { \"Nobody\"; 1; 0; 1.0; 1,0,0,0, 0,1,0,0, 0,0,1,0,"
                                             " 0,0,0,1;; }\n");
    Put("noskin.x", missing);
    D3DObject* none = nullptr;
    EXPECT_EQ(D3DObject::Load("\\game\\noskin.x", &none, 0), E_FAIL);
    EXPECT_EQ(none, nullptr);
    EXPECT_TRUE(Logged("D3DObject::LoadObject: E_FAIL \"\\game\\noskin.x\": the skin of mesh \"Quad\" names bone "
                       "\"Nobody\", which no frame carries"))
        << Log();
    // A weight on vertex 9 of a mesh of 5 vertices.
    Put("farskin.x", meshtest::QuadText("a.png", "b.png",
                                        "   SkinWeights { \"Root\"; 1; 9; 1.0; 1,0,0,0, 0,1,0,0, 0,0,1,0,"
                                        " 0,0,0,1;; }\n"));
    // The vertices run from 0 to 4. A weight outside them counts as invalid data, while a bone
    // that no frame carries gives E_FAIL.
    EXPECT_EQ(D3DObject::Load("\\game\\farskin.x", &none, 0), D3DXERR_INVALIDDATA);
    EXPECT_EQ(none, nullptr);
    EXPECT_TRUE(Logged("D3DObject::LoadObject: D3DXERR_INVALIDDATA \"\\game\\farskin.x\": mesh \"Quad\": the skin "
                       "weights of bone \"Root\" name vertex 9 past the 5 vertices"))
        << Log();
}

TEST_F(MeshObjectTest, VertexAlphaAddsWhiteColoursAndScalesThem) {
    D3DObject* m = Load("alpha.x", meshtest::QuadText());
    ASSERT_NE(m, nullptr);
    D3DMesh* mc = Container(m);
    // Looks up the mesh, its stride and the colour's byte offset afresh on each call, because
    // adding colours changes the vertex layout. An empty result means the vertices have no colour
    // element.
    auto colours = [&] {
        std::vector<D3DCOLOR> out;
        int offset = D3D_FindDeclElement(mc->MeshData.pMesh, D3DDECLUSAGE_COLOR, 0);
        if (offset < 0) return out;
        uint8_t* v = nullptr;
        mc->MeshData.pMesh->LockVertexBuffer(D3DLOCK_READONLY, reinterpret_cast<void**>(&v));
        for (DWORD i = 0; i < mc->MeshData.pMesh->GetNumVertices(); ++i) {
            D3DCOLOR c;
            std::memcpy(&c, v + i * mc->MeshData.pMesh->GetNumBytesPerVertex() + offset, 4);
            out.push_back(c);
        }
        mc->MeshData.pMesh->UnlockVertexBuffer();
        return out;
    };
    EXPECT_TRUE(colours().empty());
    ASSERT_EQ(m->SetVertexColor(128), D3D_OK);
    // The alpha is the top byte of a colour, so 128 gives 0x80 over white, 0xFFFFFF, in all five
    // vertices.
    std::vector<D3DCOLOR> half(5, 0x80FFFFFFu);
    EXPECT_EQ(colours(), half);
    EXPECT_EQ(mc->alpha, 128);
    // Setting the same value again must change nothing. If each call scaled what the last one
    // left, 128 of 255 taken twice would end near 64.
    ASSERT_EQ(m->SetVertexColor(128), D3D_OK);
    EXPECT_EQ(colours(), half);
    // Values above 255 are cut to 255, and the vertices return to full alpha from 0x80, so a lower
    // setting loses nothing.
    ASSERT_EQ(m->SetVertexColor(300), D3D_OK);
    EXPECT_EQ(mc->alpha, 255);
    EXPECT_EQ(colours(), std::vector<D3DCOLOR>(5, 0xFFFFFFFFu));
    // The mesh still draws both subsets with its new layout.
    EXPECT_EQ(DrawCalls(m, -1).size(), 6u);
    m->Release();
}

TEST_F(MeshObjectTest, DuplicatesShareUserBlocksByReference) {
    // The deleters capture nothing, so they can reach the counter only because it is static. It is
    // set back to 0 for the case that the test runs more than once in a process.
    static int freed = 0;
    freed = 0;
    D3DObject* m = Load("dup.x", meshtest::QuadText());
    ASSERT_NE(m, nullptr);
    m->user_block = D3DUserBlock(new int(7), [](void* p) {
        ++freed;
        delete static_cast<int*>(p);
    });
    m->user_word = 9;
    Container(m)->user_block = D3DUserBlock(new int(8), [](void* p) {
        ++freed;
        delete static_cast<int*>(p);
    });
    // Gives the original an alpha other than the default, to show that a duplicate takes it over.
    m->SetVertexColor(100);
    const LONG texture_refs = Container(m)->textures[0]->refs.load();
    // Without the flag the duplicate gets neither the user block nor the user word; with it, the
    // block is shared and the word copied.
    D3DObject* plain = m->Duplicate(false);
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(plain->user_block, nullptr);
    EXPECT_EQ(plain->user_word, 0u);
    D3DObject* copy = m->Duplicate(true);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->user_block.get(), m->user_block.get());
    EXPECT_EQ(copy->user_word, 9u);
    D3DMesh* cc = Container(copy);
    EXPECT_NE(cc, Container(m));
    // Each duplicate has its own vertex data but shares the texture objects, so the two duplicates
    // raise the texture's count by two.
    EXPECT_NE(cc->MeshData.pMesh, Container(m)->MeshData.pMesh);
    EXPECT_EQ(cc->alpha, 100);
    EXPECT_EQ(cc->material_names, Container(m)->material_names);
    EXPECT_EQ(cc->textures[0], Container(m)->textures[0]);
    EXPECT_EQ(cc->textures[0]->refs.load(), texture_refs + 2);  // one more reference per duplicate
    EXPECT_EQ(D3D_FindObject("DUP.X"), m);  // the first of the list, ignoring case
    // The original goes first, while the copy still holds both blocks, so nothing is freed and the
    // copy must still draw.
    m->Release();
    EXPECT_EQ(freed, 0);
    EXPECT_EQ(copy->Render(-1), D3D_OK);
    copy->Release();
    // One block belongs to the model and one to its mesh. Both go here although the plain
    // duplicate is still alive, which shows that it held neither.
    EXPECT_EQ(freed, 2);  // each block once, by its last holder
    plain->Release();
    EXPECT_EQ(D3DObject_Count(), 0u);
    EXPECT_EQ(D3DMesh_Count(), 0u);
}

TEST_F(MeshObjectTest, ReportListsMeshesModelsAndFrames) {
    D3DObject* m = Load("report.x", meshtest::QuadText());
    ASSERT_NE(m, nullptr);
    D3DObject_Report(0x50);
    std::string log = Log();
    EXPECT_NE(log.find("Mesh Count: 1"), std::string::npos) << log;
    EXPECT_NE(log.find("MANAGED    0x00000220   Quad"), std::string::npos) << log;
    EXPECT_NE(log.find("Frame Count: 1"), std::string::npos);
    // The frame tree indents a child two columns deeper than its parent, so Body appears under
    // Root.
    EXPECT_NE(log.find("                 |-Root\n                   |-Body\n"), std::string::npos) << log;
    // Takes the place of m->Release(): the model is gone afterwards and m must not be used.
    // TearDown calls the same function again, then with an empty list.
    D3DObject_ReleaseAll();
    EXPECT_EQ(D3DObject_Count(), 0u);
    EXPECT_EQ(D3DMesh_Count(), 0u);
}

TEST_F(MeshObjectTest, DeclElementsAreAppendedOnce) {
    D3DVERTEXELEMENT9 decl[MAXD3DDECLLENGTH];
    ASSERT_EQ(D3DXDeclaratorFromFVF(D3DFVF_XYZ | D3DFVF_TEX1, decl), D3D_OK);
    // The offset given here is 0 and is not kept: the element goes behind the existing ones, after
    // a position of 12 bytes and a texture coordinate of 8, so at 20. Its 4 bytes make the vertex
    // 24 long.
    D3DVERTEXELEMENT9 color{0, 0, D3DDECLTYPE_D3DCOLOR, 0, D3DDECLUSAGE_COLOR, 0};
    D3D_AddDeclElement(decl, color);
    // A second element with the same usage and index is not added, so the length stays 3.
    D3D_AddDeclElement(decl, color);
    ASSERT_EQ(D3DXGetDeclLength(decl), 3u);
    EXPECT_EQ(decl[2].Offset, 20);
    // The end marker, whose stream is 0xFF, has to move up behind the new element, since the
    // declaration's length is found by it.
    EXPECT_EQ(decl[3].Stream, 0xFF);
    EXPECT_EQ(D3DXGetDeclVertexSize(decl, 0), 24u);
}

}  // namespace
