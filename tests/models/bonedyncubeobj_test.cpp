/*
 * Exercises skinned bone objects against synthetic models: triangles bound to bones are built into
 * models, packaged by name, and loaded into a test type derived from BoneDynCubeObj whose create
 * handler initialises each object in a private world. A rebuild runs only while isDirty is set: it
 * fires the interpolate event at a child source task, which writes bone rotations, then composes
 * them parent first, places every bone and moves anything attached. Bone queries and traces
 * rebuild first and then work on the posed collision mesh, whose faces take their materials from
 * the world's material slots.
 */
#include "models/bonedyncubeobj.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "level/gamematerial.h"
#include "models/attach.h"
#include "models/hierarchy.h"
#include "models/model_chain_fixture.h"
#include "models/mtp_samples.h"
#include "world/world.h"
#include "world/worldquery.h"

namespace {

// One triangle of a generated skin: its corners in the frames of their bones.
struct Tri {
    MkVec3 p[3];
    int32_t anBone[3];
    // Index into the model's collision material list.
    uint16_t nMaterial = 0;
};

// Topology as one child count per bone: each bone but the last has one child, so the bones form a
// single chain.
std::vector<uint8_t> Chain(int32_t bones) {
    std::vector<uint8_t> t(static_cast<size_t>(bones), 1);
    t.back() = 0;
    return t;
}

// Builds a bone model from a topology, rest offsets and triangles. Bones are named b0, b1 and so
// on, which the by-name lookups rely on. Each collision mesh gets every triangle as three vertices
// of its own, each with its bone, plus one face, the same material list, and, when there are
// triangles, one sphere of the given radius covering all faces.
MkModel Skin(std::vector<uint8_t> topology, std::vector<MkVec3> rest, const std::vector<Tri>& tris,
             std::vector<MkCollisionMaterial> materials = {{}}, float radius = 8192) {
    MkModel m;
    m.nKind = MESH_KIND_BONE;
    m.vSphereRadius = radius;
    m.vOuterRadius = radius;
    m.vLODSize = 1;
    for (size_t i = 0; i < topology.size(); ++i) m.azBoneNames.push_back("b" + std::to_string(i));
    m.atTopology = std::move(topology);
    m.atRestOffsets = std::move(rest);
    m.hasCollision = true;
    for (MkCollisionMesh& c : m.atCollision) {
        for (const Tri& t : tris) {
            const auto base = static_cast<uint16_t>(c.atVertices.size());
            for (int k = 0; k < 3; ++k) {
                MkCollisionVertex v;
                v.vPosition = t.p[k];
                v.nBone = t.anBone[k];
                c.atVertices.push_back(v);
            }
            c.atFaces.push_back({{base, static_cast<uint16_t>(base + 1), static_cast<uint16_t>(base + 2)},
                                 t.nMaterial});
        }
        c.atMaterials = materials;
        if (!tris.empty()) c.atSpheres = {{{0, 0, 0}, radius, 0, static_cast<uint16_t>(tris.size())}};
    }
    return m;
}

// A square-ish triangle in the plane x = at facing -x (met from the front by
// lines running along +x), or +x when flipped.
Tri Wall(float at, std::array<int32_t, 3> bones = {0, 0, 0}, uint16_t material = 0, bool isFlipped = false) {
    // In this corner order the face is met from its front by lines running along +x. Flipping
    // swaps the last two corners together with their bones, which reverses the winding and so the
    // facing.
    Tri t{{{at, -100, -100}, {at, 100, -100}, {at, 0, 100}}, {bones[0], bones[1], bones[2]}, material};
    if (isFlipped) std::swap(t.p[1], t.p[2]), std::swap(t.anBone[1], t.anBone[2]);
    return t;
}

// A unit quaternion for a turn of angle about a unit axis; its fifth field, the operation counter,
// starts at 0.
Quat32 AxisAngle(float x, float y, float z, float angle) {
    const float s = std::sin(angle / 2);
    return Quat32{x * s, y * s, z * s, std::cos(angle / 2), 0};
}

// The textbook product, parent on the left.
Quat32 Product(const Quat32& p, const Quat32& q) {
    // The product p q, so a child's world rotation is its parent's on the left times its own on
    // the right.
    const float a = p.x, b = p.y, c = p.z, d = p.w;
    return Quat32{d * q.x + a * q.w + b * q.z - c * q.y, d * q.y - a * q.z + b * q.w + c * q.x,
                  d * q.z + a * q.y - b * q.x + c * q.w, d * q.w - a * q.x - b * q.y - c * q.z, 0};
}

void ExpectNear(const Real32x3& a, const Real32x3& b, const char* what, float eps = 1e-2f) {
    EXPECT_NEAR(a.x, b.x, eps) << what;
    EXPECT_NEAR(a.y, b.y, eps) << what;
    EXPECT_NEAR(a.z, b.z, eps) << what;
}
void ExpectNear(const Real64x3& a, const Real64x3& b, const char* what) {
    EXPECT_NEAR(a.x, b.x, 1e-2) << what;
    EXPECT_NEAR(a.y, b.y, 1e-2) << what;
    EXPECT_NEAR(a.z, b.z, 1e-2) << what;
}

// What the test source writes when "Interpolate" reaches it.
struct Source {
    QTask* ptObject = nullptr;
    std::vector<std::pair<int32_t, Quat32>> atRotations;
    int32_t nCalls = 0;
} g_source;

// Writes every listed rotation into the object g_source names, skipping bones GetBone does not
// return. The tests count rebuilds through nCalls.
void* Interpolate(QTask* /*task*/) {
    ++g_source.nCalls;
    for (const auto& [bone, q] : g_source.atRotations)
        if (BoneRecord* b = BoneDynCubeObj_GetBone(g_source.ptObject, bone)) b->qRotation = q;
    return nullptr;
}

World* g_world = nullptr;
// Create handler of the test skin type. It initialises the object in g_world, so g_world must be
// set before any object is made.
void* Create(QTask* task, void*) {
    BoneDynCubeObj_Init(task, g_world);
    return nullptr;
}

// An attach object: sits on the bone its create record names.
void* PartCreate(QTask* task, void* context) {
    // Without a create record the part is made but attached to nothing.
    ModelObj_Init(task, g_world);
    if (context) ModelObj_AttachToParent(task, static_cast<ModelObjCreateRecord*>(context));
    return nullptr;
}

// Filter handler: answers with the byte it is given.
void* Filter(QTask*, void*) { return nullptr; }

class BoneDynCubeObjTest : public vaq2test::ModelChainTest {
protected:
    void SetUp() override {
        ModelChainTest::SetUp();
        ASSERT_TRUE(vaq2test::HasRealHierarchy());
        g_source = Source{};
        g_world = World_New(3500);
        previousWorld_ = World_ptActiveWorld;
        // The active world is swapped for the test's own and restored in TearDown.
        World_ptActiveWorld = g_world;
        // Slots 1 to 4 of the world point at materials_, and trace results are checked against
        // these entries by address.
        for (int i = 0; i < 4; ++i) materials_[i] = GameMaterial{};
        materials_[0].afValue[0] = 1.0f;   // slot 1: faces without their own material
        materials_[1].afValue[0] = 0.5f;   // slot 2: see-through
        materials_[2].afValue[0] = 0.5f;   // slot 3: see-through
        materials_[3].afValue[0] = 0.0f;   // slot 4: opaque
        for (int i = 0; i < 4; ++i) World_DefineMaterial(g_world, i + 1, &materials_[i]);

        // The skin type adds only a create handler to the BoneDynCubeObj type, so every other
        // event goes to the code under test.
        eSkin_ = QTask_NewQTaskType("TestSkin", sizeof(BoneDynCubeObj), BoneDynCubeObj_GetQTaskType(), 0);
        QTask_LinkQTaskEventHandlerFn(eSkin_, QTASK_EVENT_CREATE, Create);
        eSource_ = QTask_NewQTaskType("TestSource", sizeof(QTask), QTask_GetBaseQTaskType(), 0);
        QTask_LinkQTaskEventHandlerNoContextFn(eSource_, BoneDynCubeObj_GetInterpolateQTaskEvent(), Interpolate);
        ePart_ = QTask_NewQTaskType("TestPart", sizeof(ModelObj), ModelObj_GetQTaskType(), 0);
        QTask_LinkQTaskEventHandlerFn(ePart_, QTASK_EVENT_CREATE, PartCreate);

        // Bone 0 has bones 1 and 2, bone 1 has bone 3.
        MkModel tree = Skin({2, 1, 0, 0}, {{0, 0, 100}, {10, 0, 0}, {0, 20, 0}, {0, 0, 30}}, {Wall(0)}, {{}}, 1000);
        // Magic vertex 0 is the point (1, 2, 3) on bone 3, and magic vertex 1 is (5, 0, 0) on bone
        // 0.
        tree.atMagicVertices = {{{1, 2, 3}, 3}, {{5, 0, 0}, 0}};
        // tree2 keeps tree's hierarchy and changes only the root's rest offset and the outer
        // radius.
        MkModel tree2 = tree;
        tree2.atRestOffsets[0] = {0, 0, 50};
        tree2.vOuterRadius = 2000;
        Model("tree", tree);
        Model("tree2", tree2);
        Model("chain3", vaq2test::SkinnedModel());
        Model("rigid", vaq2test::BoxModel());
        // One wall a case at x = 500 k, carrying the case's bones.
        Model("walls", Skin(Chain(10), std::vector<MkVec3>(10, MkVec3{0, 0, 0}),
                            {Wall(0, {0, 0, 0}), Wall(500, {5, 7, 7}), Wall(1000, {5, 7, 9}), Wall(1500, {5, 5, 7}),
                             Wall(2000, {7, 5, 5}), Wall(2500, {5, 7, 5})}));
        // Materials: 0 world slot 2, 1 slot 3, 2 slot 4 (opaque), 3 none of its own.
        const std::vector<MkCollisionMaterial> mats = {{0xFFFF, 2}, {0xFFFF, 3}, {0xFFFF, 4}, {0xFFFF, 0xFFFF}};
        // A back face at 0 and a front face 20 further; a lone front face at 1000.
        Model("pair", Skin(Chain(1), {{0, 0, 0}}, {Wall(0, {}, 0, true), Wall(20, {}, 1), Wall(1000, {}, 0)}, mats));
        Model("glass", Skin(Chain(1), {{0, 0, 0}},
                            {Wall(0, {}, 0), Wall(100, {}, 1), Wall(200, {}, 2), Wall(300, {}, 3)}, mats));
        // 37 walls scattered over x, y and z, every third one turned round:
        // a face count that is no multiple of four.
        std::vector<Tri> thicket;
        // Positions come from fixed modular sums, so every run builds the same faces.
        for (int32_t k = 0; k < 37; ++k) {
            const float at = static_cast<float>(k * 37 % 600), dy = static_cast<float>(k * 53 % 300 - 150),
                        dz = static_cast<float>(k * 71 % 300 - 150);
            Tri t{{{at, dy - 100, dz - 100}, {at, dy + 100, dz - 100}, {at, dy, dz + 100}}, {0, 0, 0}, 0};
            if (k % 3 == 0) std::swap(t.p[1], t.p[2]);
            thicket.push_back(t);
        }
        Model("thicket", Skin(Chain(1), {{0, 0, 0}}, thicket, mats));
        // Every model goes into one package, so New can look each one up by name.
        ASSERT_NE(Package("skins", vaq2test::PackageOf(
                                       {"tree", "tree2", "chain3", "rigid", "walls", "pair", "glass", "thicket"})),
                  nullptr);
    }
    void TearDown() override {
        // Objects are deleted before their types, and the previous world is made active again
        // before this one is deleted.
        for (QTask* t : objects_) QTask_Delete(t);
        QTask_DeleteQTaskType(ePart_);
        QTask_DeleteQTaskType(eSource_);
        QTask_DeleteQTaskType(eSkin_);
        World_ptActiveWorld = previousWorld_;
        World_Delete(g_world);
        g_world = nullptr;
        ModelChainTest::TearDown();
    }

