/*
 * Tests a Forest task: loading its tree records from a data file, clipping them to the square
 * area, moving crowded trees apart, building a BSP tree, random placement, saving, and answering
 * line traces, ground probes, line-of-sight queries and drawing. The fixture makes a world with
 * every material slot defined, points "MISSION:" at "LOCAL:", and registers a box-shaped trunk
 * model. NewForest then does what the level loader does: it creates the task, ties it to level ID
 * 7, sets the saved fields and sends one update with the loading flag. That update reads
 * kDataFile, which the test wrote beforehand, so the order is always: write the file, then create
 * or update the forest.
 */
#include "environment/forest.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "environment/forestfile.h"
#include "foundation/file.h"
#include "foundation/vector.h"
#include "world/gamefunctions.h"
#include "level/gamematerial.h"
#include "level/level.h"
#include "level/parameterlist.h"
#include "mkdata/forestwriter.h"
#include "models/model_chain_fixture.h"
#include "models/mtp_samples.h"
#include "models/mesh3d.h"
#include "presentation/qcube.h"
#include "presentation/qvertex.h"
#include "presentation/rain.h"
#include "presentation/rendercontext.h"
#include "presentation/rendermode.h"
#include "presentation/transcontext.h"
#include "world/world.h"
#include "world/worldquery.h"

namespace {

// All lengths in these tests are in these units: 4096 units to a metre.
constexpr float M = 4096.0f;  // one metre
constexpr int32_t kLevelID = 7;
// The tests expect the data file's name to carry the level ID that Level_DefineQTaskID gave the
// task.
constexpr char kDataFile[] = "MISSION:forest_7.dat";
// The tree: a square trunk 1 m wide (half width 0.5 m) and 8 m tall on z = 0.
constexpr float kHalf = 0.5f * M;
constexpr float kHeight = 8.0f * M;
constexpr uint16_t kPlainFace = 0xFFFF;
// SetUp gives the bark surface a see-through material value, so the tests can show that trees
// block sight regardless.
constexpr uint16_t kBarkSurface = 5;

// Builds a box 1 m by 1 m across and 8 m tall with its base at z = 0. The sphere radius is the
// distance from the box's middle to a corner, √(0.5 + 16) ≈ 4.06 m; the outer radius is the same
// distance measured from the base, √(0.5 + 64) ≈ 8.03 m.
MkModel TrunkModel() {
    MkModel m;
    const float radius = std::sqrt(2 * kHalf * kHalf + kHeight * kHeight / 4);
    m.vSphereCentre = {0, 0, kHeight / 2};
    m.vSphereRadius = radius;
    m.vOuterRadius = std::sqrt(2 * kHalf * kHalf + kHeight * kHeight);  // from the model's origin at the base
    m.vLODSize = 1;
    m.hasCollision = true;
    MkCollisionMesh c;
    // Vertices 0 to 3 make the bottom square and 4 to 7 the top, going round in the same order.
    for (float z : {0.0f, kHeight})
        for (auto [x, y] : {std::pair{-kHalf, -kHalf}, {kHalf, -kHalf}, {kHalf, kHalf}, {-kHalf, kHalf}})
            c.atVertices.push_back({{x, y, z}});
    // Twelve triangles, two for each of the six faces: bottom, top and the four sides.
    const uint16_t faces[12][3] = {{0, 2, 1}, {0, 3, 2}, {4, 5, 6}, {4, 6, 7}, {0, 1, 5}, {0, 5, 4},
                                   {3, 7, 6}, {3, 6, 2}, {0, 4, 7}, {0, 7, 3}, {1, 2, 6}, {1, 6, 5}};
    for (const auto& f : faces) c.atFaces.push_back({{f[0], f[1], f[2]}, 0});
    c.atMaterials = {{kPlainFace, kBarkSurface}};
    c.atSpheres = {{{0, 0, kHeight / 2}, radius, 0, 12}};
    m.atCollision = {c, c};
    return m;
}

// A record with zero angles, unit scale and the default colour; only its position varies.
ForestFileRecord Tree(float x, float y, float z = 0.0f) {
    return ForestFileRecord{{x, y, z}, {0, 0, 0}, {1, 1, 1}, FORESTFILE_DEFAULT_COLOUR};
}

std::vector<uint8_t> Image(const std::vector<ForestFileRecord>& trees) { return MkForest_Write(trees); }

// "w+" makes a fresh file each time. The ASSERT returns early from this void helper if the file
// cannot be opened.
void WriteFile(const char* path, const std::vector<uint8_t>& bytes) {
    File* f = File_New(path, "w+");
    ASSERT_NE(f, nullptr) << path;
    File_Write(f, bytes.data(), static_cast<int32_t>(bytes.size()));
    File_Delete(f);
}

// Returns an empty vector when the file cannot be loaded. Otherwise the bytes are copied out
// before the buffer is handed back with File_Flush.
std::vector<uint8_t> ReadFile(const char* path) {
    int32_t size = 0;
    void* data = File_Load(path, &size);
    if (!data) return {};
    std::vector<uint8_t> bytes(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + size);
    File_Flush(data);
    return bytes;
}

class ForestTest : public vaq2test::ModelChainTest {
protected:
    void SetUp() override {
        ModelChainTest::SetUp();
        world_ = World_New(3500);
        World_ptActiveWorld = world_;
        // Every slot gets its own default material, so trace results can be compared with the
        // addresses in materials_.
        for (int32_t i = 0; i < GAMEMATERIAL_COUNT; ++i) {
            materials_[i] = GameMaterial{};
            World_DefineMaterial(world_, i, &materials_[i]);
        }
        materials_[kBarkSurface].afValue[0] = 1.0f;  // a see-through material: trees block anyway
        // Makes the "MISSION:" files the tests write land where the forest looks for its data.
        ASSERT_TRUE(File_RegisterAlias("MISSION:", "LOCAL:"));
        Model("trunk", TrunkModel());
        ASSERT_NE(Package("trunk", vaq2test::PackageOf({"trunk"})), nullptr);
    }
    void TearDown() override {
        for (QTask* t : forests_) QTask_Delete(t);
        // Each test starts with no data file.
        File_Remove(kDataFile);
        World_ptActiveWorld = nullptr;
        World_Delete(world_);
        ModelChainTest::TearDown();
    }

