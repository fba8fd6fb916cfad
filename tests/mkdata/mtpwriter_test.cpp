/*
 * Checks the package writer's layout: "FORM", the big-endian size of everything after it, "MTP ",
 * then chunks each with a four-character id and big-endian size whose contents are little-endian
 * and padded to four bytes. The second test covers count overrides, omitted chunks, a forced form
 * size, extra chunks and shadow volumes.
 */
#include "mkdata/mtpwriter.h"

#include <gtest/gtest.h>

#include <string>

namespace {

uint32_t BE(const std::vector<uint8_t>& b, size_t at) {
    return static_cast<uint32_t>(b[at]) << 24 | b[at + 1] << 16 | b[at + 2] << 8 | b[at + 3];
}

}  // namespace

TEST(MtpWriter, ChunksAreBigEndianHeadersWithLittleEndianPaddedContents) {
    MkPackage p;
    p.azModels = {"box"};
    p.azVirModels = {"ab"};
    p.atInstances = {{8192, {0}}};
    p.atTextureTable = {{1, -1}};
    std::vector<uint8_t> b = MkPackage_Write(p);
    EXPECT_EQ(b, MkPackage_Write(p));
    EXPECT_EQ(std::string(b.begin(), b.begin() + 4), "FORM");
    EXPECT_EQ(BE(b, 4), b.size() - 8);
    EXPECT_EQ(std::string(b.begin() + 8, b.begin() + 12), "MTP ");
    // Walk: TEXF, PALF, MODS, BANM, VNAM, INST, "GTT ".
    const char* order[] = {"TEXF", "PALF", "MODS", "BANM", "VNAM", "INST", "GTT "};
    const uint32_t sizes[] = {4, 4, 8, 4, 4 + 4 + 3, 12, 12};
    size_t at = 12;
    for (size_t i = 0; i < std::size(order); ++i) {
        ASSERT_LE(at + 8, b.size());
        EXPECT_EQ(std::string(b.begin() + at, b.begin() + at + 4), order[i]);
        EXPECT_EQ(BE(b, at + 4), sizes[i]) << order[i];
        // MODS holds the one model "box", whose name starts 4 bytes into the chunk's contents.
        if (i == 2) {
            EXPECT_EQ(std::string(reinterpret_cast<const char*>(&b[at + 12])), "box");
        } else if (i == 4) {
            EXPECT_EQ(b[at + 8 + 11], 0);  // padding
        } else if (i == 5) {
            EXPECT_EQ(b[at + 8 + 1], 0x20);  // 8192, little-endian
        }
        // The size field excludes padding, so a content of 4 + 4 + 3 = 11 bytes occupies 12.
        at += 8 + ((sizes[i] + 3) & ~3u);
    }
    EXPECT_EQ(at, b.size());
}

TEST(MtpWriter, OverridesOmissionsAndShadowVolumes) {
    MkPackage p;
    p.azShadowVolumes = {"shadow"};
    p.anCount["MODS"] = 5;
    p.azOmit = {"TEXF", "PALF", "GTT "};
    p.nFormSize = 1000;
    p.atExtraChunks = {{"TEXF", {7}}};
    std::vector<uint8_t> b = MkPackage_Write(p);
    // TEXF is both omitted and given as an extra chunk; its one byte padded to 4 makes the last 12
    // bytes id, size and contents.
    EXPECT_EQ(std::string(b.end() - 12, b.end() - 8), "TEXF");  // an extra chunk is never omitted
    EXPECT_EQ(BE(b, 4), 1000u);
    EXPECT_EQ(std::string(b.begin() + 12, b.begin() + 16), "MODS");
    // MODS contents start at 12 + 8 = 20 and carry the overridden count 5 with no models; SVOL at
    // 24 shows those contents are 4 bytes.
    EXPECT_EQ(b[20], 5);
    EXPECT_EQ(std::string(b.begin() + 24, b.begin() + 28), "SVOL");
}