    // Objects are made without a parent. With a source, a child task answers the interpolate event
    // and g_source points at this object, so only the last object made with a source receives
    // rotations.
    QTask* New(const char* model, bool withSource = false) {
        QTask* t = QTask_NewFn(nullptr, eSkin_, nullptr);
        objects_.push_back(t);
        if (model) BoneDynCubeObj_SetLODVirModel(t, MTP_GetLODVirModelExists(model));
        if (withSource) {
            QTask_NewFn(t, eSource_, nullptr);
            g_source.ptObject = t;
        }
        return t;
    }
    static BoneDynCubeObj* O(QTask* t) { return BoneDynCubeObj_Get(t); }
    // Forces a rebuild before reading, so the position reflects any pending step.
    static Real32x3 BonePos(QTask* t, int32_t i) {
        BoneDynCubeObj_UpdateHierarchy(t);
        return BoneDynCubeObj_GetBone(t, i)->vPosition;
    }
    // Only marks the object dirty; the next rebuild, or a query that triggers one, picks up
    // g_source's rotations.
    static void Step(QTask* t) { O(t)->isDirty = 1; }

    TraceLinesResult Trace(const Real64x3& from, const Real64x3& to, QTask* object, int32_t mesh = 0,
                           const TraceLinesResult* before = nullptr) {
        // The result starts either as a copy of an earlier hit or with its hit point at the line's
        // end, and the handler replaces it only with a nearer hit.
        TraceLinesResult r{};
        if (before) r = *before;
        else r.vHitPoint = to;
        TraceLinesRequest q{&from, &to, 1, QTASK_EVENT_NULL, nullptr, mesh, 0, 0, 0, &r};
        BoneDynCubeObj_TraceLinesHandler(object, &q);
        return r;
    }
    LineOfSightRequest Sight(const Real64x3& from, const Real64x3& to, QTask* object) {
        // The request keeps pointers to the line's ends, so the ends are copied into members that
        // outlive the request returned here.
        from_ = from;
        to_ = to;
        LineOfSightRequest q{&from_, &to_, QTASK_EVENT_NULL, nullptr, g_world, 0, nullptr, 1.0f, 1.0f, nullptr};
        BoneDynCubeObj_LineOfSightHandler(object, &q);
        return q;
    }

