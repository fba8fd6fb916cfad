// Node graphs: growth, links, weights, the node square, frames, the graph
// file in both forms (broken ones included), the node criteria and the
// sample level's graph.
#include "ai/graph.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "ai/graphnode.h"
#include "common/chain_fixture.h"
#include "common/sample_game_fixture.h"
#include "foundation/file.h"
#include "level/gamematerial.h"
#include "level/level.h"
#include "models/attach.h"
#include "script/script.h"
#include "script/symbol.h"
#include "world/world.h"
#include "common/units.h"

namespace {


// Graphs made by NewGraph are deleted in TearDown; a world made by ActiveWorldWithMaterial is
// deleted after the previous active world is put back.
class GraphTest : public vaq2test::ChainFixture {
protected:
    void TearDown() override {
        for (QTask* t : tasks_) QTask_Delete(t);
        if (world_) {
            World_ptActiveWorld = previousWorld_;
            World_Delete(world_);
        }
        ChainFixture::TearDown();
    }
    // The task is registered in tasks_ for TearDown and used as the Graph it is.
    Graph* NewGraph() {
        QTask* t = QTask_NewFn(nullptr, Graph_GetQTaskType(), nullptr);
        tasks_.push_back(t);
        return reinterpret_cast<Graph*>(t);
    }
    // Defaults: a node at the origin with radius 1, gamma 0, no material, empty criteria and zeros
    // for the rest.
    static GraphNodeData* Node(Graph* g, int32_t id, Real64x3 at = {0, 0, 0}, float radius = 1.0f,
                               float gamma = 0.0f) {
        return Graph_CreateNode(g, id, &at, gamma, radius, nullptr, "", 0.0f, 0);
    }
    // An active world whose material slot 3 is set.
    void ActiveWorldWithMaterial() {
        world_ = World_New(64);
        previousWorld_ = World_ptActiveWorld;
        World_ptActiveWorld = world_;
        World_DefineMaterial(world_, 3, &material_);
    }
    // The header bytes the tagged form starts with; a file of only these bytes loads an empty
    // graph.
    static std::vector<uint8_t> Magic() { return {0xCC, 0xDD, 0xEE, 0xFF}; }
    // Parses an in-memory image the same way a file is parsed.
    static void Load(Graph* g, const std::vector<uint8_t>& bytes) {
        Graph_ParseGraphStreamImage(g, bytes.data(), bytes.size());
    }

