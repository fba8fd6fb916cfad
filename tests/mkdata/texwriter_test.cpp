// The texture-layer file writers and their text descriptions.
#include "mkdata/texwriter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// The text form and the struct filled in by hand must give the same bytes, and text after "#" is
// skipped. The file is a 32-byte header followed by rows of bytesperrow bytes. Here the two 16-bit
// pixels take 4 of the 6 bytes, low byte first, and the last 2 bytes are zero.
TEST(TexWriter, DescriptionsGiveTheWritersFiles) {
    MkTexture t;
    t.nType = 11;
    t.nFormat = 2;
    t.nWidth = 2;
    t.nHeight = 1;
    t.nBytesPerRow = 6;
    t.nFlags = 0x40;
    t.nOption = 3;
    t.anPixels = {0x8001, 0x8002};
    std::vector<uint8_t> image;
    ASSERT_EQ(MkTexture_FromText("type 11 # flagged\nformat 2\nsize 2 1\nbytesperrow 6\nflags 0x40\noption 3\n"
                                 "pixels 0x8001\npixels 0x8002\n",
                                 &image),
              "");
    EXPECT_EQ(image, MkTexture_Write(t));
    EXPECT_EQ(image.size(), 32u + 6u);
    EXPECT_EQ(std::string(image.begin(), image.begin() + 4), "VANE");
    EXPECT_EQ(image[32], 0x01);
    EXPECT_EQ(image[33], 0x80);
    EXPECT_EQ(image[36], 0) << "rows padded with zeros";

    // A single listed colour still gives a 1040-byte palette file, and the colours start at byte
    // 16.
    MkPalette p;
    p.nCount = 16;
    p.anColours = {0x102030};
    ASSERT_EQ(MkPalette_FromText("count 16\ncolours 0x102030\n", &image), "");
    EXPECT_EQ(image, MkPalette_Write(p));
    ASSERT_EQ(image.size(), 1040u);
    EXPECT_EQ(image[16], 0x30) << "blue first";
    EXPECT_EQ(image[18], 0x10);
}

// Faults come back as text that starts with the line number. Lines count from 1 and include blank
// ones. A failed parse always leaves the image empty.
TEST(TexWriter, FaultsNameTheLine) {
    struct Case {
        const char* text;
        bool palette;
        const char* fault;
    } cases[] = {
        {"type 3\n", false, "1: the type is 2 or 11"},
        {"size 2\n", false, "1: \"size\" takes 2 value(s)"},
        {"\nformat x\n", false, "2: \"x\" is not an integer"},
        {"bytesperrow 70000\n", false, "1: bytes per row out of range"},
        {"size 70000 1\n", false, "1: size out of range"},
        {"colour 1\n", true, "1: unknown statement \"colour\""},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> image;
        EXPECT_EQ(c.palette ? MkPalette_FromText(c.text, &image) : MkTexture_FromText(c.text, &image), c.fault)
            << c.text;
        EXPECT_TRUE(image.empty());
    }
}
