// The texture format of an effect image follows the format the screen is
// really drawn in, also in a window that takes the desktop's format.
#include <gtest/gtest.h>

#include "effect/effect_files.h"
#include "foundation/files/path_keys.h"
#include "media/d3d/presentation_parameters.h"
#include "platform/d3d9/fake/fake_d3d9.h"
#include "platform/win32/fake/memory_files.h"
#include "tests/support/fake_application.h"
#include "tests/media/d3d/image_fixtures.h"

namespace {

using namespace win;

class ImageFormatTest : public testsupport::FakeApplicationTest {};

// An image with alpha (A8R8G8B8) on a 16-bit screen becomes A4R4G4B4.
TEST_F(ImageFormatTest, AWindowOnA16BitDesktopGivesThe16BitFormats) {
    platform::fake::Files().WriteFile("\\game\\bmp\\effect\\arrow.png",
                                      imagetest::Str(imagetest::Encode(win::dximage::kFilePng, 16, 8,
                                                                       imagetest::Pattern(16, 8, true), true)));
    platform::fake::D3D9().SetDesktopMode(D3DDISPLAYMODE{1024, 576, 60, D3DFMT_R5G6B5});
    presentation_parameters().Windowed = TRUE;
    presentation_parameters().BackBufferFormat = D3DFMT_UNKNOWN;
    // The stored parameters may keep the format the window asked for (UNKNOWN);
    // the screen is drawn in the desktop's.
    MakeDevice()->params.BackBufferFormat = D3DFMT_UNKNOWN;
    EXPECT_EQ(GetImageTextureFormat(make_path(kPathKeyEffectTexture, "arrow")), D3DFMT_A4R4G4B4);
}

}  // namespace
