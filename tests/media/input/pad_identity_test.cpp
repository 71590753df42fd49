/*
 * Checks the stored form of a pad choice by encoding and decoding it. The length alone tells the
 * two kinds apart: 16 bytes hold an instance GUID, four bytes hold an XInput user.
 */
#include <gtest/gtest.h>

#include <SDL.h>

#include "media/input/pad_identity.h"
#include "platform/dinput/real/sdl_input.h"

namespace {

TEST(PadIdentity, SixteenBytesAreTheInstanceAndFourTheXInputUser) {
    SDL_JoystickGUID model;
    for (int i = 0; i < 16; ++i) model.data[i] = Uint8(0xA0 + i);
    win::GUID instance = win::backend::sdl::PadInstanceGuid(model, 1, "/dev/input/event3");
    std::string stored = encode_pad_identity(instance);
    ASSERT_EQ(stored.size(), 16u);
    // The stored bytes are SDL's GUID bytes with the last four replaced.
    EXPECT_EQ(stored.substr(0, 12), std::string(reinterpret_cast<const char*>(model.data), 12));
    // The replaced bytes hold what tells one pad from another of the same model.
    EXPECT_NE(stored.substr(12), std::string(reinterpret_cast<const char*>(model.data) + 12, 4));
    PadChoice c = decode_pad_identity(stored.data(), stored.size());
    EXPECT_TRUE(c.hasInstance);
    EXPECT_TRUE(c.instance == instance);
    EXPECT_EQ(c.xinputUser, 0xFFFFFFFFu);

    // The u suffix selects the overload for a user number; it is stored lowest byte first.
    std::string user = encode_pad_identity(2u);
    EXPECT_EQ(user, std::string("\x02\x00\x00\x00", 4));
    c = decode_pad_identity(user.data(), user.size());
    EXPECT_FALSE(c.hasInstance);
    EXPECT_EQ(c.xinputUser, 2u);
}

TEST(PadIdentity, OtherSizesAndUsersAreNoChoice) {
    const unsigned char bytes[20] = {7};
    // Any other length yields no instance and the user 0xFFFFFFFF, which means none.
    for (size_t size : {0u, 3u, 5u, 15u, 17u, 20u}) {
        PadChoice c = decode_pad_identity(bytes, size);
        EXPECT_FALSE(c.hasInstance) << size;
        EXPECT_EQ(c.xinputUser, 0xFFFFFFFFu) << size;
    }
    // Four bytes are a valid length, but users end at 3.
    std::string four = encode_pad_identity(4u);
    EXPECT_EQ(decode_pad_identity(four.data(), 4).xinputUser, 0xFFFFFFFFu);
    EXPECT_FALSE(decode_pad_identity(nullptr, 16).hasInstance);
}

}  // namespace
