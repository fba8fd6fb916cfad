// Placed buildings: their parameters place the model's rooms, an unknown model
// leaves a bare registration, a carried building saves where it was carried,
// and registering or removing one reaches its children, also those that delete
// themselves during the walk.
#include "objects/building.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/test_support.h"
#include "level/level.h"
#include "levelobjects/placed_fixture.h"
#include "level/parameterlist.h"
#include "models/mesh3d.h"
#include "models/modelobj.h"
#include "script/script.h"
#include "world/dyncubeobj.h"
#include "world/world.h"

namespace {

// A metre in placed-object units, shared with the fixture.
constexpr float M = vaq2test::kPlacedMetre;
const Real32x9 kIdentity = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0};

using vaq2test::Gamma;

// A child that notes the world events it gets; one may delete itself on
// Register.
struct Witness {
    // The QTask comes first so a QTask* can be cast to Witness*. The type is registered with
    // sizeof(Witness) so these fields exist.
    QTask tQTask;
    int32_t nId;
    int32_t isDeleteOnRegister;
};
// Globals, because the handlers are plain functions. They are cleared and recreated for each test
// in SetUp.
std::vector<std::string> g_events;
QTaskType g_witnessType = QTASK_TYPE_UNDEFINED;

void* WitnessRegister(QTask* task, void*) {
    auto* w = reinterpret_cast<Witness*>(task);
    g_events.push_back("register " + std::to_string(w->nId));
    // Deleting itself in the middle of the building's walk over its children is what the last test
    // checks that the walk survives.
    if (w->isDeleteOnRegister) QTask_Delete(task);
    return nullptr;
}
void* WitnessRemove(QTask* task, void*) {
    g_events.push_back("remove " + std::to_string(reinterpret_cast<Witness*>(task)->nId));
    return nullptr;
}

class BuildingObjectTest : public vaq2test::PlacedObjectsTest {
protected:
    void SetUp() override {
        PlacedObjectsTest::SetUp();
        g_events.clear();
        g_witnessType = QTask_NewQTaskType("TestBuildingWitness", sizeof(Witness), QTask_GetBaseQTaskType(), 0);
        QTask_LinkQTaskEventHandlerFn(g_witnessType, DynCubeObj_GetRegisterQTaskEvent(), WitnessRegister);
        QTask_LinkQTaskEventHandlerFn(g_witnessType, DynCubeObj_GetRemoveQTaskEvent(), WitnessRemove);
    }
    void TearDown() override {
        // The placed objects are torn down before the witness type is deleted.
        PlacedObjectsTest::TearDown();
        QTask_DeleteQTaskType(g_witnessType);
    }

    // A building under the parent with the parameters applied.
    static QTask* Place(QTask* parent, const char* model, Real64x3 at, const Real32x9& orientation = kIdentity) {
        QTask* task = QTask_NewFn(parent, Building_GetQTaskType(), nullptr);
        Building* b = Building_Get(task);
        // snprintf cuts a name that is too long to the field's size and always ends it with a
        // zero.
        std::snprintf(b->zModel, sizeof b->zModel, "%s", model);
        b->vPosition = at;
        b->mOrientation = orientation;
        // Applying the parameters is what gives the building its position, orientation and the
        // model's rooms.
        Update(task);
        return task;
    }
    static Witness* NewWitness(QTask* parent, int32_t id, int32_t isDeleteOnRegister = 0) {
        auto* w = reinterpret_cast<Witness*>(QTask_NewFn(parent, g_witnessType, nullptr));
        w->nId = id;
        w->isDeleteOnRegister = isDeleteOnRegister;
        return w;
    }
};