    // A forest as the level loader makes it: created, its saved values set,
    // then updated once.
    Forest* NewForest(int32_t trees, float areaMetres = 100.0f, Real64x3 position = {0, 0, 0},
                      const char* model = "trunk") {
        QTask* task = QTask_NewFn(nullptr, Forest_GetQTaskType(), nullptr);
        forests_.push_back(task);
        // The ID given here is the one that names the data file the update reads.
        Level_DefineQTaskID(kLevelID, task);
        Forest* f = Forest_Get(task);
        f->vPosition = position;
        std::snprintf(f->zModel, sizeof f->zModel, "%s", model);
        f->fAreaSize = areaMetres;
        f->nTrees = trees;
        // The values set above only take effect through this single update.
        Update(f);
        return f;
    }
    // The parameter-list update event, with loading set to 1 as during a level load. It re-reads
    // the file and rebuilds the trees.
    static void Update(Forest* f) {
        int32_t loading = 1;
        QTask_TriggerQTaskEvent(Forest_GetQTask(f), ParameterList_GetUpdateInternalDataQTaskEvent(), &loading);
    }
    // The forest is asked for exactly as many trees as the file holds.
    Forest* ForestOf(const std::vector<ForestFileRecord>& trees, float areaMetres = 100.0f,
                     Real64x3 position = {0, 0, 0}) {
        WriteFile(kDataFile, Image(trees));
        return NewForest(static_cast<int32_t>(trees.size()), areaMetres, position);
    }
    // The forest is taken out of forests_ first so TearDown does not delete it again.
    void Delete(Forest* f) {
        QTask* task = Forest_GetQTask(f);
        std::erase(forests_, task);
        QTask_Delete(task);
    }

    // Splits the pairs into parallel from and to arrays and sends them all in one World_TraceLines
    // call. By default only the forest group is searched.
    std::vector<TraceLinesResult> Trace(const std::vector<std::pair<Real64x3, Real64x3>>& lines,
                                        uint32_t groups = FOREST_QTASK_GROUP) {
        std::vector<Real64x3> from, to;
        for (const auto& [a, b] : lines) {
            from.push_back(a);
            to.push_back(b);
        }
        std::vector<TraceLinesResult> results(lines.size());
        World_TraceLines(world_, results.data(), from.data(), to.data(), static_cast<int32_t>(lines.size()),
                         QTASK_EVENT_NULL, nullptr, groups);
        return results;
    }
    // A single GetNextZ query from the given point with a depth value of −20 m, limited to the
    // forest group, with an optional filter event and argument.
    TraceLinesResult Probe(Real64x3 at, QTaskEvent filter = QTASK_EVENT_NULL, void* argument = nullptr) {
        TraceLinesResult result{};
        const double down = -20.0 * M;
        World_GetNextZ(world_, &result, &at, 1, &down, filter, argument, FOREST_QTASK_GROUP);
        return result;
    }

