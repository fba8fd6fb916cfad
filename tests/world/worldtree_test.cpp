// The world's cube tree: registration, moves, removal, the start cube, the
// node pool and the material slots.
#include <cmath>
#include <limits>

#include "common/test_support.h"
#include "foundation/file.h"
#include "world_fixture.h"

namespace {

// Each test starts with a fresh world whose argument sets the size of the node pool, as the
// 40-node test below shows through its warning.
class WorldTreeTest : public WorldTest {
protected:
    void SetUp() override {
        WorldTest::SetUp();
        ptWorld = World_New(3500);
    }
};

// Whether the node lies on the descent path of an integer point.
bool IsOnPath(const DynCube* cube, const int32_t p[3]) {
    // The walk goes from the node up to the root. At each step the parent's nSize is the bit that
    // picks the child, with x giving 1, y giving 2 and z giving 4. For example, parent size 8192
    // and the point (8192, 0, 8192) give index 5. The node holds the point only if every step
    // matches.
    for (const DynCube* c = cube; c->ptParent; c = c->ptParent) {
        const uint32_t e = c->ptParent->nSize;
        const int32_t index = ((static_cast<uint32_t>(p[0]) & e) ? 1 : 0) | ((static_cast<uint32_t>(p[1]) & e) ? 2 : 0) |
                              ((static_cast<uint32_t>(p[2]) & e) ? 4 : 0);
        if (index != c->nIndex) return false;
    }
    return true;
}

// Whether the object's cube holds its whole integer box (both corners lie on
// the cube's path).
bool CubeHoldsBox(const World* world, QTask* t) {
    // The box is the integer point plus or minus the integer radius on each axis. Because the
    // cubes are aligned, a cube that holds both corners holds the whole box.
    const DynCubeObj* o = DynCubeObj_Get(t);
    int32_t c[3];
    World_GetIntegerPoint(world, &o->tQObj.vPosition, c);
    const int32_t r = World_GetInt32Radius(o->tQObj.fRadius);
    const int32_t lo[3] = {c[0] - r, c[1] - r, c[2] - r}, hi[3] = {c[0] + r, c[1] + r, c[2] + r};
    return IsOnPath(o->ptCube, lo) && IsOnPath(o->ptCube, hi);
}

// The climb stops at the first ancestor whose nSize is at least size; it gives null only if it
// passes the root.
DynCube* AncestorOfSize(DynCube* cube, uint32_t size) {
    while (cube && cube->nSize < size) cube = cube->ptParent;
    return cube;
}

// Sizes from 2^29 down to 2^13 make 29 - 13 + 1 = 17 levels. A point at the origin takes child 0
// at each of them, and 8192 is the smallest cube.
TEST_F(WorldTreeTest, PointAtOriginInEmptyTreeCreatesSeventeenNodesAlongChildZero) {
    ASSERT_EQ(NodesInUse(), 1u);
    QTask* t = Register({0.0, 0.0, 0.0}, 0.0f);
    EXPECT_EQ(NodesInUse(), 18u);  // the root and 17 below it
    const DynCube* node = ptWorld->ptRoot;
    for (uint32_t size = 1u << 29; size >= 8192; size >>= 1) {
        ASSERT_EQ(node->bChildMask, 1u) << "above size " << size;
        node = node->aptChild[0];
        ASSERT_NE(node, nullptr);
        EXPECT_EQ(node->nSize, size);
        EXPECT_EQ(node->nIndex, 0);
    }
    EXPECT_EQ(node->bChildMask, 0u);
    EXPECT_EQ(CubeOf(t), node);
    EXPECT_EQ(DynCubeObj_IsRegistered(t), 1);
}

TEST_F(WorldTreeTest, FindSizeAndIntegerConversions) {
    // FindSize never goes below 8192. 0 and 8191 still share an 8192 cube, 100000 has its top bit
    // at 65536, and -1 against 0 differs in every bit, so the result caps at the root's 2^30.
    EXPECT_EQ(World_FindSize(5, 5, 5, 5, 5, 5), 8192u);
    EXPECT_EQ(World_FindSize(0, 0, 0, 8191, 0, 0), 8192u);
    EXPECT_EQ(World_FindSize(0, 0, 0, 0, 100000, 0), 65536u);
    EXPECT_EQ(World_FindSize(-1, 0, 0, 0, 0, 0), 0x40000000u);  // differs in bit 31
    // Conversion truncates toward zero, clamps to the int32 range and turns NaN into 0. Radii that
    // are negative or NaN become 0.
    EXPECT_EQ(World_GetInt32FromReal64(-1.9), -1);
    EXPECT_EQ(World_GetInt32FromReal64(1e300), INT32_MAX);
    EXPECT_EQ(World_GetInt32FromReal64(-1e300), INT32_MIN);
    EXPECT_EQ(World_GetInt32FromReal64(std::nan("")), 0);
    EXPECT_EQ(World_GetInt32Radius(-5.0f), 0);
    EXPECT_EQ(World_GetInt32Radius(std::nanf("")), 0);
    EXPECT_EQ(World_GetInt32Radius(7.9f), 7);
    EXPECT_EQ(World_GetInt32Radius(3e9f), INT32_MAX);
}

// A radius of 10 around x = 0 spans -10 to 10, and the box's z runs from -1 to 150. Both cross
// zero, so both stay in the root and no nodes are added. The radius is half the box diagonal over
// the extents 100, 100 and 151.
TEST_F(WorldTreeTest, BoxStraddlingZeroSitsInTheRoot) {
    QTask* sphere = Register({0.0, 5000.0, 5000.0}, 10.0f);
    EXPECT_EQ(CubeOf(sphere), ptWorld->ptRoot);
    QTask* box = NewProbe();
    const Real64x3 pos{100.0, 100.0, 100.0}, lo{50.0, 50.0, -1.0}, hi{150.0, 150.0, 150.0};
    World_RegisterDynCubeObjFirstTimeMinMaxXYZ(ptWorld, box, &pos, &lo, &hi, 2);
    EXPECT_EQ(CubeOf(box), ptWorld->ptRoot);
    EXPECT_FLOAT_EQ(DynCubeObj_Get(box)->tQObj.fRadius,
                    static_cast<float>(std::sqrt(100.0 * 100.0 * 2 + 151.0 * 151.0) / 2));
    EXPECT_EQ(NodesInUse(), 1u);
}

TEST_F(WorldTreeTest, RegisteringTwiceLeavesTheObjectWhereItIs) {
    QTask* t = Register({100.0, 100.0, 100.0}, 1.0f);
    DynCube* cube = CubeOf(t);
    const Real64x3 elsewhere{-500000.0, 7.0, 7.0};
    // A second registration of an object that is already registered changes neither its cube nor
    // its stored position.
    World_RegisterDynCubeObjFirstTimeRadius(ptWorld, t, &elsewhere, 50.0f, 2);
    EXPECT_EQ(CubeOf(t), cube);
    EXPECT_EQ(DynCubeObj_Get(t)->tQObj.vPosition.x, 100.0);
}

// The object is moved to (4000, 300, 5000) with radius 2, which is still inside its 8192 cube.
// other, which was linked last, stays at the head of the list, which shows that t was not unlinked
// and linked again. The start cube stays valid.
TEST_F(WorldTreeTest, MoveInsideItsCubeRelinksNothingAndKeepsTheStartCube) {
    QTask* t = Register({100.0, 100.0, 100.0}, 1.0f);
    QTask* other = Register({200.0, 200.0, 200.0}, 1.0f);
    DynCube* cube = CubeOf(t);
    ASSERT_EQ(cube->ptFirstObj, DynCubeObj_Get(other));  // linked at the head
    World_UpdateStartDynCube(ptWorld, 0);
    ASSERT_TRUE(ptWorld->isStartValid);
    const Real64x3 near{4000.0, 300.0, 5000.0};
    World_MoveDynCubeObjRadius(ptWorld, t, &near, 2.0f);
    EXPECT_EQ(CubeOf(t), cube);
    EXPECT_EQ(cube->ptFirstObj, DynCubeObj_Get(other));  // not moved to the head: not relinked
    EXPECT_TRUE(ptWorld->isStartValid);
    EXPECT_EQ(DynCubeObj_Get(t)->tQObj.vPosition.x, 4000.0);
    EXPECT_EQ(DynCubeObj_Get(t)->tQObj.fRadius, 2.0f);
}

TEST_F(WorldTreeTest, FarMoveClimbsOnlyToTheSpanningSizeAndFreesTheEmptiedChain) {
    Register({1000.0, 1000.0, 1000.0}, 1.0f);
    QTask* t = Register({1000.0, 1000.0, 30000.0}, 1.0f);
    // z = 3 * 2^20 + 5000 = 3150728. The move should climb only to the ancestor of size s that
    // spans the old and new points, descend again to an 8192 cube, and free the chain that was
    // left empty.
    const Real64x3 far{1000.0, 1000.0, 3.0 * (1 << 20) + 5000.0};
    int32_t from[3], to[3];
    World_GetIntegerPoint(ptWorld, &DynCubeObj_Get(t)->tQObj.vPosition, from);
    World_GetIntegerPoint(ptWorld, &far, to);
    const uint32_t s = World_FindSize(from[0], from[1], from[2], to[0], to[1], to[2]);
    DynCube* spanning = AncestorOfSize(CubeOf(t), s);
    ASSERT_EQ(spanning->nSize, s);

    World_MoveDynCubeObjRadius(ptWorld, t, &far, 1.0f);
    EXPECT_EQ(CubeOf(t)->nSize, 8192u);
    EXPECT_TRUE(CubeHoldsBox(ptWorld, t));
    EXPECT_EQ(AncestorOfSize(CubeOf(t), s), spanning);
    EXPECT_FALSE(ptWorld->isStartValid);

    // The same two objects registered afresh need exactly as many nodes.
    const uint32_t nodes = NodesInUse();
    // The swap makes Register fill the fresh world. Swapping back afterwards leaves the emptied
    // fresh world in fresh, where it is deleted.
    World* fresh = World_New(3500);
    std::swap(fresh, ptWorld);
    QTask* a = Register({1000.0, 1000.0, 1000.0}, 1.0f);
    QTask* b = Register(far, 1.0f);
    EXPECT_EQ(NodesInUse(), nodes);
    World_RemoveDynCubeObj(ptWorld, a);
    World_RemoveDynCubeObj(ptWorld, b);
    std::swap(fresh, ptWorld);
    World_Delete(fresh);
}

TEST_F(WorldTreeTest, RemovingTheLastObjectFreesTheChainUpToTheFirstNodeStillInUse) {
    QTask* a = Register({1000.0, 1000.0, 1000.0}, 1.0f);
    const uint32_t one = NodesInUse();
    // b sits 2^22 away along z, so it needs its own chain below a shared ancestor. Removing b must
    // free exactly that chain.
    QTask* b = Register({1000.0, 1000.0, 1000.0 + (1 << 22)}, 1.0f);
    ASSERT_GT(NodesInUse(), one);
    World_RemoveDynCubeObj(ptWorld, b);
    EXPECT_EQ(NodesInUse(), one);
    EXPECT_EQ(DynCubeObj_IsRegistered(b), 0);
    World_RemoveDynCubeObj(ptWorld, b);  // no longer registered: nothing
    World_RemoveDynCubeObj(ptWorld, a);
    EXPECT_EQ(NodesInUse(), 1u);
    EXPECT_EQ(ptWorld->ptRoot->bChildMask, 0u);
}

TEST_F(WorldTreeTest, BoxMoveWithUnchangedPositionChangesNothing) {
    QTask* t = NewProbe();
    const Real64x3 pos{5000.0, 5000.0, 5000.0}, lo{4990.0, 4990.0, 4990.0}, hi{5010.0, 5010.0, 5010.0};
    World_RegisterDynCubeObjFirstTimeMinMaxXYZ(ptWorld, t, &pos, &lo, &hi, 2);
    DynCube* cube = CubeOf(t);
    const float radius = DynCubeObj_Get(t)->tQObj.fRadius;
    const Real64x3 bigLo{-100000.0, -100000.0, -100000.0}, bigHi{100000.0, 100000.0, 100000.0};
    // With the position unchanged, the new box is ignored, so the cube and radius stay the same.
    World_MoveDynCubeObjMinMaxXYZ(ptWorld, t, &pos, &bigLo, &bigHi);
    EXPECT_EQ(CubeOf(t), cube);
    EXPECT_EQ(DynCubeObj_Get(t)->tQObj.fRadius, radius);
    // A changed position takes the new box.
    const Real64x3 moved{5001.0, 5000.0, 5000.0};
    // The ±100000 box crosses zero, so once the position changes the object moves to the root.
    World_MoveDynCubeObjMinMaxXYZ(ptWorld, t, &moved, &bigLo, &bigHi);
    EXPECT_EQ(CubeOf(t), ptWorld->ptRoot);
}

TEST_F(WorldTreeTest, MovingAnUnregisteredObjectOnlyStoresItsPlace) {
    QTask* t = NewProbe();
    const Real64x3 p{10.0, 20.0, 30.0};
    // An unregistered object only has its position and radius stored; no nodes are made for it.
    World_MoveDynCubeObjRadius(ptWorld, t, &p, 3.0f);
    EXPECT_EQ(DynCubeObj_Get(t)->tQObj.vPosition.z, 30.0);
    EXPECT_EQ(DynCubeObj_Get(t)->tQObj.fRadius, 3.0f);
    EXPECT_EQ(DynCubeObj_IsRegistered(t), 0);
    EXPECT_EQ(NodesInUse(), 1u);
}

TEST_F(WorldTreeTest, StartCubeOfAOneOctantLevelIsExact) {
    ptWorld->anOrigin[0] = 2;
    ptWorld->anOrigin[1] = -4;
    ptWorld->anOrigin[2] = 6;
    const Real64x3 a{-100000.0, 200000.0, 300000.0}, b{-100000.0, 200000.0, 350000.0};
    Register(a, 1.0f);
    Register(b, 1.0f);
    int32_t ca[3], cb[3];
    World_GetIntegerPoint(ptWorld, &a, ca);
    World_GetIntegerPoint(ptWorld, &b, cb);
    const uint32_t s = World_FindSize(ca[0], ca[1], ca[2], cb[0], cb[1], cb[2]);
    World_UpdateStartDynCube(ptWorld, 0);
    ASSERT_TRUE(ptWorld->isStartValid);
    EXPECT_EQ(ptWorld->ptStartCube->nSize, s);
    EXPECT_EQ(1u << ptWorld->nStartLevel, s);
    // A node with nSize s spans 2s. Its centre is therefore the point's coordinate with the bits
    // below 2s cleared (mask = -(2s), for example -131072 for s = 65536), plus s, minus the
    // origin.
    const int32_t mask = -static_cast<int32_t>(2 * s);
    const int32_t origin[3] = {2, -4, 6};
    const double* centre = &ptWorld->vStartCentre.x;
    for (int axis = 0; axis < 3; ++axis)
        EXPECT_EQ(centre[axis], static_cast<double>((ca[axis] & mask) + static_cast<int32_t>(s) - origin[axis]))
            << "axis " << axis;

    // An empty tree starts at the root, centred on the negated origin.
    World* empty = World_New(8);
    empty->anOrigin[0] = 2;
    empty->isStartValid = 0;
    World_UpdateStartDynCube(empty, 0);
    EXPECT_EQ(empty->ptStartCube, empty->ptRoot);
    EXPECT_EQ(empty->nStartLevel, 30);
    EXPECT_EQ(empty->vStartCentre.x, -2.0);
    World_Delete(empty);
}

// Both registration and removal clear isStartValid. After the only object is removed, the start
// returns to the root.
TEST_F(WorldTreeTest, RegistrationAndRemovalInvalidateTheStartCube) {
    World_UpdateStartDynCube(ptWorld, 0);
    QTask* t = Register({100.0, 100.0, 100.0}, 1.0f);
    EXPECT_FALSE(ptWorld->isStartValid);
    World_UpdateStartDynCube(ptWorld, 0);
    EXPECT_EQ(ptWorld->ptStartCube, CubeOf(t));
    World_RemoveDynCubeObj(ptWorld, t);
    EXPECT_FALSE(ptWorld->isStartValid);
    World_UpdateStartDynCube(ptWorld, 0);
    EXPECT_EQ(ptWorld->ptStartCube, ptWorld->ptRoot);
}

TEST_F(WorldTreeTest, ExhaustedNodePoolKeepsEveryObjectInACubeHoldingItsBox) {
    World_Delete(ptWorld);
    // With 40 nodes and 200 objects spread over ±2000000 (z divided by 16), the pool runs out.
    // Objects then stay in the larger cube that still holds their box, and the world warns once,
    // naming its node count.
    ptWorld = World_New(40);
    std::vector<QTask*> objects;
    uint32_t seed = 12345;
    auto next = [&seed] {
        seed = seed * 1103515245u + 12345u;
        return static_cast<double>((seed >> 8) % 4000000) - 2000000.0;
    };
    for (int i = 0; i < 200; ++i) objects.push_back(Register({next(), next(), next() / 16}, 50.0f, i));
    EXPECT_EQ(NodesInUse(), 40u);
    for (QTask* t : objects) ASSERT_TRUE(CubeHoldsBox(ptWorld, t)) << reinterpret_cast<ProbeObj*>(t)->nId;
    ASSERT_EQ(WorldWarnings().size(), 1u);
    EXPECT_NE(WorldWarnings()[0].find("40 cube nodes"), std::string::npos) << WorldWarnings()[0];

    // Three rounds of random moves keep every box held and add no second warning. Removing all the
    // objects gives every node back except the root.
    for (int round = 0; round < 3; ++round)
        for (QTask* t : objects) {
            const Real64x3 p{next(), next(), next() / 16};
            World_MoveDynCubeObjRadius(ptWorld, t, &p, 50.0f);
        }
    for (QTask* t : objects) ASSERT_TRUE(CubeHoldsBox(ptWorld, t)) << reinterpret_cast<ProbeObj*>(t)->nId;
    EXPECT_EQ(WorldWarnings().size(), 1u);  // once per world

    for (QTask* t : objects) World_RemoveDynCubeObj(ptWorld, t);
    EXPECT_EQ(NodesInUse(), 1u);
}

TEST_F(WorldTreeTest, NonFinitePositionsAreRefusedAndHugeOnesAlias) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    QTask* t = NewProbe();
    const Real64x3 bad{nan, 0.0, 0.0};
    // A NaN position leaves the object unregistered and raises a warning that names the object's
    // type.
    World_RegisterDynCubeObjFirstTimeRadius(ptWorld, t, &bad, 1.0f, 2);
    EXPECT_EQ(DynCubeObj_IsRegistered(t), 0);
    ASSERT_EQ(WorldWarnings().size(), 1u);
    EXPECT_NE(WorldWarnings()[0].find("Probe"), std::string::npos);