TEST_F(BuildingObjectTest, ANewBuildingHasItsParametersAndStandsAtTheOriginWithRadiusOne) {
    QTask* task = QTask_NewFn(static_, Building_GetQTaskType(), nullptr);
    ASSERT_NE(task, nullptr);
    EXPECT_TRUE(QTask_IsQTaskTypeDerived(task->nType, SectorObject_GetQTaskType()));
    // The script constant must resolve to the same type ID.
    EXPECT_EQ(Script_ParseLineInt32("TASKTYPE_BUILDING"), Building_GetQTaskType());
    EXPECT_TRUE(DynCubeObj_IsRegistered(task));
    vaq2test::ExpectNear(PositionOf(task), {0, 0, 0}, 0.0);
    EXPECT_FLOAT_EQ(RadiusOf(task), 1.0f);
    const Building* b = Building_Get(task);
    EXPECT_STREQ(b->zModel, "");
    vaq2test::ExpectNear(b->mOrientation, kIdentity, 0.0f);
    const Real32x3& ambient = b->tSectorObject.vInsideAmbient;
    // The default inside ambient is checked against entry 1 of the mesh ambient table, on x and z.
    EXPECT_EQ(ambient.x, Mesh3D_atAmbientColor[1].x);
    EXPECT_EQ(ambient.z, Mesh3D_atAmbientColor[1].z);

    ParameterList* list = nullptr;
    QTask_TriggerQTaskEvent(task, ParameterList_GetGetParameterListQTaskEvent(), &list);
    ASSERT_NE(list, nullptr);
    const struct {
        const char* label;
        uint8_t flags;
    } expected[] = {{"Position", 7}, {"Orientation", 7}, {"Model", 7}, {"Inside ambient", 1}};
    ASSERT_EQ(list->nCount, 4);
    for (int32_t i = 0; i < 4; ++i) {
        EXPECT_STREQ(list->ptItems[i].zLabel, expected[i].label);
        EXPECT_EQ(list->ptItems[i].bFlags, expected[i].flags) << expected[i].label;
    }
    // An empty model is printed as a quoted empty string.
    EXPECT_EQ(PrintParameter(task, "Model"), "\"\"");
}

TEST_F(BuildingObjectTest, ItsModelGivesItRoomsWhereItStandsAndAnUnknownModelNone) {
    const Real64x3 at = {20 * M, -4 * M, 0};
    QTask* task = Place(static_, "shed", at, Gamma(REAL32_PI_HALF));
    ASSERT_EQ(Rooms(task).size(), 1u);
    vaq2test::ExpectNear(PositionOf(task), at, 0.0);
    vaq2test::ExpectNear(ModelObj_Get(task)->mOrientation, Gamma(REAL32_PI_HALF));
    EXPECT_FLOAT_EQ(RadiusOf(task), ModelRadius("shed"));
    const GetSectorRequest inside = Query({20 * M, -4 * M, M});
    EXPECT_EQ(inside.ptSector, Rooms(task)[0]);
    EXPECT_EQ(inside.ptSectorObject, task);
    // The room moved with its building, so the origin now has no room.
    EXPECT_EQ(Query({0, 0, M}).ptSector, nullptr) << "the room left the origin with its building";

    // A name that is no model: no rooms, and the radius of an absent model
    // (1) times the largest scale.
    Building* b = Building_Get(task);
    std::snprintf(b->zModel, sizeof b->zModel, "nothing");
    // The radius of a missing model is 1, times the largest scale component, 3, giving 3.
    ModelObj_Get(task)->vScale = Real32x3{2.0f, 3.0f, 0.5f};
    Update(task);
    EXPECT_TRUE(Rooms(task).empty());
    EXPECT_EQ(RigidDynCubeObj_GetModelName(task), nullptr);
    EXPECT_TRUE(DynCubeObj_IsRegistered(task));
    EXPECT_FLOAT_EQ(RadiusOf(task), 3.0f);
    EXPECT_EQ(Query({20 * M, -4 * M, M}).ptSector, nullptr);
    // Even after failing to load, the model name stays as it was set.
    EXPECT_STREQ(b->zModel, "nothing") << "a building's name is never rewritten";
}

