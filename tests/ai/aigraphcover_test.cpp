// Cover items: directions, locks, and the cover file written and read back,
// with damaged files loading only their sound items.
#include "ai/aigraphcover.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "common/chain_fixture.h"
#include "foundation/tvf.h"
#include "level/level.h"
#include "world/dyncubeobj.h"
#include "world/world.h"
#include "world/worldquery.h"
#include "common/units.h"

namespace {


// Three nodes lie at 0, 10 M and 20 M along x, in a graph registered under a unique level id.
class CoverTest : public vaq2test::ChainFixture {
protected:
    void SetUp() override {
        ChainFixture::SetUp();
        graph_ = reinterpret_cast<AIGraph*>(QTask_NewFn(nullptr, AIGraph_GetQTaskType(), nullptr));
        Level_DefineQTaskID(Level_GetUniqueQTaskID(), &graph_->tGraph.tQTask);
        for (int32_t id : {0, 1, 2}) {
            const Real64x3 at{id * 10 * M, 0, 0};
            Graph_CreateNode(&graph_->tGraph, id, &at, 0.0f, 1.0f, nullptr, "", 0.0f, 0);
        }
    }
    void TearDown() override {
        QTask_Delete(&graph_->tGraph.tQTask);
        ChainFixture::TearDown();
    }
    // Every direction mask is set to the given value. The item is appended to the tail, so Items()
    // lists ids in the order they were added.
    AIGraphCoverItem* Add(int32_t nodeID, int32_t mask) {
        auto* item = new AIGraphCoverItem{};
        item->nNodeID = nodeID;
        for (int32_t& m : item->anDirectionMasks) m = mask;
        List_AddTail(&graph_->tCoverList, &item->tNode);
        return item;
    }
    std::vector<int32_t> Items() {
        std::vector<int32_t> ids;
        for (Node* n = List_First(&graph_->tCoverList); n; n = Node_Next(n))
            ids.push_back(reinterpret_cast<AIGraphCoverItem*>(n)->nNodeID);
        return ids;
    }
    // A cover file image: the header's version and then the given records.
    std::vector<uint8_t> Image(uint32_t version, const std::vector<std::vector<uint8_t>>& records) {
        // The version goes in byte 4, and every other header byte is zero.
        uint8_t header[8] = {0, 0, 0, 0, uint8_t(version), 0, 0, 0};
        // The image is an AICC container holding one AICH header chunk followed by an AICN chunk
        // for each record.
        TVFContainerNode* root = TVF_NewContainterNode(TVF_ID_CONTAINER, TVF_MakeId("AICC"));
        TVFChunkNode* h = TVF_NewChunkNode(TVF_MakeId("AICH"));
        TVF_SetChunkData(h, header, 8, 0);
        TVF_AddChunk(root, h);
        for (const auto& r : records) {
            TVFChunkNode* c = TVF_NewChunkNode(TVF_MakeId("AICN"));
            TVF_SetChunkData(c, r.data(), uint32_t(r.size()), 0);
            TVF_AddChunk(root, c);
        }
        std::vector<uint8_t> image(size_t(TVF_GetImageSize(root)));
        EXPECT_TRUE(TVF_WriteToBuffer(root, image.data(), image.size()));
        TVF_DeleteContainerNode(root);
        return image;
    }
    // The record is zero-filled. Only when it is at least 144 bytes does it get direction 0's mask
    // (5) at byte 12 and the node id in bytes 140 to 143, low byte first. Record(2, 100) is
    // therefore short and blank.
    static std::vector<uint8_t> Record(int32_t nodeID, size_t size = AIGRAPH_COVER_RECORD_SIZE) {
        std::vector<uint8_t> r(size, 0);
        if (size >= 144) {
            r[12] = 5;  // direction 0
            for (int32_t i = 0; i < 4; ++i) r[size_t(140 + i)] = uint8_t(uint32_t(nodeID) >> (8 * i));
        }
        return r;
    }