    const Real64x3 ok{100.0, 100.0, 100.0};
    World_RegisterDynCubeObjFirstTimeRadius(ptWorld, t, &ok, std::nanf(""), 2);
    ASSERT_EQ(DynCubeObj_IsRegistered(t), 1);
    EXPECT_EQ(DynCubeObj_Get(t)->tQObj.fRadius, 0.0f);  // a NaN radius counts as 0
    DynCube* cube = CubeOf(t);
    const Real64x3 infinite{0.0, inf, 0.0};
    // An infinite coordinate is ignored completely, so both the old cube and the old position
    // stay.
    World_MoveDynCubeObjRadius(ptWorld, t, &infinite, 1.0f);
    EXPECT_EQ(CubeOf(t), cube);
    EXPECT_EQ(DynCubeObj_Get(t)->tQObj.vPosition.y, 100.0);

    // Huge values clamp to the int32 range, as shown in FindSizeAndIntegerConversions, and a
    // negative radius becomes 0. The object stays registered in a cube that holds its box.
    const Real64x3 huge{1e300, -1e300, 5e9};
    World_MoveDynCubeObjRadius(ptWorld, t, &huge, -3.0f);
    EXPECT_EQ(DynCubeObj_IsRegistered(t), 1);
    EXPECT_EQ(DynCubeObj_Get(t)->tQObj.fRadius, 0.0f);
    EXPECT_TRUE(CubeHoldsBox(ptWorld, t));
    // A radius of 1e30 clamps to INT32_MAX, so the box spans the whole range and only the root
    // holds it.
    QTask* big = Register({0.0, 0.0, 0.0}, 1e30f);
    EXPECT_EQ(CubeOf(big), ptWorld->ptRoot);
}

