/*
 * Checks that a forest description built through MkDesc_Build gives the same bytes as
 * MkForest_Write on the equivalent records, and that ForestFile_Scan and ForestFile_ReadRecord
 * read those records back. The description mixes a short tree line, a scatter line and a full tree
 * line, and the expected records follow the same order. A second test feeds broken descriptions
 * one at a time. Each one must fail, leave the output empty and give an error that starts with the
 * name and line.
 */
#include "mkdata/forestwriter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "environment/forestfile.h"
#include "mkdata/mkdesc.h"

namespace {

TEST(ForestWriter, DescriptionsGiveTheTreesInOrder) {
    std::vector<uint8_t> image;
    std::string error;
    // A short "tree X Y Z" gets angles 0, scale 1 and colour 0xFFFFFF, as the first expected
    // record shows. The full form adds three angles, three scales and a colour.
    ASSERT_TRUE(MkDesc_Build("f.desc", "forest\ntree 1 2 3\nscatter 3 4096 9 -5\ntree 4 5 6 0.5 0 1 2 2 3 0x10203\n",
                             &image, &error))
        << error;
    std::vector<ForestFileRecord> trees = {{{1, 2, 3}, {0, 0, 0}, {1, 1, 1}, 0xFFFFFF}};
    // The scatter line is expected to expand, in place between the two trees, to exactly
    // MkForest_Scatter's records for count 3, side 4096, seed 9 and z -5.
    for (const ForestFileRecord& r : MkForest_Scatter(3, 4096, 9, -5)) trees.push_back(r);
    trees.push_back({{4, 5, 6}, {0.5f, 0, 1}, {2, 2, 3}, 0x10203});
    EXPECT_EQ(image, MkForest_Write(trees));

    ForestFileInfo info{};
    ASSERT_EQ(ForestFile_Scan(image.data(), static_cast<int64_t>(image.size()), &info), FORESTFILE_SCAN_OK);
    // 1 tree + 3 scattered + 1 tree = 5 records.
    EXPECT_EQ(info.nRecords, 5);
    ForestFileRecord last;
    // Index 4 is the last, fully specified tree.
    ASSERT_TRUE(ForestFile_ReadRecord(image.data(), &info, 4, &last));
    EXPECT_EQ(last.afAngles[2], 1.0f);
    EXPECT_EQ(last.vScale.z, 3.0f);
    EXPECT_EQ(last.nLightColour, 0x10203);
    // Indices 1 to 3 are the scattered trees: x stays within half the side (4096 / 2 = 2048), and
    // z is the scatter's fixed -5.
    for (int64_t i = 1; i < 4; ++i) {
        ForestFileRecord r;
        ASSERT_TRUE(ForestFile_ReadRecord(image.data(), &info, i, &r));
        EXPECT_LE(std::abs(r.vPosition.x), 2048.0f);
        EXPECT_EQ(r.vPosition.z, -5.0f);
    }
}

TEST(ForestWriter, BrokenForestDescriptionsAreRefusedWithTheirLine) {
    const struct {
        const char* text;
        const char* error;
    } cases[] = {
        {"forest x\n", "f.desc:1: expected \"forest\""},
        {"forest\ntree 1 2\n", "f.desc:2: expected \"tree X Y Z"},
        {"forest\ntree 1 2 3 4\n", "f.desc:2: expected \"tree X Y Z"},
        {"forest\ntree 1 2 nan\n", "f.desc:2: a position must be a finite real"},
        {"forest\ntree 1 2 3 0 0 0 1 1 1 0x1000000\n", "f.desc:2: the colour must be an integer"},
        {"forest\nscatter 0 1 2 3\n", "f.desc:2: the count must be an integer from 1"},
        {"forest\nscatter 1 1 2\n", "f.desc:2: expected \"scatter COUNT SIDE SEED Z\""},
        {"forest\nbush 1 2 3\n", "f.desc:2: unknown statement \"bush\""},
    };
    for (const auto& c : cases) {
        // The output starts non-empty, so the emptiness check shows that a failed build clears it.
        std::vector<uint8_t> image{1};
        std::string error;
        EXPECT_FALSE(MkDesc_Build("f.desc", c.text, &image, &error)) << c.text;
        EXPECT_TRUE(image.empty());
        // Only the start of the error is compared, so the expected texts are prefixes of the full
        // messages.
        EXPECT_EQ(error.compare(0, std::string(c.error).size(), c.error), 0) << "got: " << error;
    }
}

}  // namespace