    World* previousWorld_ = nullptr;
    GameMaterial materials_[4];
    QTaskType eSkin_ = QTASK_TYPE_UNDEFINED, eSource_ = QTASK_TYPE_UNDEFINED, ePart_ = QTASK_TYPE_UNDEFINED;
    std::vector<QTask*> objects_;
    Real64x3 from_{}, to_{};
};

// ---- Skeleton ----

TEST_F(BoneDynCubeObjTest, IdentityRotationsGiveTheRestPose) {
    QTask* t = New("tree");
    ModelObj& m = O(t)->tModelObj;
    m.tDynCubeObj.tQObj.vPosition = {1000, 2000, 3000};
    Real32x9_CreateGamma(&m.mOrientation, REAL32_PI_HALF);
    // Rest positions add up along the hierarchy. The root sits at (0, 0, 100), bone 1 ten along x
    // from it, bone 2 twenty along y, and bone 3 thirty along z from bone 1, at (10, 0, 130).
    const Real32x3 expected[] = {{0, 0, 100}, {10, 0, 100}, {0, 20, 100}, {10, 0, 130}};
    for (int32_t i = 0; i < 4; ++i) {
        ExpectNear(BonePos(t, i), expected[i], "object space");
        const Real32x9& r = BoneDynCubeObj_GetBone(t, i)->mOrientation;
        EXPECT_EQ(r.m00, 1.0f);
        EXPECT_EQ(r.m11, 1.0f);
        EXPECT_EQ(r.m22, 1.0f);
        EXPECT_EQ(r.m01, 0.0f);
        Real64x3 world;
        BoneDynCubeObj_GetBonePosition(t, &world, i);
        // Turned a quarter about z: (x, y) -> (-y, x).
        ExpectNear(world, Real64x3{1000 - expected[i].y, 2000 + expected[i].x, 3000 + expected[i].z}, "world");
    }
    Real64x3 byName;
    BoneDynCubeObj_GetBonePositionFromName(t, &byName, "b3");
    // b3 is bone 3: (10, 0, 130) turned a quarter about z is (0, 10, 130), added to the object's
    // (1000, 2000, 3000).
    ExpectNear(byName, Real64x3{1000, 2010, 3130}, "by name");
    Real64x3 root;
    BoneDynCubeObj_GetRootPosition(t, &root);
    // The root is the root offset (0, 0, 100) turned with the object and added to its position; a
    // turn about z leaves that offset unchanged.
    ExpectNear(root, Real64x3{1000, 2000, 3100}, "root");
}

TEST_F(BoneDynCubeObjTest, RotationsComposeParentFirstAndCarryDescendants) {
    QTask* t = New("tree", true);
    const Quat32 q0 = AxisAngle(0, 0, 1, 0.7f), q1 = AxisAngle(1, 0, 0, REAL32_PI_HALF);
    const Quat32 q3 = AxisAngle(0.6f, 0.8f, 0, 0.3f);
    g_source.atRotations = {{0, q0}, {1, q1}, {3, q3}};
    Step(t);
    BoneDynCubeObj_UpdateHierarchy(t);
    // After the rebuild each bone holds its world rotation, its parent's times its own: bone 1
    // holds q0 q1 and bone 3 holds q0 q1 q3.
    const Quat32 w1 = Product(q0, q1), w3 = Product(w1, q3);
    const Quat32& r1 = BoneDynCubeObj_GetBone(t, 1)->qRotation;
    const Quat32& r3 = BoneDynCubeObj_GetBone(t, 3)->qRotation;
    for (const auto& [got, want] : {std::pair{r1, w1}, std::pair{r3, w3}}) {
        EXPECT_NEAR(got.x, want.x, 1e-5);
        EXPECT_NEAR(got.y, want.y, 1e-5);
        EXPECT_NEAR(got.z, want.z, 1e-5);
        EXPECT_NEAR(got.w, want.w, 1e-5);
    }
    // Bone 3 hangs 30 along bone 1's z, which q0 then q1 turned.
    Real32x9 m0;
    Real32x9_CreateGamma(&m0, 0.7f);
    Real32x3 off = {0, -30, 0};  // the quarter turn about x takes z to -y
    Real32x9_MulReal32x3(&off, &m0, &off);
    Real32x3 b1;
    const Real32x3 rest1 = {10, 0, 0};
    Real32x9_MulReal32x3(&b1, &m0, &rest1);
    b1.z += 100;
    ExpectNear(BonePos(t, 1), b1, "bone 1");
    ExpectNear(BonePos(t, 3), Real32x3{b1.x + off.x, b1.y + off.y, b1.z + off.z}, "bone 3");
    // The matrix follows the rotation: bone 3's matrix maps its x axis as the quaternion does.
    const Real32x9& m3 = BoneDynCubeObj_GetBone(t, 3)->mOrientation;
    Real32x3 x = {1, 0, 0}, mx;
    Real32x9_MulReal32x3(&mx, &m3, &x);
    EXPECT_NEAR(mx.x * mx.x + mx.y * mx.y + mx.z * mx.z, 1.0f, 1e-4);
    // Rotating the x axis by w3 as w3 v w3* must give the first column of bone 3's matrix.
    const Quat32 v{1, 0, 0, 0, 0}, c{-w3.x, -w3.y, -w3.z, w3.w, 0};
    const Quat32 turned = Product(Product(w3, v), c);
    ExpectNear(mx, Real32x3{turned.x, turned.y, turned.z}, "matrix", 1e-4f);
}

TEST_F(BoneDynCubeObjTest, ACallbackRewritingARotationMovesItsDescendantsInTheSameRebuild) {
    QTask* t = New("tree");
    // The callback runs during the rebuild once bone 1's parent, the root at z 100, is placed, and
    // the rotation it writes is used for bone 1's descendants in that same pass. A callback set on
    // bone 99 must never run.
    BoneDynCubeObj_SetBoneCallback(t, 1, [](QTask*, BoneRecord* parent, BoneRecord* bone) {
        EXPECT_EQ(parent->vPosition.z, 100.0f);
        bone->qRotation = AxisAngle(1, 0, 0, REAL32_PI_HALF);
    });
    BoneDynCubeObj_SetBoneCallback(t, 99, [](QTask*, BoneRecord*, BoneRecord*) { ADD_FAILURE(); });
    const Real32x9& m1 = BoneDynCubeObj_GetBone(t, 1)->mOrientation;
    // Bone 3's offset (0, 0, 30) turned a quarter about x becomes (0, -30, 0), added to bone 1 at
    // (10, 0, 100).
    ExpectNear(BonePos(t, 3), Real32x3{10, -30, 100}, "bone 3");
    EXPECT_NEAR(m1.m21, 1.0f, 1e-6);
    ExpectNear(BonePos(t, 2), Real32x3{0, 20, 100}, "bone 2 untouched");
}

TEST_F(BoneDynCubeObjTest, RebuildsOnlyAfterAStepAndAQuerySeesTheNewPose) {
    QTask* t = New("tree", true);
    Real64x3 p;
    // The first query on a fresh object rebuilds, which the source's call count shows.
    BoneDynCubeObj_GetBonePosition(t, &p, 3);
    EXPECT_EQ(g_source.nCalls, 1) << "a new model starts dirty";
    BoneDynCubeObj_GetBonePosition(t, &p, 3);
    Real32x9 r;
    BoneDynCubeObj_GetBoneOrientation(t, &r, 3);
    EXPECT_EQ(g_source.nCalls, 1) << "no step, no rebuild";
    EXPECT_EQ(O(t)->isDirty, 0);

    g_source.atRotations = {{1, AxisAngle(1, 0, 0, REAL32_PI_HALF)}};
    Step(t);
    BoneDynCubeObj_GetBonePosition(t, &p, 3);
    EXPECT_EQ(g_source.nCalls, 2);
    ExpectNear(p, Real64x3{10, -30, 100}, "new pose");
    BoneDynCubeObj_GetBoneOrientation(t, &r, 1);
    EXPECT_NEAR(r.m21, 1.0f, 1e-6);
    EXPECT_EQ(r.nOperations, 1) << "both counters + 1";
}

TEST_F(BoneDynCubeObjTest, AttachObjectsFollowTheirBoneAfterARebuildAndAMove) {
    QTask* t = New("tree", true);
    O(t)->tModelObj.tDynCubeObj.tQObj.vPosition = {1000, 0, 0};
    // The part hangs 5 along bone 3's z with an identity relative orientation; an attach index of
    // -1 leaves the bone to name the place.
    ModelObjCreateRecord record{};
    record.nAttachIndex = -1;
    record.nBone = 3;
    record.vRelativePosition = {0, 0, 5};
    record.mRelativeOrientation = Real32x9{1, 0, 0, 0, 1, 0, 0, 0, 1, 0};
    QTask* part = QTask_NewFn(t, ePart_, &record);
    g_source.atRotations = {{1, AxisAngle(1, 0, 0, REAL32_PI_HALF)}};
    Step(t);
    BoneDynCubeObj_UpdateHierarchy(t);
    // Bone 3 at (10, -30, 100), turned a quarter about x: 5 along its z is -5 along y.
    ExpectNear(QObj_Get(part)->vPosition, Real64x3{1010, -35, 100}, "after the rebuild");
    EXPECT_NEAR(ModelObj_Get(part)->mOrientation.m21, 1.0f, 1e-6);

    // Moving the object through the set-position event carries the part by the same 1000 along x.
    BoneDynCubeObjPose pose{{2000, 0, 0}, Real32x9{1, 0, 0, 0, 1, 0, 0, 0, 1, 0}};
    QTask_TriggerQTaskEvent(t, QTASK_EVENT_SET_POSITION, &pose);
    ExpectNear(QObj_Get(t)->vPosition, Real64x3{2000, 0, 0}, "moved");
    ExpectNear(QObj_Get(part)->vPosition, Real64x3{2010, -35, 100}, "after the move");

    CameraTargetInfo info{};
    char name[32] = "";
    info.zName = name;
    // The camera-target event reports a distance of 1000 and copies the name into the caller's
    // buffer.
    QTask_TriggerQTaskEvent(t, QTASK_EVENT_GET_CAMERA_TARGET, &info);
    EXPECT_EQ(info.fDistance, 1000.0f);
    EXPECT_STREQ(name, "Bone Object");
}

TEST_F(BoneDynCubeObjTest, AModelOfTheSameHierarchyKeepsTheRecordsAnotherResetsThem) {
    QTask* t = New("tree");
    // The record pointer is kept so the test can show that a model with the same hierarchy reuses
    // the records.
    BoneRecord* before = BoneDynCubeObj_GetBone(t, 0);
    BoneDynCubeObj_SetBoneCallback(t, 2, [](QTask*, BoneRecord*, BoneRecord*) {});
    BoneDynCubeObj_GetBone(t, 2)->qRotation = AxisAngle(0, 0, 1, 1.0f);

    // tree2 shares tree's hierarchy, so the records, the callback and the rotation survive, while
    // the root offset and radius follow the new model and the object is marked dirty.
    BoneDynCubeObj_SetLODVirModel(t, MTP_GetLODVirModelExists("tree2"));
    EXPECT_EQ(BoneDynCubeObj_GetBone(t, 0), before);
    EXPECT_NE(BoneDynCubeObj_GetBone(t, 2)->pfCallback, nullptr);
    ExpectNear(O(t)->vRootOffset, Real32x3{0, 0, 50}, "the new model's root");
    EXPECT_EQ(O(t)->fModelRadius, 2000.0f);
    EXPECT_EQ(O(t)->isDirty, 1);

    // chain3 has a different hierarchy, so the records are made anew: identity rotations, no
    // callbacks, each aligned to 16 bytes.
    BoneDynCubeObj_SetLODVirModel(t, MTP_GetLODVirModelExists("chain3"));
    ASSERT_EQ(O(t)->nBones, 3);
    for (int32_t i = 0; i < 3; ++i) {
        const BoneRecord* b = BoneDynCubeObj_GetBone(t, i);
        EXPECT_EQ(b->pfCallback, nullptr);
        EXPECT_EQ(b->qRotation.w, 1.0f);
        EXPECT_EQ(b->qRotation.z, 0.0f);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(b) % 16, 0u);
    }
    // Before any rebuild the fresh record of bone 2 holds its rest offset, 4096 along z; the
    // rebuild places it at 8192.
    ExpectNear(BoneDynCubeObj_GetBone(t, 2)->vPosition, Real32x3{0, 0, 4096}, "rest offset before a rebuild");
    ExpectNear(BonePos(t, 2), Real32x3{0, 0, 8192}, "rest pose");
    EXPECT_EQ(BoneDynCubeObj_GetBone(t, 3), nullptr);