TEST_F(WorldTreeTest, DeletingTheWorldUnlinksObjectsStillInIt) {
    QTask* a = Register({100.0, 100.0, 100.0}, 1.0f);
    QTask* b = Register({100.0, 100.0, 100.0}, 1.0f);
    QTask* manual = NewProbe();
    World_RegisterManualObj(ptWorld, manual);
    // Deleting the world clears the registration of the objects that remain and unlinks their list
    // pointers. QTask_Delete afterwards then has nothing to unlink and raises no warning.
    World_Delete(ptWorld);
    ptWorld = nullptr;
    EXPECT_EQ(DynCubeObj_IsRegistered(a), 0);
    EXPECT_EQ(DynCubeObj_Get(b)->ptNext, nullptr);
    EXPECT_EQ(DynCubeObj_Get(a)->ptPrev, nullptr);
    // Deleting the objects later finds nothing to unlink.
    QTask_Delete(a);
    QTask_Delete(b);
    EXPECT_TRUE(WorldWarnings().empty());
}

TEST_F(WorldTreeTest, ManualObjectsFormAListHeadedByTheNewest) {
    QTask* a = NewProbe(1);
    QTask* b = NewProbe(2);
    QTask* c = NewProbe(3);
    // Each registration links at the head, so the list reads newest first. The removals below take
    // the middle, the head and the last one left.
    World_RegisterManualObj(ptWorld, a);
    World_RegisterManualObj(ptWorld, b);
    World_RegisterManualObj(ptWorld, c);
    auto ids = [this] {
        std::vector<int32_t> out;
        for (DynCubeObj* o = ptWorld->ptFirstManualObj; o; o = o->ptNext)
            out.push_back(reinterpret_cast<ProbeObj*>(o)->nId);
        return out;
    };
    EXPECT_EQ(ids(), (std::vector<int32_t>{3, 2, 1}));
    World_RemoveManualObj(ptWorld, b);
    EXPECT_EQ(ids(), (std::vector<int32_t>{3, 1}));
    World_RemoveManualObj(ptWorld, c);
    EXPECT_EQ(ids(), (std::vector<int32_t>{1}));
    EXPECT_EQ(DynCubeObj_Get(a)->ptPrev, nullptr);
    World_RemoveManualObj(ptWorld, a);
    EXPECT_EQ(ptWorld->ptFirstManualObj, nullptr);
}

