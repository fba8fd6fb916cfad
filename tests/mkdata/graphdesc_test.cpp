// Graph descriptions: the graph module's writer lays them out, and broken
// ones are refused with their line.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ai/graph.h"
#include "mkdata/mkdesc.h"

namespace {

TEST(MkGraph, DescriptionsAreWrittenWithTheGraphWriter) {
    std::vector<uint8_t> image;
    std::string error;
    ASSERT_TRUE(MkDesc_Build("g.desc", "graph\ncapacity 10\nnode 2 1 2 3 0.5 1.5 1|2\nnode 4 0 0 0 0 1\nlink 2 4 3\n",
                             &image, &error))
        << error;
    GraphStream expected;
    for (uint8_t b : {0xCC, 0xDD, 0xEE, 0xFF}) expected.aData.push_back(b);
    const int32_t capacity = 10;
    Graph_SaveGraphStreamItem(&expected, "nMaxNodes", GRAPHSTREAM_INT32, &capacity, 4);
    const Real64x3 a{1, 2, 3}, b{0, 0, 0};
    Graph_SaveGraphStreamNodeItems(&expected, 2, &a, 0.5f, 1.5f, -1, 0.0f, 0, "1|2");
    Graph_SaveGraphStreamNodeItems(&expected, 4, &b, 0.0f, 1.0f, -1, 0.0f, 0, "");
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

}  // namespace
