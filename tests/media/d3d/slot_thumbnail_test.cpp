// A save slot's thumbnail written from a snapshot texture on the real device
// and read back into a texture that draws the same picture.
#include <gtest/gtest.h>

#include "foundation/files/save_slots.h"
#include "media/d3d/d3d_application.h"
#include "media/d3d/d3d_texture.h"
#include "media/d3d/slot_thumbnail.h"
#include "platform/win32/text.h"
#include "platform/win32/windows.h"
#include "tests/support/rendered_frame.h"
#include "tests/media/d3d/image_fixtures.h"

namespace {

using namespace imagetest;

class SlotThumbnail : public testsupport::OffscreenApplicationTest {
protected:
    static constexpr UINT kW = 64, kH = 64;
    SlotThumbnail() : OffscreenApplicationTest(kW, kH) {}
    void SetUp() override {
        OffscreenApplicationTest::SetUp();
        reset_save_slots_for_tests();
    }
    void TearDown() override {
        reset_save_slots_for_tests();
        OffscreenApplicationTest::TearDown();
    }
};

TEST_F(SlotThumbnail, WrittenFromTheSnapshotAndReadBack) {
    // The snapshot: a 64 x 64 picture, left half red, right half blue.
    std::vector<uint32_t> px(kW * kH);
    for (UINT y = 0; y < kH; ++y)
        for (UINT x = 0; x < kW; ++x) px[y * kW + x] = x < kW / 2 ? 0xFFFF0000u : 0xFF0000FFu;
    Bytes png = Encode(win::dximage::kFilePng, kW, kH, px);
    D3DTexture* snapshot = nullptr;
    ASSERT_EQ(D3D_CreateTextureFromMemory(png.data(), UINT(png.size()), &snapshot, 0, D3DFMT_A8R8G8B8,
                                          D3DPOOL_MANAGED, D3DX_FILTER_NONE, 0),
              D3D_OK);
    const std::string text = win::text::Utf8ToCp932("{漢字/かんじ}です[w]\r\n");
    EXPECT_EQ(save_slot_thumbnail(0, snapshot, true, text.c_str()), 0);
    snapshot->Release();
    // save001.bmp beside save001.dat in the save folder.
    EXPECT_NE(GetFileAttributesA(slot_thumbnail_path(0).c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_NE(slot_thumbnail_path(0).find("save\\save001.bmp"), std::string::npos);

    D3DTexture* read = nullptr;
    bool flag = false;
    std::string description;
    ASSERT_EQ(read_slot_thumbnail(0, &read, &flag, &description), 0);
    ASSERT_NE(read, nullptr);
    EXPECT_TRUE(flag);
    EXPECT_EQ(description, win::text::Utf8ToCp932("漢字です"));
    EXPECT_EQ(read->image_width, kW);
    EXPECT_EQ(read->image_height, kW * 576 / 1024);  // a 16:9 picture

    // Drawn over the frame, the picture's halves show.
    RECT dest{0, 0, LONG(kW), LONG(kH)};
    ASSERT_EQ(D3DTexture::Draw(read, dest, nullptr, 0xFFFFFFFF), D3D_OK);
    EXPECT_TRUE(testsupport::Near(Pixel(8, 8), 0xFF0000, 8)) << std::hex << Pixel(8, 8);
    EXPECT_TRUE(testsupport::Near(Pixel(56, 8), 0x0000FF, 8)) << std::hex << Pixel(56, 8);
    read->Release();

    // Another slot's file, or none, reads as no thumbnail.
    EXPECT_EQ(read_slot_thumbnail(1, &read, &flag, &description), 1);
    EXPECT_EQ(read, nullptr);
    EXPECT_EQ(description, "");
    // Without a snapshot the ".bmp" goes.
    EXPECT_EQ(save_slot_thumbnail(0, nullptr, false, ""), 2);
    EXPECT_EQ(GetFileAttributesA(slot_thumbnail_path(0).c_str()), INVALID_FILE_ATTRIBUTES);
}

}  // namespace
