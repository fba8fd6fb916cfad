/*
 * Tests the rigid model object against collision meshes built in code. Each mesh is a set of
 * triangles standing in planes of constant x. The fixture loads each mesh as a one-model package
 * and creates objects from it. Most tests send a trace or line-of-sight request straight to the
 * object's handler and check what it fills in. Others go through the world's trace and probe
 * calls, the view-side events, registration, moving, and the BSP export. Global light and ambient
 * state is set per test and cleared in TearDown.
 */
#include "models/rigiddyncubeobj.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "world/gamefunctions.h"
#include "level/gamematerial.h"
#include "common/view_camera.h"
#include "models/mesh3d.h"
#include "models/model_chain_fixture.h"
#include "models/mtp_samples.h"
#include "presentation/qcube.h"
#include "presentation/skydome.h"
#include "world/world.h"
#include "world/worldquery.h"

namespace {

// Test vertices sit at ±S in y and z. A triangle with corners (-S,-S), (S,-S), (-S,S) covers the
// points with y + z ≤ 0, so the line at y = z = -S/2 (sum -S) passes inside it.
constexpr float S = 4096.0f;  // half the side of a test face
// Faces with this attribute are hit from both sides. Other attributes are hit only when the trace
// asks for flagged faces, and then only from the front.
constexpr uint16_t kPlain = 0xFFFF;

// A triangle in the plane x = at, covering y, z in [-S, S] below its diagonal.
// Its front faces -x (a line going +x crosses it from the front) unless
// `isReversed`.
struct FaceSpec {
    // The x of the plane the triangle lies in.
    float fAt;
    uint16_t nAttribute = kPlain;
    // Index into the fixture's material slots. The default of 2 is why the tests expect
    // &materials_[2] as the hit material.
    uint16_t nSurface = 2;
    bool isReversed = false;
};

// Each face adds three fresh vertices, so face i owns vertices 3i to 3i+2. It also gets its own
// material entry i, which is how the attribute and surface are set per face.
MkModel WallModel(const std::vector<FaceSpec>& faces, float radius = 8 * S) {
    MkModel m;
    m.vSphereRadius = m.vOuterRadius = radius;
    m.vLODSize = 1;
    m.hasCollision = true;
    MkCollisionMesh c;
    for (size_t i = 0; i < faces.size(); ++i) {
        const float x = faces[i].fAt;
        // The first of the three vertices this face appends.
        const uint16_t v = static_cast<uint16_t>(c.atVertices.size());
        c.atVertices.push_back({{x, -S, -S}});
        c.atVertices.push_back({{x, S, -S}});
        c.atVertices.push_back({{x, -S, S}});
        MkCollisionFace f;
        // Reversing swaps the last two vertices. That turns the winding and so which side counts
        // as the front.
        f.anVertex = faces[i].isReversed ? std::array<uint16_t, 3>{v, uint16_t(v + 2), uint16_t(v + 1)}
                                         : std::array<uint16_t, 3>{v, uint16_t(v + 1), uint16_t(v + 2)};
        f.nMaterial = static_cast<uint16_t>(i);
        c.atFaces.push_back(f);
        c.atMaterials.push_back({faces[i].nAttribute, faces[i].nSurface});
    }
    // A root with one leaf child holding every face.
    const uint16_t n = static_cast<uint16_t>(faces.size());
    // The 16 S radius encloses every test vertex: even a face at x = 3000 has its corners less
    // than 2 S from the origin.
    c.atSpheres = {{{0, 0, 0}, 16 * S, 0, 0, 1, 0}, {{0, 0, 0}, 16 * S, 0, n, 0, 0}};
    // Both collision entries get the same mesh.
    m.atCollision = {c, c};
    return m;
}

// Read by TestFilter at each call, so a test sets it just before the trace it affects.
uint8_t g_filterAnswer = 1;
// A handler for a filter event: it writes the current answer into the byte the trace passes as the
// event's argument.
void* TestFilter(QTask*, void* argument) {
    *static_cast<uint8_t*>(argument) = g_filterAnswer;
    return nullptr;
}

// A ModelChainTest with a world in which every material slot is defined, plus helpers to load
// models, create objects and send single trace or sight requests.
class RigidTest : public vaq2test::ModelChainTest {
protected:
    void SetUp() override {
        ModelChainTest::SetUp();
        // A fresh world per test, so objects and materials from one test never reach another.
        world_ = World_New(3500);
        // Every slot gets see-through factor 0, so a face of any material but 3 stops line of
        // sight completely.
        for (int32_t i = 0; i < GAMEMATERIAL_COUNT; ++i) {
            materials_[i] = GameMaterial{};
            materials_[i].afValue[0] = 0.0f;
            World_DefineMaterial(world_, i, &materials_[i]);
        }
        // Factor 0.5 makes one pane give visibility 0.5 and two give 0.25.
        materials_[3].afValue[0] = 0.5f;  // a pane
        // The tests expect a light level of 0.6 from this colour when no sun is set.
        Mesh3D_atAmbientColor[1] = Real32x3{0.3f, 0.6f, 0.9f};
    }
    void TearDown() override {
        // Only objects created without a parent are listed here.
        for (QTask* t : objects_) QTask_Delete(t);
        World_Delete(world_);
        // The light source is global state, so a sun set by one test must not carry into the next.
        SkyDome_SetDirlight(nullptr);
        ModelChainTest::TearDown();
    }
    // Publishes and loads a one-model package of that name.
    void Load(const std::string& name, const MkModel& model) {
        // ASSERT returns from this helper only. The caller goes on, and later steps fail if the
        // package did not load.
        Model(name, model);
        ASSERT_NE(Package(name, vaq2test::PackageOf({name})), nullptr);
    }
    // Creates a rigid object from the named model, with identity orientation and no attach point
    // or bone. Only parentless objects are kept for deletion.
    QTask* Create(const std::string& name, Real64x3 at = {0, 0, 0}, QTask* parent = nullptr,
                  Real32x3 relative = {0, 0, 0}) {
        ModelObjCreateRecord r{};
        r.vRelativePosition = relative;
        r.zModelName = name.c_str();
        r.ptWorld = world_;
        r.vPosition = at;
        r.mOrientation = r.mRelativeOrientation = Real32x9{1, 0, 0, 0, 1, 0, 0, 0, 1, 0};
        r.nAttachIndex = -1;
        r.nBone = -1;
        QTask* t = QTask_NewFn(parent, RigidDynCubeObj_GetQTaskType(), &r);
        // Children are not recorded.
        if (!parent) objects_.push_back(t);
        return t;
    }
    // One line straight to the object's handler, as the world sends it.
    TraceLinesResult Trace(QTask* object, Real64x3 from, Real64x3 to, int32_t isFlagged = 0,
                           int32_t excluded = 0) {
        // The hit point starts at the line's end, so a miss leaves it there.
        TraceLinesResult result{};
        result.vHitPoint = to;
        // One line, no filter event. `isFlagged` asks for flagged faces to be hit. `excluded`
        // names a material slot whose faces are not hit.
        TraceLinesRequest rq{&from, &to, 1, QTASK_EVENT_NULL, nullptr, 0, isFlagged, excluded, 0, &result};
        // Calling the handler directly skips the world's search, so the object's group and
        // registration do not matter here.
        RigidDynCubeObj_TraceLinesHandler(object, &rq);
        return result;
    }
    // The end points are kept in fixture members because the returned request still points at
    // them.
    LineOfSightRequest Sight(QTask* object, const Real64x3& from, const Real64x3& to) {
        los_from_ = from;
        los_to_ = to;
        // Visibility and the nearest fraction both start at 1. Front faces multiply visibility
        // down, and a hit can lower the fraction.
        LineOfSightRequest rq{&los_from_, &los_to_, QTASK_EVENT_NULL, nullptr, world_, 0, nullptr, 1.0f, 1.0f, nullptr};
        RigidDynCubeObj_LineOfSightHandler(object, &rq);
        return rq;
    }

