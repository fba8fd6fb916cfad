// Input recording descriptions: frames as the player input plays them back,
// pressed controls in their four channels, and broken ones refused.
#include <gtest/gtest.h>

#include <bit>
#include <string>
#include <vector>

#include "humans/human.h"
#include "humans/player/humanplayerinput.h"
#include "mkdata/mkdesc.h"

namespace {

// Frames lie back to back, HUMANPLAYERINPUT_FRAME_SIZE bytes each, and channel c is a
// little-endian float at 4c bytes into its frame.
float Channel(const std::vector<uint8_t>& image, size_t frame, int32_t channel) {
    const size_t at = frame * HUMANPLAYERINPUT_FRAME_SIZE + 4 * size_t(channel);
    uint32_t bits = 0;
    for (int32_t b = 0; b < 4; ++b) bits |= uint32_t(image[at + size_t(b)]) << (8 * b);
    return std::bit_cast<float>(bits);
}

TEST(MkInput, FramesCarryTheirChannelsAndThePressedControls) {
    std::vector<uint8_t> image;
    std::string error;
    // A frames line gives a count, then channel/value pairs, then optionally "pressed" and two
    // words; "frames 2 4 1 0 -0.25" yields two identical frames with channel 4 at 1 and channel 0
    // at -0.25.
    ASSERT_TRUE(MkDesc_Build("i.desc", "input\nframes 2 4 1 0 -0.25\nframes 1 pressed 0x80000 0x10002\n", &image,
                             &error))
        << error;
    // Frame counts add up: 2 + 1 gives three frames.
    ASSERT_EQ(image.size(), size_t(3 * HUMANPLAYERINPUT_FRAME_SIZE));
    for (size_t f = 0; f < 2; ++f) {
        EXPECT_EQ(Channel(image, f, HUMANPLAYERINPUT_CHANNEL_MOVE_FORWARDS), 1.0f);
        EXPECT_EQ(Channel(image, f, HUMANPLAYERINPUT_CHANNEL_TURN), -0.25f);
        EXPECT_EQ(Channel(image, f, HUMANPLAYERINPUT_CHANNEL_FIRE), 0.0f);
    }
    float last[HUMANPLAYERINPUT_FRAME_SIZE / 4];
    for (int32_t c = 0; c < HUMANPLAYERINPUT_FRAME_SIZE / 4; ++c) last[c] = Channel(image, 2, c);
    // The first pressed word lands in the low 32 bits and the second in the high: 0x80000 and
    // 0x10002 read back as 0x0001000200080000.
    EXPECT_EQ(HumanPlayerInput_GetPressed(last), 0x0001000200080000ull);
    // Each frames line starts from cleared channels; the movement of the first two frames does not
    // carry into the third.
    EXPECT_EQ(last[HUMANPLAYERINPUT_CHANNEL_MOVE_FORWARDS], 0.0f);
}

// A weapon channel left out asks for no weapon, as the live controls leave
// it: 0 would name the first weapon type and keep it in the player's hand.
TEST(MkInput, TheWeaponAskedForIsNoneUnlessGiven) {
    std::vector<uint8_t> image;
    std::string error;
    ASSERT_TRUE(MkDesc_Build("i.desc", "input\nframes 1 6 1\nframes 1 13 2\nframes 1 13 0\n", &image, &error))
        << error;
    ASSERT_EQ(image.size(), size_t(3 * HUMANPLAYERINPUT_FRAME_SIZE));
    // Frame 0 does not name channel 13 and so holds -1; frames 1 and 2 name it and keep their
    // value, 0 included.
    EXPECT_EQ(Channel(image, 0, HUMAN_CHANNEL_SELECT_WEAPON), -1.0f);
    EXPECT_EQ(Channel(image, 1, HUMAN_CHANNEL_SELECT_WEAPON), 2.0f);
    EXPECT_EQ(Channel(image, 2, HUMAN_CHANNEL_SELECT_WEAPON), 0.0f);
}

TEST(MkInput, BrokenDescriptionsAreRefusedWithTheirLine) {
    const struct {
        const char* text;
        const char* error;
    } cases[] = {
        {"input\n", "i.desc:1: a recording needs frames"},
        {"input\nframes 0\n", "i.desc:2: the frame count must be an integer from 1 to 36000, not \"0\""},
        {"input\nframes 1 4\n", "i.desc:2: channel \"4\" needs its value"},
        {"input\nframes 1 56 1\n", "i.desc:2: the channel must be an integer from 0 to 55, not \"56\""},
        {"input\nframes 1 pressed 1\n", "i.desc:2: expected \"pressed WORD1 WORD2\" at the end"},
        {"input\nframes 36000\nframes 1\n", "i.desc:3: a recording has at most 36000 frames"},
        {"input\nhold 1\n", nullptr},
    };
    for (const auto& c : cases) {
        std::vector<uint8_t> image;
        std::string error;
        EXPECT_FALSE(MkDesc_Build("i.desc", c.text, &image, &error)) << c.text;
        // A refused description leaves no partial image behind.
        EXPECT_TRUE(image.empty());
        if (c.error) {
            EXPECT_EQ(error.rfind(c.error, 0), 0u) << error;
        }
    }
}

}  // namespace
