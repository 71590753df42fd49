// Model instances on the fake device: sharing and private copies, material
// records and bounds made once per mesh, the layer table, the walk order of
// the layer draws, visibility, the stable depth sort, the clock, mirroring.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "field/model.h"
#include "media/d3d/d3d_application.h"
#include "media/d3d/d3d_transforms.h"
#include "platform/d3d9/fake/fake_d3d9.h"
#include "platform/win32/fake/memory_files.h"
#include "tests/media/mesh/mesh_fixtures.h"
#include "tests/support/fake_application.h"
#include "tests/media/d3d/image_fixtures.h"

namespace {

using field::CModel;
using field::SModelMaterial;
using platform::fake::D3D9;

// What the callbacks saw.
struct Trace {
    std::vector<std::string> draws;  // "<model tag>:<record>:<order>"
    std::vector<double> steps;
    int loads = 0;
    // Cull mode read from the device inside the latest draw callback, because the value after the
    // draw has already been restored.
    DWORD cull_seen = 0;
};

// Draw and update callbacks reach the trace through this pointer, since the tests pass null as the
// argument of those calls. It is set for the length of one test by SetUp and TearDown.
Trace* g_trace = nullptr;

std::string Tag(CModel* m) {
    // Models are told apart by their world x, set by the tests as a whole number.
    return std::to_string(int(std::lround(m->world._41)));
}

int DrawCallback(CModel* m, D3DFrame*, D3DMesh*, SModelMaterial* r, void*) {
    g_trace->draws.push_back(Tag(m) + ":" + std::to_string(r->index) + ":" + std::to_string(r->order));
    D3DApplication::Get()->device->GetRenderState(D3DRS_CULLMODE, &g_trace->cull_seen);
    return 1;
}

void UpdateCallback(CModel*, D3DFrame*, D3DMesh*, SModelMaterial*, void*, double step) {
    g_trace->steps.push_back(step);
}

// Material 0: layer 9 order 1, flag 1; material 1: layer 9 order 0, flag 2.
int PrepareCallback(CModel*, D3DFrame*, D3DMesh*, SModelMaterial* r, void* argument) {
    // The counter comes through the argument given to Load, not through g_trace, so this also
    // checks that Load hands its argument on.
    ++static_cast<Trace*>(argument)->loads;
    r->layer = 9;
    // The orders run against the record indices, so a walk by index and a walk by order give
    // different traces.
    r->order = r->index == 0 ? 1 : 0;
    r->flags = r->index == 0 ? 1u : 2u;
    r->draw = DrawCallback;
    r->update = UpdateCallback;
    return 0;
}

// Fixture with a fake device, an open scene, a fixed camera and a two-material mesh file. Models
// from Make belong to the list and are released in TearDown, so a test that ends one early must
// use Drop.
class ModelTest : public testsupport::FakeApplicationTest {
protected:
    void SetUp() override {
        FakeApplicationTest::SetUp();
        MakeDevice();
        g_trace = &trace;
        auto png = imagetest::Str(imagetest::Encode(win::dximage::kFilePng, 4, 4, imagetest::Solid(4, 4, 0xFF808080u)));
        platform::fake::Files().WriteFile("\\game\\stone.png", png);
        platform::fake::Files().WriteFile("\\game\\glass.png", png);
        // The mesh refers to both textures by name, and the files must exist before a test calls
        // Make.
        platform::fake::Files().WriteFile("\\game\\Quad.x", meshtest::QuadText("stone.png", "glass.png"));
        D3DApplication::Get()->device->BeginScene();
        // Looking along +z at the mesh (x 4..7 around 5.5).
        D3DXVECTOR3 eye(5.5f, 0, -20), at(5.5f, 0, 0), up(0, 1, 0);
        D3D_SetViewLookAt(&eye, &at, &up);
        D3D_SetPerspective(D3DX_PI / 4, 1024.0f / 576.0f, 1.0f, 100.0f);
        D3DVIEWPORT9 vp{0, 0, 1024, 576, 0.0f, 1.0f};
        D3D_SetViewport(&vp);
        // The combined matrix is refreshed last, once the view, projection and viewport it goes
        // with are in place.
        D3D_UpdateViewProjection();
    }
    void TearDown() override {
        // Models go first, while the device and the mesh objects they hold still exist; whatever
        // objects remain are released after the scene is closed.
        for (CModel* m : models) m->Release();
        models.clear();
        if (D3DApplication::Get()) D3DApplication::Get()->device->EndScene();
        D3DObject_ReleaseAll();
        g_trace = nullptr;
        FakeApplicationTest::TearDown();
    }
    CModel* Make(float x = 0, float z = 0, bool private_copy = false) {
        auto* m = new CModel;
        // A fatal assertion cannot be used in a function that returns a value, so a failed load is
        // reported and the model is still returned and owned by the list.
        EXPECT_EQ(m->Load("\\game\\Quad.x", PrepareCallback, &trace, nullptr, private_copy), D3D_OK) << Log();
        D3DXMATRIX w;
        D3DXMatrixTranslation(&w, x, 0, z);
        m->SetWorldMatrix(w);
        models.push_back(m);
        return m;
    }
    void Drop(CModel* m) {
        // Leaving the list before the release keeps TearDown from releasing the model a second
        // time. The model must be in the list, as erasing the end iterator is undefined.
        models.erase(std::find(models.begin(), models.end(), m));
        m->Release();
    }