    // With no model the records and hierarchy are dropped and the radius falls back to 1.
    BoneDynCubeObj_SetLODVirModel(t, nullptr);
    EXPECT_EQ(O(t)->atBones, nullptr);
    EXPECT_EQ(O(t)->ptHierarchy, nullptr);
    EXPECT_EQ(O(t)->fModelRadius, 1.0f);
    EXPECT_EQ(O(t)->nBones, 0);
}

TEST_F(BoneDynCubeObjTest, AModelWithoutBonesNeverRebuilds) {
    // The box model has no bones, so there are no records and no root offset, and the radius is
    // the model's 4096. Marking it dirty calls no source, and bone queries give zero.
    QTask* t = New("rigid", true);
    EXPECT_EQ(O(t)->atBones, nullptr);
    ExpectNear(O(t)->vRootOffset, Real32x3{0, 0, 0}, "root");
    EXPECT_EQ(BoneDynCubeObj_GetRadius(t), 4096.0f);
    Step(t);
    Real64x3 p{1, 1, 1};
    BoneDynCubeObj_GetBonePosition(t, &p, 0);
    EXPECT_EQ(g_source.nCalls, 0);
    EXPECT_EQ(p.x, 0.0);
    EXPECT_EQ(p.z, 0.0);
}

TEST_F(BoneDynCubeObjTest, RadiusGrowsWithTheRootOffset) {
    QTask* t = New("tree");
    // The radius is the root offset's length plus the outer radius: 100 + 1000 = 1100, and with
    // the root 4096 up it becomes 5096. An object without a model reports 1.
    EXPECT_FLOAT_EQ(BoneDynCubeObj_GetRadius(t), 100.0f + 1000.0f);
    O(t)->vRootOffset = {0, 0, 4096};
    EXPECT_FLOAT_EQ(BoneDynCubeObj_GetRadius(t), 4096.0f + 1000.0f);
    EXPECT_EQ(BoneDynCubeObj_GetRadius(New(nullptr)), 1.0f);
    // A body of a type not derived from the skinned one answers the neutral radius.
    QTask* plain = QTask_NewFn(nullptr, eSource_, nullptr);
    EXPECT_EQ(BoneDynCubeObj_GetRadius(plain), 1.0f);
    // The blood-stain calls are also made on a task of the plain source type.
    BoneDynCubeObj_DeInitBloodStains(plain);
    BoneDynCubeObj_InitBloodStains(plain);
    QTask_Delete(plain);
}

TEST_F(BoneDynCubeObjTest, BonesOutsideTheSkeletonGiveNullPointersAndZeroPositions) {
    QTask* t = New("tree");
    O(t)->tModelObj.tDynCubeObj.tQObj.vPosition = {7, 8, 9};
    struct Case {
        int32_t nBone;
        bool hasBone;
    };
    // Bones 0 to 3 exist; -1, -7, 4 and 100000 do not.
    for (const Case& c : {Case{-1, false}, Case{0, true}, Case{3, true}, Case{4, false}, Case{100000, false},
                          Case{-7, false}}) {
        AttachLink link{};
        link.nBone = c.nBone;
        const Real32x3 velocity{1, 2, 3};
        link.ptParentVelocity = &velocity;
        // The attach event always points the link at the object's position and orientation and
        // leaves the velocity pointer alone. It sets the bone pointers only for bones that exist,
        // pointing them at that record's own fields.
        QTask_TriggerQTaskEvent(t, Attach_GetAttachEvent(), &link);
        EXPECT_EQ(link.ptParentPosition, &O(t)->tModelObj.tDynCubeObj.tQObj.vPosition);
        EXPECT_EQ(link.ptParentOrientation, &O(t)->tModelObj.mOrientation);
        EXPECT_EQ(link.ptParentVelocity, &velocity) << "left alone";
        EXPECT_EQ(link.ptParentBone != nullptr, c.hasBone) << c.nBone;
        EXPECT_EQ(link.ptParentBoneOrientation != nullptr, c.hasBone) << c.nBone;
        if (c.hasBone) {
            EXPECT_EQ(link.ptParentBone, &BoneDynCubeObj_GetBone(t, c.nBone)->vPosition);
        }
        Real64x3 p{1, 1, 1};
        // For a bone that does not exist, GetBonePosition writes zero.
        BoneDynCubeObj_GetBonePosition(t, &p, c.nBone);
        if (!c.hasBone) ExpectNear(p, Real64x3{0, 0, 0}, "zero");
    }
}