    World* world_ = nullptr;
    GameMaterial materials_[GAMEMATERIAL_COUNT];
    std::vector<QTask*> forests_;
};

// ---- Data file ----

TEST_F(ForestTest, TheRecordsOfTheFileBoundTheNumberOfTrees) {
    struct Case {
        int32_t nTrees, nRecords, nExpected;
    } cases[] = {{5, 3, 3}, {5, 7, 5}, {5, 5, 5}, {0, 4, 0}, {1 << 30, 2, 2}};
    for (const Case& c : cases) {
        std::vector<ForestFileRecord> trees;
        // Trees 4 m apart along x; even seven of them stay well inside the 100 m square.
        for (int32_t i = 0; i < c.nRecords; ++i) trees.push_back(Tree(i * 4.0f * M, 0));
        WriteFile(kDataFile, Image(trees));
        Forest* f = NewForest(c.nTrees);
        EXPECT_EQ(f->nTrees, c.nExpected) << c.nTrees << " trees, " << c.nRecords << " records";
        EXPECT_EQ(f->ptTrees != nullptr, c.nExpected > 0);
        EXPECT_EQ(f->ptBSPRoot != nullptr, c.nExpected > 0);
        // The records keep their order in the file.
        for (int32_t i = 0; i < c.nExpected; ++i) EXPECT_EQ(f->ptTrees[i].vPosition.x, i * 4.0f * M);
        Delete(f);
    }
}

TEST_F(ForestTest, HeadersDecideTheVersionAndBadLengthsLoadNothing) {
    const std::vector<uint8_t> v30 = Image({Tree(M, 2 * M, 3 * M)});
    // Builds a file by hand: a 4-byte little-endian length, the header text, and then the first
    // recordSize bytes of the 3.0 image's only record.
    auto withHeader = [&](int32_t length, const std::string& text, int32_t recordSize) {
        std::vector<uint8_t> b;
        for (int32_t k = 0; k < 4; ++k) b.push_back(static_cast<uint8_t>(static_cast<uint32_t>(length) >> (8 * k)));
        for (const char c : text) b.push_back(static_cast<uint8_t>(c));
        b.insert(b.end(), v30.end() - FORESTFILE_RECORD_30, v30.end() - (FORESTFILE_RECORD_30 - recordSize));
        return b;
    };
    // The 2.1 header text comes from the program's own table.
    const std::string banner = Forest_azFileHeader[FORESTFILE_VERSION_21];
    struct Case {
        const char* zName;
        std::vector<uint8_t> atImage;
        int32_t nTrees;  // -1: nothing loaded
        int32_t nColour;
    } cases[] = {
        {"3.0", v30, 1, FORESTFILE_DEFAULT_COLOUR},
        {"length 0 reads as 3.0", withHeader(0, "", FORESTFILE_RECORD_30), 1, FORESTFILE_DEFAULT_COLOUR},
        {"2.1", withHeader(static_cast<int32_t>(banner.size()), banner, FORESTFILE_RECORD_21), 1,
         FORESTFILE_DEFAULT_COLOUR},
        {"negative length", withHeader(-20, "", FORESTFILE_RECORD_30), -1, 0},
        {"length past the end", withHeader(1 << 30, "", FORESTFILE_RECORD_30), -1, 0},
        {"four bytes", {10, 0, 0, 0}, -1, 0},
    };
    for (const Case& c : cases) {
        WriteFile(kDataFile, c.atImage);
        Forest* f = NewForest(1);
        if (c.nTrees < 0) {
            EXPECT_EQ(f->ptTrees, nullptr) << c.zName;
            EXPECT_EQ(f->ptBSPRoot, nullptr) << c.zName;
        } else {
            ASSERT_NE(f->ptTrees, nullptr) << c.zName;
            EXPECT_EQ(f->nTrees, c.nTrees) << c.zName;
            // A height of 3 m comes through in every readable layout. The 2.1 record, cut to
            // FORESTFILE_RECORD_21 bytes, still gives the default colour.
            EXPECT_EQ(f->ptTrees[0].vPosition.z, 3 * M) << c.zName;
            EXPECT_EQ(f->ptTrees[0].nLightColour, c.nColour) << c.zName;
        }
        Delete(f);
    }
}

TEST_F(ForestTest, RecordsWithValuesThatAreNotFiniteAreLeftOut) {
    std::vector<ForestFileRecord> trees = {Tree(0, 0), Tree(M, 0), Tree(2 * M, 0)};
    // A NaN anywhere in a record drops the whole record.
    trees[1].vScale.y = NAN;
    Forest* f = ForestOf(trees);
    ASSERT_EQ(f->nTrees, 2);
    EXPECT_EQ(f->ptTrees[0].vPosition.x, 0);
    // The third record moves up into the second place, keeping its order.
    EXPECT_EQ(f->ptTrees[1].vPosition.x, 2 * M);
}

TEST_F(ForestTest, AnUnknownHeaderIsFatal) {
    std::vector<uint8_t> image = Image({Tree(0, 0)});
    // Bytes 0 to 3 hold the length, so byte 5 falls inside the header text.
    image[5] = 'X';
    WriteFile(kDataFile, image);
    // EXPECT_EXIT runs NewForest in a child process and expects exit code 1 with this message.
    EXPECT_EXIT(NewForest(1), testing::ExitedWithCode(1), "Forest data file MISSION:forest_7.dat version unknown");
}

TEST_F(ForestTest, SavingAndLoadingGiveTheSameTrees) {
    std::vector<ForestFileRecord> trees = {Tree(M, -M, 5), Tree(-3 * M, 2 * M, 7)};
    trees[0].afAngles[2] = -1.0f;  // stored as 2π − 1
    trees[1].afAngles[0] = 0.5f;
    trees[1].vScale = Real32x3{1.25f, 0.75f, 2.0f};
    trees[1].nLightColour = 0x123456;
    Forest* f = ForestOf(trees);
    ASSERT_EQ(f->nTrees, 2);
    // Removed first, so the bytes read back can only have come from Forest_SaveData.
    File_Remove(kDataFile);
    Forest_SaveData(f);
    const std::vector<uint8_t> saved = ReadFile(kDataFile);
    ForestFileInfo info{};
    ASSERT_EQ(ForestFile_Scan(saved.data(), static_cast<int64_t>(saved.size()), &info), FORESTFILE_SCAN_OK);
    ASSERT_EQ(info.nVersion, FORESTFILE_VERSION_30);
    ASSERT_EQ(info.nRecords, 2);
    for (int32_t i = 0; i < 2; ++i) {
        ForestFileRecord r;
        ASSERT_TRUE(ForestFile_ReadRecord(saved.data(), &info, i, &r));
        // Every saved angle is brought into [0, 2π).
        for (const float a : r.afAngles) {
            EXPECT_GE(a, 0.0f);
            EXPECT_LT(a, REAL32_2PI);
        }
    }
    Delete(f);
    // A fresh forest reads back the file that was just saved.
    Forest* g = NewForest(2);
    ASSERT_EQ(g->nTrees, 2);
    // The BSP build may reorder nothing here: both trees are inside.
    for (int32_t i = 0; i < 2; ++i) {
        const ForestTree& t = g->ptTrees[i];
        EXPECT_EQ(t.vPosition.x, trees[i].vPosition.x);
        EXPECT_EQ(t.vPosition.y, trees[i].vPosition.y);
        EXPECT_EQ(t.vPosition.z, trees[i].vPosition.z);
        EXPECT_EQ(t.vScale.x, trees[i].vScale.x);
        EXPECT_EQ(t.vScale.z, trees[i].vScale.z);
        EXPECT_EQ(t.nLightColour, trees[i].nLightColour);
        Real32x9 expected;
        // The expected matrix is built from the original angles, so −1 and its saved 2π − 1 have
        // to give the same orientation within 1e-5.
        Real32x9_Create(&expected, trees[i].afAngles[0], trees[i].afAngles[1], trees[i].afAngles[2]);
        EXPECT_NEAR(t.mOrientation.m00, expected.m00, 1e-5);
        EXPECT_NEAR(t.mOrientation.m01, expected.m01, 1e-5);
        EXPECT_NEAR(t.mOrientation.m12, expected.m12, 1e-5);
        EXPECT_NEAR(t.mOrientation.m21, expected.m21, 1e-5);
    }
}

TEST_F(ForestTest, AFileUnderTheOldNameIsConvertedAtTheFirstUpdate) {
    // The counter numbers old names: the first forest of a fresh chain is 0.
    const char oldName[] = "MISSION:forest0.dat";
    WriteFile(oldName, Image({Tree(M, M), Tree(-M, M)}));
    Forest* f = NewForest(2);
    EXPECT_EQ(f->nTrees, 2);
    // After the conversion the old file is gone, the new name holds a 3.0 file, and isOldFile is
    // cleared.
    EXPECT_FALSE(File_Exists(oldName));
    const std::vector<uint8_t> converted = ReadFile(kDataFile);
    ForestFileInfo info{};
    ASSERT_EQ(ForestFile_Scan(converted.data(), static_cast<int64_t>(converted.size()), &info), FORESTFILE_SCAN_OK);
    EXPECT_EQ(info.nVersion, FORESTFILE_VERSION_30);
    EXPECT_EQ(info.nRecords, 2);
    EXPECT_EQ(f->isOldFile, 0);
}

TEST_F(ForestTest, ForestsWithoutTreesReadNothingAndAnswerNothing) {
    WriteFile(kDataFile, Image({Tree(0, 0)}));
    // A forest asking for 0 trees reads nothing, even though the file holds a record.
    Forest* empty = NewForest(0);
    EXPECT_EQ(empty->ptTrees, nullptr);
    Delete(empty);
    File_Remove(kDataFile);
    Forest* fileless = NewForest(3);  // trees, but no data file
    EXPECT_EQ(fileless->ptBSPRoot, nullptr);
    // A line through the middle at 1 m height meets nothing when there is no tree array.
    const auto hit = Trace({{{-10 * M, 0, M}, {10 * M, 0, M}}});
    EXPECT_EQ(hit[0].isHit, 0);
    EXPECT_EQ(Probe({0, 0, 10 * M}).isHit, 0);
    // With no trees, line of sight reports clear (1).
    EXPECT_EQ(World_LineOfSight(world_, &hit[0].vHitPoint, &hit[0].vHitPoint, QTASK_EVENT_NULL, nullptr,
                                FOREST_QTASK_GROUP, 0xFFFFFFFF, nullptr),
              1);
    // Deleting a forest with trees but no file writes nothing: it has no tree array.
    Delete(fileless);
    EXPECT_FALSE(File_Exists(kDataFile));
}

// ---- Square and BSP tree ----

TEST_F(ForestTest, TreesOutsideTheSquareAreDroppedAndTheBorderStays) {
    const float half = 50.0f * M;  // area 100 m
    // A tree exactly on the border stays, the next float past it is dropped, and −half on y also
    // stays.
    Forest* f = ForestOf({Tree(half, 0), Tree(std::nextafter(half, 1e9f), 0), Tree(0, -half), Tree(0, M)});
    // The rebuilt array lists the surviving trees in the order the test checks.
    ASSERT_EQ(f->nTrees, 3);
    // The dropped tree's place went to the last one.
    EXPECT_EQ(f->ptTrees[0].vPosition.x, half);
    EXPECT_EQ(f->ptTrees[1].vPosition.y, M);
    EXPECT_EQ(f->ptTrees[2].vPosition.y, -half);

    // A smaller area drops the trees now outside at the next update.
    f->fAreaSize = 10.0f;
    Update(f);
    ASSERT_EQ(f->nTrees, 1);
    EXPECT_EQ(f->ptTrees[0].vPosition.y, M);
    // With a single tree, the root node points straight at it.
    EXPECT_EQ(f->ptBSPRoot->ptTree, &f->ptTrees[0]);
}

// Trees closer than a tenth of the tree radius to their neighbour are moved
// apart by that tenth, the radius divided by 10 under the program's rounding
// (a product with 0.1 lands a step off for these radii).
TEST_F(ForestTest, ValidationMovesCrowdedTreesByATenthOfTheRadius) {
    const struct {
        float radius, step;
    } rows[] = {{2048.0f, 0x1.999998p+7f}, {4096.0f, 0x1.999998p+8f}, {6144.0f, 0x1.333332p+9f}};
    for (const auto& r : rows) {
        Forest* f = ForestOf({Tree(0, 0), Tree(0, 0)});
        ASSERT_EQ(f->nTrees, 2);
        volatile float radius = r.radius;  // worked out at run time, under the run's rounding
        f->fTreeRadius = radius;
        // Validation runs directly on the trees already loaded, using the radius set just before.
        Forest_ValidateData(f);
        // Equal places: the later of the two steps back by the tenth on both axes.
        const ForestTree* moved = f->ptTrees[0].vPosition.x != 0.0f ? &f->ptTrees[0] : &f->ptTrees[1];
        const ForestTree* kept = moved == &f->ptTrees[0] ? &f->ptTrees[1] : &f->ptTrees[0];
        EXPECT_EQ(moved->vPosition.x, -r.step) << r.radius;
        EXPECT_EQ(moved->vPosition.y, -r.step) << r.radius;
        EXPECT_EQ(kept->vPosition.x, 0.0f) << r.radius;
        EXPECT_EQ(kept->vPosition.y, 0.0f) << r.radius;
        Delete(f);
    }
}

TEST_F(ForestTest, TheTreeSplitsAtTheMedianAlternatelyInXAndY) {
    Forest* one = ForestOf({Tree(M, M)});
    ASSERT_NE(one->ptBSPRoot, nullptr);
    // One tree makes a single node of depth 1 with no children.
    EXPECT_EQ(one->nMaxDepth, 1);
    EXPECT_EQ(one->ptBSPRoot->ptLower, nullptr);
    EXPECT_EQ(one->ptBSPRoot->ptUpper, nullptr);
    Delete(one);

    Forest* two = ForestOf({Tree(-M, 5 * M), Tree(M, -5 * M)});
    ASSERT_NE(two->ptBSPRoot, nullptr);
    EXPECT_EQ(two->nMaxDepth, 2);
    // With two trees the root holds the one at x = 1 m, and the tree at −1 m goes below it as the
    // lower child.
    EXPECT_EQ(two->ptBSPRoot->ptTree->vPosition.x, M);
    ASSERT_NE(two->ptBSPRoot->ptLower, nullptr);
    EXPECT_EQ(two->ptBSPRoot->ptLower->ptTree->vPosition.x, -M);
    EXPECT_EQ(two->ptBSPRoot->ptUpper, nullptr);
    Delete(two);

    // Seven trees: x at the root, y below it, every tree in one node; heights
    // cover the subtrees.
    std::vector<ForestFileRecord> seven;
    // i·3 mod 7 and i·5 mod 7 each run through 0 to 6 once, so x and y are both permutations and
    // the median x is 3 m. Heights are i metres.
    for (int32_t i = 0; i < 7; ++i) seven.push_back(Tree((i * 3 % 7) * M, (i * 5 % 7) * M, i * M));
    Forest* f = ForestOf(seven);
    EXPECT_EQ(f->nMaxDepth, 3);
    const ForestBSPNode* root = f->ptBSPRoot;
    EXPECT_EQ(root->ptTree->vPosition.x, 3 * M);
    for (const ForestBSPNode* child : {root->ptLower, root->ptUpper}) {
        ASSERT_NE(child, nullptr);
        const bool isLower = child == root->ptLower;
        for (const ForestBSPNode* leaf : {child->ptLower, child->ptUpper}) {
            ASSERT_NE(leaf, nullptr);
            // Below the root, trees with x < 3 m sit on the lower side. One level down, each
            // leaf's y is compared with its parent's y.
            EXPECT_EQ(leaf->ptTree->vPosition.x < 3 * M, isLower);
            EXPECT_EQ(leaf->ptTree->vPosition.y < child->ptTree->vPosition.y, leaf == child->ptLower);
        }
    }
    EXPECT_EQ(root->fLowestBase, 0.0f);
    // The lowest base is tree 0 at z = 0. The highest top is tree 6 at 6 m plus the 8 m trunk.
    EXPECT_EQ(root->fHighestTop, 6 * M + kHeight);
    EXPECT_FLOAT_EQ(f->fTreeHeight, kHeight);
    // The height and radius come from the model: 8 m and the sphere radius of TrunkModel.
    EXPECT_FLOAT_EQ(f->fTreeRadius, std::sqrt(2 * kHalf * kHalf + kHeight * kHeight / 4));
}

TEST_F(ForestTest, RandomPlacementFillsTheSquareWithPlainTrees) {
    File_Remove(kDataFile);
    // A 20 m square that starts with no trees and no data file.
    Forest* f = NewForest(0, 20.0f);
    f->fDensity = 0.5f;
    f->isRandomizeArea = 1;
    // The test expects 200 trees for a 20 m square at density 0.5.
    Update(f);
    ASSERT_EQ(f->nTrees, 200);
    for (int32_t i = 0; i < f->nTrees; ++i) {
        const ForestTree& t = f->ptTrees[i];
        // Each tree lies within the half size of 10 m on both axes.
        EXPECT_LE(std::fabs(t.vPosition.x), 10 * M);
        EXPECT_LE(std::fabs(t.vPosition.y), 10 * M);
        EXPECT_EQ(t.vScale.x, 1.0f);
        EXPECT_EQ(t.mOrientation.m00, 1.0f);
        EXPECT_EQ(t.nLightColour, 0xFFFFFF);
    }
    // The randomize flag clears once it has been used.
    EXPECT_EQ(f->isRandomizeArea, 0);
    // Deleting a forest whose trees no file holds writes them.
    Delete(f);
    // The saved file is exactly the image size for 200 records.
    EXPECT_EQ(ReadFile(kDataFile).size(), static_cast<size_t>(ForestFile_ImageSize(200)));
}

// ---- Node tests ----

TEST(ForestNodeTest, TestsOnGrownRectangles) {
    const float rect[4] = {10, 0, 10, 0};  // max x, min x, max y, min y
    // Borders of the grown rectangle count for probes.
    EXPECT_EQ(Forest_IsPointOutOfNode(rect, 2, 3, -2, 5), 0);
    EXPECT_EQ(Forest_IsPointOutOfNode(rect, 2, 3, 12, 13), 0);
    EXPECT_EQ(Forest_IsPointOutOfNode(rect, 2, 3, std::nextafter(-2.0f, -3.0f), 5), 1);
    EXPECT_EQ(Forest_IsPointOutOfNode(rect, 2, 3, 5, std::nextafter(13.0f, 14.0f)), 1);
    // Box overlaps are strict.
    const float touching[4] = {-2, -5, 5, 4};
    const float overlapping[4] = {-1.5f, -5, 5, 4};
    EXPECT_EQ(Forest_IsRectIntersection(rect, touching, 2), 0);
    EXPECT_EQ(Forest_IsRectIntersection(rect, overlapping, 2), 1);
    // Segments.
    struct Case {
        float x0, y0, x1, y1;
        int32_t isOut;
    } cases[] = {
        {5, 5, 50, 50, 0},     // starts inside
        {-5, 5, 15, 5, 0},     // crosses left to right
        {-5, -5, 15, -5, 1},   // passes below
        {-5, 20, 20, -5, 0},   // crosses a corner region through the rectangle
        {-5, 2, 2, -5, 1},     // passes the grown corner outside
        {20, 20, 30, 30, 1},   // both right and above
        {5, -20, 5, 20, 0},    // crosses bottom to top
    };
    // Grown by 1, the rectangle covers [−1, 11] on both axes. The segment from (−5, 2) to (2, −5)
    // lies on x + y = −3, while the nearest corner (−1, −1) has x + y = −2, so it passes outside.
    for (const Case& c : cases)
        EXPECT_EQ(Forest_IsLineOutOfNode(rect, 1, c.x0, c.y0, c.x1, c.y1), c.isOut)
            << c.x0 << "," << c.y0 << " to " << c.x1 << "," << c.y1;
}

// ---- Queries ----

TEST_F(ForestTest, LinesBesideEveryTreeHitNoneAndTheNearTreeAnswers) {
    // The forest sits far from the origin and 30 m up, so each result has to add the forest's
    // position.
    const Real64x3 at{1000 * M, -2000 * M, 30 * M};
    std::vector<ForestFileRecord> trees;
    for (int32_t i = -3; i <= 3; ++i) trees.push_back(Tree(i * 10 * M, 0));
    Forest* f = ForestOf(trees, 100.0f, at);
    // At 1.5 tree radii to either side the lines pass every trunk without a hit.
    const double beside = 1.5 * f->fTreeRadius;
    auto line = [&](double x0, double y0, double x1, double y1, double z = M) {
        return std::pair{Real64x3{at.x + x0, at.y + y0, at.z + z}, Real64x3{at.x + x1, at.y + y1, at.z + z}};
    };
    for (const double y : {beside, -beside}) {
        const auto r = Trace({line(-45 * M, y, 45 * M, y)});
        EXPECT_EQ(r[0].isHit, 0) << y;
    }
    Delete(f);
    // Two trees on the line: the one near the line's start answers, named as
    // the forest.
    f = ForestOf({Tree(-30 * M, 0), Tree(30 * M, 0)}, 100.0f, at);
    const auto east = Trace({line(-45 * M, 0, 45 * M, 0)});
    ASSERT_EQ(east[0].isHit, 1);
    EXPECT_EQ(east[0].ptHitObject, Forest_GetQTask(f));
    // The first surface met is the west face of the west tree: −30 m − 0.5 m from the forest's
    // position.
    EXPECT_NEAR(east[0].vHitPoint.x, at.x - 30 * M - kHalf, 1.0);
    // The bark material may come back on either side of the hit.
    EXPECT_EQ(east[0].ptFrontMaterial ? east[0].ptFrontMaterial : east[0].ptBackMaterial, &materials_[kBarkSurface]);
    // The model hit point carries the tree's place.
    EXPECT_NEAR(east[0].vModelHitPoint.x, -30 * M - kHalf, 1.0);
    const auto west = Trace({line(45 * M, 0, -45 * M, 0)});
    ASSERT_EQ(west[0].isHit, 1);
    // Traced the other way, the east face of the east tree answers first.
    EXPECT_NEAR(west[0].vHitPoint.x, at.x + 30 * M + kHalf, 1.0);
    // Without the forest group nothing is hit.
    EXPECT_EQ(Trace({line(-45 * M, 0, 45 * M, 0)}, RIGIDDYNCUBEOBJ_GROUP)[0].isHit, 0);
}

TEST_F(ForestTest, TurnedAndScaledTreesAreHitWhereTheirMeshesAre) {
    std::vector<ForestFileRecord> trees = {Tree(0, 0), Tree(20 * M, 0), Tree(-20 * M, 0)};
    trees[0].vScale = Real32x3{1.0f, 1.0f, 2.0f};  // 16 m tall
    trees[1].afAngles[0] = REAL32_PI_HALF;              // lying down
    trees[2].vScale = Real32x3{3.0f, 3.0f, 1.0f};   // 3 m thick
    Forest* f = ForestOf(trees);
    const struct {
        const char* zWhat;
        Real64x3 from, to;
        int32_t isHit;
    } cases[] = {
        {"the tall tree's top", {-5 * M, 0, 15 * M}, {5 * M, 0, 15 * M}, 1},
        {"above the tall tree", {-5 * M, 0, 17 * M}, {5 * M, 0, 17 * M}, 0},
        // Turned about x, the trunk lies along -y; lines count within 1.5 tree radii.
        {"along the lying tree", {15 * M, -5.5 * M, 0.2 * M}, {25 * M, -5.5 * M, 0.2 * M}, 1},
        {"behind the lying tree's foot", {15 * M, 2 * M, 0.2 * M}, {25 * M, 2 * M, 0.2 * M}, 0},
        {"the thick tree's side", {-20 * M, -5 * M, M}, {-20 * M, 5 * M, M}, 1},
        {"beside the thick tree", {-18 * M, -5 * M, M}, {-18 * M, 5 * M, M}, 0},
    };
    for (const auto& c : cases) {
        // Line of sight must give the opposite answer to the trace: 0 when the trace hits, 1 when
        // it does not.
        const auto r = Trace({{c.from, c.to}});
        EXPECT_EQ(r[0].isHit, c.isHit) << c.zWhat;
        if (r[0].isHit) {
            EXPECT_EQ(r[0].ptHitObject, Forest_GetQTask(f)) << c.zWhat;
        }
        LineOfSightResult out{};
        EXPECT_EQ(World_LineOfSight(world_, &c.from, &c.to, QTASK_EVENT_NULL, nullptr, FOREST_QTASK_GROUP, 0xFFFFFFFF,
                                    &out),
                  1 - c.isHit)
            << c.zWhat;
    }
}

TEST_F(ForestTest, TheTraceEndsWhenEveryLineHasATree) {
    Forest* f = ForestOf({Tree(-10 * M, 0), Tree(10 * M, 0)});
    // Searched from the first line's start, the west tree comes first; it
    // answers both lines, so the second line never meets the nearer east tree.
    const auto r = Trace({{{-30 * M, 0, M}, {30 * M, 0, M}}, {{30 * M, 0, M}, {-30 * M, 0, M}}});
    ASSERT_EQ(r[0].isHit, 1);
    ASSERT_EQ(r[1].isHit, 1);
    EXPECT_NEAR(r[0].vHitPoint.x, -10 * M - kHalf, 1.0);
    // The second line's answer is the west tree's east face, at −10 m + 0.5 m.
    EXPECT_NEAR(r[1].vHitPoint.x, -10 * M + kHalf, 1.0);
    EXPECT_EQ(r[1].ptHitObject, Forest_GetQTask(f));
    // Alone, the second line finds the east tree.
    const auto alone = Trace({{{30 * M, 0, M}, {-30 * M, 0, M}}});
    EXPECT_NEAR(alone[0].vHitPoint.x, 10 * M + kHalf, 1.0);
}

TEST_F(ForestTest, LongRequestsAreTracedInBatches) {
    Forest* f = ForestOf({Tree(0, 0)});
    std::vector<Real64x3> from, to;
    for (int32_t i = 0; i < 300; ++i) {
        // 300 lines at heights from 0.5 m to 6.5 m, all below the 8 m trunk, so every one hits it.
        from.push_back({-10 * M, 0, (i % 7 + 0.5) * M});
        to.push_back({10 * M, 0, (i % 7 + 0.5) * M});
    }
    std::vector<TraceLinesResult> results(from.size());
    for (size_t i = 0; i < results.size(); ++i) results[i].vHitPoint = to[i];
    TraceLinesRequest rq{from.data(), to.data(), 300, QTASK_EVENT_NULL, nullptr, 0, 0, 0, 0, results.data()};
    // The handler is called directly with a request built by hand, not through World_TraceLines.
    Forest_TraceLinesHandler(Forest_GetQTask(f), &rq);
    for (const TraceLinesResult& r : results) {
        ASSERT_EQ(r.isHit, 1);
        EXPECT_EQ(r.ptHitObject, Forest_GetQTask(f));
        // Every line meets the trunk's west face at −0.5 m.
        EXPECT_NEAR(r.vHitPoint.x, -kHalf, 1.0);
    }
}

TEST_F(ForestTest, GroundProbesFindTheTopOfATrunkUnlessRainAsks) {
    Forest* f = ForestOf({Tree(2 * M, 3 * M, M)}, 100.0f, {0, 0, 100 * M});
    const TraceLinesResult top = Probe({2 * M, 3 * M, 120 * M});
    ASSERT_EQ(top.isHit, 1);
    EXPECT_EQ(top.ptHitObject, Forest_GetQTask(f));
    // The top is at the 100 m base + 1 m tree height + 8 m trunk = 109 m.
    EXPECT_NEAR(top.vHitPoint.z, 101 * M + kHeight, 1.0);
    // A probe at the trunk's edge still meets it.
    EXPECT_EQ(Probe({2 * M + kHalf - 1, 3 * M, 120 * M}).isHit, 1);
    // One unit inside the edge still hits; 40 units outside misses.
    EXPECT_EQ(Probe({2 * M + kHalf + 40, 3 * M, 120 * M}).isHit, 0);

    // The ground-height filter: trees count for everything but rain.
    const QTaskEvent filter = GameFunctions_GetGetNextZEvaluateQTaskEvent();
    QTask* rain = QTask_NewFn(nullptr, Rain_GetQTaskType(), nullptr);
    QTask* crate = QTask_NewFn(nullptr, QTask_GetBaseQTaskType(), nullptr);
    CollisionFilter byRain{1, rain}, byCrate{1, crate};
    // With the filter, a probe made for the rain task misses the tree, while one made for any
    // other task still hits it.
    EXPECT_EQ(Probe({2 * M, 3 * M, 120 * M}, filter, &byRain).isHit, 0);
    EXPECT_EQ(Probe({2 * M, 3 * M, 120 * M}, filter, &byCrate).isHit, 1);
    QTask_Delete(rain);
    QTask_Delete(crate);
}

TEST_F(ForestTest, ATreeBlocksSightOnlyWhenItIsTheNearestCrossing) {
    Forest* f = ForestOf({Tree(0, 0)});
    const Real64x3 from{-20 * M, 0, M}, to{20 * M, 0, M};
    LineOfSightResult out{};
    // Clear of other objects, the trunk blocks though its material is see-through.
    EXPECT_EQ(World_LineOfSight(world_, &from, &to, QTASK_EVENT_NULL, nullptr, FOREST_QTASK_GROUP, 0xFFFFFFFF, &out), 0);
    EXPECT_EQ(out.fVisibility, 0.0f);
    // A nearer blocker found before: the tree behind it changes nothing.
    LineOfSightRequest rq{&from, &to, QTASK_EVENT_NULL, nullptr, world_, 1, &materials_[3], 0.2f, 0.5f, nullptr};
    Forest_GetLineOfSightHandler(Forest_GetQTask(f), &rq);
    EXPECT_EQ(rq.fVisibility, 0.5f);
    EXPECT_EQ(rq.fNearestFraction, 0.2f);
    EXPECT_EQ(rq.ptNearestMaterial, &materials_[3]);
    // A line beside the trunk sees through.
    const Real64x3 besideFrom{-20 * M, 2 * M, M}, besideTo{20 * M, 2 * M, M};
    EXPECT_EQ(World_LineOfSight(world_, &besideFrom, &besideTo, QTASK_EVENT_NULL, nullptr, FOREST_QTASK_GROUP,
                                0xFFFFFFFF, nullptr),
              1);
}

TEST_F(ForestTest, ForestsWithoutTheirModelWaitForIt) {
    WriteFile(kDataFile, Image({Tree(0, 0)}));
    Forest* f = NewForest(1, 100.0f, {0, 0, 0}, "missing");
    // With no model, no trees are loaded and the load is marked as pending.
    EXPECT_EQ(f->ptTrees, nullptr);
    EXPECT_EQ(f->isLoadPending, 1);
    std::snprintf(f->zModel, sizeof f->zModel, "trunk");
    // The next update, once the model name is valid, finishes the load and clears the pending
    // flag.
    Update(f);
    EXPECT_EQ(f->nTrees, 1);
    EXPECT_EQ(f->isLoadPending, 0);
}

}  // namespace