    Trace trace;
    std::vector<CModel*> models;
};

// Holds for Quad.x, whose container hangs on the first child of the root. The hand-made models
// further down carry theirs on the root itself and cannot use this helper.
D3DMesh* Container(CModel* m) { return static_cast<D3DMesh*>(m->mesh->root->pFrameFirstChild->pMeshContainer); }

TEST_F(ModelTest, StaticMeshIsSharedAndPrivateCopiesShareTheRecords) {
    CModel* a = Make();
    CModel* b = Make(1);
    CModel* c = Make(2, 0, true);
    EXPECT_EQ(a->mesh, b->mesh);
    // One reference for each of the two models sharing the mesh; the private copy does not count
    // here.
    EXPECT_EQ(a->mesh->refs.load(), 2);
    EXPECT_NE(c->mesh, a->mesh);
    EXPECT_EQ(field::ModelMaterials(Container(c)), field::ModelMaterials(Container(a)));
    EXPECT_EQ(field::ModelBounds(c->mesh), field::ModelBounds(a->mesh));
    EXPECT_EQ(trace.loads, 2);  // once per non-empty record of the mesh, not per instance
    // Three models make two mesh objects: the one shared by a and b, and the copy of c.
    EXPECT_EQ(D3DObject_Count(), 2u);
    Drop(a);
    Drop(b);
    EXPECT_EQ(D3DObject_Count(), 1u);
    ASSERT_NE(field::ModelMaterials(Container(c)), nullptr);  // the copy keeps them alive
    EXPECT_EQ(field::ModelMaterials(Container(c))->records.size(), 2u);
    Drop(c);
    EXPECT_EQ(D3DObject_Count(), 0u);
}

TEST_F(ModelTest, RecordsBoundsAndLayerTable) {
    CModel* m = Make();
    auto* array = field::ModelMaterials(Container(m));
    ASSERT_NE(array, nullptr);
    ASSERT_EQ(array->records.size(), 2u);
    EXPECT_EQ(array->records[0].vertices.size(), 4u);
    EXPECT_EQ(array->records[1].vertices.size(), 3u);
    // Record centres are in the mesh's own space: 0 and 1.5 here, without the 5 of the root frame
    // that the bounds below include.
    EXPECT_NEAR(array->records[0].center.x, 0.0f, 1e-6);
    EXPECT_NEAR(array->records[1].center.x, 1.5f, 1e-6);
    field::SModelBounds* b = field::ModelBounds(m->mesh);
    ASSERT_NE(b, nullptr);
    EXPECT_NEAR(b->minimum.x, 4.0f, 1e-5);  // the root frame moves the mesh by 5
    EXPECT_NEAR(b->maximum.x, 7.0f, 1e-5);
    EXPECT_NEAR(b->center.x, 5.5f, 1e-5);
    // The radius is half the diagonal of a flat box 3 wide and 2 high: sqrt(9 + 4) / 2, about
    // 1.80.
    EXPECT_NEAR(b->radius, std::sqrt(13.0f) / 2, 1e-5);
    // The table keeps the highest order used in a layer. The records have orders 1 and 0 there, so
    // the entry is 1, while -1 stands for a layer without records.
    EXPECT_EQ(b->layerMax[9], 1);
    EXPECT_EQ(field::GetModelLayerMax(9), 1);
    EXPECT_EQ(field::GetModelLayerMax(1), -1);
    EXPECT_EQ(field::GetModelLayerMax(32), -1);
    Drop(m);
    // The answer depends on the living models: once the last one using the layer is gone, it falls
    // back to -1.
    EXPECT_EQ(field::GetModelLayerMax(9), -1);
}

TEST_F(ModelTest, AllOrdersDrawOrderByOrderAcrossModelsInListOrder) {
    Make(0);
    Make(1);
    field::DrawModelLayer(9, field::kAllOrders, 0xFFFFFFFFu, nullptr);
    // Order 0 is drawn for both models before order 1 begins. Record 1 has order 0, so it comes
    // first in each model.
    EXPECT_EQ(trace.draws, (std::vector<std::string>{"0:1:0", "1:1:0", "0:0:1", "1:0:1"}));
    trace.draws.clear();
    field::DrawModelLayer(9, 1, 0xFFFFFFFFu, nullptr);
    EXPECT_EQ(trace.draws, (std::vector<std::string>{"0:0:1", "1:0:1"}));
    trace.draws.clear();
    field::DrawModelLayer(9, field::kAllOrders, 2u, nullptr);  // the mask picks material 1 only
    EXPECT_EQ(trace.draws, (std::vector<std::string>{"0:1:0", "1:1:0"}));
    trace.draws.clear();
    field::DrawModelLayer(3, field::kAllOrders, 0xFFFFFFFFu, nullptr);  // unused layer
    // The draw of layer 3 must have added nothing, because the trace is not cleared before the
    // next check. Without kDrawn the second model is skipped, which leaves one entry from the
    // first.
    models[1]->flags &= ~CModel::kDrawn;
    field::DrawModelLayer(9, 0, 0xFFFFFFFFu, nullptr);
    EXPECT_EQ(trace.draws, (std::vector<std::string>{"0:1:0"}));
}

TEST_F(ModelTest, VisibilityCases) {
    struct Case {
        const char* name;
        float x, z;
        DWORD fog;
        float fog_end;
        bool visible;
    };
    // The eye is at z -20, so a model at z 0 is 20 away: a fog end of 10 hides it and one of 50
    // does not. At z 200 the distance is 220, past the far plane at 100.
    const Case cases[] = {
        {"in front", 0, 0, 0, 0, true},
        {"beyond the far plane", 0, 200, 0, 0, false},
        {"behind the camera", 0, -40, 0, 0, false},
        {"far to the side", 300, 0, 0, 0, false},
        {"partly on screen", 11, 0, 0, 0, true},
        {"beyond the fog end", 0, 0, 1, 10.0f, false},
        {"inside the fog", 0, 0, 1, 50.0f, true},
    };
    CModel* m = Make();
    IDirect3DDevice9* dev = D3DApplication::Get()->device;
    for (const auto& c : cases) {
        D3DXMATRIX w;
        D3DXMatrixTranslation(&w, c.x, 0, c.z);
        m->SetWorldMatrix(w);
        DWORD fog_end;
        // Direct3D takes float render states as the bits of the float in a DWORD; a plain
        // conversion would pass the integer 10 instead of 10.0f.
        std::memcpy(&fog_end, &c.fog_end, 4);
        dev->SetRenderState(D3DRS_FOGENABLE, c.fog);
        dev->SetRenderState(D3DRS_FOGEND, fog_end);
        EXPECT_EQ(m->IsVisible(), c.visible) << c.name;
    }
    dev->SetRenderState(D3DRS_FOGENABLE, 0);
    // The reflection pass mirrors y in the projection: a model just in front
    // of the camera (its box reaching the near plane) stays visible.
    D3DXMATRIX front, projection, mirrored;
    // At z -18 the mesh is 2 in front of the eye, with the near plane at 1.
    D3DXMatrixTranslation(&front, 0, 0, -18);
    m->SetWorldMatrix(front);
    D3D_GetTransform(D3DTS_PROJECTION, &projection);
    mirrored = projection;
    mirrored._22 = -mirrored._22;
    D3D_SetTransform(D3DTS_PROJECTION, &mirrored);
    EXPECT_TRUE(m->IsVisible()) << "mirrored projection";
    // With the normal projection back, the empty trace below comes from the distance alone, for
    // the plain and the sorted draw alike.
    D3D_SetTransform(D3DTS_PROJECTION, &projection);
    D3DXMATRIX w;
    D3DXMatrixTranslation(&w, 0, 0, 200);
    m->SetWorldMatrix(w);
    field::DrawModelLayer(9, field::kAllOrders, 0xFFFFFFFFu, nullptr);
    field::DrawModelLayerSorted(true, 9, field::kAllOrders, 0xFFFFFFFFu, nullptr);
    EXPECT_TRUE(trace.draws.empty());
}

TEST_F(ModelTest, SortedDrawIsStableByDepth) {
    Make(1, 10);
    Make(2, 30);
    Make(3, 10);
    field::DrawModelLayerSorted(true, 9, 1, 0xFFFFFFFFu, nullptr);
    // True draws from far to near: model 2 at z 30 comes first, then 1 and 3, which tie at z 10
    // and keep their list order.
    EXPECT_EQ(trace.draws, (std::vector<std::string>{"2:0:1", "1:0:1", "3:0:1"}));
    trace.draws.clear();
    field::DrawModelLayerSorted(false, 9, 1, 0xFFFFFFFFu, nullptr);
    // Near to far is the exact reverse, ties included, so model 3 now comes before model 1.
    EXPECT_EQ(trace.draws, (std::vector<std::string>{"3:0:1", "1:0:1", "2:0:1"}));
    trace.draws.clear();
    // All orders: each order is its own sorted pass.
    field::DrawModelLayerSorted(true, 9, field::kAllOrders, 0xFFFFFFFFu, nullptr);
    EXPECT_EQ(trace.draws, (std::vector<std::string>{"2:1:0", "1:1:0", "3:1:0", "2:0:1", "1:0:1", "3:0:1"}));
}

TEST_F(ModelTest, DefaultDrawSetsMaterialTextureAndDrawsTheSubset) {
    CModel* m = Make();
    // Without a draw callback a record falls back to the built-in drawing. The records belong to
    // the mesh, so this would change every model sharing it.
    for (auto& r : field::ModelMaterials(Container(m))->records) r.draw = nullptr;
    // Loading has already made device calls; they are dropped so that the list holds those of the
    // draw.
    D3D9().ClearCalls();
    // Order 0 matches a single record, which is why each of the three calls is expected once.
    field::DrawModelLayer(9, 0, 0xFFFFFFFFu, nullptr);
    std::vector<std::string> seen;
    for (const auto& c : D3D9().calls())
        if (c.name == "SetMaterial" || c.name == "SetTexture" || c.name == "DrawIndexedPrimitive") seen.push_back(c.name);
    EXPECT_EQ(seen, (std::vector<std::string>{"SetMaterial", "SetTexture", "DrawIndexedPrimitive"}));
}

TEST_F(ModelTest, MirroredModelsDrawWithCullingFlippedAndRestored) {
    CModel* m = Make();
    IDirect3DDevice9* dev = D3DApplication::Get()->device;
    dev->SetRenderState(D3DRS_CULLMODE, D3DCULL_CCW);
    m->flags |= CModel::kMirrored;
    field::DrawModelLayer(9, 0, 0xFFFFFFFFu, nullptr);
    // The callback sees the flipped mode during the draw, and the device has the old one again
    // afterwards.
    EXPECT_EQ(trace.cull_seen, DWORD(D3DCULL_CW));
    DWORD now = 0;
    dev->GetRenderState(D3DRS_CULLMODE, &now);
    EXPECT_EQ(now, DWORD(D3DCULL_CCW));
    // Culling that is switched off has no opposite, so a mirrored model leaves it as it is.
    dev->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    field::DrawModelLayer(9, 0, 0xFFFFFFFFu, nullptr);
    EXPECT_EQ(trace.cull_seen, DWORD(D3DCULL_NONE));
}

TEST_F(ModelTest, AdvanceStepsAndTheGlobalClock) {
    CModel* m = Make();
    m->speed = 2.0;
    ASSERT_EQ(m->Advance(0.5, 0, nullptr), 0);  // mask 0: no material callback
    EXPECT_TRUE(trace.steps.empty());
    // The model's clock moves by step times speed, 0.5 x 2 = 1.0, even when the mask keeps the
    // callbacks from running.
    EXPECT_DOUBLE_EQ(m->clock, 1.0);
    m->Advance(0.25, 0xFFFFFFFFu, nullptr);
    EXPECT_EQ(trace.steps, (std::vector<double>{0.5, 0.5}));  // both records, speed x step
    trace.steps.clear();
    m->flags |= CModel::kGlobalClock;
    // With kGlobalClock the step is the model clock minus the model's own clock, and the 0.25
    // passed in is not used. Being 10 ahead would give a negative step, which is raised to 0.
    m->clock = field::GetModelClock() + 10;  // ahead of the model clock
    m->Advance(0.25, 0xFFFFFFFFu, nullptr);
    EXPECT_EQ(trace.steps, (std::vector<double>{0.0, 0.0}));  // never a negative step
    trace.steps.clear();
    field::SetModelTimeScale(2.0);
    double before = field::GetModelClock();
    // Starting level with the model clock makes the gain exact: 0.5 at time scale 2 is 1.0.
    m->clock = before;
    field::UpdateModelAnimation(0.5, nullptr);
    // The scale is global and would outlast this test, so it is put back before the checks.
    field::SetModelTimeScale(1.0);
    EXPECT_DOUBLE_EQ(field::GetModelClock(), before + 1.0);
    EXPECT_EQ(trace.steps, (std::vector<double>{2.0, 2.0}));  // clock gain 1.0 x speed 2
}

TEST_F(ModelTest, EnumerationStopsAtZero) {
    CModel* m = Make();
    struct Count {
        // With stop_at at -1 no record count can match, so the walk runs to its end.
        int frames = 0, containers = 0, records = 0, stop_at = -1;
    } count;
    auto cb = [](CModel*, D3DFrame*, D3DMesh* c, SModelMaterial* r, void* a) {
        auto* n = static_cast<Count*>(a);
        // The innermost pointer that is not null tells what is being visited: a record, else a
        // container, else a frame.
        int& k = r ? n->records : c ? n->containers : n->frames;
        ++k;
        return r && n->records == n->stop_at ? 0 : 1;
    };
    EXPECT_EQ(m->EnumMaterials(cb, &count), 1);
    EXPECT_EQ(count.frames, 2);
    EXPECT_EQ(count.containers, 1);
    EXPECT_EQ(count.records, 2);
    Count stop;
    stop.stop_at = 1;
    // Returning 0 at the first record ends the walk, and the 0 is passed on as the result; the
    // second record is not visited.
    EXPECT_EQ(m->EnumMaterials(cb, &stop), 0);
    EXPECT_EQ(stop.records, 1);
}

TEST_F(ModelTest, BoundingBoxFollowsTheWorldMatrix) {
    CModel* m = Make(0, 10);
    m->Advance(0, 0, nullptr);
    D3DXVECTOR3 low, high;
    ASSERT_EQ(m->GetBoundingBox(&low, &high), D3D_OK);
    EXPECT_NEAR(low.x, 4.0f, 1e-5);
    EXPECT_NEAR(high.x, 7.0f, 1e-5);
    // The world matrix adds its z of 10 to a mesh lying at z 0, while x keeps the 4 to 7 given by
    // the root frame.
    EXPECT_NEAR(low.z, 10.0f, 1e-5);
    EXPECT_NEAR(high.y, 1.0f, 1e-5);
}

TEST_F(ModelTest, FailedLoadKeepsNoMesh) {
    auto* m = new CModel;
    EXPECT_LT(m->Load("\\game\\none.x", nullptr, nullptr, nullptr, false), 0);
    EXPECT_EQ(m->mesh, nullptr);
    // A model without a mesh can still be asked and answers false. It is not in the fixture's
    // list, so the test releases it itself.
    EXPECT_FALSE(m->IsVisible());
    m->Release();
}

}  // namespace

