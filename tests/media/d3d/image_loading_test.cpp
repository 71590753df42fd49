// The image-loading switch: on inside a scope, the previous state back after it.
#include <gtest/gtest.h>

#include "media/d3d/image_loading.h"

namespace {

TEST(ImageLoading, ScopesSwitchItOnAndPutThePreviousStateBack) {
    EXPECT_FALSE(image_loading_state());
    {
        ImageLoadingScope outer;
        EXPECT_TRUE(image_loading_state());
        {
            ImageLoadingScope inner;
            EXPECT_TRUE(image_loading_state());
        }
        EXPECT_TRUE(image_loading_state()) << "the inner scope restores on, not off";
    }
    EXPECT_FALSE(image_loading_state());
}

}  // namespace
