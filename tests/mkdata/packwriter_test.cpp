#include "mkdata/packwriter.h"

#include <gtest/gtest.h>

#include <string>

#include "foundation/resource.h"

// A list names the data members below it, in member order, and nothing that
// only shares the beginning of its name.
TEST(MkPack, ListsNameTheMembersUnderThemAndThePackIsSound) {
    MkPack pack;
    pack.atMembers = {{false, "LOCAL:fonts/a", {1, 2, 3}},
                      {true, "LOCAL:fonts", {}},
                      {false, "LOCAL:fontsx/b", {}},
                      {false, "LOCAL:fonts/c", {}},
                      {true, "LOCAL:fonts/a", {}}};
    MkPack_FillLists(&pack);
    const std::string names(pack.atMembers[1].atBody.begin(), pack.atMembers[1].atBody.end());
    EXPECT_EQ(names, "LOCAL:fonts/a;LOCAL:fonts/c");
    EXPECT_TRUE(pack.atMembers[4].atBody.empty());
    const std::vector<uint8_t> image = MkPack_Write(pack);
    ASSERT_GE(image.size(), 20u);
    EXPECT_EQ(std::string(image.begin() + 16, image.begin() + 20), "IRES");
    EXPECT_EQ(Resource_CheckPack(image.data(), static_cast<int32_t>(image.size())), nullptr);
    EXPECT_EQ(MkPack_Write(pack), image);
}