TEST_F(BoneDynCubeObjTest, MagicVerticesRideTheirBonesScaled) {
    QTask* t = New("tree", true);
    g_source.atRotations = {{1, AxisAngle(1, 0, 0, REAL32_PI_HALF)}};
    ModelObj& m = O(t)->tModelObj;
    // With a scale of 2 the point is doubled in object space. Bone 3 at (10, -30, 100) plus the
    // turned (1, -3, 2) gives (11, -33, 102), and twice that is (22, -66, 204); the world point
    // adds the object's (100, 0, 0).
    m.vScale = {2, 2, 2};
    m.tDynCubeObj.tQObj.vPosition = {100, 0, 0};
    Real64x3 local, world;
    BoneDynCubeObj_GetMagicVertexLocalPos(t, 0, &local);
    // Bone 3 at (10, -30, 100) turned like bone 1: (1, 2, 3) -> (1, -3, 2).
    ExpectNear(local, Real64x3{22, -66, 204}, "local");
    BoneDynCubeObj_GetMagicVertexPos(t, 0, &world);
    ExpectNear(world, Real64x3{122, -66, 204}, "world");
    // Magic vertex indices 2, -1 and 1000 name no vertex.
    for (int32_t n : {2, -1, 1000}) {
        BoneDynCubeObj_GetMagicVertexPos(t, n, &world);
        ExpectNear(world, Real64x3{100, 0, 0}, "no vertex: the object's position");
        BoneDynCubeObj_GetMagicVertexLocalPos(t, n, &local);
        ExpectNear(local, Real64x3{0, 0, 0}, "no vertex");
    }
    BoneDynCubeObj_GetMagicVertexLocalPos(New(nullptr), 0, &local);
    ExpectNear(local, Real64x3{0, 0, 0}, "no model");
}

TEST_F(BoneDynCubeObjTest, RegisteringUsesTheRadiusAndCollisionEvalTellsOthersApart) {
    QTask* t = New("tree");
    O(t)->tModelObj.tDynCubeObj.tQObj.vPosition = {5000, 5000, 5000};
    // Registering copies the object's radius, 1100 for tree, into its world radius.
    DynCubeObjRegisterRequest r{0, g_world, DYNCUBEOBJ_REGISTRATION_CLASS};
    QTask_TriggerQTaskEvent(t, DynCubeObj_GetRegisterQTaskEvent(), &r);
    EXPECT_TRUE(DynCubeObj_IsRegistered(t));
    EXPECT_FLOAT_EQ(QObj_Get(t)->fRadius, 1100.0f);
    // The eval's result is 0 when it names this object and 1 when it names no task.
    BoneDynCubeObjCollisionEval e{9, t};
    QTask_TriggerQTaskEvent(t, BoneDynCubeObj_GetCollisionEvalQTaskEvent(), &e);
    EXPECT_EQ(e.isResult, 0);
    e.ptTask = nullptr;
    QTask_TriggerQTaskEvent(t, BoneDynCubeObj_GetCollisionEvalQTaskEvent(), &e);
    EXPECT_EQ(e.isResult, 1);
    EXPECT_EQ(QTask_GetHandler(QTASK_EVENT_GET_NEXT_Z, eSkin_).pfContext, nullptr) << "ground queries do not see skins";
}

// ---- Traces ----

TEST_F(BoneDynCubeObjTest, TheHitReportsTheMajorityBoneAndTheFace) {
    QTask* t = New("walls");
    struct Case {
        float x;
        int32_t nFace, nBone;
    };
    // The reported bone is the one most of a face's corners carry, or else the first corner's. {5,
    // 7, 7} gives 7, {5, 7, 9} gives 5, {5, 5, 7} gives 5, {7, 5, 5} gives 5 and {5, 7, 5} gives
    // 5.
    for (const Case& c : {Case{500, 1, 7}, Case{1000, 2, 5}, Case{1500, 3, 5}, Case{2000, 4, 5}, Case{2500, 5, 5}}) {
        // Each line starts 250 before its wall, at y 10, so the hit lies at the wall's x, 250
        // along the line.
        const TraceLinesResult r = Trace({c.x - 250, 10, 0}, {c.x + 250, 10, 0}, t);
        ASSERT_EQ(r.isHit, 1) << c.x;
        EXPECT_EQ(r.nFace, c.nFace);
        EXPECT_EQ(r.nBone, c.nBone) << "face " << c.nFace;
        EXPECT_EQ(r.ptHitObject, t);
        EXPECT_NEAR(r.vHitPoint.x, c.x, 1e-3);
        EXPECT_NEAR(r.fDistance, 250.0, 1e-3);
        EXPECT_EQ(r.fLight, 1.0f);
        EXPECT_EQ(r.ptFrontMaterial, &materials_[0]) << "a face without its own material: slot 1";
        EXPECT_EQ(r.ptBackMaterial, nullptr);
        ExpectNear(r.vNormal, Real32x3{-1, 0, 0}, "normal");
    }
}

// A burst of lines in one request lists its candidate faces from boxes made
// once for the burst; each line alone tests every face. Both give the same
// answers, field by field.
TEST_F(BoneDynCubeObjTest, ABurstAnswersAsItsLinesTracedOneByOne) {
    QTask* t = New("thicket");
    constexpr int32_t kBurst = 8;
    Real64x3 from[kBurst], to[kBurst];
    // Forty rounds of eight lines from fixed formulas, so each run is the same; one line in four
    // runs from +x back toward -x.
    for (int32_t round = 0; round < 40; ++round) {
        for (int32_t k = 0; k < kBurst; ++k) {
            const double y = (k * 41 + round * 17) % 360 - 180.0, z = (k * 29 + round * 31) % 360 - 180.0;
            const bool isBackward = (k + round) % 4 == 3;
            from[k] = Real64x3{isBackward ? 900.0 : -300.0, y, z};
            to[k] = Real64x3{isBackward ? -300.0 : 900.0, y + (k - 4) * 9.0, z - (round - 3) * 7.0};
        }
        TraceLinesResult burst[kBurst]{};
        for (int32_t k = 0; k < kBurst; ++k) burst[k].vHitPoint = to[k];
        // All eight lines go in one request, and every field is then compared by exact equality
        // with the same line traced alone.
        TraceLinesRequest q{from, to, kBurst, QTASK_EVENT_NULL, nullptr, 0, 0, 0, 0, burst};
        BoneDynCubeObj_TraceLinesHandler(t, &q);
        int32_t hits = 0;
        for (int32_t k = 0; k < kBurst; ++k) {
            SCOPED_TRACE(::testing::Message() << "round " << round << ", line " << k);
            const TraceLinesResult one = Trace(from[k], to[k], t);
            hits += one.isHit;
            EXPECT_EQ(burst[k].isHit, one.isHit);
            EXPECT_EQ(burst[k].nFace, one.nFace);
            EXPECT_EQ(burst[k].fDistance, one.fDistance);
            EXPECT_EQ(burst[k].vHitPoint.x, one.vHitPoint.x);
            EXPECT_EQ(burst[k].vHitPoint.y, one.vHitPoint.y);
            EXPECT_EQ(burst[k].vHitPoint.z, one.vHitPoint.z);
            EXPECT_EQ(burst[k].nSideFlag, one.nSideFlag);
            EXPECT_EQ(burst[k].ptFrontMaterial, one.ptFrontMaterial);
            EXPECT_EQ(burst[k].ptBackMaterial, one.ptBackMaterial);
        }
        EXPECT_GT(hits, kBurst / 2) << "most lines meet a wall";
    }
}