TEST_F(WorldTreeTest, MaterialSlots) {
    // These are arbitrary addresses that the test uses as keys.
    auto* m1 = reinterpret_cast<GameMaterial*>(0x1000);
    auto* m2 = reinterpret_cast<GameMaterial*>(0x2000);
    World_DefineMaterial(ptWorld, 5, m1);
    World_DefineMaterial(ptWorld, 9, m2);
    World_DefineMaterial(ptWorld, 12, m1);
    EXPECT_EQ(World_GetMaterialFromID(ptWorld, 9), m2);
    // m1 is in slots 5 and 12, and the lookup returns the lower slot.
    EXPECT_EQ(World_GetMaterialID(ptWorld, m1), 5);  // the first slot holding it
    EXPECT_EQ(World_GetMaterialID(ptWorld, nullptr), 0);
    EXPECT_EQ(World_GetDynCubeTreeIndex(2), 0);
    EXPECT_EQ(World_GetDynCubeTreeCategory(0), 2);
    EXPECT_EQ(World_IsTerrainLoaded(ptWorld), 0);
}

TEST_F(WorldTreeTest, UnknownMaterialIsFatal) {
    // Filling every slot with one pointer means any other pointer cannot be found, and the process
    // exits with code 1 and that message.
    for (int32_t i = 0; i < WORLD_MATERIAL_SLOTS; ++i)
        World_DefineMaterial(ptWorld, i, reinterpret_cast<GameMaterial*>(0x1000));
    EXPECT_EXIT(World_GetMaterialID(ptWorld, reinterpret_cast<GameMaterial*>(0x2000)), testing::ExitedWithCode(1),
                "QMaterial not found");
}