TEST_F(ForestTest, CalculatingLightKeepsEachTreesColourInTwentyFourBits) {
    std::vector<ForestFileRecord> trees = {Tree(M, -M, 5), Tree(-3 * M, 2 * M, 7)};
    // The top byte is set here, and the light calculation has to clear it.
    trees[0].nLightColour = static_cast<int32_t>(0xAB123456u);
    trees[1].nLightColour = 0x00654321;
    Forest* f = ForestOf(trees);
    ASSERT_EQ(f->nTrees, 2);
    f->isCalculateLight = 1;
    Update(f);
    EXPECT_EQ(f->isCalculateLight, 1);  // the button stays set
    EXPECT_EQ(f->ptTrees[0].nLightColour, 0x123456);
    EXPECT_EQ(f->ptTrees[1].nLightColour, 0x654321);
}

// One entry for each call the forest makes to the draw-forest method, copied during the call.
std::vector<ForestDrawRecord> g_forestDraws;
void* RecordDrawForest(void* argument) {
    g_forestDraws.push_back(*static_cast<const ForestDrawRecord*>(argument));
    return nullptr;
}

TEST_F(ForestTest, DrawingWalksTheTreesOnlyWhenTheForestCanBeSeen) {
    std::vector<ForestFileRecord> trees = {Tree(M, -M, 5), Tree(-3 * M, 2 * M, 7)};
    trees[0].nLightColour = 0x111111;
    trees[1].nLightColour = 0x222222;
    Forest* f = ForestOf(trees);
    const TransContext savedTrans = TransContext_tActiveTransContext;
    const RenderContext savedRender = RenderContext_tActiveRenderContext;
    const int32_t method = Mesh3D_GetDrawForestRenderModeMethod();
    RenderMode_tActiveRenderMode[method] = RecordDrawForest;
    RenderContext_tActiveRenderContext.fClipHalfWidth = 320;
    RenderContext_tActiveRenderContext.fClipHalfHeight = 240;
    TransContext& tc = TransContext_tActiveTransContext;
    tc.fScaleX = tc.fScaleY = 320;
    // The camera is placed 2 m up so the trunks are in view.
    tc.vCamera = Real64x3{100 * M, 0, 2 * M};  // outside the 100 m square, east of it
    const struct {
        const char* zName;
        int32_t isOutside;
        Real32x9 mCamera;
        size_t nCalls;
    } cases[] = {
        {"looking away (east)", 1, Real32x9{0, -1, 0, 0, 0, -1, 1, 0, 0, 0}, 0},
        {"looking at it (west)", 1, Real32x9{0, 1, 0, 0, 0, -1, -1, 0, 0, 0}, 4},
        {"buildings' inside being drawn", 0, Real32x9{0, 1, 0, 0, 0, -1, -1, 0, 0, 0}, 0},
        {"looking north past it", 1, Real32x9{1, 0, 0, 0, 0, -1, 0, 1, 0, 0}, 2},
    };
    for (const auto& c : cases) {
        g_forestDraws.clear();
        tc.mCamera = c.mCamera;
        ++tc.nTimeStamp;
        QCube_isDrawOutside = c.isOutside;
        QTask_TriggerQTaskEvent(Forest_GetQTask(f), QTASK_EVENT_ENTER, nullptr);
        // Looking at the forest gives begin, two trees and end, so 4 calls. Looking away, or
        // drawing with the outside flag cleared, gives none.
        EXPECT_EQ(g_forestDraws.size(), c.nCalls) << c.zName;
    }
    // Looking at it: begin, the nearer tree first, then the farther, end.
    tc.mCamera = cases[1].mCamera;
    ++tc.nTimeStamp;
    QCube_isDrawOutside = 1;
    g_forestDraws.clear();
    QTask_TriggerQTaskEvent(Forest_GetQTask(f), QTASK_EVENT_ENTER, nullptr);
    ASSERT_EQ(g_forestDraws.size(), 4u);
    EXPECT_EQ(g_forestDraws[0].nPhase, FOREST_PHASE_BEGIN);
    EXPECT_EQ(g_forestDraws[0].nTrees, 2);
    EXPECT_EQ(g_forestDraws[1].nPhase, FOREST_PHASE_TREE);
    // The camera is east at x = 100 m, so tree 0 at x = 1 m is nearer than tree 1 at −3 m and is
    // drawn first.
    EXPECT_EQ(g_forestDraws[1].nLightColour, 0x111111);
    EXPECT_EQ(g_forestDraws[2].nLightColour, 0x222222);
    EXPECT_EQ(g_forestDraws[3].nPhase, FOREST_PHASE_END);
    EXPECT_EQ(g_forestDraws[1].ptTemplate, Forest_GetTemplate(f));
    EXPECT_EQ(Forest_tClipPlanes.nPlanes, 7);

    // The outside flag, the draw slot and both contexts are globals, so they are put back here.
    QCube_isDrawOutside = 0;
    RenderMode_tActiveRenderMode[method] = nullptr;
    TransContext_tActiveTransContext = savedTrans;
    RenderContext_tActiveRenderContext = savedRender;
}

