/*
 * Tests model objects. The areas covered are turning a model's attach points into attach objects
 * (under a container or as direct children), disabling attach names, choosing a part type by
 * model, attached objects following owners and bones, orientation operation counts, world
 * registration, LOD choice and bias, view-cone exclusion, and save/load. Three task types derived
 * from the model-object type share the Create and Delete handlers. Create records every creation
 * that comes with a create record into g_made, attaches the new task to its parent and registers
 * it in g_world on request. SetUp builds the types, the world and a package of the models "abc"
 * and "lod"; TearDown deletes roots, world and types in that order.
 */
#include "models/modelobj.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "common/test_support.h"
#include "level/level.h"
#include "levelobjects/container.h"
#include "models/modelobjparameters.h"
#include "level/serialize.h"
#include "models/attach.h"
#include "models/magicobj.h"
#include "models/magicobjcontainer.h"
#include "models/mesh3d.h"
#include "models/model_chain_fixture.h"
#include "models/mtp_samples.h"
#include "presentation/rendermode.h"
#include "presentation/transcontext.h"
#include "script/script.h"
#include "world/world.h"

namespace {

constexpr float M = 4096.0f;  // world units to the metre

// What an attach object's create handler was given.
struct Made {
    QTask* ptTask;
    std::string zType;
    std::string zModel;
    QTask* ptOwner;
    void* pParameters;
    int32_t nBone;
    int32_t nAttachIndex;
    Real64x3 vPosition;
    Real32x3 vRelativePosition;
    int32_t isRegister;
};
// Filled by Create in creation order; tests read its front, back or all entries.
std::vector<Made> g_made;
// Created in each SetUp and reset to null in TearDown; the handlers skip world work while it is
// null.
World* g_world = nullptr;

// A bone record as a skinned parent keeps it: the position first.
struct Bone {
    Real32x3 vPosition;
    Real32x9 mOrientation;
};
// Records handed out by BoneAttach for bones 0..2; any other bone index leaves the link's bone
// pointers untouched.
Bone g_bones[3];

// Create handler for the three test types. A task made without a create record (as by NewObj) is
// only initialised: it is neither recorded, attached nor registered.
void* Create(QTask* task, void* context) {
    ModelObj_Init(task, g_world);
    auto* record = static_cast<ModelObjCreateRecord*>(context);
    if (!record) return nullptr;
    ModelObj* o = ModelObj_Get(task);
    o->tDynCubeObj.tQObj.vPosition = record->vPosition;
    o->mOrientation = record->mOrientation;
    // Called after the pose is copied from the record; the record supplies the attach index, bone
    // and relative pose.
    ModelObj_AttachToParent(task, record);
    g_made.push_back({task, QTask_GetQTaskTypeName(task->nType), record->zModelName ? record->zModelName : "",
                      record->ptOwner, record->pParameters, record->nBone, record->nAttachIndex, record->vPosition,
                      record->vRelativePosition, record->isRegister});
    // Registers only when the record asks for it and a world exists.
    // RegisterAndRemoveReachAttachObjectsAndChildren checks that a registered owner's new parts
    // ask for it.
    if (record->isRegister && g_world) {
        DynCubeObjRegisterRequest r{0, g_world, DYNCUBEOBJ_REGISTRATION_CLASS};
        QTask_TriggerQTaskEvent(task, DynCubeObj_GetRegisterQTaskEvent(), &r);
    }
    return nullptr;
}
// Clears the slot first, which removes the object's attach objects and container, as
// AttachPointsBecomeAttachObjectsExceptDisabledOnes shows for a null slot.
void* Delete(QTask* task) {
    ModelObj_SetLODVirModel(task, nullptr, 0);
    if (g_world) World_RemoveDynCubeObj(g_world, task);
    return nullptr;
}
// Answers the serializer's request with the model-object parameter list, so saving eObj writes
// model-object fields.
void* SaveList(QTask*, void* context) {
    *static_cast<ParameterList**>(context) = ModelObj_GetSerializeParameterList();
    return nullptr;
}
// A skinned parent: the asked bone's record.
void* BoneAttach(QTask* task, void* context) {
    auto* link = static_cast<AttachLink*>(context);
    ModelObj* o = ModelObj_Get(task);
    link->ptParentPosition = &o->tDynCubeObj.tQObj.vPosition;
    link->ptParentOrientation = &o->mOrientation;
    if (link->nBone >= 0 && link->nBone < 3) {
        link->ptParentBone = &g_bones[link->nBone].vPosition;
        link->ptParentBoneOrientation = &g_bones[link->nBone].mOrientation;
    }
    return task;
}

// Last parameter request seen by a part; reset in SetUp so a test sees only its own parts.
MagicObjSetParametersRequest g_parameters;
void* SetParameters(QTask*, void* context) {
    g_parameters = *static_cast<MagicObjSetParametersRequest*>(context);
    return nullptr;
}

// A subtype of the model-object type with ModelObj's size, so ModelObj_Get works on its tasks.
QTaskType NewModelType(const char* name) {
    const QTaskType t = QTask_NewQTaskType(name, sizeof(ModelObj), ModelObj_GetQTaskType(), 0);
    QTask_LinkQTaskEventHandlerFn(t, QTASK_EVENT_CREATE, Create);
    QTask_LinkQTaskEventHandlerNoContextFn(t, QTASK_EVENT_DELETE, Delete);
    return t;
}

// A rotation about z by the angle; Gamma(0) is the identity.
Real32x9 Gamma(float angle) {
    Real32x9 m;
    Real32x9_CreateGamma(&m, angle);
    return m;
}

// A tolerance of 0.01 units absorbs float rounding in the composed poses.
void ExpectNear(const Real64x3& a, const Real64x3& b, const char* what) {
    EXPECT_NEAR(a.x, b.x, 1e-2) << what;
    EXPECT_NEAR(a.y, b.y, 1e-2) << what;
    EXPECT_NEAR(a.z, b.z, 1e-2) << what;
}

class ModelObjTest : public vaq2test::ModelChainTest {
protected:
    // Each test gets a fresh world, fresh task types and a freshly loaded package.
    void SetUp() override {
        ModelChainTest::SetUp();
        g_made.clear();
        g_world = World_New(3500);
        eObj = NewModelType("TestModelObj");
        ePart = NewModelType("TestPart");
        eBoneParent = NewModelType("TestBoneParent");
        // Only eBoneParent answers the attach event with bone records; only eObj lists save
        // parameters; only ePart takes magic-object parameters.
        QTask_LinkQTaskEventHandlerFn(eBoneParent, Attach_GetAttachEvent(), BoneAttach);
        QTask_LinkQTaskEventHandlerFn(eObj, Serialize_GetGetSerializeParameterList(), SaveList);
        QTask_LinkQTaskEventHandlerFn(ePart, MagicObj_GetSetMagicObjParametersEvent(), SetParameters);
        g_parameters = MagicObjSetParametersRequest{};
        // Marks eObj as saved by the level, which the save/load test relies on.
        Level_SetQTaskTypeSaved(eObj);

        // Without attach points, the "lod" model creates no parts when its slots are set.
        MkModel lod = vaq2test::BoxModel();  // sphere radius 1 m
        lod.atAttachPoints.clear();
        Model("abc", vaq2test::BoxModel());
        Model("lod", lod);
        MkPackage p = vaq2test::PackageOf({"abc", "lod"});
        // Extra virtual models for the package's entries; lod_1 must form a slot with three
        // levels, which TheLevelFollowsTheDistance asserts.
        for (const char* level : {"lod_1", "lod_2", "lod_3"}) {
            p.azVirModels.push_back(level);
            p.atInstances.push_back({1, {}});
        }
        ASSERT_NE(Package("objects", p), nullptr);
        abc_ = MTP_GetLODVirModelExists("abc");
        ASSERT_NE(abc_, nullptr);
    }
    // Roots go before the world that may hold them, and the types go only after all their tasks
    // are gone.
    void TearDown() override {
        for (QTask* t : roots_) QTask_Delete(t);
        World_Delete(g_world);
        g_world = nullptr;
        for (QTaskType t : {eBoneParent, ePart, eObj}) QTask_DeleteQTaskType(t);
        ModelChainTest::TearDown();
    }