TEST_F(WorldTreeTest, TreeDumpListsNodesObjectsAndCounts) {
    vaq2test::TempDir dir;
    vaq2test::ScopedCwd cwd{dir.path()};
    File_Open();
    Register({0.0, 0.0, 0.0}, 10.0f);  // straddles 0: the root
    Register({100.0, 100.0, 100.0}, 1.0f);
    World_WriteCubeTreeTaskInfoToFile(ptWorld, "LOCAL:tree.txt");
    // The NOWHERE: prefix cannot be opened, and writing to it must leave no file and no output.
    World_WriteCubeTreeTaskInfoToFile(ptWorld, "NOWHERE:tree.txt");  // cannot be opened: nothing
    File_Close();
    const std::string text = vaq2test::ReadFile(dir.file("tree.txt"));
    // rfind at position 0 checks a prefix: the dump starts at the root and indents one space for
    // each level.
    EXPECT_EQ(text.rfind("\nTree: 0\nLevel 0\nProbe\nChild: 0\n Level 1\n", 0), 0u) << text;
    // Seventeen spaces place the second object at the 8192 cube, 17 levels down, as in the first
    // test.
    EXPECT_NE(text.find("                 Probe\n"), std::string::npos) << text;
    EXPECT_NE(text.find("Level: 0 Tasks: 1 ChildTasks: 1\nTasks In Tree: 2\n\nTotal Tasks: 2\n"), std::string::npos)
        << text;
}

}  // namespace