    AIGraph* graph_ = nullptr;
};

TEST_F(CoverTest, ThreatDirections) {
    const Real64x3 at{M, M, 0};
    const struct {
        Real64x3 to;
        int32_t sector;
    } cases[] = {
        {{2 * M, M, 0}, 0},  {{M, 2 * M, 0}, 8},      {{M, 0, 0}, 24}, {{0, M, 0}, 16},
        {{M, M, 0}, 0},      {{2 * M, M - 1e-3, 0}, 0},  // a hair below +x wraps to 0
        {{M, M, 5 * M}, 8},  // straight above: a quarter turn
    };
    // There are 32 sectors, counted anticlockwise from +x: +y is 8, -x is 16 and -y is 24. A
    // direction a hair below +x lands in 0 rather than 31. A threat at the same spot counts as 0,
    // and one straight above counts as 8.
    for (const auto& c : cases) EXPECT_EQ(AIGraph_GetCoverSectorFromPosition(graph_, &at, &c.to), c.sector);

    AIGraphCoverItem* item = Add(1, 0);
    // Only sector 8, north of node 1, has a mask, so a position north of node 1 is covered and one
    // east of it is not.
    item->anDirectionMasks[8] = 3;
    const Real64x3 north{10 * M, 5 * M, 0}, east{20 * M, 0, 0};
    EXPECT_EQ(AIGraph_CoverNodeProvidesCoverFromPosition(graph_, item, &north), 1);
    EXPECT_EQ(AIGraph_CoverNodeProvidesCoverFromPosition(graph_, item, &east), 0);
    item->nNodeID = 9;
    // An item whose node id has no node never provides cover.
    EXPECT_EQ(AIGraph_CoverNodeProvidesCoverFromPosition(graph_, item, &north), 0) << "no such node";
}

TEST_F(CoverTest, LockedItemsReloadUnlocked) {
    AIGraphCoverItem* a = Add(2, 0);
    a->anDirectionMasks[3] = 3;
    a->anDirectionMasks[31] = 7;
    Add(0, 1);
    AIGraph_LockCoverNode(a);
    AIGraph_UnlockCoverNode(graph_, 1);
    // Unlocking by an id that has no item leaves item a still locked.
    EXPECT_EQ(a->nFlags, AIGRAPH_COVER_LOCKED) << "an id without an item changes nothing";
    AIGraph_SaveNodeCoverData(graph_);
    AIGraph_FreeCoverItems(graph_);
    AIGraph_LoadNodeCoverData(graph_);
    // After saving, freeing and loading, the items come back in the same order with their masks,
    // but the lock flag is not kept.
    ASSERT_EQ(Items(), (std::vector<int32_t>{2, 0}));
    const auto* b = reinterpret_cast<AIGraphCoverItem*>(List_First(&graph_->tCoverList));
    EXPECT_EQ(b->nFlags, 0);
    EXPECT_EQ(b->anDirectionMasks[3], 3);
    EXPECT_EQ(b->anDirectionMasks[31], 7);
    EXPECT_EQ(b->anDirectionMasks[0], 0);
    AIGraph_LockCoverNode(const_cast<AIGraphCoverItem*>(b));
    // Unlocking by node id 2 clears the lock on that node's item.
    AIGraph_UnlockCoverNode(graph_, 2);
    EXPECT_EQ(b->nFlags, 0);
}

TEST_F(CoverTest, DamagedFilesLoadOnlyTheirSoundItems) {
    // The loaded file replaces this item for node 1.
    Add(1, 1);
    // The records are: node 0, good; node 2 at 100 bytes, too short; node 5000 and node -1, no
    // such node; node 2, good.
    std::vector<uint8_t> image = Image(1, {Record(0), Record(2, 100), Record(5000), Record(-1), Record(2)});
    AIGraph_LoadNodeCoverImage(graph_, image.data(), image.size());
    EXPECT_EQ(Items(), (std::vector<int32_t>{0, 2})) << "short chunks and unknown nodes are skipped";
    EXPECT_EQ(reinterpret_cast<AIGraphCoverItem*>(List_First(&graph_->tCoverList))->anDirectionMasks[0], 5);

    image = Image(2, {Record(0)});
    AIGraph_LoadNodeCoverImage(graph_, image.data(), image.size());
    // A version 2 file still empties the list but adds no items.
    EXPECT_TRUE(Items().empty()) << "version 2 leaves none";

    Add(1, 1);
    image = Image(1, {Record(0)});
    // A file cut short, like the text below, is rejected as a whole, and item 1 stays.
    image.resize(image.size() - 10);
    AIGraph_LoadNodeCoverImage(graph_, image.data(), image.size());
    EXPECT_EQ(Items(), std::vector<int32_t>{1}) << "a cut file is ignored";
    const uint8_t junk[] = "not a container at all";
    AIGraph_LoadNodeCoverImage(graph_, junk, sizeof junk);
    EXPECT_EQ(Items(), std::vector<int32_t>{1});
}

// A wall object answering line traces: it stops the rays of the listed
// directions below a height above the node.
struct WallRule {
    std::vector<int32_t> directions;
    double top = 0;  // height above the node
};
// The trace handler is a plain function, so it reads the wall rule from this global.
WallRule g_wall;

void* WallTraceLines(QTask* wall, void* context) {
    auto* r = static_cast<TraceLinesRequest*>(context);
    for (int32_t i = 0; i < r->nLines; ++i) {
        const double dx = r->ptTo[i].x - r->ptFrom[i].x, dy = r->ptTo[i].y - r->ptFrom[i].y;
        // atan2 gives (-π, π]. Scaling by 32 / 2π, adding 32, rounding and taking mod 32 maps +x
        // to 0 and -y to -8 + 32 = 24, the same sectors the cover code uses.
        const int32_t d = int32_t(std::lround(std::atan2(dy, dx) / (2 * REAL64_PI_NEAREST) * 32 + 32)) % 32;
        bool listed = false;
        for (int32_t w : g_wall.directions) listed |= w == d;
        // Rays that start at or above the wall's top height pass over it.
        if (!listed || r->ptFrom[i].z >= g_wall.top) continue;
        r->ptResults[i].ptHitObject = wall;
        r->ptResults[i].isHit = 1;
    }
    return nullptr;
}

// A new world is made active and holds a wall derived from DynCubeObj, whose trace-lines event
// runs WallTraceLines. The wall is registered at the origin with radius 4 M.
class CoverRayTest : public CoverTest {
protected:
    void SetUp() override {
        CoverTest::SetUp();
        // The previous active world is saved here and restored in TearDown, after this world is
        // deleted.
        saved_ = World_ptActiveWorld;
        world_ = World_New(3500);
        World_ptActiveWorld = world_;
        wallType_ = QTask_NewQTaskType("CoverWall", sizeof(DynCubeObj), DynCubeObj_GetQTaskType(), 0);
        QTask_SetQTaskTypeGroup(wallType_, 0x08000000u);
        QTask_LinkQTaskEventHandlerFn(wallType_, QTASK_EVENT_TRACE_LINES, WallTraceLines);
        wall_ = QTask_NewFn(nullptr, wallType_, nullptr);
        World_InitDynCubeObj(wall_);
        const Real64x3 at{0, 0, 0};
        World_RegisterDynCubeObjFirstTimeRadius(world_, wall_, &at, float(4 * M), DYNCUBEOBJ_REGISTRATION_CLASS);
    }
    void TearDown() override {
        World_Delete(world_);
        World_ptActiveWorld = saved_;
        QTask_Delete(wall_);
        QTask_DeleteQTaskType(wallType_);
        CoverTest::TearDown();
    }
    World* world_ = nullptr;
    World* saved_ = nullptr;
    QTask* wall_ = nullptr;
    QTaskType wallType_ = QTASK_TYPE_UNDEFINED;
};

TEST_F(CoverRayTest, LowWallsGiveCoverAndHighWallsDoNot) {
    GraphNodeData* node = Graph_GetNode(&graph_->tGraph, 0);
    std::vector<int32_t> all;
    for (int32_t d = 0; d < 32; ++d) all.push_back(d);
    const struct {
        WallRule wall;
        bool item;
    } cases[] = {
        {{{}, 0}, false},                  // open ground
        {{{31, 0, 1}, 0.6 * M}, true},     // a low wall: heights 0 and 1 hit
        {{{0, 1}, 0.6 * M}, false},        // two directions are not enough
        {{all, 2 * M}, false},             // every ray hits at 1.9 m too
    };
    for (const auto& c : cases) {
        g_wall = c.wall;
        AIGraph_FreeCoverItems(graph_);
        // This decides cover for node 0 alone, starting from an empty list each case, so the list
        // holds at most that node's item.
        AIGraph_DecideCoverItemForNode(graph_, node);
        ASSERT_EQ(!List_IsEmpty(&graph_->tCoverList), c.item) << c.wall.directions.size();
        if (!c.item) continue;
        const auto* item = reinterpret_cast<AIGraphCoverItem*>(List_First(&graph_->tCoverList));
        EXPECT_EQ(item->nNodeID, 0);
        for (int32_t d = 0; d < 32; ++d)
            EXPECT_EQ(item->anDirectionMasks[d], d == 31 || d <= 1 ? 3 : 0) << d;
    }
}

}  // namespace