// Near each corner of every face of a posed body (bones turned, one matrix
// stretched by a quaternion longer than 1, the object turned), a line along
// the face's normal meets the body, in a burst and alone, and the sight is
// blocked; again after the object alone turns and moves (the mesh placed for
// the first pose must not be reused).
TEST_F(BoneDynCubeObjTest, LinesNearTheCornersOfAPosedBodyStillMeetIt) {
    QTask* t = New("walls", true);
    // Scaled by 1.3 the quaternion is longer than 1, so bone 7's matrix is stretched as well as
    // turned.
    Quat32 stretched = AxisAngle(1, 0, 0, 0.4f);
    stretched.x *= 1.3f, stretched.y *= 1.3f, stretched.z *= 1.3f, stretched.w *= 1.3f;
    g_source.atRotations = {{0, AxisAngle(0, 1, 0, 0.3f)}, {5, AxisAngle(0, 0, 1, 0.7f)}, {7, stretched},
                            {9, AxisAngle(0, 1, 0, -0.5f)}};
    Step(t);
    BoneDynCubeObj_UpdateHierarchy(t);
    const CollisionMesh& mesh = O(t)->tModelObj.ptLODVirModel->aptLevel[0]->ptModel->tHeader.ptCollision[0];
    // Turned and moved between the rounds without a rebuild: only the
    // object's matrix and place change.
    for (const float turn : {0.9f, -2.3f}) {
        Real32x9_Create(&O(t)->tModelObj.mOrientation, turn, -0.2f, 0.4f);
        O(t)->tModelObj.tDynCubeObj.tQObj.vPosition = Real64x3{300 * turn, -200, 50};
        const Real32x9& r = O(t)->tModelObj.mOrientation;
        const Real64x3& at = O(t)->tModelObj.tDynCubeObj.tQObj.vPosition;
        // Places a collision vertex the way the body is expected to: through its bone's matrix,
        // plus the bone's position, then through the object's matrix, plus the object's position.
        auto placed = [&](int32_t vertex) {
            const CollisionVertex& v = mesh.ptVertices[vertex];
            const BoneRecord* b = BoneDynCubeObj_GetBone(t, v.nBone);
            Real32x3 p{v.x, v.y, v.z};
            Real32x9_MulReal32x3(&p, &b->mOrientation, &p);
            p = Real32x3{p.x + b->vPosition.x, p.y + b->vPosition.y, p.z + b->vPosition.z};
            Real32x9_MulReal32x3(&p, &r, &p);
            return Real64x3{at.x + p.x, at.y + p.y, at.z + p.z};
        };
        int32_t lines = 0;
        for (int32_t f = 0; f < mesh.nFaces; ++f) {
            Real64x3 w[3];
            for (int32_t k = 0; k < 3; ++k) w[k] = placed(mesh.ptFaces[f].anVertex[k]);
            const Real64x3 c{(w[0].x + w[1].x + w[2].x) / 3, (w[0].y + w[1].y + w[2].y) / 3,
                             (w[0].z + w[1].z + w[2].z) / 3};
            const double e1[3] = {w[1].x - w[0].x, w[1].y - w[0].y, w[1].z - w[0].z};
            const double e2[3] = {w[2].x - w[0].x, w[2].y - w[0].y, w[2].z - w[0].z};
            // The face normal is the normalised cross product of two edges; the line then runs
            // from 3000 behind the face along it to 10 past it.
            double n[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2], e1[0] * e2[1] - e1[1] * e2[0]};
            const double len = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
            for (double& x : n) x /= len;
            for (int32_t k = 0; k < 3; ++k) {
                SCOPED_TRACE(::testing::Message() << "face " << f << ", corner " << k);
                // Each corner is pulled 5% toward the face's centre, so the line meets the face
                // inside its edges.
                const Real64x3 p{c.x + 0.95 * (w[k].x - c.x), c.y + 0.95 * (w[k].y - c.y), c.z + 0.95 * (w[k].z - c.z)};
                const Real64x3 from{p.x - 3000 * n[0], p.y - 3000 * n[1], p.z - 3000 * n[2]};
                const Real64x3 to{p.x + 10 * n[0], p.y + 10 * n[1], p.z + 10 * n[2]};
                const TraceLinesResult one = Trace(from, to, t);
                ASSERT_EQ(one.isHit, 1);
                EXPECT_LE(one.fDistance, 3000.0 + 1e-2);
                // The burst pairs the line with a copy 20000 off in y that must miss, so one
                // request holds both a hit and a miss.
                Real64x3 froms[2] = {from, {from.x, from.y + 20000, from.z}}, tos[2] = {to, {to.x, to.y + 20000, to.z}};
                TraceLinesResult burst[2]{};
                burst[0].vHitPoint = tos[0], burst[1].vHitPoint = tos[1];
                TraceLinesRequest q{froms, tos, 2, QTASK_EVENT_NULL, nullptr, 0, 0, 0, 0, burst};
                BoneDynCubeObj_TraceLinesHandler(t, &q);
                EXPECT_EQ(burst[0].isHit, 1);
                EXPECT_EQ(burst[0].nFace, one.nFace);
                EXPECT_EQ(burst[0].fDistance, one.fDistance);
                EXPECT_EQ(burst[1].isHit, 0) << "far off the body";
                EXPECT_EQ(Sight(from, to, t).isBlocked, 1);
                ++lines;
            }
        }
        // Six walls of three corners each give 18 lines per pose.
        EXPECT_EQ(lines, 18);
        // Lines that pass the body's sphere but miss the body.
        for (const Real64x3& off : {Real64x3{0, 0, 4000}, Real64x3{0, 0, -4000}, Real64x3{0, 5000, 0}}) {
            const Real64x3 from{at.x - 6000 + off.x, at.y + off.y, at.z + off.z},
                to{at.x + 6000 + off.x, at.y + off.y, at.z + off.z};
            EXPECT_EQ(Trace(from, to, t).isHit, 0);
            EXPECT_EQ(Sight(from, to, t).isBlocked, 0);
        }
    }
}