namespace {

// A one-container model made by hand with a mesh of the given index format,
// registered under a name so that a model load shares it.
D3DObject* HandMadeModel(const char* name, DWORD options, const std::vector<uint32_t>& indices, DWORD vertices) {
    ID3DXMesh* mesh = nullptr;
    DWORD faces = DWORD(indices.size() / 3);
    if (FAILED(D3DXCreateMeshFVF(faces, vertices, options, D3DFVF_XYZ, D3DApplication::Get()->device, &mesh)))
        return nullptr;
    void* vb = nullptr;
    mesh->LockVertexBuffer(0, &vb);
    auto* p = static_cast<D3DXVECTOR3*>(vb);
    // Vertex i lies at x = i, so the centre of a record can be worked out from its indices.
    for (DWORD i = 0; i < vertices; ++i) p[i] = D3DXVECTOR3(float(i), 0, 0);
    mesh->UnlockVertexBuffer();
    void* ib = nullptr;
    mesh->LockIndexBuffer(0, &ib);
    // The locked buffer has to be filled in the width the mesh was created with, or the indices
    // would be misread.
    for (size_t i = 0; i < indices.size(); ++i)
        if (options & D3DXMESH_32BIT) static_cast<uint32_t*>(ib)[i] = indices[i];
        else static_cast<uint16_t*>(ib)[i] = uint16_t(indices[i]);
    mesh->UnlockIndexBuffer();
    DWORD* attributes = nullptr;
    mesh->LockAttributeBuffer(0, &attributes);
    // Every face goes to subset 0, which matches the single material set up below.
    for (DWORD f = 0; f < faces; ++f) attributes[f] = 0;
    mesh->UnlockAttributeBuffer();
    auto* container = new D3DMesh;
    container->MeshData.Type = D3DXMESHTYPE_MESH;
    container->MeshData.pMesh = mesh;
    container->NumMaterials = 1;
    container->pMaterials = new D3DXMATERIAL[1];
    container->pMaterials[0].pTextureFilename = nullptr;
    container->textures.assign(1, nullptr);
    container->textures2.assign(1, nullptr);
    auto* frame = new D3DFrame;
    frame->pMeshContainer = container;
    auto* object = new D3DObject;
    object->root = frame;
    object->name = name;
    object->UpdateFrames();
    return object;
}

TEST_F(ModelTest, WideIndicesAreReadAndIndicesOutsideTheMeshRefused) {
    // The indices are out of order and repeat 2 and 3, while the record is expected to list each
    // vertex once, ascending. Read as 16-bit values, the first six would be 0, 0, 2, 0, 3, 0 and
    // vertex 1 would be lost.
    D3DObject* wide = HandMadeModel("Wide.x", D3DXMESH_MANAGED | D3DXMESH_32BIT, {0, 2, 3, 3, 2, 1}, 4);
    ASSERT_NE(wide, nullptr);
    auto* m = new CModel;
    ASSERT_EQ(m->Load("\\game\\Wide.x", nullptr, nullptr, nullptr, false), D3D_OK) << Log();
    // No file of this name was written; the load finds the registered object by the last part of
    // the path.
    ASSERT_EQ(m->mesh, wide);
    auto* array = field::ModelMaterials(static_cast<D3DMesh*>(wide->root->pMeshContainer));
    ASSERT_NE(array, nullptr);
    EXPECT_EQ(array->records[0].vertices, (std::vector<uint32_t>{0, 1, 2, 3}));
    EXPECT_NEAR(array->records[0].center.x, 1.5f, 1e-6);
    m->Release();
    // The model's reference and the one from HandMadeModel are separate, so both are released
    // here.
    wide->Release();

    // Index 9 is past the last vertex, 2. The load has to fail with a message naming both numbers,
    // not read beyond the vertex buffer.
    D3DObject* bad = HandMadeModel("Bad.x", D3DXMESH_MANAGED, {0, 1, 9}, 3);
    ASSERT_NE(bad, nullptr);
    auto* n = new CModel;
    EXPECT_EQ(n->Load("\\game\\Bad.x", nullptr, nullptr, nullptr, false), E_FAIL);
    EXPECT_NE(Log().find("CModel::Load: index 9 outside 3 vertices"), std::string::npos) << Log();
    n->Release();
    bad->Release();
}

}  // namespace