    // An object at a pose, under a parent or as a root deleted at the end.
    QTask* NewObj(QTask* parent, Real64x3 position, Real32x9 orientation, QTaskType type = QTASK_TYPE_UNDEFINED) {
        QTask* t = QTask_NewFn(parent, type == QTASK_TYPE_UNDEFINED ? eObj : type, nullptr);
        ModelObj_Get(t)->tDynCubeObj.tQObj.vPosition = position;
        ModelObj_Get(t)->mOrientation = orientation;
        if (!parent) roots_.push_back(t);
        return t;
    }
    // An object attached to its parent chain at a relative pose.
    QTask* NewAttached(QTask* parent, Real32x3 relative, int32_t bone = -1) {
        ModelObjCreateRecord r{};
        r.mOrientation = r.mRelativeOrientation = Gamma(0);
        r.vRelativePosition = relative;
        r.nAttachIndex = -1;
        r.nBone = bone;
        return QTask_NewFn(parent, eObj, &r);
    }
    // Defines a magic object named name, made from model and of type ePart, through the script
    // parser, which must answer 1.
    void DefinePart(const std::string& name, const std::string& model) {
        ASSERT_EQ(Script_ParseLineInt32(("DefineMagicObj(\"" + name + "\", \"" + model + "\", " +
                                         std::to_string(ePart) + ")")
                                            .c_str()),
                  1);
    }
    std::vector<std::string> Models() const {
        std::vector<std::string> out;
        for (const Made& m : g_made) out.push_back(m.zModel);
        return out;
    }
    static int32_t Children(const QTask* task) {
        int32_t n = 0;
        for (QTask* c = QTask_GetFirstChild(task); c; c = QTask_GetNextSibling(c)) ++n;
        return n;
    }

