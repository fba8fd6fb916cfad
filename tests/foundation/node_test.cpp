#include <gtest/gtest.h>

#include "foundation/node.h"

namespace {
struct Item {
    Node node;
    int value;
};
}  // namespace

TEST(List, EmptyHeaderIsSound) {
    List l;
    List_Init(&l);
    EXPECT_EQ(List_Verify(&l), nullptr);
    EXPECT_EQ(List_Length(&l), 0);
    EXPECT_EQ(List_RemHead(&l), nullptr);
}