TEST_F(BoneDynCubeObjTest, BackHitsAndNearTiesPreferTheFront) {
    QTask* t = New("pair");
    // From -x: the back face at 0, then the front face 20 further: the front one stays.
    TraceLinesResult r = Trace({-300, 0, 0}, {300, 0, 0}, t);
    EXPECT_EQ(r.nFace, 1);
    // Material index 1 of the face at 20 maps to world slot 3, materials_[2]; the back face's
    // index 0 would have given slot 2, materials_[1].
    EXPECT_EQ(r.ptFrontMaterial, &materials_[2]);
    EXPECT_EQ(r.ptBackMaterial, nullptr);
    EXPECT_EQ(r.nSideFlag, 1);
    // The front face at x 20 lies 320 from the start at -300.
    EXPECT_NEAR(r.fDistance, 320.0, 1e-3);
    // From +x the face at 0 is met from its front and comes first in the
    // file: the nearer back face is not taken and the tie flag stays 0.
    r = Trace({300, 0, 0}, {-300, 0, 0}, t);
    EXPECT_EQ(r.nFace, 0);
    EXPECT_EQ(r.ptFrontMaterial, &materials_[1]);
    EXPECT_EQ(r.nSideFlag, 0);
    // A lone face from behind: back material only.
    r = Trace({1200, 0, 0}, {800, 0, 0}, t);
    EXPECT_EQ(r.nFace, 2);
    EXPECT_EQ(r.ptFrontMaterial, nullptr);
    // Face 2's material index 0 is slot 2, materials_[1], reported here as the back material.
    EXPECT_EQ(r.ptBackMaterial, &materials_[1]);
    EXPECT_EQ(r.nSideFlag, 0);
    ExpectNear(r.vNormal, Real32x3{-1, 0, 0}, "the face's own normal");
}

TEST_F(BoneDynCubeObjTest, AnEarlierResultIsReplacedOnlyByANearerHit) {
    QTask* t = New("walls");
    ModelObj& m = O(t)->tModelObj;
    // Half a turn about z at (10000, 0, 0) puts the wall at 0 at x 10000 facing +x, and the wall
    // at 500 at 9500.
    m.tDynCubeObj.tQObj.vPosition = {10000, 0, 0};
    Real32x9_CreateGamma(&m.mOrientation, REAL32_PI);  // the walls now face +x
    TraceLinesResult nearer{};
    nearer.isHit = 1;
    nearer.vHitPoint = {10000 + 250, 0, 0};
    nearer.fDistance = 50;
    nearer.nBone = -5;
    // The earlier hit at 50 is nearer than the wall 300 away, so nothing is written: its bone
    // stays -5 and no object is set.
    TraceLinesResult r = Trace({10300, 0, 0}, {9000, 0, 0}, t, 0, &nearer);
    EXPECT_EQ(r.nBone, -5);
    EXPECT_EQ(r.ptHitObject, nullptr);

    TraceLinesResult farther = nearer;
    farther.vHitPoint = {9000, 0, 0};
    farther.fDistance = 1300;
    farther.fU = 7;
    // The earlier hit at 1300 is farther, so the wall at 10000 replaces it. The model normal stays
    // -x while the world normal is turned to +x.
    r = Trace({10300, 0, 0}, {9000, 0, 0}, t, 0, &farther);
    ASSERT_EQ(r.ptHitObject, t);
    EXPECT_EQ(r.nFace, 0);
    EXPECT_EQ(r.nBone, 0);
    EXPECT_NEAR(r.fDistance, 300.0, 1e-3);
    EXPECT_NEAR(r.vHitPoint.x, 10000.0, 1e-3);
    ExpectNear(r.vModelHitPoint, Real32x3{0, 0, 0}, "model hit point", 1e-3f);
    ExpectNear(r.vNormal, Real32x3{1, 0, 0}, "world normal", 1e-5f);
    ExpectNear(r.vModelNormal, Real32x3{-1, 0, 0}, "model normal", 1e-5f);
    EXPECT_EQ(r.fU, 7.0f) << "surface coordinates are not written";

    // The same pose twice gives the same.
    EXPECT_EQ(Trace({10300, 0, 0}, {9000, 0, 0}, t).fDistance, r.fDistance);
}

TEST_F(BoneDynCubeObjTest, ATraceRebuildsFirstAndFiltersAndEmptyAsksStayUntouched) {
    QTask* t = New("walls", true);
    BoneDynCubeObj_UpdateHierarchy(t);
    EXPECT_EQ(Trace({-250, 0, 0}, {250, 0, 0}, t).nFace, 0);
    // Bone 0 turned half round z: the wall at 500 now stands at -500 and
    // faces +x; the wall at 0 stays.
    g_source.atRotations = {{0, AxisAngle(0, 0, 1, REAL32_PI)}};
    Step(t);
    TraceLinesResult r = Trace({-750, 10, 0}, {-250, 10, 0}, t);
    ASSERT_EQ(r.isHit, 1);
    EXPECT_EQ(r.nFace, 1);
    EXPECT_EQ(r.ptBackMaterial, &materials_[0]);

    // A zero-length line, a line outside the sphere, the mesh index out of range.
    EXPECT_EQ(Trace({0, 0, 0}, {0, 0, 0}, t).isHit, 0);
    EXPECT_EQ(Trace({-250, 9000, 0}, {250, 9000, 0}, t).isHit, 0);
    // Mesh index 2 is out of range while index 1 still hits.
    EXPECT_EQ(Trace({-250, 0, 0}, {250, 0, 0}, t, 2).isHit, 0);
    EXPECT_EQ(Trace({-250, 0, 0}, {250, 0, 0}, t, 1).isHit, 1);
    EXPECT_EQ(Trace({-250, 0, 0}, {250, 0, 0}, New(nullptr)).isHit, 0);

    // A filter answering 0 leaves the whole request.
    const QTaskEvent filter = QTask_NewQTaskEventFn(eSkin_, "TestFilter");
    QTask_LinkQTaskEventHandlerFn(eSkin_, filter, Filter);
    uint8_t answer = 0;
    const Real64x3 from{-250, 0, 0}, to{250, 0, 0};
    TraceLinesResult f{};
    // The answer byte goes in the request next to the filter event.
    TraceLinesRequest q{&from, &to, 1, filter, &answer, 0, 0, 0, 0, &f};
    BoneDynCubeObj_TraceLinesHandler(t, &q);
    EXPECT_EQ(f.isHit, 0);
    answer = 1;
    BoneDynCubeObj_TraceLinesHandler(t, &q);
    EXPECT_EQ(f.isHit, 1);
    QTask_DeleteQTaskEvent(filter);
}

TEST_F(BoneDynCubeObjTest, SphereCheckNeedsTheLineNearTheCentreAndTheBox) {
    QTask* t = New("tree");  // radius 1000 around the root at (0, 0, 100)
    struct Case {
        Real64x3 from, to;
        int32_t isPass;
        const char* what;
    };
    // The root is at (0, 0, 100) with radius 1000, so lines at y 999 and 1001 fall either side.
    // The case at x = y = 800 lies within the box but √(800² + 800²) ≈ 1131 from the centre line,
    // beyond 1000.
    for (const Case& c : {
             Case{{-2000, 0, 100}, {2000, 0, 100}, 1, "through the centre"},
             Case{{-2000, 999, 100}, {2000, 999, 100}, 1, "just inside"},
             Case{{-2000, 1001, 100}, {2000, 1001, 100}, 0, "just outside"},
             Case{{1500, 0, 100}, {3000, 0, 100}, 0, "the line passes, the segment stops short"},
             Case{{800, 800, -1900}, {800, 800, 2100}, 0, "in the box, not within the radius"},
             Case{{0, 0, 0}, {0, 0, 0}, 0, "zero length"},
         })
        EXPECT_EQ(BoneDynCubeObj_SphereIntersectionCheck(t, &c.from, &c.to), c.isPass) << c.what;
}