    QTaskType eObj = QTASK_TYPE_UNDEFINED, ePart = QTASK_TYPE_UNDEFINED, eBoneParent = QTASK_TYPE_UNDEFINED;
    LODVirModel* abc_ = nullptr;
    std::vector<QTask*> roots_;
};

TEST_F(ModelObjTest, AttachPointsBecomeAttachObjectsExceptDisabledOnes) {
    for (const char* n : {"A", "B", "C"}) DefinePart(n, std::string("part") + n);
    QTask* owner = NewObj(nullptr, {100, 200, 300}, Gamma(REAL32_PI_HALF));
    // Disabling before the slot is set keeps B from being created; the list is cleared right
    // after, so later calls create B again.
    ModelObj_DisableAttachObject("B");
    ModelObj_SetLODVirModel(owner, abc_, 0);
    ModelObj_ClearDisabledAttachObjects();
    EXPECT_EQ(Models(), (std::vector<std::string>{"partA", "partC"}));

    QTask* container = ModelObj_Get(owner)->ptContainer;
    ASSERT_NE(container, nullptr);
    EXPECT_EQ(container->nType, MagicObjContainer_GetQTaskType());
    // The container is a root task that points back to its owner instead of being the owner's
    // child.
    EXPECT_EQ(container->ptParent, nullptr);
    EXPECT_EQ(reinterpret_cast<MagicObjContainer*>(container)->ptOwner, owner);
    EXPECT_EQ(Children(container), 2);
    const Made& a = g_made[0];
    EXPECT_EQ(a.ptTask->ptParent, container);
    EXPECT_EQ(a.zType, "TestPart");
    EXPECT_EQ(a.ptOwner, owner);
    EXPECT_EQ(a.nAttachIndex, -1);
    EXPECT_EQ(a.nBone, -1);
    EXPECT_EQ(a.isRegister, 0);
    // The relative position keeps the point's own coordinates. The world position adds the owner's
    // turn: a quarter turn maps (1, 2, 3) to (-2, 1, 3), and adding (100, 200, 300) gives (98,
    // 201, 303).
    EXPECT_EQ(a.vRelativePosition.y, 2.0f);
    // The point (1, 2, 3) turned a quarter about z.
    ExpectNear(a.vPosition, {98, 201, 303}, "world position");
    EXPECT_EQ(ModelObj_Get(a.ptTask)->tAttach.nAttachIndex, -1);
    // The part's parent position is the owner's, not the container's.
    EXPECT_EQ(ModelObj_Get(a.ptTask)->tAttach.ptParentPosition, &ModelObj_Get(owner)->tDynCubeObj.tQObj.vPosition);
    // The part type hears its model, world and owner.
    EXPECT_STREQ(g_parameters.zModelName, "partC");
    EXPECT_EQ(g_parameters.ptWorld, g_world);
    EXPECT_EQ(g_parameters.ptOwner, owner);

    // The same slot again creates nothing.
    ModelObj_SetLODVirModel(owner, abc_, 0);
    EXPECT_EQ(g_made.size(), 2u);
    // Setting the same slot again keeps the existing container.
    EXPECT_EQ(ModelObj_Get(owner)->ptContainer, container);

    // No slot: the container goes with its parts; the slot again: all three.
    ModelObj_SetLODVirModel(owner, nullptr, 0);
    EXPECT_EQ(ModelObj_Get(owner)->ptContainer, nullptr);
    g_made.clear();
    ModelObj_SetLODVirModel(owner, abc_, 0);
    EXPECT_EQ(Models(), (std::vector<std::string>{"partA", "partB", "partC"}));
    EXPECT_EQ(Children(ModelObj_Get(owner)->ptContainer), 3);

    // Without a container the parts are the object's own children.
    QTask* bare = NewObj(nullptr, {0, 0, 0}, Gamma(0));
    // The last argument 1, unlike 0 above, creates no container and makes the three parts the
    // object's children.
    ModelObj_SetLODVirModel(bare, abc_, 1);
    EXPECT_EQ(ModelObj_Get(bare)->ptContainer, nullptr);
    EXPECT_EQ(Children(bare), 3);
}

TEST_F(ModelObjTest, NamesAreCutToFifteenCharactersAndUnregisteredTypesCreateNothing) {
    QTask* owner = NewObj(nullptr, {0, 0, 0}, Gamma(0));
    AttachObject point{};
    // Sixteen characters fill the name field with no terminator, so only the first fifteen take
    // part in matching.
    std::memcpy(point.zName, "ABCDEFGHIJKLMNOP", 16);  // no terminator
    point.tOrientation = Gamma(0);
    point.nBone = -1;
    // Only when no "MagicObj" type is registered can an undefined name be expected to create
    // nothing.
    const bool hasMagicObj = QTask_GetQTaskTypeSafe("MagicObj") != QTASK_TYPE_UNDEFINED;
    if (!hasMagicObj) {
        EXPECT_EQ(ModelObj_CreateAttachObject(owner, owner, owner, &point, 0, 0), nullptr);
    }

    // The fifteen-character definition matches the sixteen-character point.
    DefinePart("ABCDEFGHIJKLMNO", "long");
    QTask* part = ModelObj_CreateAttachObject(owner, owner, owner, &point, 0, 0);
    ASSERT_NE(part, nullptr);
    EXPECT_EQ(g_made.back().zModel, "long");
    ModelObj_DisableAttachObject("ABCDEFGHIJKLMNO");
    EXPECT_EQ(ModelObj_CreateAttachObject(owner, owner, owner, &point, 0, 0), nullptr);
    // Clears the disabled list so that it does not carry into other tests.
    ModelObj_ClearDisabledAttachObjects();
}

// Seventeen entries, even of one repeated name, exceed the limit of sixteen and end the process
// with code 1.
TEST_F(ModelObjTest, TheSeventeenthDisabledNameIsFatal) {
    EXPECT_EXIT(
        {
            for (int32_t i = 0; i < 17; ++i) ModelObj_DisableAttachObject("wheel");
        },
        testing::ExitedWithCode(1), "more than 16 disabled attach objects");
}

// Without a magic-object type of its name an attach point becomes the part type
// its model asks for: the real rigid and skinned magic objects, and a building
// room (a stand-in type while no building types are registered).
TEST_F(ModelObjTest, AnAttachPointWithoutATypeBecomesThePartItsModelAsksFor) {
    std::vector<QTaskType> fakes;
    for (const char* n : {"Sector", "SectorObject"})
        if (QTask_GetQTaskTypeSafe(n) == QTASK_TYPE_UNDEFINED) fakes.push_back(NewModelType(n));
    MkModel room = vaq2test::BoxModel();
    // Portal data makes "room" a model that a building owner turns into a "Sector" part.
    room.atPortals = {{0, 3, 0, 1, 1}};
    room.atPortalVertices = {MkVec3{}, MkVec3{}, MkVec3{}};
    room.atPortalFaces = {{0, 1, 2}};
    Model("room", room);
    Model("arm", vaq2test::SkinnedModel());
    ASSERT_NE(Package("parts", vaq2test::PackageOf({"room", "arm"})), nullptr);
    DefinePart("wheel", "tyre");

    QTask* plain = NewObj(nullptr, {0, 0, 0}, Gamma(0));
    QTask* building = NewObj(nullptr, {0, 0, 0}, Gamma(0), QTask_GetQTaskTypeSafe("SectorObject"));
    // The model the part was made from: what a stand-in type was given, else its slot.
    auto modelOf = [](QTask* part) -> std::string {
        for (const Made& m : g_made)
            if (m.ptTask == part) return m.zModel;
        const LODVirModel* slot = ModelObj_Get(part)->ptLODVirModel;
        return slot ? slot->zName : "";
    };
    struct Case {
        const char* point;
        QTask* object;
        bool hasOwner;
        const char* type;
        const char* model;
    };
    // Without an owner, the building's room stays a plain magic object; "door" has no model, so
    // its part has no slot.
    const Case cases[] = {
        {"door", plain, true, "MagicObj", ""},  // no model of that name
        {"arm", plain, true, "BoneMagicObj", "arm"},
        {"room", plain, true, "MagicObj", "room"},
        {"room", building, false, "MagicObj", "room"},
        {"room", building, true, "Sector", "room"},
        {"wheel", plain, true, "TestPart", "tyre"},
    };
    for (const Case& c : cases) {
        AttachObject point{};
        std::memcpy(point.zName, c.point, std::strlen(c.point) + 1);
        point.tOrientation = Gamma(0);
        point.nBone = 1;
        // The parent and the pose source are the object itself; the owner is passed only when
        // hasOwner is set.
        QTask* part = ModelObj_CreateAttachObject(c.object, c.object, c.hasOwner ? c.object : nullptr, &point, 0, 0);
        ASSERT_NE(part, nullptr) << c.point;
        EXPECT_STREQ(QTask_GetQTaskTypeName(part->nType), c.type) << c.point;
        EXPECT_EQ(modelOf(part), c.model) << c.point;
        EXPECT_EQ(part->ptParent, c.object) << c.point;
        // The point's bone index is copied into the part's attachment.
        EXPECT_EQ(ModelObj_Get(part)->tAttach.nBone, 1) << c.point;
    }
    // The roots are deleted here and popped off roots_ so that TearDown does not delete them
    // again.
    QTask_Delete(building);
    roots_.pop_back();
    QTask_Delete(plain);
    roots_.pop_back();
    for (QTaskType t : fakes) QTask_DeleteQTaskType(t);
}

TEST_F(ModelObjTest, AttachedObjectsFollowTheirMovedOwner) {
    DefinePart("A", "partA");
    QTask* owner = NewObj(nullptr, {1000, 0, 0}, Gamma(0));
    ModelObj_SetLODVirModel(owner, abc_, 0);
    // The child sits under a container of the owner, yet its parent orientation is the owner's.
    QTask* child = NewAttached(Container_New(owner), {0, 0, M});
    ModelObj* c = ModelObj_Get(child);
    EXPECT_EQ(c->tAttach.ptParentOrientation, &ModelObj_Get(owner)->mOrientation);

    ModelObj* o = ModelObj_Get(owner);
    o->tDynCubeObj.tQObj.vPosition = {5000, 6000, 7000};
    o->mOrientation = Gamma(REAL32_PI_HALF);
    ModelObj_UpdateAttachments(owner);
    // The relative offset lies along z, which a turn about z leaves unchanged.
    ExpectNear(c->tDynCubeObj.tQObj.vPosition, {5000, 6000, 7000 + M}, "child through the container");
    EXPECT_NEAR(c->mOrientation.m01, -1.0f, 1e-6);
    const ModelObj* part = ModelObj_Get(g_made.front().ptTask);
    // As in the first test, (1, 2, 3) turned a quarter becomes (-2, 1, 3), here added to (5000,
    // 6000, 7000).
    ExpectNear(part->tDynCubeObj.tQObj.vPosition, {4998, 6001, 7003}, "attach object");
    EXPECT_NEAR(part->mOrientation.m10, 1.0f, 1e-6);
}

TEST_F(ModelObjTest, DetachingKeepsTheWorldPoseAndTheObjectFollowsRigidly) {
    QTask* owner = NewObj(nullptr, {0, 0, 0}, Gamma(0));
    QTask* child = NewAttached(owner, {M, 0, 0});
    ModelObj* c = ModelObj_Get(child);
    // The owner is not a bone parent, so bone 2 has no record and the child stays at the relative
    // offset.
    c->tAttach.nBone = 2;
    ModelObj_UpdateAttachments(owner);
    ExpectNear(c->tDynCubeObj.tQObj.vPosition, {M, 0, 0}, "attached");

    // Placed elsewhere, then detached: the pose stays, the relative pose follows it.
    c->tDynCubeObj.tQObj.vPosition = {0, 2 * M, 0};
    c->mOrientation = Gamma(REAL32_PI_HALF);
    // A null record detaches: the attach index becomes -1, the bone becomes 0, and the relative
    // pose is recomputed from the world pose, equal to it here because the owner is at the origin
    // with no turn.
    ModelObj_AttachToParent(child, nullptr);
    EXPECT_EQ(c->tAttach.nAttachIndex, -1);
    EXPECT_EQ(c->tAttach.nBone, 0);
    ExpectNear(c->tDynCubeObj.tQObj.vPosition, {0, 2 * M, 0}, "detached");
    EXPECT_NEAR(c->vRelativePosition.y, 2 * M, 1e-2);

    ModelObj* o = ModelObj_Get(owner);
    o->tDynCubeObj.tQObj.vPosition = {100, 0, 0};
    o->mOrientation = Gamma(REAL32_PI_HALF);
    ModelObj_UpdateAttachments(owner);
    // A quarter turn maps (0, 2M, 0) to (-2M, 0, 0), and the owner's x of 100 is added.
    ExpectNear(c->tDynCubeObj.tQObj.vPosition, {100 - 2 * M, 0, 0}, "follows");
    EXPECT_NEAR(c->mOrientation.m00, -1.0f, 1e-6);  // a half turn in all
}

TEST_F(ModelObjTest, AnObjectOnABoneFollowsTheBone) {
    for (Bone& b : g_bones) b = {{0, 0, 0}, Gamma(0)};
    g_bones[2] = {{10, 0, 0}, Gamma(REAL32_PI_HALF)};
    QTask* parent = NewObj(nullptr, {1000, 0, 0}, Gamma(0), eBoneParent);
    QTask* child = NewAttached(parent, {100, 0, 0}, 2);
    ModelObj* c = ModelObj_Get(child);
    EXPECT_EQ(c->tAttach.ptParentBone, &g_bones[2].vPosition);
    ModelObj_UpdateAttachments(parent);
    // Bone 2's quarter turn maps (100, 0, 0) to (0, 100, 0); adding the bone's (10, 0, 0) and the
    // parent's (1000, 0, 0) gives (1010, 100, 0).
    ExpectNear(c->tDynCubeObj.tQObj.vPosition, {1010, 100, 0}, "on bone 2");
    EXPECT_NEAR(c->mOrientation.m10, 1.0f, 1e-6);

    g_bones[2].vPosition = {20, 0, 0};
    g_bones[2].mOrientation = Gamma(REAL32_PI);
    ModelObj_UpdateAttachments(parent);
    // A half turn maps the offset to (-100, 0, 0); adding the bone's 20 and the parent's 1000
    // gives 920.
    ExpectNear(c->tDynCubeObj.tQObj.vPosition, {920, 0, 0}, "the bone moved");
}

TEST_F(ModelObjTest, OrientationProductsCountAndAreRebuiltPastTheLimit) {
    QTask* owner = NewObj(nullptr, {0, 0, 0}, Gamma(0));
    QTask* child = NewAttached(owner, {0, 0, 0});
    ModelObj* o = ModelObj_Get(owner);
    ModelObj* c = ModelObj_Get(child);
    struct Case {
        int32_t parent, relative, expected;
    };
    // The product's count is the two counts plus one, so 3 + 4 gives 8; 500 + 500 would give 1001,
    // past the limit of 1000, so the matrix is rebuilt and its count is 0.
    for (const Case& k : {Case{0, 0, 1}, Case{3, 4, 8}, Case{500, 499, 1000}, Case{500, 500, 0}}) {
        o->mOrientation = Gamma(0.5f);
        o->mOrientation.nOperations = k.parent;
        c->mRelativeOrientation = Gamma(0.25f);
        c->mRelativeOrientation.nOperations = k.relative;
        ModelObj_UpdateAttachment(child);
        EXPECT_EQ(c->mOrientation.nOperations, k.expected) << k.parent << "+" << k.relative;
        // Turns of 0.5 and 0.25 about z add to 0.75.
        EXPECT_NEAR(c->mOrientation.m00, std::cos(0.75f), 1e-5);
        // The relative pose back: the parent's transpose times the own orientation.
        ModelObj_CalcRelativePosAndOrientation(child);
        EXPECT_NEAR(c->mRelativeOrientation.m01, -std::sin(0.25f), 1e-5);
    }
}

TEST_F(ModelObjTest, AParentChangeKeepsTheWorldPose) {
    QTask* first = NewObj(nullptr, {0, 0, 0}, Gamma(0));
    QTask* second = NewObj(nullptr, {M, 0, 0}, Gamma(REAL32_PI_HALF));
    QTask* child = NewAttached(first, {0, M, 0});
    ModelObj_UpdateAttachments(first);
    QTask_ChangeParent(child, second);
    ModelObj* c = ModelObj_Get(child);
    EXPECT_EQ(c->tAttach.ptParentPosition, &ModelObj_Get(second)->tDynCubeObj.tQObj.vPosition);
    EXPECT_EQ(c->tAttach.nAttachIndex, -1);
    ModelObj_UpdateAttachments(second);
    // The relative pose is recomputed against the new parent, so the world pose (0, M, 0) survives
    // the change.
    ExpectNear(c->tDynCubeObj.tQObj.vPosition, {0, M, 0}, "same place under the new parent");
}

TEST_F(ModelObjTest, RegisterAndRemoveReachAttachObjectsAndChildren) {
    DefinePart("A", "partA");
    QTask* owner = NewObj(nullptr, {0, 0, 0}, Gamma(0));
    ModelObj_SetLODVirModel(owner, abc_, 0);
    QTask* child = NewAttached(owner, {0, 0, 0});
    DynCubeObjRegisterRequest in{0, g_world, DYNCUBEOBJ_REGISTRATION_CLASS};
    QTask_TriggerQTaskEvent(owner, DynCubeObj_GetRegisterQTaskEvent(), &in);
    QTask* part = g_made.front().ptTask;
    for (QTask* t : {owner, child, part}) EXPECT_EQ(DynCubeObj_IsRegistered(t), 1);
    // A registered owner's new parts register at once.
    ModelObj_SetLODVirModel(owner, nullptr, 0);
    // Clearing and setting the slot again makes new parts while the owner is registered.
    ModelObj_SetLODVirModel(owner, abc_, 0);
    EXPECT_EQ(g_made.back().isRegister, 1);
    part = g_made.back().ptTask;
    EXPECT_EQ(DynCubeObj_IsRegistered(part), 1);
    DynCubeObjRemoveRequest out{g_world};
    QTask_TriggerQTaskEvent(owner, DynCubeObj_GetRemoveQTaskEvent(), &out);
    for (QTask* t : {owner, child, part}) EXPECT_EQ(DynCubeObj_IsRegistered(t), 0);
}

TEST_F(ModelObjTest, TheBiasFactorIsFourBPlusOneSquared) {
    // The bias factor is read before any call to ModelObj_SetLODBias in this test.
    EXPECT_EQ(ModelObj_vActualLODBiasSquared, 0.0f);
    for (float b : {0.0f, 0.25f, 1.0f}) {
        ModelObj_SetLODBias(b);
        EXPECT_EQ(ModelObj_GetLODBias(), b);
        // Bias 0, 0.25 and 1 give factors 1, 4 and 25.
        EXPECT_FLOAT_EQ(ModelObj_vActualLODBiasSquared, (4 * b + 1) * (4 * b + 1));
    }
}

TEST_F(ModelObjTest, TheLevelFollowsTheDistance) {
    LODVirModel* slot = MTP_GetLODVirModelExists("lod_1");
    ASSERT_NE(slot, nullptr);
    ASSERT_EQ(slot->nLevels, 3);
    QTask* object = NewObj(nullptr, {0, 0, 0}, Gamma(0));
    ModelObj* o = ModelObj_Get(object);
    // Without a slot the level is 0; a slot without levels gives -1.
    EXPECT_EQ(ModelObj_GetLOD(object), 0);  // no slot
    ModelObj_SetLODVirModel(object, MTP_GetLODVirModel("nolevels"), 0);
    EXPECT_EQ(ModelObj_GetLOD(object), -1);
    ModelObj_SetLODVirModel(object, slot, 0);
    TransContext_tActiveTransContext.vCamera = {0, 0, 0};
    TransContext_tActiveTransContext.fZoom = 1;

    struct Case {
        int32_t isExplicit;
        float bias, scale, metres;
        int32_t level;
    };
    // With scale 2, 39 m counts as 19.5, below 20. For equal bands the cutoff is 10 m, split in
    // three bands of about 3.3 m; with scale 2 it doubles to 20 m, so 11 m falls in band 1.
    const Case cases[] = {
        // Distances 20, 50, 100, 200, 400 m.
        {1, 0, 1, 10, 0},     {1, 0, 1, 19.5f, 0},   {1, 0, 1, 20.5f, 1},  {1, 0, 1, 49, 1},
        {1, 0, 1, 51, 2},     {1, 0, 1, 399, 2},     {1, 0, 1, 401, -1},   {1, 0, 2, 39, 0},
        // Bias 0.25 counts 9 m as 18 and 11 m as 22, but not for the cutoff.
        {1, 0.25f, 1, 9, 0},  {1, 0.25f, 1, 11, 1},  {1, 0.25f, 1, 390, 2},
        // Equal bands up to the cutoff of 10 radii (radius 1 m).
        {0, 0, 1, 3, 0},      {0, 0, 1, 5, 1},       {0, 0, 1, 9, 2},      {0, 0, 1, 11, -1},
        {0, 0, 2, 11, 1},
    };
    // Five distances although the slot has only three levels; past the second, level 2 holds up to
    // the fifth distance.
    slot->avDistance[0] = 20 * M;
    slot->avDistance[1] = 50 * M;
    slot->avDistance[2] = 100 * M;
    slot->avDistance[3] = 200 * M;
    slot->avDistance[4] = 400 * M;
    for (const Case& c : cases) {
        slot->isExplicitDistance = c.isExplicit;
        ModelObj_SetLODBias(c.bias);
        o->vScale = {1, c.scale, 1};
        o->tDynCubeObj.tQObj.vPosition = {c.metres * M, 0, 0};
        EXPECT_EQ(ModelObj_GetLOD(object), c.level)
            << c.metres << " m, explicit " << c.isExplicit << ", bias " << c.bias << ", scale " << c.scale;
    }
    // Returns the slot to equal bands for later use.
    slot->isExplicitDistance = 0;
}

Mesh3DExcludeRequest g_exclude;
void* RecordExclude(void* argument) {
    g_exclude = *static_cast<Mesh3DExcludeRequest*>(argument);
    static_cast<Mesh3DExcludeRequest*>(argument)->nResult = 1;
    return nullptr;
}

TEST_F(ModelObjTest, TheViewConeTestSeesTheScaledSphereInCameraSpace) {
    QTask* object = NewObj(nullptr, {0, 0, 0}, Gamma(0));
    ModelObj* o = ModelObj_Get(object);
    const int32_t id = Mesh3D_GetExcludeObjectRenderModeMethod();
    RenderMode_tActiveRenderMode[id] = RecordExclude;
    const TransContext saved = TransContext_tActiveTransContext;
    TransContext_tActiveTransContext.vCamera = {-M, 0, 0};
    TransContext_tActiveTransContext.mCamera = Gamma(-REAL32_PI_HALF);  // a quarter turn about z
    EXPECT_EQ(ModelObj_Exclude(object, 5), 1);
    // An object without a slot sends radius 1.
    EXPECT_EQ(g_exclude.fRadius, 1.0f);  // no slot
    // Seen from the camera at (-M, 0, 0) with the camera turned, the object at the origin lies at
    // y -M.
    EXPECT_NEAR(g_exclude.vCentre.y, -M, 1e-2);
    EXPECT_EQ(g_exclude.nFlags, 5);
    ModelObj_SetLODVirModel(object, MTP_GetLODVirModelExists("lod_1"), 0);
    o->vScale = {1, 3, 2};
    ModelObj_Exclude(object, 0);
    // The slot's radius of 1 m is scaled by the largest factor, 3.
    EXPECT_EQ(g_exclude.fRadius, 3 * M);
    RenderMode_tActiveRenderMode[id] = nullptr;
    TransContext_tActiveTransContext = saved;
}

TEST_F(ModelObjTest, SaveLoadSaveGivesTheSameLineAndRegistersAtThePosition) {
    World* active = World_ptActiveWorld;
    World_ptActiveWorld = g_world;
    QTask* holder = NewObj(nullptr, {0, 0, 0}, Gamma(0));
    // Orientations are saved as three angles; the identity reads back exactly.
    QTask* object = NewObj(holder, {3 * M, 4 * M, 5 * M}, Gamma(0));
    // Gives the object ID 7, which appears twice in the saved line.
    Level_DefineQTaskID(7, object);
    ModelObj* o = ModelObj_Get(object);
    o->vRelativePosition = {1, 2, 3};
    DynCubeObjRegisterRequest in{0, g_world, DYNCUBEOBJ_REGISTRATION_CLASS};
    QTask_TriggerQTaskEvent(object, DynCubeObj_GetRegisterQTaskEvent(), &in);

    Serialize_Serialize("save.qsc", holder);
    const std::string saved = vaq2test::ReadFile(dir_.file("save.qsc"));
    EXPECT_EQ(saved.rfind("DefineTaskState(7, \"TestModelObj\", 0, 7, ", 0), 0u) << saved;
    // The trailing 1 records that the object was registered.
    EXPECT_NE(saved.find(", 1);\n"), std::string::npos) << saved;  // registered

    // Moves the object, turns it and clears its relative position so that loading must restore all
    // three.
    const Real64x3 elsewhere = {-M, 0, 0};
    World_MoveDynCubeObjRadius(g_world, object, &elsewhere, 0);
    o->mOrientation = Gamma(1);
    o->vRelativePosition = {0, 0, 0};
    Serialize_DeSerialize("save.qsc", holder);
    ExpectNear(o->tDynCubeObj.tQObj.vPosition, {3 * M, 4 * M, 5 * M}, "restored");
    EXPECT_NEAR(o->mOrientation.m00, 1.0f, 1e-6);
    EXPECT_EQ(o->vRelativePosition.z, 3.0f);
    EXPECT_EQ(DynCubeObj_IsRegistered(object), 1);
    // The object is registered as a dynamic cube object, while its own isRegisteredInWorld flag
    // stays 0.
    EXPECT_EQ(o->isRegisteredInWorld, 0);
    // The cube tree finds it at the restored place.
    const Real64x3 lo = {3 * M - 1, 4 * M - 1, 5 * M - 1}, hi = {3 * M + 1, 4 * M + 1, 5 * M + 1};
    // Static because the handler lambda below has no captures and must convert to a plain function
    // pointer.
    static int32_t found;
    found = 0;
    const QTaskEvent probe = QTask_NewQTaskEventFn(QTask_GetBaseQTaskType(), "TestProbe");
    QTask_LinkQTaskEventHandlerFn(eObj, probe, [](QTask*, void*) -> void* {
        ++found;
        return nullptr;
    });
    // A box of one unit around the saved position must find exactly this object.
    World_TriggerQTaskEventMinMaxXyz(g_world, probe, nullptr, &lo, &hi, QTASK_GROUP_ALL);
    QTask_DeleteQTaskEvent(probe);
    EXPECT_EQ(found, 1);

    Serialize_Serialize("again.qsc", holder);
    // Saving again after the load must give exactly the same file.
    EXPECT_EQ(vaq2test::ReadFile(dir_.file("again.qsc")), saved);

    // Saved while out of the world: loaded, it stays out.
    World_RemoveDynCubeObj(g_world, object);
    Serialize_Serialize("out.qsc", holder);
    QTask_TriggerQTaskEvent(object, DynCubeObj_GetRegisterQTaskEvent(), &in);
    Serialize_DeSerialize("out.qsc", holder);
    // Loading a save made while the object was out of the world removes it again, although it was
    // registered in between.
    EXPECT_EQ(DynCubeObj_IsRegistered(object), 0);
    World_ptActiveWorld = active;
}

}  // namespace
