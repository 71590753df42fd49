// Models on the fake device: a device in a scene, two textures beside the
// models in \\game, loading and drawing helpers.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "media/d3d/d3d_application.h"
#include "media/mesh/d3d_object.h"
#include "platform/d3d9/fake/fake_d3d9.h"
#include "platform/win32/fake/memory_files.h"
#include "tests/support/fake_application.h"
#include "tests/media/d3d/image_fixtures.h"

namespace meshtest {

using platform::fake::D3D9;

// Opens a scene on a fresh fake device before each test, with two small textures already in the
// game folder, and closes it afterwards. TearDown ends the scene while the device still exists,
// then releases the models a test left alive, and only then lets the base class tear down. Tests
// write a model's text with Load and inspect the result through Container or DrawCalls.
class MeshModelTest : public testsupport::FakeApplicationTest {
protected:
    void SetUp() override {
        FakeApplicationTest::SetUp();
        MakeDevice();
        PutPng("stone.png");
        PutPng("@glass.png");
        D3DApplication::Get()->device->BeginScene();
    }
    void TearDown() override {
        if (D3DApplication::Get()) D3DApplication::Get()->device->EndScene();
        D3DObject_ReleaseAll();
        FakeApplicationTest::TearDown();
    }
    void Put(const std::string& name, const std::string& bytes) {
        platform::fake::Files().WriteFile("\\game\\" + name, bytes);
    }
    void PutPng(const std::string& name) {
        Put(name, imagetest::Str(imagetest::Encode(win::dximage::kFilePng, 4, 4, imagetest::Solid(4, 4, 0xFF808080u))));
    }
    D3DObject* Load(const std::string& name, const std::string& text) {
        Put(name, text);
        D3DObject* model = nullptr;
        // A failed load is reported with the log but does not end the test, so callers check the
        // returned pointer before using it.
        EXPECT_EQ(D3DObject::Load(("\\game\\" + name).c_str(), &model, D3DXMESH_MANAGED), D3D_OK) << Log();
        return model;
    }
    static D3DMesh* Container(D3DObject* m) {
        // Fits models shaped like QuadText, whose mesh hangs in the first child of the root.
        return static_cast<D3DMesh*>(m->root->pFrameFirstChild->pMeshContainer);
    }
    // The draw calls of Render(key): "SetMaterial", "SetTexture", "DrawIndexedPrimitive" with their arguments.
    std::vector<std::string> DrawCalls(D3DObject* m, int key) {
        // Drops the calls of loading and earlier draws, so the result holds this Render alone.
        D3D9().ClearCalls();
        EXPECT_EQ(m->Render(key), D3D_OK);
        std::vector<std::string> out;
        for (const auto& c : D3D9().calls())
            if (c.name == "DrawIndexedPrimitive") out.push_back("Draw " + c.args);
            else if (c.name == "SetTexture") out.push_back("SetTexture");
            else if (c.name == "SetMaterial") out.push_back("SetMaterial");
        return out;
    }
};

}  // namespace meshtest