TEST_F(BuildingObjectTest, ABuildingMovedByItsParentSavesItsMovedPositionAndOrientation) {
    QTask* parent = NewRigidParent("lamp");
    QTask* building = Place(parent, "shed", {M, 0, 0});

    const Real32x9 quarter = Gamma(REAL32_PI_HALF);
    // The building sits 1 M along x from the parent. Moving the parent to (10 M, 0, 0) with a
    // quarter turn maps that offset onto y, giving (10 M, M, 0).
    RigidSetPositionRequest move{{10 * M, 0, 0}, quarter};
    QTask_TriggerQTaskEvent(parent, QTASK_EVENT_SET_POSITION, &move);
    const Building* b = Building_Get(building);
    vaq2test::ExpectNear(PositionOf(building), {10 * M, M, 0});
    // The saved fields must equal the carried pose exactly, so a saved level records where the
    // building went.
    vaq2test::ExpectNear(b->vPosition, PositionOf(building), 0.0);
    vaq2test::ExpectNear(b->mOrientation, quarter);
    EXPECT_EQ(Query({10 * M, M, M}).ptSector, Rooms(building)[0]) << "the rooms came along";

    // The level file written now puts a loaded copy where the building went.
    ASSERT_EQ(Level_SaveQTask("moved.qsc", parent, 0, 0), 1) << Level_GetErrorString();
    const std::string text = vaq2test::ReadFile(dir_.file("moved.qsc"));
    EXPECT_NE(text.find("\"Inside ambient\""), std::string::npos) << text;
    // The copy is loaded under dynamic_ and must stand where the moved building stood, with one
    // room.
    QTask* copy = Level_LoadQTask(dynamic_, "moved.qsc", 0);
    ASSERT_NE(copy, nullptr);
    ASSERT_EQ(copy->nType, Building_GetQTaskType());
    vaq2test::ExpectNear(PositionOf(copy), {10 * M, M, 0});
    vaq2test::ExpectNear(ModelObj_Get(copy)->mOrientation, quarter);
    EXPECT_EQ(Rooms(copy).size(), 1u);
}

TEST_F(BuildingObjectTest, RegisterAndRemoveReachTheChildrenAlsoWhenOneDeletesItself) {
    QTask* building = Place(static_, "shed", {-12 * M, 6 * M, 0});
    NewWitness(building, 1);
    NewWitness(building, 2, 1);
    NewWitness(building, 3);

    DynCubeObjRemoveRequest remove{world_};
    QTask_TriggerQTaskEvent(building, DynCubeObj_GetRemoveQTaskEvent(), &remove);
    EXPECT_FALSE(DynCubeObj_IsRegistered(building));
    EXPECT_EQ(Query({-12 * M, 6 * M, M}).ptSector, nullptr);
    // Removal reaches all three witnesses in child order, and the building's room leaves the
    // world.
    EXPECT_EQ(g_events, (std::vector<std::string>{"remove 1", "remove 2", "remove 3"}));

    g_events.clear();
    DynCubeObjRegisterRequest add{0, world_, DYNCUBEOBJ_REGISTRATION_CLASS};
    // Witness 2 deletes itself during register, yet witness 3 still gets the event afterwards.
    QTask_TriggerQTaskEvent(building, DynCubeObj_GetRegisterQTaskEvent(), &add);
    EXPECT_EQ(g_events, (std::vector<std::string>{"register 1", "register 2", "register 3"}));
    EXPECT_TRUE(DynCubeObj_IsRegistered(building));
    vaq2test::ExpectNear(PositionOf(building), {-12 * M, 6 * M, 0}, 0.0);
    EXPECT_FLOAT_EQ(RadiusOf(building), ModelRadius("shed"));
    EXPECT_EQ(Query({-12 * M, 6 * M, M}).ptSector, Rooms(building)[0]);
    int32_t children = 0;
    for (QTask* t = QTask_GetFirstChild(building); t; t = QTask_GetNextSibling(t)) ++children;
    // Only the self-deleting witness is gone, leaving two children.
    EXPECT_EQ(children, 2);

    // Deleting the building also takes its room out of the world.
    QTask_Delete(building);
    EXPECT_EQ(Query({-12 * M, 6 * M, M}).ptSector, nullptr);
}

}  // namespace