    World* world_ = nullptr;
    GameMaterial materials_[GAMEMATERIAL_COUNT];
    std::vector<QTask*> objects_;
    // The storage that Sight's requests point into.
    Real64x3 los_from_{}, los_to_{};
};

// A line along x at y = z = -S/2, which crosses every test face.
const Real64x3 kWest{-6 * S, -S / 2, -S / 2};
// The line is 12 S long. A face at x = 1000 lies 6 S + 1000 from kWest, which is a fraction (6 S +
// 1000) / 12 S ≈ 0.52 along it.
const Real64x3 kEast{6 * S, -S / 2, -S / 2};

TEST_F(RigidTest, FacesAreHitFromTheSidesTheirKindAllows) {
    struct Case {
        const char* zName;
        uint16_t nAttribute;
        int32_t isFlaggedSwitch;
        bool isEastward;  // crossing the face from its front
        bool isHit;
    } cases[] = {
        {"plain from the front", kPlain, 0, true, true},
        {"plain from the back", kPlain, 0, false, true},
        {"flagged without the switch", 7, 0, true, false},
        {"flagged from the front", 7, 1, true, true},
        {"flagged from the back", 7, 1, false, false},
    };
    Load("sides", WallModel({{1000, kPlain}}));
    Load("flagged", WallModel({{1000, 7}}));
    QTask* plain = Create("sides");
    QTask* flagged = Create("flagged");
    for (const Case& c : cases) {
        // Plain cases use the object whose only face is plain. Flagged cases use the one with
        // attribute 7.
        QTask* object = c.nAttribute == kPlain ? plain : flagged;
        const TraceLinesResult r =
            c.isEastward ? Trace(object, kWest, kEast, c.isFlaggedSwitch) : Trace(object, kEast, kWest, c.isFlaggedSwitch);
        EXPECT_EQ(r.isHit, c.isHit ? 1 : 0) << c.zName;
        if (!c.isHit) continue;
        EXPECT_EQ(r.ptHitObject, object) << c.zName;
        EXPECT_NEAR(r.vHitPoint.x, 1000, 1e-2) << c.zName;  // P is a float
        // Eastward the distance is 1000 - (-6 S) = 25576. Westward it is 6 S - 1000 = 23576.
        EXPECT_NEAR(r.fDistance, c.isEastward ? 1000 + 6 * S : 6 * S - 1000, 1e-2) << c.zName;
        // The face's material is reported as front material when crossed from the front and as
        // back material otherwise.
        EXPECT_EQ(r.ptFrontMaterial, c.isEastward ? &materials_[2] : nullptr) << c.zName;
        EXPECT_EQ(r.ptBackMaterial, c.isEastward ? nullptr : &materials_[2]) << c.zName;
        EXPECT_EQ(r.nFaceAttribute, c.nAttribute) << c.zName;
        EXPECT_FLOAT_EQ(r.vNormal.x, -1.0f) << c.zName;
        // The hit lies S/2 along each 2 S edge from the first vertex, which gives 0.25 for both
        // coordinates.
        EXPECT_FLOAT_EQ(r.fU, 0.25f) << c.zName;  // third vertex, then second
        EXPECT_FLOAT_EQ(r.fV, 0.25f) << c.zName;
        EXPECT_NEAR(r.fLight, 0.6f, 1e-6) << c.zName;  // the ambient colour alone
    }
}

// Among equally near hits the first listed wins unless a later one is crossed from the front. A
// back face wins only when nearer by more than the tie margin: 20 is within it, 50 is not.
// nSideFlag is 1 when another hit lay within that margin of the one kept.
TEST_F(RigidTest, NearestHitPrefersFrontFacesWithinOneCentimetre) {
    // Faces in list order; the line goes east, so a face not reversed is
    // crossed from its front.
    struct Case {
        const char* zName;
        std::vector<FaceSpec> atFaces;
        int32_t nFace;
        int32_t nNearTie;
    } cases[] = {
        {"same distance, front then front", {{1000}, {1000}}, 0, 1},
        {"same distance, back then back", {{1000, kPlain, 2, true}, {1000, kPlain, 2, true}}, 0, 1},
        {"same distance, back then front", {{1000, kPlain, 2, true}, {1000}}, 1, 1},
        {"same distance, front then back", {{1000}, {1000, kPlain, 2, true}}, 0, 1},
        {"back face 20 nearer than a front face", {{1020}, {1000, kPlain, 2, true}}, 0, 1},
        {"back face 50 nearer than a front face", {{1050}, {1000, kPlain, 2, true}}, 1, 0},
        {"front face 20 nearer than a back face", {{1020, kPlain, 2, true}, {1000}}, 1, 1},
        {"farther face after a nearer one", {{1000}, {3000}}, 0, 0},
    };
    int32_t n = 0;
    for (const Case& c : cases) {
        // A new name per case, so every case loads its own package.
        const std::string name = "tie" + std::to_string(n++);
        Load(name, WallModel(c.atFaces));
        const TraceLinesResult r = Trace(Create(name), kWest, kEast);
        ASSERT_EQ(r.isHit, 1) << c.zName;
        EXPECT_EQ(r.nFace, c.nFace) << c.zName;
        EXPECT_EQ(r.nSideFlag, c.nNearTie) << c.zName;
    }
}

// Face 1, with material 5, lies 20 nearer than face 0.
TEST_F(RigidTest, ExcludedMaterialNeverHitsButMaySetTheNearTieFlag) {
    Load("excluded", WallModel({{1020, kPlain, 2}, {1000, kPlain, 5}}));
    QTask* object = Create("excluded");
    // With slot 5 excluded, face 0 is the hit. The skipped face 20 nearer still counts as a near
    // tie.
    TraceLinesResult r = Trace(object, kWest, kEast, 0, 5);
    EXPECT_EQ(r.nFace, 0);
    EXPECT_EQ(r.nSideFlag, 1);
    // With nothing excluded, the nearer front face 1 wins.
    r = Trace(object, kWest, kEast, 0, 0);
    EXPECT_EQ(r.nFace, 1);
    EXPECT_EQ(r.ptFrontMaterial, &materials_[5]);
}

// The result already holds a hit at x = 500, which is nearer than the face at 1000.
TEST_F(RigidTest, AnEarlierNearerHitStays) {
    Load("earlier", WallModel({{1000}}));
    QTask* object = Create("earlier");
    TraceLinesResult result{};
    Real64x3 from = kWest, to = kEast;
    result.isHit = 1;
    result.vHitPoint = Real64x3{500, -S / 2, -S / 2};
    result.fDistance = 500 + 6 * S;
    result.ptFrontMaterial = &materials_[2];
    TraceLinesRequest rq{&from, &to, 1, QTASK_EVENT_NULL, nullptr, 0, 0, 0, 0, &result};
    RigidDynCubeObj_TraceLinesHandler(object, &rq);
    // The hit object stays null, as zeroed, because the handler left the result untouched.
    EXPECT_EQ(result.ptHitObject, nullptr);
    EXPECT_EQ(result.fDistance, 500 + 6 * S);
}

// Scale 2 puts the model face at x = 1000 at world x = 2000. The world line at y = z = -S maps to
// model y = z = -S/2, still inside the triangle.
TEST_F(RigidTest, ScaledObjectReportsWorldDistancesAndModelPoints) {
    Load("scaled", WallModel({{1000}}));
    QTask* object = Create("scaled");
    ModelObj_Get(object)->vScale = Real32x3{2, 2, 2};
    const Real64x3 from{-6 * S, -S, -S}, to{6 * S, -S, -S};
    const TraceLinesResult r = Trace(object, from, to);
    ASSERT_EQ(r.isHit, 1);
    EXPECT_NEAR(r.vHitPoint.x, 2000, 1e-2);
    EXPECT_NEAR(r.vHitPoint.y, -S, 1e-2);
    EXPECT_NEAR(r.fDistance, 2000 + 6 * S, 1e-2);
    EXPECT_NEAR(r.vModelHitPoint.x, 1000, 1e-3);
    EXPECT_NEAR(r.vModelHitPoint.y, -S / 2, 1e-3);
}

// Each scale has a zero, NaN or infinite component.
TEST_F(RigidTest, ZeroOrNonFiniteScaleTakesPartInNothing) {
    Load("flat", WallModel({{1000}}));
    QTask* object = Create("flat");
    for (const Real32x3 scale : {Real32x3{1, 0, 1}, Real32x3{1, NAN, 1}, Real32x3{INFINITY, 1, 1}}) {
        ModelObj_Get(object)->vScale = scale;
        EXPECT_EQ(Trace(object, kWest, kEast).isHit, 0);
        EXPECT_EQ(Sight(object, kWest, kEast).isBlocked, 0);
    }
}

// A filter event linked to the rigid type. The world calls it with the argument byte, and an
// answer of 0 drops the object from the trace.
TEST_F(RigidTest, FilterAnswerOfZeroLeavesTheObjectOut) {
    Load("filtered", WallModel({{1000}}));
    Create("filtered");
    const QTaskEvent event = QTask_NewQTaskEventFn(QTASK_TYPE_UNDEFINED, "RigidTestFilter");
    QTask_LinkQTaskEventHandlerFn(RigidDynCubeObj_GetQTaskType(), event, TestFilter);
    for (const uint8_t answer : {0, 1}) {
        g_filterAnswer = answer;
        uint8_t argument = 1;
        TraceLinesResult r;
        World_TraceLines(world_, &r, &kWest, &kEast, 1, event, &argument, RIGIDDYNCUBEOBJ_GROUP);
        EXPECT_EQ(r.isHit, answer) << int(answer);
    }
    // The event is deleted so the next test starts without it.
    QTask_DeleteQTaskEvent(event);
}

// A collision filter naming the object leaves that object out of the trace. A null one leaves
// every object in.
TEST_F(RigidTest, CollisionEvalKeepsEveryObjectButTheSkippedOne) {
    Load("skip", WallModel({{1000}}));
    QTask* object = Create("skip");
    for (QTask* skip : {object, static_cast<QTask*>(nullptr)}) {
        CollisionFilter filter{1, skip};
        TraceLinesResult r;
        World_TraceLines(world_, &r, &kWest, &kEast, 1, QTASK_EVENT_COLLISION_EVAL, &filter, RIGIDDYNCUBEOBJ_GROUP);
        EXPECT_EQ(r.isHit, skip == object ? 0 : 1);
    }
}

// The face's normal points along -x, the same as the sun's direction vector. Its 0.3 is added to
// the ambient 0.6 to give 0.9.
TEST_F(RigidTest, SunAddsToTheLightLevelOfFacesTurnedToIt) {
    Load("sunlit", WallModel({{1000}}));
    QTask* object = Create("sunlit");
    const SkyDomeLight sun{{-1, 0, 0}, {0.3f, 0.3f, 0.3f}};
    SkyDome_SetDirlight(&sun);
    EXPECT_EQ(SkyDome_GetDirlight(), &sun);
    EXPECT_NEAR(Trace(object, kWest, kEast).fLight, 0.9f, 1e-6);
    SkyDome_SetDirlight(nullptr);
    EXPECT_EQ(SkyDome_GetDirlight(), nullptr);
    EXPECT_NEAR(Trace(object, kWest, kEast).fLight, 0.6f, 1e-6);
}

// Each pane is two faces at the same x, one reversed, so the line crosses one front and one back.
// Only the front multiplies visibility. The nearest material and fraction come from the first
// blocking face. A face with no material blocks fully and sets neither. A flagged face does not
// block.
TEST_F(RigidTest, LineOfSightMultipliesSeeThroughFactorsOfFrontFaces) {
    struct Case {
        const char* zName;
        std::vector<FaceSpec> atFaces;
        uint8_t isBlocked;
        float fVisibility;
        int32_t nNearest;  // material slot, -1 none
        float fFraction;
    } cases[] = {
        {"one pane", {{1000, kPlain, 3}, {1000, kPlain, 3, true}}, 1, 0.5f, 3, (6 * S + 1000) / (12 * S)},
        {"two panes",
         {{1000, kPlain, 3}, {1000, kPlain, 3, true}, {2000, kPlain, 3}, {2000, kPlain, 3, true}},
         1, 0.25f, 3, (6 * S + 1000) / (12 * S)},
        {"opaque behind a pane", {{1000, kPlain, 3}, {2000, kPlain, 4}}, 1, 0.0f, 3, (6 * S + 1000) / (12 * S)},
        {"the back of a pane only", {{1000, kPlain, 3, true}}, 1, 1.0f, 3, (6 * S + 1000) / (12 * S)},
        {"no material", {{1000, kPlain, kPlain}}, 1, 0.0f, -1, 1.0f},
        {"flagged face", {{1000, 9, 4}}, 0, 1.0f, -1, 1.0f},
    };
    int32_t n = 0;
    for (const Case& c : cases) {
        const std::string name = "los" + std::to_string(n++);
        Load(name, WallModel(c.atFaces));
        QTask* object = Create(name);
        const LineOfSightRequest r = Sight(object, kWest, kEast);
        EXPECT_EQ(r.isBlocked, c.isBlocked) << c.zName;
        EXPECT_FLOAT_EQ(r.fVisibility, c.fVisibility) << c.zName;
        EXPECT_EQ(r.ptNearestMaterial, c.nNearest < 0 ? nullptr : &materials_[c.nNearest]) << c.zName;
        EXPECT_EQ(r.ptNearestObject, c.nNearest < 0 ? nullptr : object) << c.zName << ": the object of the nearest material";
        EXPECT_NEAR(r.fNearestFraction, c.fFraction, 1e-6) << c.zName;
    }
}

// A model of radius 500 placed at x = 10000. The trace goes through the world's search, so
// registration and radius decide whether the object is found.
TEST_F(RigidTest, CreateRegistersWithTheModelRadiusAndTheTreeDumpNamesIt) {
    Load("big", WallModel({{100}}, 500));
    QTask* object = Create("big", {10000, 0, 0});
    EXPECT_EQ(QObj_Get(object)->fRadius, 500.0f);
    EXPECT_TRUE(DynCubeObj_IsRegistered(object));
    EXPECT_STREQ(RigidDynCubeObj_GetModelName(object), "big");
    // The line runs at a tenth of the usual offset, which keeps it inside the triangle.
    const Real64x3 from{9000, -S / 2 * 0.1, -S / 2 * 0.1}, to{11000, -S / 2 * 0.1, -S / 2 * 0.1};
    TraceLinesResult r;
    World_TraceLines(world_, &r, &from, &to, 1, QTASK_EVENT_NULL, nullptr, RIGIDDYNCUBEOBJ_GROUP);
    EXPECT_EQ(r.ptHitObject, object);
    // The face at model x = 100 plus the object's x of 10000.
    EXPECT_NEAR(r.vHitPoint.x, 10100, 1e-3);

    // The world's tree dump is written to a file, read back whole, and searched for the type and
    // model name.
    World_WriteCubeTreeTaskInfoToFile(world_, "tree.txt");
    std::ifstream in("tree.txt");
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_NE(text.str().find("RigidDynCubeObj(big)"), std::string::npos) << text.str();

    CameraTargetInfo info{};
    // The handler copies the name into this caller-owned buffer.
    char buffer[32] = {};
    info.zName = buffer;
    QTask_TriggerQTaskEvent(object, QTASK_EVENT_GET_CAMERA_TARGET, &info);
    EXPECT_STREQ(buffer, "Rigid Object");
    EXPECT_EQ(info.fDistance, 500.0f);
    EXPECT_EQ(info.vPosition.x, 10000);
    EXPECT_EQ(RigidDynCubeObj_IsTransparent(object), 0);
}

TEST_F(RigidTest, VerticalProbeGivesWhatTheSameTraceGives) {
    // The wall turned into a floor at z = 1000 by the object's rotation.
    Load("floor", WallModel({{1000}}));
    QTask* object = Create("floor");
    // The turned wall lies in the plane z = 1000, across the vertical line below.
    ModelObj_Get(object)->mOrientation = Real32x9{0, 0, -1, 0, 1, 0, 1, 0, 0, 0};
    const Real64x3 top{S / 2, -S / 2, 6 * S}, bottom{S / 2, -S / 2, -6 * S};
    // The probe reaches 12 S below its start, the same span as the trace from top to bottom.
    const double depth = -12 * S;
    TraceLinesResult probe, trace;
    World_GetNextZ(world_, &probe, &top, 1, &depth, QTASK_EVENT_NULL, nullptr, RIGIDDYNCUBEOBJ_GROUP);
    trace = Trace(object, top, bottom);
    ASSERT_EQ(probe.isHit, 1);
    EXPECT_EQ(probe.ptHitObject, object);
    // The probe's result is expected to match the direct trace exactly.
    EXPECT_EQ(probe.vHitPoint.z, trace.vHitPoint.z);
    EXPECT_NEAR(probe.vHitPoint.z, 1000, 1e-2);
    EXPECT_EQ(probe.fDistance, trace.fDistance);
}

// The magic vertex (1, 2, 3) scaled by 2 becomes (2, 4, 6) locally, and (102, 204, 306) once moved
// to (100, 200, 300).
TEST_F(RigidTest, MagicVerticesAreScaledTurnedAndMoved) {
    MkModel m = WallModel({{1000}});
    m.atMagicVertices = {{{1, 2, 3}}};
    Load("magic", m);
    QTask* object = Create("magic", {100, 200, 300});
    ModelObj_Get(object)->vScale = Real32x3{2, 2, 2};
    Real64x3 local, world;
    RigidDynCubeObj_GetMagicVertexLocalPos(object, 0, &local);
    RigidDynCubeObj_GetMagicVertexPos(object, 0, &world);
    EXPECT_EQ(local.x, 2);
    EXPECT_EQ(local.z, 6);
    EXPECT_EQ(world.x, 102);
    EXPECT_EQ(world.z, 306);
    // Without a model the vertex position falls back to the object's own position.
    RigidDynCubeObj_SetLODVirModel(object, nullptr);
    RigidDynCubeObj_GetMagicVertexPos(object, 0, &world);
    EXPECT_EQ(world.x, 100);
}

// Two faces with three unshared vertices each need 6 vertices and 6 indices.
TEST_F(RigidTest, BspListNeverWritesPastItsCapacities) {
    Load("bsp", WallModel({{1000}, {2000}}));
    QTask* object = Create("bsp");
    RigidBspSizeRequest size{};
    QTask_TriggerQTaskEvent(object, RigidDynCubeObj_GetBspGenerationSizeEvent(), &size);
    EXPECT_EQ(size.nVertices, 6);
    EXPECT_EQ(size.nIndices, 6);
    Real32x3 normals[2];
    uint8_t materials[2];
    int32_t indices[6];
    Real64x3 vertices[6];
    // The vertex capacity starts at 5, one short of the 6 needed. The face capacity of 2 and index
    // capacity of 6 are enough.
    RigidBspListRequest list{normals, materials, indices, vertices, 0, 2, 0, 6, 0, 5};
    QTask_TriggerQTaskEvent(object, RigidDynCubeObj_GetBspGenerationListEvent(), &list);
    EXPECT_EQ(list.nFaces, 0);  // one vertex short: nothing
    list.nVertexCapacity = 6;
    QTask_TriggerQTaskEvent(object, RigidDynCubeObj_GetBspGenerationListEvent(), &list);
    EXPECT_EQ(list.nFaces, 2);
    EXPECT_EQ(list.nVertices, 6);
    // Indices count up in vertex order, so the last is 5.
    EXPECT_EQ(indices[5], 5);
    EXPECT_FLOAT_EQ(normals[0].x, -1.0f);
    // The second face's surface slot, 2 by default.
    EXPECT_EQ(materials[1], 2);
}

// The child hangs 100 along the parent's x. Register and remove requests on the parent are
// expected to reach the child too.
TEST_F(RigidTest, RegisterRemoveAndSetPositionCarryTheChildren) {
    Load("parent", WallModel({{1000}}, 300));
    QTask* parent = Create("parent");
    QTask* child = Create("parent", {100, 0, 0}, parent, {100, 0, 0});
    ASSERT_TRUE(DynCubeObj_IsRegistered(child));

    DynCubeObjRemoveRequest remove{world_};
    QTask_TriggerQTaskEvent(parent, DynCubeObj_GetRemoveQTaskEvent(), &remove);
    EXPECT_FALSE(DynCubeObj_IsRegistered(parent));
    EXPECT_FALSE(DynCubeObj_IsRegistered(child));
    DynCubeObjRegisterRequest enter{0, world_, DYNCUBEOBJ_REGISTRATION_CLASS};
    QTask_TriggerQTaskEvent(parent, DynCubeObj_GetRegisterQTaskEvent(), &enter);
    EXPECT_TRUE(DynCubeObj_IsRegistered(parent));
    EXPECT_TRUE(DynCubeObj_IsRegistered(child));
    EXPECT_EQ(QObj_Get(child)->fRadius, 300.0f);

    // An object already in the world passes nothing on.
    World_RemoveDynCubeObj(world_, child);
    QTask_TriggerQTaskEvent(parent, DynCubeObj_GetRegisterQTaskEvent(), &enter);
    EXPECT_FALSE(DynCubeObj_IsRegistered(child));
    // Registering the child directly puts it back in the world.
    QTask_TriggerQTaskEvent(child, DynCubeObj_GetRegisterQTaskEvent(), &enter);

    // The active world is set only for the move and reset after it.
    World_ptActiveWorld = world_;
    // A quarter turn about z. The child's offset (100, 0, 0) turns to (0, 100, 0), so from the
    // parent at (1000, 0, 0) it ends at (1000, 100, 0).
    RigidSetPositionRequest move{{1000, 0, 0}, Real32x9{0, -1, 0, 1, 0, 0, 0, 0, 1, 0}};
    QTask_TriggerQTaskEvent(parent, QTASK_EVENT_SET_POSITION, &move);
    World_ptActiveWorld = nullptr;
    EXPECT_EQ(RigidDynCubeObj_GetCenterPos(parent)->x, 1000);
    EXPECT_EQ(ModelObj_Get(parent)->mOrientation.m01, -1.0f);
    // The child keeps its place on the turned parent.
    EXPECT_NEAR(RigidDynCubeObj_GetCenterPos(child)->x, 1000, 1e-3);
    EXPECT_NEAR(RigidDynCubeObj_GetCenterPos(child)->y, 100, 1e-3);
}

// ---- View-side queries ----

TEST_F(RigidTest, BoundingSphereIsTheFirstLevelsTurnedAndPlacedButNotScaled) {
    // A quarter turn about z takes the centre (10, 20, 30) to (-20, 10, 30), and the object at x =
    // 1000 moves it to (980, 10, 30). The scale of 3 changes neither centre nor radius.
    MkModel m = WallModel({{1000}}, 300);
    m.vSphereCentre = {10, 20, 30};
    Load("sphere", m);
    QTask* object = Create("sphere", {1000, 0, 0});
    ModelObj* o = ModelObj_Get(object);
    Real32x9_CreateGamma(&o->mOrientation, static_cast<float>(REAL64_PI_NEAREST / 2));
    o->vScale = Real32x3{3, 3, 3};
    QObjBoundingSphere sphere{{-1, -1, -1}, -1};
    QTask_TriggerQTaskEvent(object, QObj_GetGetObjectBoundingSphereQTaskEvent(), &sphere);
    EXPECT_NEAR(sphere.vCentre.x, 1000 - 20, 1e-3);
    EXPECT_NEAR(sphere.vCentre.y, 10, 1e-3);
    EXPECT_NEAR(sphere.vCentre.z, 30, 1e-3);
    EXPECT_EQ(sphere.fRadius, 300.0f);

    // With the model removed the handler writes nothing, so the -1 markers show through.
    ModelObj_Get(object)->ptLODVirModel = nullptr;
    const QObjBoundingSphere untouched{{-1, -1, -1}, -1};
    sphere = untouched;
    QTask_TriggerQTaskEvent(object, QObj_GetGetObjectBoundingSphereQTaskEvent(), &sphere);
    EXPECT_EQ(sphere.fRadius, -1.0f) << "without a model nothing is written";
    EXPECT_EQ(sphere.vCentre.x, -1.0);
}

// A render mesh of positions (kind 0 vertices) and one group of triangles.
struct TestRenderMesh {
    // Positions are copied into the start of each RENDERMESH_VERTEX_STRIDE-byte vertex. The rest
    // of each vertex stays zero, and three indices make one triangle.
    explicit TestRenderMesh(const std::vector<Real32x3>& positions, std::vector<uint16_t> indices = {})
        : bytes(positions.size() * RENDERMESH_VERTEX_STRIDE), triangles(std::move(indices)) {
        for (size_t i = 0; i < positions.size(); ++i)
            std::memcpy(&bytes[i * RENDERMESH_VERTEX_STRIDE], &positions[i], sizeof(Real32x3));
        group = RenderMeshGroup{0, static_cast<int32_t>(triangles.size() / 3), triangles.data()};
        // The mesh points into this object's own members, so the object stays where it was built
        // for as long as a header points at it.
        mesh = RenderMesh{static_cast<int32_t>(positions.size()), bytes.data(), 1, &group};
    }
    std::vector<uint8_t> bytes;
    std::vector<uint16_t> triangles;
    RenderMeshGroup group{};
    RenderMesh mesh{};
};

// The header of the first level's model, where a render mesh is hung for the closest-vertex
// queries.
MeshHeader& HeaderOf(QTask* object) { return ModelObj_Get(object)->ptLODVirModel->aptLevel[0]->ptModel->tHeader; }

// Starts the request at `start` and returns the depth the handler leaves. It only ever lowers the
// depth, so an unchanged result means no answer.
float ClosestDepth(QTask* object, float start) {
    QCubeClosestVertexRequest rq{start};
    QTask_TriggerQTaskEvent(object, QCube_GetGetClosestVertexQTaskEvent(), &rq);
    return rq.fDepth;
}

TEST_F(RigidTest, ClosestVertexIsTheNearestPointOfTheMeshInsideTheView) {
    Load("probe", WallModel({{1000}}, 8 * S));
    // 10 S ahead of a camera at the origin looking along y.
    QTask* object = Create("probe", {0, 10 * S, 0});
    vaq2test::ViewCamera camera;
    constexpr float kFar = 1e30f;
    const struct {
        const char* zName;
        std::vector<Real32x3> atVertices;
        std::vector<uint16_t> anTriangles;
        float fDepth;
    } cases[] = {
        {"wholly off the left edge", {{-20 * S, 0, 0}, {-30 * S, 0, S}, {-25 * S, 0, -S}}, {0, 1, 2}, kFar},
        {"one vertex inside", {{-20 * S, 0, 0}, {S, -2 * S, 0}, {-25 * S, 0, -S}}, {0, 1, 2}, 8 * S},
        {"a triangle over the whole view, corners outside",
         {{-100 * S, 0, -100 * S}, {100 * S, 0, -100 * S}, {0, 0, 200 * S}},
         {0, 1, 2},
         10 * S},
        {"a vertex nearer than 1 alone", {{0, -10 * S + 0.5f, 0}}, {}, kFar},
        {"a triangle through the near plane",
         {{0, -10 * S + 0.5f, 0}, {S, -5 * S, 0}, {-S, -5 * S, S}},
         {0, 1, 2},
         1.0f},
    };
    for (const auto& c : cases) {
        TestRenderMesh render(c.atVertices, c.anTriangles);
        HeaderOf(object).ptRenderMesh = &render.mesh;
        // A tolerance scaled to the expected depth. For kFar, a miss must leave the start value.
        EXPECT_NEAR(ClosestDepth(object, kFar), c.fDepth, c.fDepth * 1e-4) << c.zName;
        HeaderOf(object).ptRenderMesh = nullptr;
    }
    // A depth already nearer than the sphere reaches is left alone.
    TestRenderMesh inside({{0, 0, 0}});
    HeaderOf(object).ptRenderMesh = &inside.mesh;
    // The sphere of radius 8 S around y = 10 S reaches no nearer than 2 S, so a start of S is
    // already nearer and is kept.
    EXPECT_EQ(ClosestDepth(object, S), S);
    EXPECT_NEAR(ClosestDepth(object, kFar), 10 * S, 1e-2);
    ModelObj_Get(object)->isVisible = 0;
    // Hiding the object makes the query leave any depth untouched.
    EXPECT_EQ(ClosestDepth(object, kFar), kFar) << "a hidden object answers nothing";
    HeaderOf(object).ptRenderMesh = nullptr;
}

// The carrier's attach point places a probe part 2 S before it. That part's vertex at its own
// origin lies 10 S - 2 S = 8 S ahead, and it is the only answer.
TEST_F(RigidTest, ClosestVertexWithoutARenderMeshOnlyAsksTheAttachedObjects) {
    Load("probe", WallModel({{1000}}, 8 * S));
    MkModel carrier = WallModel({{1000}}, 8 * S);
    MkAttachPoint point;
    point.zName = "probe";
    point.vPosition = {0, -2 * S, 0};
    carrier.atAttachPoints.push_back(point);
    Load("carrier", carrier);
    QTask* object = Create("carrier", {0, 10 * S, 0});
    QTask* part = QTask_GetFirstChild(ModelObj_Get(object)->ptContainer);
    ASSERT_NE(part, nullptr);
    vaq2test::ViewCamera camera;
    TestRenderMesh render({{0, 0, 0}});
    HeaderOf(part).ptRenderMesh = &render.mesh;
    ASSERT_EQ(HeaderOf(object).ptRenderMesh, nullptr);
    EXPECT_NEAR(ClosestDepth(object, 1e30f), 8 * S, 1e-2);
    HeaderOf(part).ptRenderMesh = nullptr;
}

// Creating from a model that was never loaded ends the process with exit code 1 and this message.
TEST_F(RigidTest, MissingModelIsFatal) {
    EXPECT_EXIT(Create("nothing"), testing::ExitedWithCode(1), "VirModel \"nothing\" not available");
}

}  // namespace
