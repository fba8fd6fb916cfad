// Graph and cover descriptions: the graph and cover modules' writers lay them
// out, and broken ones are refused with their line.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "ai/graph.h"
#include "foundation/tvf.h"
#include "mkdata/mkdesc.h"

namespace {

// The expected bytes are built by calling the graph module's own stream writers with the values
// the description gives, so the builder must match those writers byte for byte and in the same
// call order: capacity first, then each node, then each link.
TEST(MkGraph, DescriptionsAreWrittenWithTheGraphWriter) {
    std::vector<uint8_t> image;
    std::string error;
    // A node line gives its id, X Y Z, two reals and an optional trailing text, so "node 2 1 2 3
    // 0.5 1.5 1|2" becomes id 2 at (1,2,3) with 0.5, 1.5 and "1|2", and node 4 gets 0, 1 and an
    // empty text.
    ASSERT_TRUE(MkDesc_Build("g.desc", "graph\ncapacity 10\nnode 2 1 2 3 0.5 1.5 1|2\nnode 4 0 0 0 0 1\nlink 2 4 3\n",
                             &image, &error))
        << error;
    GraphStream expected;
    // The expected stream starts with four fixed bytes before any item, so the built image must
    // begin with the same four.
    for (uint8_t b : {0xCC, 0xDD, 0xEE, 0xFF}) expected.aData.push_back(b);
    const int32_t capacity = 10;
    // The capacity is stored as a four-byte int32 item under the name "nMaxNodes".
    Graph_SaveGraphStreamItem(&expected, "nMaxNodes", GRAPHSTREAM_INT32, &capacity, 4);
    const Real64x3 a{1, 2, 3}, b{0, 0, 0};
    // The -1, 0.0f and 0 after the two reals are not in the description, so the builder must
    // supply these same values for every node.
    Graph_SaveGraphStreamNodeItems(&expected, 2, &a, 0.5f, 1.5f, -1, 0.0f, 0, "1|2");
    Graph_SaveGraphStreamNodeItems(&expected, 4, &b, 0.0f, 1.0f, -1, 0.0f, 0, "");
    // The link's three numbers pass through in the order written: from node 2 to node 4 with 3.
    Graph_SaveGraphStreamLinkItems(&expected, 2, 4, 3);
    EXPECT_EQ(image, expected.aData);
}

TEST(MkGraph, BrokenDescriptionsAreRefusedWithTheirLine) {
    const struct {
        const char* text;
        const char* error;
    } cases[] = {
        {"graph\nnode 1 0 0 0 0 1\n", "g.desc:1: a graph needs \"capacity N\""},
        {"graph\ncapacity 2001\n", "g.desc:2: the capacity must be an integer from 0 to 2000"},
        {"graph\ncapacity 10\nnode 2000 0 0 0 0 1\n", "g.desc:3: the node id must be an integer from 0 to 1999"},
        {"graph\ncapacity 10\nnode 1 0 0 0 0 1\nnode 1 0 0 0 0 1\n", "g.desc:4: node 1 is given twice"},
        {"graph\ncapacity 10\nnode 1 0 0 0 0 1\nlink 1 2\n", "g.desc:4: a link joins two nodes given before it"},
        {"graph\ncapacity 10\nnode 1 0 0 0 0 1\nlink 1 1\n", "g.desc:4: a link joins two nodes given before it"},
        {"graph\ncapacity 10\nedge 1 2\n", "g.desc:3: unknown statement \"edge\" in a graph description"},
    };
    for (const auto& c : cases) {
        std::vector<uint8_t> image;
        std::string error;
        EXPECT_FALSE(MkDesc_Build("g.desc", c.text, &image, &error)) << c.text;
        EXPECT_EQ(error.rfind(c.error, 0), 0u) << error;
    }
}

// Assembles four bytes least significant first, so the check does not depend on the host's byte
// order.
uint32_t LE32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

TEST(MkCover, DescriptionsGiveOneRecordPerItemInOrder) {
    std::vector<uint8_t> image;
    std::string error;
    // A masks line sets consecutive directions from the one it names: "masks 30 1 15" gives
    // direction 30 mask 1 and direction 31 mask 15. Item 1999 has no masks and stays all zero, and
    // item 3's two masks lines both apply.
    ASSERT_TRUE(MkDesc_Build("c.desc", "cover\nitem 7\nmasks 30 1 15\nitem 1999\nitem 3\nmasks 0 2\nmasks 2 4\n",
                             &image, &error))
        << error;
    ASSERT_EQ(TVF_CheckImage(image.data(), image.size()), TVF_IMAGE_OK);
    ASSERT_TRUE(TVF_IsContainer(image.data()));
    EXPECT_EQ(TVF_GetContainerType(image.data()), TVF_MakeId("AICC"));
    const TVFChunk* c = TVF_GetFirstChunk(image.data());
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(TVF_GetChunkId(c), TVF_MakeId("AICH"));
    const auto* header = static_cast<const uint8_t*>(TVF_GetChunkData(c, image.data()));
    // The header's first word equals the three items given; its second word is checked to be 1.
    EXPECT_EQ(LE32(header), 3u);
    EXPECT_EQ(LE32(header + 4), 1u);
    const struct {
        uint32_t nNode;
        std::vector<std::pair<int, uint32_t>> aSet;  // (direction, mask); the rest 0
    } expected[] = {{7, {{30, 1}, {31, 15}}}, {1999, {}}, {3, {{0, 2}, {2, 4}}}};
    for (const auto& e : expected) {
        c = TVF_GetNextChunk(c);
        ASSERT_NE(c, nullptr);
        EXPECT_EQ(TVF_GetChunkId(c), TVF_MakeId("AICN"));
        uint32_t size = 0, alignment = 0;
        TVF_GetChunkAttributes(&size, &alignment, c);
        // Each record is 144 bytes: 32 four-byte masks from offset 12 end at 12 + 128 = 140, and
        // the node id fills 140 to 143.
        ASSERT_EQ(size, 144u);
        const auto* r = static_cast<const uint8_t*>(TVF_GetChunkData(c, image.data()));
        EXPECT_EQ(LE32(r + 140), e.nNode);
        std::vector<uint32_t> masks(32, 0), want(32, 0);
        // Direction d's mask sits at 12 + 4d, so direction 31 is read from offset 136.
        for (int d = 0; d < 32; ++d) masks[size_t(d)] = LE32(r + 12 + 4 * d);
        for (const auto& [d, m] : e.aSet) want[size_t(d)] = m;
        EXPECT_EQ(masks, want) << e.nNode;
    }
    // Exactly one record per item: nothing follows the third.
    EXPECT_EQ(TVF_GetNextChunk(c), nullptr);
}

// "masks 31 1 1" starts in range but its second mask would need direction 32, so it is refused as
// running past 31, unlike "masks 32 1", which fails the range check itself. A mask line with no
// mask value is a syntax error.
TEST(MkCover, BrokenDescriptionsAreRefusedWithTheirLine) {
    const struct {
        const char* text;
        const char* error;
    } cases[] = {
        {"cover\nmasks 0 1\n", "c.desc:2: masks belong to an item given before them"},
        {"cover\nitem 2000\n", "c.desc:2: the node id must be an integer from 0 to 1999"},
        {"cover\nitem 4\nitem 4\n", "c.desc:3: node 4 has an item already"},
        {"cover\nitem 4\nmasks 31 1 1\n", "c.desc:3: the masks run past direction 31"},
        {"cover\nitem 4\nmasks 32 1\n", "c.desc:3: the direction must be an integer from 0 to 31"},
        {"cover\nitem 4\nmasks 0 16\n", "c.desc:3: a mask must be an integer from 0 to 15"},
        {"cover\nitem 4\nmasks 0\n", "c.desc:3: expected \"masks DIRECTION MASK...\""},
        {"cover\nnode 4\n", "c.desc:2: unknown statement \"node\" in a cover file description"},
    };
    for (const auto& c : cases) {
        std::vector<uint8_t> image;
        std::string error;
        EXPECT_FALSE(MkDesc_Build("c.desc", c.text, &image, &error)) << c.text;
        EXPECT_EQ(error.rfind(c.error, 0), 0u) << error;
    }
}

}  // namespace