    std::vector<QTask*> tasks_;
    World* world_ = nullptr;
    World* previousWorld_ = nullptr;
    GameMaterial material_{};
};

// A tagged file image built value by value.
struct Image {
    // Holds the header followed by items written with the graph's own save functions; each helper
    // returns the image so items chain.
    GraphStream s;
    Image() {
        for (uint8_t b : {0xCC, 0xDD, 0xEE, 0xFF}) s.aData.push_back(b);
    }
    Image& Int(const char* name, int32_t v) {
        // The value sizes are 4 for int32 and 24 for a Real64x3; strings pass 0.
        Graph_SaveGraphStreamItem(&s, name, GRAPHSTREAM_INT32, &v, 4);
        return *this;
    }
    Image& Text(const char* name, const char* v) {
        Graph_SaveGraphStreamItem(&s, name, GRAPHSTREAM_STRING, v, 0);
        return *this;
    }
    Image& Pos(const char* name, Real64x3 v) {
        Graph_SaveGraphStreamItem(&s, name, GRAPHSTREAM_REAL64X3, &v, 24);
        return *this;
    }
    Image& Node(int32_t id, Real64x3 at = {0, 0, 0}) {
        Graph_SaveGraphStreamNodeItems(&s, id, &at, 0.0f, 1.0f, -1, 0.0f, 0, "");
        return *this;
    }
    Image& Link(int32_t a, int32_t b) {
        Graph_SaveGraphStreamLinkItems(&s, a, b, 0);
        return *this;
    }
    // Appends bytes unchanged, for parts that are broken on purpose.
    Image& Raw(std::vector<uint8_t> bytes) {
        s.aData.insert(s.aData.end(), bytes.begin(), bytes.end());
        return *this;
    }
};

// ---- Nodes, links, weights ----

TEST_F(GraphTest, NodeArrayGrowsInStepsOfAHundredAndStopsAt2000) {
    // Node id 1999 on an empty graph raises the capacity to 2000 in one call. Ids of 2000 or below
    // 0 are refused, and nothing is allocated. From 100, id 250 gives 300 and id 300 gives 400:
    // capacity always ends above the id.
    Graph* g = NewGraph();
    ASSERT_NE(Node(g, 1999), nullptr);
    EXPECT_EQ(g->nCapacity, 2000) << "one step from 0";
    Graph* h = NewGraph();
    EXPECT_EQ(Node(h, 2000), nullptr);
    EXPECT_EQ(Node(h, -1), nullptr);
    EXPECT_EQ(h->nCapacity, 0);
    EXPECT_EQ(h->nNodeCount, 0);
    Graph* k = NewGraph();
    Node(k, 50);
    EXPECT_EQ(k->nCapacity, 100);
    GraphNodeData* kept = Node(k, 7, {1, 2, 3});
    kept->fWeight = 0;
    Node(k, 250);
    EXPECT_EQ(k->nCapacity, 300);
    Node(k, 300);
    EXPECT_EQ(k->nCapacity, 400);
    // The slots moved; the nodes went with them.
    ASSERT_NE(Graph_GetNode(k, 7), nullptr);
    EXPECT_EQ(Graph_GetNode(k, 7)->vPosition.z, 3.0);
    EXPECT_EQ(Graph_GetNode(k, 51), nullptr);
    EXPECT_EQ(k->nNodeCount, 4);
}

// A file may declare a capacity off the hundreds; growing from it must still
// stop at 2000, or the saved graph would declare a capacity no file may have.
TEST_F(GraphTest, GrowingFromAnOddCapacityStopsAt2000AndStillSavesAndReloads) {
    // Capacity 20 plus steps of 100 would pass 2000 for id 1999; it stops at 2000, and saving and
    // reloading keep 2000, both nodes and the link.
    Graph* g = NewGraph();
    Load(g, Image().Int("nMaxNodes", 20).Node(3).Node(1999).Link(3, 1999).s.aData);
    ASSERT_NE(Graph_GetNode(g, 1999), nullptr);
    EXPECT_EQ(g->nCapacity, 2000);
    Graph_SaveGraphStream(g, "odd.dat");
    Graph* h = NewGraph();
    Graph_ParseGraphStream(h, "odd.dat");
    EXPECT_EQ(h->nCapacity, 2000);
    EXPECT_EQ(h->nNodeCount, 2);
    EXPECT_EQ(h->nLinkCount, 1);
}

TEST_F(GraphTest, LinksFillTheFirstFreeSlotAndADeletedOneFreesItsSlot) {
    Graph* g = NewGraph();
    // Node i sits i metres along x, so the link from 0 to 3 is 3 * M long.
    for (int32_t id = 0; id <= 5; ++id) Node(g, id, {id * M, 0, 0});
    GraphLink* links[4];
    for (int32_t i = 0; i < 4; ++i) links[i] = Graph_CreateLink(g, 0, i + 1, 0);
    EXPECT_FLOAT_EQ(links[2]->fLength, static_cast<float>(3 * M));
    GraphNodeData* hub = Graph_GetNode(g, 0);
    ASSERT_EQ(hub->aptLinks[3], links[3]);
    // Deleting a link clears its slot at both ends: hub slot 3 and node 4's slot 0.
    Graph_DeleteLink(links[3]);
    EXPECT_EQ(hub->aptLinks[3], nullptr);
    EXPECT_EQ(Graph_GetNode(g, 4)->aptLinks[0], nullptr);
    // The new link takes the first free slot, hub slot 3.
    GraphLink* again = Graph_CreateLink(g, 0, 5, 2);
    EXPECT_EQ(hub->aptLinks[3], again);
    EXPECT_EQ(g->nLinkCount, 4);
    // A link needs two distinct, existing nodes.
    EXPECT_EQ(Graph_CreateLink(g, 0, 0, 0), nullptr);
    EXPECT_EQ(Graph_CreateLink(g, 0, 99, 0), nullptr);
    EXPECT_EQ(g->nLinkCount, 4);
    // A deleted node takes its links along.
    Graph_DeleteNode(hub);
    EXPECT_EQ(g->nLinkCount, 0);
    EXPECT_EQ(Graph_GetNode(g, 0), nullptr);
    EXPECT_EQ(g->nNodeCount, 5);
}

// Adding -2.0 to a weight of 1.5 gives 0, not -0.5. A missing id is ignored. The occupied status
// reads -1 when clear and also for a missing id.
TEST_F(GraphTest, WeightsAndOccupationByNodeAndById) {
    Graph* g = NewGraph();
    GraphNodeData* n = Node(g, 3);
    EXPECT_EQ(n->fWeight, 0.0f);
    Graph_AddWeightToNode(g, 3, 1.5f);
    Graph_AddWeightToNode(g, 3, -2.0f);
    EXPECT_EQ(n->fWeight, 0.0f) << "clamped at 0, not -0.5";
    Graph_AddWeightToNode(g, 9, 1.0f);  // missing: nothing
    EXPECT_EQ(Graph_GetNodeIDOccupiedStatus(g, 3), -1);
    Graph_SetNodeIDOccupiedStatus(g, 3, 12);
    EXPECT_EQ(Graph_GetNodeOccupiedStatus(n), 12);
    Graph_ClearNodeIDOccupiedStatus(g, 3);
    EXPECT_EQ(Graph_GetNodeIDOccupiedStatus(g, 9), -1);
    EXPECT_EQ(Graph_GetNodeOccupiedStatus(n), -1);
}

TEST_F(GraphTest, APositionIsOnANodeWithinItsSquareButNotAtItsCentre) {
    Graph* g = NewGraph();
    // Unattached: the gamma of 45 degrees is ignored and the square stays axis-aligned.
    GraphNodeData* n = Node(g, 0, {10 * M, 0, 0}, 2.0f, REAL32_PI_QUARTER);
    const struct {
        const char* what;
        Real64x3 at;
        double extra;
        uint8_t height;
        int32_t on;
    } cases[] = {
        {"the centre", {10 * M, 0, 0}, 0, 0, 0},
        {"radius along x", {12 * M, 0, 0}, 0, 0, 1},
        {"just beyond", {12 * M + 1, 0, 0}, 0, 0, 0},
        {"the square's corner", {8 * M, -2 * M, 0}, 0, 0, 1},
        {"the extra radius", {13 * M, 0, 0}, 1.0, 0, 1},
        {"high above, not checked", {11 * M, 0, 50 * M}, 0, 0, 1},
        {"1 m above, checked", {11 * M, 0, M}, 0, 1, 1},
        {"just over 1 m above, checked", {11 * M, 0, M + 1}, 0, 1, 0},
        {"straight above the centre", {10 * M, 0, M}, 0, 0, 0},
    };
    for (const auto& c : cases) EXPECT_EQ(Graph_IsPositionOnNode(&c.at, n, c.extra, c.height), c.on) << c.what;
    // The orientation read with the last argument at 1 has m00 = 1 and m01 = 0, so the 45-degree
    // gamma is not in it.
    Real32x9 o;
    Graph_GetNodeOrientation(&o, n, 1);
    EXPECT_EQ(o.m00, 1.0f);
    EXPECT_EQ(o.m01, 0.0f);
}

// Node at local (2 m, 0) under a parent 100 m east and turned 45 degrees: its world position is
// 100 m + d east and d north, with d = 2 m * 0.7071, about 1.414 m.
TEST_F(GraphTest, AnAttachedGraphKeepsNodesInItsParentsFrame) {
    Graph* g = NewGraph();
    const Real64x3 parent{100 * M, 0, 0};
    Real32x9 turn;
    Real32x9_CreateGamma(&turn, REAL32_PI_QUARTER);  // 45 degrees
    g->tAttach.ptParentPosition = &parent;
    g->tAttach.ptParentOrientation = &turn;
    GraphNodeData* n = Node(g, 1, {2 * M, 0, 0}, 1.0f);
    Real64x3 world;
    Graph_GetNodePos(&world, n);
    const double d = 2 * M * 0.70710678;
    EXPECT_NEAR(world.x, 100 * M + d, 1e-2);
    EXPECT_NEAR(world.y, d, 1e-2);
    // The square turns with the parent: its corners reach 1.41 m along the
    // world axes, and its sides cut the world diagonals at 1 m.
    const Real64x3 alongWorldX{world.x + 1.2 * M, world.y, 0};
    const Real64x3 onWorldDiagonal{world.x + 0.9 * M, world.y + 0.9 * M, 0};
    EXPECT_EQ(Graph_IsPositionOnNode(&alongWorldX, n, 0, 0), 1);
    EXPECT_EQ(Graph_IsPositionOnNode(&onWorldDiagonal, n, 0, 0), 0);
    // UpdateNodePos turns a world position back into the parent's frame: the parent's own position
    // gives local 0, and (100 m + d, -d) gives local (0, -2 m).
    Graph_UpdateNodePos(g, 1, &parent);
    EXPECT_NEAR(n->vPosition.x, 0, 1e-3);
    const Real64x3 target{100 * M + d, -d, 0};
    Graph_UpdateNodePos(g, 1, &target);
    EXPECT_NEAR(n->vPosition.x, 0, 1e-2);
    EXPECT_NEAR(n->vPosition.y, -2 * M, 1e-2);
    // The attach link points at locals of this test, so it is emptied before they go out of scope.
    g->tAttach = AttachLink{};
}

// A parent that answers "Attach" with its frame: 100 m east, turned 90 degrees.
Real64x3 g_carrierPosition{100 * M, 0, 0};
Real32x9 g_carrierOrientation{0, -1, 0, 1, 0, 0, 0, 0, 1, 0};
// Gives every child that asks to attach the carrier's frame at the two globals above.
void* CarrierAttachHandler(QTask*, void* context) {
    auto* link = static_cast<AttachLink*>(context);
    link->ptParentPosition = &g_carrierPosition;
    link->ptParentOrientation = &g_carrierOrientation;
    return nullptr;
}

// Reparenting converts node positions and gammas so the nodes stay put in the world: 110 m east is
// 10 m from the carrier along its turned local -y, and the gamma 0.5 loses the carrier's 90
// degrees and is wrapped by 2 pi to stay positive.
TEST_F(GraphTest, MovingAGraphUnderAnotherParentKeepsItsNodesWhereTheyStand) {
    const QTaskType carrierType = QTask_NewQTaskType("GraphCarrier", sizeof(QTask), QTask_GetBaseQTaskType(), 0);
    QTask_LinkQTaskEventHandlerFn(carrierType, Attach_GetAttachEvent(), CarrierAttachHandler);
    QTask* carrier = QTask_NewFn(nullptr, carrierType, nullptr);
    Graph* g = NewGraph();
    GraphNodeData* n = Node(g, 4, {110 * M, 0, 0}, 1.0f, 0.5f);
    QTask_ChangeParent(&g->tQTask, carrier);
    ASSERT_EQ(g->tAttach.ptParentPosition, &g_carrierPosition);
    // 10 m east of the carrier is 10 m along its local -y once it is turned.
    EXPECT_NEAR(n->vPosition.x, 0, 1e-3);
    EXPECT_NEAR(n->vPosition.y, -10 * M, 1e-3);
    EXPECT_NEAR(n->fGamma, 0.5f - REAL32_PI_HALF + REAL32_2PI, 1e-4);
    Real64x3 world;
    Graph_GetNodePos(&world, n);
    EXPECT_NEAR(world.x, 110 * M, 1e-3);
    EXPECT_NEAR(world.y, 0, 1e-3);
    // Back at the top level the node is in world coordinates again.
    QTask_ChangeParent(&g->tQTask, nullptr);
    EXPECT_EQ(g->tAttach.ptParentPosition, nullptr);
    EXPECT_NEAR(n->vPosition.x, 110 * M, 1e-3);
    EXPECT_NEAR(n->vPosition.y, 0, 1e-3);
    EXPECT_NEAR(n->fGamma, 0.5f, 1e-4);
    QTask_Delete(carrier);
    QTask_DeleteQTaskType(carrierType);
}

// Id -1 and an unregistered id find nothing. GetGraphFromParent(nullptr) finds the top-level graph
// g.
TEST_F(GraphTest, GraphsAreFoundByLevelIdOnly) {
    EXPECT_EQ(Graph_GetGraph(-1), nullptr);
    Graph* g = NewGraph();
    EXPECT_EQ(Graph_GetGraph(12345), nullptr);
    EXPECT_EQ(Graph_GetGraphFromParent(nullptr), g);
}

// Both faults end the process, so they run inside EXPECT_EXIT, where their effects on the size
// table stay in the child process.
TEST_F(GraphTest, NodeSizeTableFaults) {
    // Graph holds one entry; three more fit, the fifth type is fatal.
    EXPECT_EXIT(
        {
            for (QTaskType t = 400; t < 404; ++t) Graph_SetGraphNodeDataSize(t, 600);
        },
        testing::ExitedWithCode(1), "NO FREE NODESIZE ELEMENTS");
    const QTaskType derived = QTask_NewQTaskType("GraphWithoutSize", sizeof(Graph), Graph_GetQTaskType(), 0);
    QTask* t = QTask_NewFn(nullptr, derived, nullptr);
    // A type derived from Graph has no node size until one is set, and its first node is then
    // fatal; once the size is set, nodes are made.
    EXPECT_EXIT(Node(reinterpret_cast<Graph*>(t), 1), testing::ExitedWithCode(1), "Undefined GraphNodeDataSize");
    Graph_SetGraphNodeDataSize(derived, static_cast<int32_t>(sizeof(GraphNodeData)) + 16);
    EXPECT_NE(Node(reinterpret_cast<Graph*>(t), 1), nullptr);
    QTask_Delete(t);
    QTask_DeleteQTaskType(derived);
}

// ---- Values and files ----

TEST_F(GraphTest, HashesAndValueSizes) {
    // The hash is the same for both cases of letters.
    EXPECT_EQ(Graph_CalculateHash("abc"), 63598u);
    EXPECT_EQ(Graph_CalculateHash("ABC"), 63598u);
    GraphStream s;
    // Tag 9, the length byte 11, the 10 characters and the zero.
    GraphStream_AddString(&s, "0123456789");
    ASSERT_EQ(s.aData.size(), 13u);
    EXPECT_EQ(s.aData[0], 9);
    EXPECT_EQ(s.aData[1], 11);
    EXPECT_EQ(s.aData[2], '0');
    EXPECT_EQ(s.aData[12], 0);
    GraphStream big;
    GraphStream_AddString(&big, std::string(300, 'x').c_str());
    // 300 characters are cut to 254, so the string takes 1 + 1 + 254 + 1 = 257 bytes.
    EXPECT_EQ(big.aData.size(), 257u) << "254 characters and the zero";
    const struct {
        void (*add)(GraphStream*);
        size_t bytes;
    } sizes[] = {
        {[](GraphStream* x) { GraphStream_Adduint8(x, 1); }, 2},
        {[](GraphStream* x) { GraphStream_Addint16(x, 1); }, 3},
        {[](GraphStream* x) { GraphStream_Addint32(x, 1); }, 5},
        {[](GraphStream* x) { GraphStream_Addreal64(x, 1); }, 9},
        {[](GraphStream* x) {
             const Real64x3 v{1, 2, 3};
             GraphStream_Addreal64x3(x, &v);
         },
         25},
    };
    // Each value is its tag byte plus its own size: 1 + 1, 1 + 2, 1 + 4, 1 + 8 and 1 + 24 bytes.
    for (const auto& c : sizes) {
        GraphStream x;
        c.add(&x);
        EXPECT_EQ(x.aData.size(), c.bytes);
    }
}

// A node is made only when its criteria item is read. Node 1 never gets criteria, so it does not
// exist. Node 2 takes the criteria "4 | 1" as 5, and the position after that item goes to no node.
// The unknown item is skipped.
TEST_F(GraphTest, TaggedFilesMakeNodesWhenTheirCriteriaComes) {
    Graph* empty = NewGraph();
    Load(empty, Magic());
    EXPECT_EQ(empty->nNodeCount, 0);
    EXPECT_EQ(empty->nLinkCount, 0);

    Graph* g = NewGraph();
    Image img;
    img.Int("nMaxNodes", 10).Int("nUnknownItem", 5);
    img.Int("nNodeID", 1).Pos("tNodePosition", {1, 2, 3});  // no criteria: not made
    img.Int("nNodeID", 2).Text("nNodeCriteria", "4 | 1").Pos("tNodePosition", {9, 9, 9});
    img.Node(3).Link(2, 3);
    Load(g, img.s.aData);
    EXPECT_EQ(g->nCapacity, 10);
    EXPECT_EQ(Graph_GetNode(g, 1), nullptr);
    ASSERT_NE(Graph_GetNode(g, 2), nullptr);
    EXPECT_EQ(Graph_GetNode(g, 2)->nCriteria, 5);
    EXPECT_STREQ(Graph_GetNode(g, 2)->zCriteria, "4 | 1");
    EXPECT_EQ(Graph_GetNode(g, 2)->vPosition.x, 0.0) << "items after the criteria belong to no node";
    EXPECT_EQ(g->nNodeCount, 2);
    EXPECT_EQ(g->nLinkCount, 1);
}

// A graph that is not relative adds vGraphPosition to every loaded position, so x = 1 becomes 101;
// a relative graph keeps 1.
TEST_F(GraphTest, GraphPositionMovesNodesOfANonRelativeGraph) {
    Graph* g = NewGraph();
    g->vGraphPosition = Real64x3{100, 0, 0};
    Image img;
    img.Node(0, {1, 2, 3});
    Load(g, img.s.aData);
    ASSERT_NE(Graph_GetNode(g, 0), nullptr);
    EXPECT_EQ(Graph_GetNode(g, 0)->vPosition.x, 101.0);
    EXPECT_EQ(Graph_GetNode(g, 0)->vPosition.y, 2.0);
    EXPECT_EQ(Graph_GetNode(g, 0)->vPosition.z, 3.0);
    Graph* r = NewGraph();
    r->vGraphPosition = Real64x3{100, 0, 0};
    r->isRelative = 1;
    Load(r, img.s.aData);
    EXPECT_EQ(Graph_GetNode(r, 0)->vPosition.x, 1.0);
}

TEST_F(GraphTest, HeaderlessFilesReadFromByteZero) {
    ActiveWorldWithMaterial();
    auto old = [](bool withExtras) {
        GraphStream s;
        GraphStream_Addint32(&s, 2);
        GraphStream_Addint32(&s, 50);
        GraphStream_Addint32(&s, 1);
        for (int32_t id : {4, 8}) {
            GraphStream_Addint32(&s, id);
            const Real64x3 p{static_cast<double>(id), 0, 0};
            GraphStream_Addreal64x3(&s, &p);
            GraphStream_Addreal32(&s, 0.5f);
            GraphStream_Addreal32(&s, 2.0f);
            if (withExtras) {
                GraphStream_Addreal32(&s, 7.0f);
                GraphStream_Addint32(&s, 3);
            }
            GraphStream_AddString(&s, "2");
        }
        GraphStream_Addint32(&s, 4);
        GraphStream_Addint32(&s, 8);
        GraphStream_Addint32(&s, 6);
        return s.aData;
    };
    for (bool extras : {true, false}) {
        Graph* g = NewGraph();
        Load(g, old(extras));
        EXPECT_EQ(g->nCapacity, 50);
        ASSERT_NE(Graph_GetNode(g, 8), nullptr) << extras;
        EXPECT_EQ(Graph_GetNode(g, 8)->fRadius, 2.0f);
        EXPECT_EQ(Graph_GetNode(g, 8)->nCriteria, 2);
        EXPECT_EQ(Graph_GetNode(g, 4)->ptMaterial, extras ? &material_ : nullptr);
        EXPECT_EQ(g->nNodeCount, 2);
        ASSERT_EQ(g->nLinkCount, 1);
        EXPECT_EQ(reinterpret_cast<GraphLink*>(List_First(&g->tLinks))->eLinkType, 6);
    }
}

// Saving, reloading and saving again give identical bytes. Node id 140 makes the capacity 200, and
// the material and on-terrain flag survive. Opening a missing file is fatal.
TEST_F(GraphTest, SaveAndReloadGiveTheSameBytes) {
    ActiveWorldWithMaterial();
    Graph* g = NewGraph();
    Node(g, 0, {1.25, -2.5, 1e9}, 1.5f, 0.3f);
    const Real64x3 at{4, 5, 6};
    GraphNodeData* n = Graph_CreateNode(g, 140, &at, 2.0f, 0.5f, &material_, "1 | 8", 0.75f, 1);
    ASSERT_NE(n, nullptr);
    Node(g, 7, {3, 3, 3});
    Graph_CreateLink(g, 140, 0, 3);
    Graph_CreateLink(g, 7, 0, 0);
    Graph_SaveGraphStream(g, "first.dat");
    Graph* h = NewGraph();
    Graph_ParseGraphStream(h, "first.dat");
    Graph_SaveGraphStream(h, "second.dat");
    const std::string first = vaq2test::ReadFile(dir_.path() + "/first.dat");
    ASSERT_GT(first.size(), 4u);
    EXPECT_EQ(first, vaq2test::ReadFile(dir_.path() + "/second.dat"));
    EXPECT_EQ(h->nCapacity, 200);
    EXPECT_EQ(Graph_GetNode(h, 140)->ptMaterial, &material_);
    EXPECT_EQ(Graph_GetNode(h, 140)->isOnTerrain, 1);
    EXPECT_EQ(h->nLinkCount, 2);
    EXPECT_EXIT(Graph_ParseGraphStream(h, "missing.dat"), testing::ExitedWithCode(1),
                "Unable to open missing.dat for reading");
}

TEST_F(GraphTest, BrokenFilesLoadWhatIsSound) {
    // A bare item: the name's hash followed by raw bytes, with no header.
    auto item = [](const char* name, std::vector<uint8_t> typeAndValue) {
        Image i;
        i.s.aData.clear();
        GraphStream_Adduint32(&i.s, Graph_CalculateHash(name));
        i.Raw(std::move(typeAndValue));
        return i.s.aData;
    };
    const std::vector<uint8_t> idAsVector = item("nNodeID", {0, 8, 8, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14,
                                                              15, 16, 17, 18, 19, 20, 21, 22, 23, 24});
    const std::vector<uint8_t> idWithWrongTag = item("nNodeID", {0, 5, 6, 0, 0, 0x80, 0x3F});
    const std::vector<uint8_t> cutString = item("nNodeCriteria", {0, 9, 9, 200, 'a', 'b'});
    const struct {
        const char* what;
        std::vector<uint8_t> middle;
        int32_t nodes;  // of nodes 1 and 2 around the broken part
        int32_t links;
    } cases[] = {
        {"a node id typed as a real64x3", idAsVector, 2, 1},
        {"a node id with a real32 tag", idWithWrongTag, 2, 1},
        {"id -5", Image().Node(-5).s.aData, 2, 1},
        {"id 2000", Image().Node(2000).s.aData, 2, 1},
        {"id 1 again", Image().Node(1, {7, 7, 7}).s.aData, 2, 1},
        {"capacity 10^9", Image().Int("nMaxNodes", 1000000000).s.aData, 2, 1},
        {"capacity -1", Image().Int("nMaxNodes", -1).s.aData, 2, 1},
        {"links to missing nodes and to itself", Image().Link(1, 77).Link(1, 1).Link(-3, 2).s.aData, 2, 1},
        {"an unknown tag byte", item("nNodeID", {0, 5, 77}), 2, 1},
        {"an unknown item holding a buffer", item("nUnknown", {0, 10, 0, 10, 5, 3, 0, 0, 0, 1, 2, 3}), 2, 1},
        {"a buffer length past the end", item("nUnknown", {0, 10, 0, 10, 5, 0xFF, 0xFF, 0xFF, 0x7F}), 1, 0},
        {"a string cut by the end", cutString, 1, 0},
        {"a hash cut by the end", {4, 1, 2}, 1, 0},
    };
    // Each case puts its broken part between node 1, under capacity 10, and node 2 with the link
    // 1-2. Node 1 always survives unmoved, and the capacity stays 10, so duplicates and bad
    // capacities are ignored. Where the case expects 1 node and 0 links, parsing stops at the
    // broken part.
    for (const auto& c : cases) {
        Image img;
        img.Int("nMaxNodes", 10).Node(1, {1, 0, 0});
        // The magic of the middle part's own image is left out.
        const bool isImage = c.middle.size() >= 4 && c.middle[0] == 0xCC && c.middle[1] == 0xDD;
        img.Raw(std::vector<uint8_t>(c.middle.begin() + (isImage ? 4 : 0), c.middle.end()));
        img.Node(2, {2, 0, 0}).Link(1, 2);
        Graph* g = NewGraph();
        Load(g, img.s.aData);
        EXPECT_EQ(g->nNodeCount, c.nodes) << c.what;
        EXPECT_EQ(g->nLinkCount, c.links) << c.what;
        EXPECT_EQ(g->nCapacity, 10) << c.what;
        ASSERT_NE(Graph_GetNode(g, 1), nullptr) << c.what;
        EXPECT_EQ(Graph_GetNode(g, 1)->vPosition.x, 1.0) << c.what;
    }
    // A headerless file with absurd counts ends with the file.
    GraphStream old;
    GraphStream_Addint32(&old, 1000000000);
    GraphStream_Addint32(&old, 1000000000);
    GraphStream_Addint32(&old, 1000000000);
    GraphStream_Addint32(&old, 5);
    Graph* g = NewGraph();
    Load(g, old.aData);
    EXPECT_EQ(g->nCapacity, 0);
    EXPECT_EQ(g->nNodeCount, 0);
}

// ---- Criteria and node objects ----

TEST_F(GraphTest, CriteriaTakeBitsAndBecomeScriptConstants) {
    // Removing mask 15 frees the four lowest bits, so the four names get bits 1, 2, 4 and 8, and
    // each also becomes a script constant of that value.
    GraphNode_RemoveCriteria(15);  // the navigation graph's four first
    const char* names[] = {"TESTCRITERIA_A", "TESTCRITERIA_B", "TESTCRITERIA_C", "TESTCRITERIA_D"};
    int32_t bits[4];
    for (int32_t i = 0; i < 4; ++i) bits[i] = GraphNode_RegisterCriteria(names[i]);
    for (int32_t i = 0; i < 4; ++i) {
        EXPECT_EQ(bits[i], 1 << i);
        EXPECT_EQ(Script_ParseLineInt32(names[i]), 1 << i) << names[i];
    }
    // Mask 5 removes bits 1 and 4, which are A and C; their symbols go and B stays. The next names
    // reuse the freed bits, lowest first.
    GraphNode_RemoveCriteria(5);
    EXPECT_EQ(Symbol_Find(names[0], nullptr), nullptr);
    EXPECT_EQ(Symbol_Find(names[2], nullptr), nullptr);
    EXPECT_NE(Symbol_Find(names[1], nullptr), nullptr);
    EXPECT_EQ(GraphNode_RegisterCriteria("TESTCRITERIA_E"), 1) << "slot 0 again";
    EXPECT_EQ(GraphNode_RegisterCriteria("TESTCRITERIA_F"), 4);
    // 12 is bits 4 and 8; the call gives position 2, the lower of the two. A mask with no bits set
    // is fatal.
    EXPECT_EQ(GraphNode_GetCriteriaBitPosition(12), 2);
    EXPECT_EXIT(GraphNode_GetCriteriaBitPosition(0), testing::ExitedWithCode(1),
                "No criteria matching bit position found");
    EXPECT_EXIT(
        {
            static std::vector<std::string> more;
            for (int32_t i = 0; i < 40; ++i) more.push_back("TESTCRITERIA_X" + std::to_string(i));
            for (const std::string& n : more) GraphNode_RegisterCriteria(n.c_str());
        },
        testing::ExitedWithCode(1), "Unable to register NodeCriteria TESTCRITERIA_X28");
    // -1 has every bit set, so every criterion registered here is removed.
    GraphNode_RemoveCriteria(-1);
}

// The node object copies the node's id and data. The first run deletes it, so the graph has no
// child afterwards.
TEST_F(GraphTest, AGraphNodeObjectLastsUntilItsFirstRun) {
    Graph* g = NewGraph();
    GraphNodeData* n = Node(g, 12);
    QTask* object = QTask_NewFn(&g->tQTask, GraphNode_GetQTaskType(), n);
    EXPECT_EQ(reinterpret_cast<GraphNode*>(object)->nNodeID, 12);
    EXPECT_EQ(GraphNode_GetData(object), n);
    EXPECT_EQ(QTask_GetQTaskTypeGroup(GraphNode_GetQTaskType()) & GRAPHNODE_GROUP, GRAPHNODE_GROUP);
    QTask_TriggerQTaskEventChildrenNoContext(&g->tQTask, QTASK_EVENT_RUN);
    EXPECT_EQ(QTask_GetFirstChild(&g->tQTask), nullptr);
    // Without a world, the ground probe finds nothing: no material, light 0, on terrain.
    n->fLightValue = 3;
    GraphNode_UpdateNodeGroundInfo(n);
    EXPECT_EQ(n->ptMaterial, nullptr);
    EXPECT_EQ(n->fLightValue, 0.0f);
    EXPECT_EQ(n->isOnTerrain, 1);
    EXPECT_EQ(GraphNode_GetMaterialUnderNode(n), nullptr);
}

// ---- The sample level ----

class SampleGraphTest : public vaq2test::SampleGameFixture {};

// The sample level's graph 7 is relative and placed at the origin, with capacity 100 and six nodes
// and six links.
TEST_F(SampleGraphTest, TheSampleLevelLoadsItsGraphAsRelative) {
    Graph* g = Graph_GetGraph(7);
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->isRelative, 1);
    EXPECT_EQ(g->vGraphPosition.x, 0.0);
    EXPECT_EQ(g->vGraphPosition.y, 0.0);
    EXPECT_EQ(g->vGraphPosition.z, 0.0);
    EXPECT_EQ(g->nCapacity, 100);
    EXPECT_EQ(g->nNodeCount, 6);
    EXPECT_EQ(g->nLinkCount, 6);
    ASSERT_NE(Graph_GetNode(g, 2), nullptr);
    EXPECT_EQ(Graph_GetNode(g, 2)->vPosition.x, -40960.0);
    EXPECT_EQ(Graph_GetNode(g, 2)->ptSector, nullptr);
    EXPECT_EQ(Graph_GetNode(g, 4)->aptLinks[1]->nNodeID2, 5);
    // Writing the level's task line writes the graph file again, as it was built.
    const std::string path = dir_.path() + "/missions/mp01/graphs/graph7.dat";
    const std::string built = vaq2test::ReadFile(path);
    // The file is removed first, so the comparison below shows that printing the task line wrote
    // it again with the built bytes.
    File_Remove("MISSION:graphs/graph7.dat");
    ASSERT_FALSE(vaq2test::FileExists(path));
    ParameterListItem item{0, Level_GetParameterTypeGraph(), nullptr, 7, "Graphdata"};
    char line[64] = "";
    ParameterPrintContext print{&item, 1, line, sizeof line, 0};
    EXPECT_EQ(ParameterList_TriggerParameterEvent(g, item.nType, ParameterList_GetPrintParameterEvent(), &print),
              9);
    // The printed line holds the node count, capacity and link count checked above.
    EXPECT_STREQ(line, "6, 100, 6");
    EXPECT_EQ(vaq2test::ReadFile(path), built);
    ParameterCountContext count{1, 0, nullptr, nullptr, 0, &item};
    ParameterList_TriggerParameterEvent(g, item.nType, ParameterList_GetNumberOfArgumentsParameterEvent(), &count);
    EXPECT_EQ(count.nCount, 3);
}

}  // namespace