namespace {
std::vector<std::pair<Real32x3, Real32x3>> g_debugLines;  // screen points of each drawn line
// Only two-vertex strips are kept; each one is a single debug line.
void* RecordDebugLine(void* argument) {
    const auto* strip = static_cast<const QVertexStrip*>(argument);
    if (strip->nVertices == 2)
        g_debugLines.push_back({Real32x3{strip->ptVertices[0].fX, strip->ptVertices[0].fY, strip->ptVertices[0].fZ},
                                Real32x3{strip->ptVertices[1].fX, strip->ptVertices[1].fY, strip->ptVertices[1].fZ}});
    return nullptr;
}
}  // namespace

TEST_F(ForestTest, TheDebugDrawingOfTheSearchTreeLinksEveryNodeToItsChildren) {
    std::vector<ForestFileRecord> seven;
    for (int32_t i = 0; i < 7; ++i) seven.push_back(Tree((i * 3 % 7) * M, (i * 5 % 7) * M, 0));
    Forest* f = ForestOf(seven);
    const TransContext saved = TransContext_tActiveTransContext;
    TransContext& tc = TransContext_tActiveTransContext;
    // Looking up at the trees from 50 m below: screen x = 100 x / depth + 320.
    tc.mCamera = Real32x9{1, 0, 0, 0, 1, 0, 0, 0, 1, 0};
    tc.vCamera = Real64x3{f->vPosition.x, f->vPosition.y, f->vPosition.z - 50 * M};
    tc.fScaleX = tc.fScaleY = 100.0f;
    tc.fCentreX = 320.0f;
    tc.fCentreY = 240.0f;
    const int32_t method = QVertex_GetRegisterStripMethod();
    // The debug lines go out through the same strip method the sky tests record.
    RenderMode_tActiveRenderMode[method] = RecordDebugLine;
    g_debugLines.clear();

    // Six links, each with the parent's square: five lines apiece.
    Forest_DrawBSPTree(f, f->ptBSPRoot);
    // Seven nodes have six parent-child links.
    ASSERT_EQ(g_debugLines.size(), 30u);
    const ForestBSPNode* root = f->ptBSPRoot;
    const auto screenX = [&](float x) { return 100.0f * x / static_cast<float>(50 * M) + 320.0f; };
    // The first line runs from the root's tree to its lower child's tree, both projected by the
    // formula above.
    EXPECT_FLOAT_EQ(g_debugLines[0].first.x, screenX(root->ptTree->vPosition.x));
    EXPECT_FLOAT_EQ(g_debugLines[0].second.x, screenX(root->ptLower->ptTree->vPosition.x));
    // The square's sides are twice the tree radius.
    EXPECT_NEAR(g_debugLines[1].second.x - g_debugLines[1].first.x, 2.0f * 100.0f * f->fTreeRadius / (50 * M), 1e-3f);

    // A leaf draws nothing; no node, nothing.
    g_debugLines.clear();
    // A leaf has no links, and a null node is accepted and draws nothing.
    Forest_DrawBSPTree(f, root->ptLower->ptLower);
    Forest_DrawBSPTree(f, nullptr);
    EXPECT_TRUE(g_debugLines.empty());

    RenderMode_tActiveRenderMode[method] = nullptr;
    TransContext_tActiveTransContext = saved;
}