TEST_F(BoneDynCubeObjTest, ThroughTheWorldAShotFindsTheBone) {
    // The skin type gets a group of its own and the world trace asks for that group.
    const uint32_t group = QTask_AllocateGroup();
    QTask_SetQTaskTypeGroup(eSkin_, group);
    QTask* t = New("walls");
    O(t)->tModelObj.tDynCubeObj.tQObj.vPosition = {20000, 20000, 20000};
    DynCubeObjRegisterRequest reg{0, g_world, DYNCUBEOBJ_REGISTRATION_CLASS};
    QTask_TriggerQTaskEvent(t, DynCubeObj_GetRegisterQTaskEvent(), &reg);
    TraceLinesResult r;
    // From 250 to 750 past the object's x the line meets the wall at 500, face 1 with bones {5, 7,
    // 7}, so bone 7.
    const Real64x3 from{20000 + 250, 20010, 20000}, to{20000 + 750, 20010, 20000};
    World_TraceLines(g_world, &r, &from, &to, 1, QTASK_EVENT_NULL, nullptr, group);
    EXPECT_EQ(r.ptHitObject, t);
    EXPECT_EQ(r.nBone, 7);
    EXPECT_EQ(r.nFace, 1);
    // Deleted and taken off objects_ before its group is freed, so TearDown does not delete it a
    // second time.
    QTask_Delete(t);
    objects_.pop_back();
    QTask_FreeGroup(group);
}

// ---- Made by model name ----

int32_t CountChildren(const QTask* parent) {
    int32_t n = 0;
    // Walks the first-child and next-sibling links; a null parent counts 0.
    for (const QTask* c = parent ? QTask_GetFirstChild(parent) : nullptr; c; c = QTask_GetNextSibling(c)) ++n;
    return n;
}

TEST_F(BoneDynCubeObjTest, AnObjectMadeByModelNameStandsRegisteredWithItsPartsAndBones) {
    const Real64x3 at{5000, 6000, 7000};
    Real32x9 turned;
    Real32x9_CreateGamma(&turned, REAL32_PI_HALF);
    // Made by name with a world, the object is placed, registered and given its parts in one call.
    QTask* t = BoneDynCubeObj_New(nullptr, g_world, "chain3", &at, &turned);
    ASSERT_NE(t, nullptr);
    objects_.push_back(t);
    EXPECT_EQ(t->nType, BoneDynCubeObj_GetQTaskType());
    EXPECT_EQ(O(t)->nBones, 3);
    EXPECT_TRUE(DynCubeObj_IsRegistered(t));
    ExpectNear(QObj_Get(t)->vPosition, at, "placed");
    // The world radius set at registration equals GetRadius.
    EXPECT_FLOAT_EQ(QObj_Get(t)->fRadius, BoneDynCubeObj_GetRadius(t));
    // At rest every bone is turned as the object is.
    Real32x9 head;
    BoneDynCubeObj_GetBoneOrientationFromName(t, &head, "head");
    EXPECT_NEAR(head.m01, turned.m01, 1e-6);
    EXPECT_NEAR(head.m10, turned.m10, 1e-6);
    EXPECT_NEAR(head.m22, 1.0f, 1e-6);
    // One part for each of the three attach points, made anew on request.
    QTask* container = ModelObj_Get(t)->ptContainer;
    ASSERT_NE(container, nullptr);
    const int32_t parts = CountChildren(container);
    EXPECT_EQ(parts, 3);
    // Asking again replaces the container's parts instead of adding three more.
    BoneDynCubeObj_CreateAttachObjects(t);
    EXPECT_NE(ModelObj_Get(t)->ptContainer, nullptr);
    EXPECT_EQ(CountChildren(ModelObj_Get(t)->ptContainer), parts) << "replaced, not added to";

    QTask* loose = BoneDynCubeObj_New(nullptr, nullptr, "tree", &at, &turned);
    objects_.push_back(loose);
    EXPECT_FALSE(DynCubeObj_IsRegistered(loose)) << "no world: not registered";
    EXPECT_EQ(ModelObj_Get(loose)->ptContainer, nullptr) << "a model without attach points has no parts";
}

TEST_F(BoneDynCubeObjTest, RotationArraysInterpolateEachPairSphericallyOrLinearlyWhenNearlyEqual) {
    const float h = std::sqrt(0.5f);
    const Quat32 a[3] = {{0, 0, 0, 1, 0}, {0, 0, 0, 1, 0}, {0, 0, h, h, 0}};
    // A quarter turn about z, the same rotation, and a half turn from the third.
    const Quat32 b[3] = {{0, 0, h, h, 0}, {0, 0, 0, 1, 0}, {0, 0, h, -h, 0}};
    Quat32 out[3] = {{9, 9, 9, 9, 7}, {9, 9, 9, 9, 7}, {9, 9, 9, 9, 7}};
    // Each pair is blended at 0.5; out starts filled with 9s and counters of 7, so any field left
    // unwritten shows.
    BoneDynCubeObj_SLERP(out, a, b, 0.5f, 3);
    // Half of a quarter turn: an eighth turn about z.
    EXPECT_NEAR(out[0].z, std::sin(REAL32_PI / 8), 1e-3);
    EXPECT_NEAR(out[0].w, std::cos(REAL32_PI / 8), 1e-3);
    EXPECT_FLOAT_EQ(out[1].w, 1.0f) << "equal rotations blend linearly";
    EXPECT_FLOAT_EQ(out[1].z, 0.0f);
    for (int32_t i = 0; i < 3; ++i) {
        Quat32 one;
        Quat32_SLERP(&one, &a[i], &b[i], 0.5f);
        EXPECT_FLOAT_EQ(out[i].z, one.z) << i;
        EXPECT_FLOAT_EQ(out[i].w, one.w) << i;
        EXPECT_EQ(out[i].nOperations, 7) << "the counters are left as they were";
    }
    Quat32 untouched = {9, 9, 9, 9, 7};
    // A count of 0 writes nothing.
    BoneDynCubeObj_SLERP(&untouched, a, b, 0.5f, 0);
    EXPECT_EQ(untouched.x, 9.0f);
}

using BoneDynCubeObjDeathTest = BoneDynCubeObjTest;

TEST_F(BoneDynCubeObjDeathTest, AModelNameWithoutASlotIsFatal) {
    // The threadsafe style runs the test body again in a fresh child process instead of forking
    // the current one.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const Real64x3 at{0, 0, 0};
    const Real32x9 level{1, 0, 0, 0, 1, 0, 0, 0, 1, 0};
    EXPECT_EXIT(BoneDynCubeObj_New(nullptr, g_world, "nosuchmodel", &at, &level), testing::ExitedWithCode(1), "");
}

// ---- Line of sight ----

TEST_F(BoneDynCubeObjTest, LineOfSightCountsEveryFrontCrossingUntilAnOpaqueFace) {
    QTask* t = New("glass");
    struct Case {
        float from, to;
        float fVisibility;
        uint8_t isBlocked;
        const char* what;
    };
    // Visibility is multiplied by each see-through face met from its front: -50 to 150 crosses the
    // faces at 0 and 100, giving 0.5 × 0.5 = 0.25. Faces met from behind leave it at 1, and every
    // case that crosses a face reports blocked.
    for (const Case& c : {
             Case{-50, 50, 0.5f, 1, "see-through, from the front"},
             Case{50, -50, 1.0f, 1, "see-through, from behind"},
             Case{-50, 150, 0.25f, 1, "two see-through faces"},
             Case{150, 250, 0.0f, 1, "opaque"},
             Case{250, 150, 1.0f, 1, "opaque from behind"},
             Case{250, 350, 0.0f, 1, "no material of its own"},
             Case{350, 250, 0.0f, 1, "no material of its own, from behind"},
             Case{400, 500, 1.0f, 0, "nothing crossed"},
         }) {
        const LineOfSightRequest q = Sight({c.from, 0, 0}, {c.to, 0, 0}, t);
        EXPECT_FLOAT_EQ(q.fVisibility, c.fVisibility) << c.what;
        EXPECT_EQ(q.isBlocked, c.isBlocked) << c.what;
    }
}

}  // namespace
