// Placed static model objects: placement in the world and its rooms, render
// groups and shadow protection, following a moved parent, the relative pose,
// saving, and the bone-attached variant's model name.
#include "levelobjects/editrigidobj.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "levelobjects/editrigidobjattachedtobone.h"
#include "levelobjects/placed_fixture.h"
#include "level/serialize.h"
#include "models/modelobj.h"
#include "script/script.h"
#include "world/buildings/sectorobject.h"
#include "world/dyncubeobj.h"
#include "world/world.h"

namespace {

using vaq2test::BuildingWarnings;
// Metre length in fixture units; the save test expects the position {M, 2M, 3M} to be written as
// 4096, 8192, 12288.
constexpr float M = vaq2test::kPlacedMetre;
const Real32x9 kIdentity = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0};

using vaq2test::Gamma;

// Lists the children of the object's model container in child order, or nothing when the model has
// no container.
std::vector<QTask*> AttachObjects(QTask* object) {
    std::vector<QTask*> out;
    if (QTask* c = ModelObj_Get(object)->ptContainer)
        for (QTask* t = QTask_GetFirstChild(c); t; t = QTask_GetNextSibling(t)) out.push_back(t);
    return out;
}

using EditRigidObjTest = vaq2test::PlacedObjectsTest;

TEST_F(EditRigidObjTest, ANewObjectStandsInTheWorldWithItsModelAndItsAttachObjects) {
    const Real64x3 at = {3 * M, -2 * M, M / 2};
    const Real32x9 turned = Gamma(0.5f);
    QTask* crate = EditRigidObj_New(static_, "crate", &at, &turned);
    ASSERT_NE(crate, nullptr);
    EXPECT_TRUE(QTask_IsQTaskTypeDerived(crate->nType, SectorInteriorObject_GetQTaskType()));
    EXPECT_TRUE(DynCubeObj_IsRegistered(crate));
    // Zero tolerance: the position is stored exactly as given.
    vaq2test::ExpectNear(PositionOf(crate), at, 0.0);
    EXPECT_FLOAT_EQ(RadiusOf(crate), ModelRadius("crate"));
    EXPECT_STREQ(RigidDynCubeObj_GetModelName(crate), "crate");
    vaq2test::ExpectNear(ModelObj_Get(crate)->mOrientation, turned, 0.0f);
    // The Model parameter prints as a quoted string.
    EXPECT_EQ(PrintParameter(crate, "Model"), "\"crate\"");
    // The fans and the lamp follow the crate's pose.
    const std::vector<QTask*> parts = AttachObjects(crate);
    ASSERT_EQ(parts.size(), 3u);
    Real64x3 offset;
    const Real64x3 fan = {M, 0, 0};
    // The first part sits M along the crate's x axis; that offset, rotated by the crate's
    // orientation and added to the crate's position, gives the part's world position.
    Real32x9_MulReal64x3(&offset, &turned, &fan);
    vaq2test::ExpectNear(PositionOf(parts[0]), {at.x + offset.x, at.y + offset.y, at.z + offset.z});
    EXPECT_TRUE(DynCubeObj_IsRegistered(parts[0]));
    // The engine's position requests are ignored.
    RigidSetPositionRequest elsewhere{{9 * M, 9 * M, 9 * M}, kIdentity};
    // A request for another place and the identity leaves the crate exactly where it was placed.
    QTask_TriggerQTaskEvent(crate, QTASK_EVENT_SET_POSITION, &elsewhere);
    vaq2test::ExpectNear(PositionOf(crate), at, 0.0);
    EXPECT_EQ(Script_ParseLineInt32("TASKTYPE_EDITRIGIDOBJ"), EditRigidObj_GetQTaskType());
}

TEST_F(EditRigidObjTest, LowRenderGroupsAreRaisedAndAWallNoteProtectsFromShadows) {
    const Real64x3 at = {0, 0, 0};
    QTask* crate = EditRigidObj_New(static_, "crate", &at, &kIdentity);
    // A reference, so each assignment below changes the object's draw queue directly before the
    // update reads it.
    int32_t& group = ModelObj_Get(crate)->tDynCubeObj.nDrawCallQueue;
    const struct {
        int32_t set, kept;
    } groups[] = {{0, 5}, {4, 5}, {5, 5}, {9, 9}, {-1, -1}};
    for (const auto& g : groups) {
        group = g.set;
        Update(crate);
        EXPECT_EQ(group, g.kept) << g.set;
        EXPECT_EQ(PrintParameter(crate, "RenderGroup"), std::to_string(g.kept));
    }
    const struct {
        const char* note;
        int32_t isWall;
    } notes[] = {{"wall", 1}, {"Wall", 1}, {"the north wall, left", 1}, {"drywalls", 1},
                 {"WALL", 0}, {"WaLL", 0}, {"", 0},                      {nullptr, 0}};
    for (const auto& n : notes) EXPECT_EQ(EditRigidObj_IsWallNote(n.note), n.isWall) << (n.note ? n.note : "null");
    // Notes read empty on a server: only the parameter protects.
    EditRigidObj* e = EditRigidObj_Get(crate);
    EXPECT_EQ(e->isProtectFromShadows, 0);
    // Set by hand, the flag survives the update, so the update does not reset it.
    e->isProtectFromShadows = 1;
    Update(crate);
    EXPECT_EQ(e->isProtectFromShadows, 1);
}

TEST_F(EditRigidObjTest, AMissingModelLeavesAnObjectOfRadiusOneTimesItsLargestScale) {
    const Real64x3 at = {5 * M, 5 * M, 0};
    // A name with no model still gives a registered object at the given place, with radius 1.
    QTask* object = EditRigidObj_New(static_, "no such model", &at, &kIdentity);
    EXPECT_EQ(RigidDynCubeObj_GetModelName(object), nullptr);
    EXPECT_TRUE(DynCubeObj_IsRegistered(object));
    vaq2test::ExpectNear(PositionOf(object), at, 0.0);
    EXPECT_FLOAT_EQ(RadiusOf(object), 1.0f);
    // With scale 2, 3 and 0.5, the next update makes the radius 1 x 3, the largest component.
    ModelObj_Get(object)->vScale = Real32x3{2.0f, 3.0f, 0.5f};
    Update(object);
    EXPECT_FLOAT_EQ(RadiusOf(object), 3.0f);
    // A name of sixteen characters is cut to the field.
    QTask* cut = EditRigidObj_New(static_, "crate-and-more-text", &at, &kIdentity);
    // The field keeps 15 characters plus the terminator, and the cut name matches no model either.
    EXPECT_STREQ(EditRigidObj_Get(cut)->zModel, "crate-and-more-");
    EXPECT_EQ(RigidDynCubeObj_GetModelName(cut), nullptr);
}

TEST_F(EditRigidObjTest, AnObjectJoinsTheRoomItStandsInAndLeavesItWhenMovedOut) {
    NewBuilding("shed");
    const Real64x3 inside = {0, 0, M};
    QTask* lamp = EditRigidObj_New(static_, "lamp", &inside, &kIdentity);
    // The lamp at (0, 0, M) lies in the shed's first room, which becomes its sector and adds one
    // interior record.
    const QTask* room = Rooms(QTask_GetFirstChild(root_))[0];
    EXPECT_EQ(DynCubeObj_Get(lamp)->ptSector, room);
    EXPECT_EQ(SectorObject_GetInteriorRecordCount(), 1);
    // Moving the lamp 30 M along x takes it out of the shed: the update clears its sector and the
    // record count drops to 0.
    EditRigidObj_Get(lamp)->vPosition = Real64x3{30 * M, 0, M};
    Update(lamp);
    EXPECT_EQ(DynCubeObj_Get(lamp)->ptSector, nullptr);
    EXPECT_EQ(SectorObject_GetInteriorRecordCount(), 0);
    // Back inside, but excluded from clipping against portals.
    EditRigidObj_Get(lamp)->vPosition = inside;
    // While the clip-free flag is set, the lamp stays out of the room even though it stands
    // inside; clearing the flag and updating puts it back.
    RigidDynCubeObj_Get(lamp)->isClipFree = 1;
    Update(lamp);
    EXPECT_EQ(DynCubeObj_Get(lamp)->ptSector, nullptr);
    EXPECT_EQ(PrintParameter(lamp, "Excluded from clipping against portals"), "TRUE");
    RigidDynCubeObj_Get(lamp)->isClipFree = 0;
    Update(lamp);
    EXPECT_EQ(DynCubeObj_Get(lamp)->ptSector, room);
    // Deleting the object removes its interior record as well.
    QTask_Delete(lamp);
    EXPECT_EQ(SectorObject_GetInteriorRecordCount(), 0);
}

TEST_F(EditRigidObjTest, AMovedRigidParentCarriesItsChildAndTheChildsStoredPose) {
    QTask* parent = NewRigidParent("lamp");
    const Real64x3 at = {M, 0, 0};
    QTask* child = EditRigidObj_New(parent, "lamp", &at, &kIdentity);

    // The child starts M along x from the parent; a quarter turn about z maps that offset to M
    // along y, so both the stored and the world position become {10M, M, 0}, and the child's
    // stored orientation takes the parent's new one.
    RigidSetPositionRequest move{{10 * M, 0, 0}, Gamma(1.5707963f)};
    QTask_TriggerQTaskEvent(parent, QTASK_EVENT_SET_POSITION, &move);
    const EditRigidObj* e = EditRigidObj_Get(child);
    vaq2test::ExpectNear(e->vPosition, {10 * M, M, 0});
    vaq2test::ExpectNear(PositionOf(child), {10 * M, M, 0});
    vaq2test::ExpectNear(e->mOrientation, Gamma(1.5707963f));
}

TEST_F(EditRigidObjTest, TheRelativePoseIsTakenInTheNearestRigidAncestorsFrame) {
    const Real64x3 base = {2 * M, 0, 0};
    const Real32x9 quarter = Gamma(1.5707963f);
    QTask* ancestor = EditRigidObj_New(static_, "lamp", &base, &quarter);
    QTask* holder = QTask_NewFn(ancestor, QTask_GetBaseQTaskType(), nullptr);  // not a model: passed over
    const Real64x3 at = {2 * M, M, 0};
    QTask* object = EditRigidObj_New(holder, "lamp", &at, &quarter);
    // The frame is the lamp ancestor's: {2M, M, 0} minus {2M, 0, 0} is {0, M, 0}, undoing the
    // ancestor's quarter turn gives {M, 0, 0}, and the two equal orientations cancel to the
    // identity.
    EditRigidObj_SetRelativeOrientation(object);
    EditRigidObj* e = EditRigidObj_Get(object);
    vaq2test::ExpectNear(e->vRelativePosition, {M, 0, 0});
    vaq2test::ExpectNear(e->mRelativeOrientation, kIdentity);
    // The count is the sum of both orientations' counts plus one for their product.
    EXPECT_EQ(e->mRelativeOrientation.nOperations, 2 * quarter.nOperations + 1);
    // Without a rigid ancestor: the identity at 0.
    QTask* alone = EditRigidObj_New(static_, "lamp", &at, &quarter);
    // A non-identity value is stored first, so the checks below show that the call overwrites it.
    EditRigidObj_Get(alone)->mRelativeOrientation = quarter;
    EditRigidObj_SetRelativeOrientation(alone);
    vaq2test::ExpectNear(EditRigidObj_Get(alone)->vRelativePosition, {0, 0, 0}, 0.0);
    vaq2test::ExpectNear(EditRigidObj_Get(alone)->mRelativeOrientation, kIdentity, 0.0f);
    // The operation count is reset to 0 as well, not carried over.
    EXPECT_EQ(EditRigidObj_Get(alone)->mRelativeOrientation.nOperations, 0);
}

TEST_F(EditRigidObjTest, OnlyObjectsUnderTheDynamicBranchGoIntoSaveGames) {
    const Real64x3 at = {M, 2 * M, 3 * M};
    QTask* placed = EditRigidObj_New(static_, "lamp", &at, &kIdentity);
    // Both objects get level ids, so the save could name either one; id 8, under the static
    // branch, must not appear.
    Level_DefineQTaskID(8, placed);
    QTask* moving = EditRigidObj_New(dynamic_, "lamp", &at, &kIdentity);
    Level_DefineQTaskID(7, moving);
    Serialize_Serialize("save.qsc", level_);
    const std::string saved = vaq2test::ReadFile(dir_.file("save.qsc"));
    EXPECT_EQ(saved.find("DefineTaskState(8,"), std::string::npos) << saved;
    // rfind from position 0 matches only at the start, so the file must begin with the dynamic
    // object's state line: id 7, its type name, then its position.
    ASSERT_EQ(saved.rfind("DefineTaskState(7, \"EditRigidObj\", 0, 7, 4096, 8192, 12288, ", 0), 0u) << saved;

    // Read back, the dynamic object returns to its saved place.
    const Real64x3 away = {20 * M, 0, 0};
    // The object is moved away through the world first, so the check after loading shows that the
    // saved position was restored and the object is still registered.
    World_MoveDynCubeObjRadius(world_, moving, &away, RadiusOf(moving));
    Serialize_DeSerialize("save.qsc", level_);
    vaq2test::ExpectNear(PositionOf(moving), at, 0.0);
    EXPECT_TRUE(DynCubeObj_IsRegistered(moving));
}

// ---- Attached to a bone ----

TEST_F(EditRigidObjTest, ABoneAttachedObjectKeepsAMissingModelsNameBehindAStar) {
    // Created bare under the static branch with no model name given: the name defaults to a lone
    // star, and the object is registered with radius 1.
    QTask* object = QTask_NewFn(static_, EditRigidObjAttachedToBone_GetQTaskType(), nullptr);
    auto* a = reinterpret_cast<EditRigidObjAttachedToBone*>(object);
    EXPECT_STREQ(a->zModel, "*");
    EXPECT_TRUE(DynCubeObj_IsRegistered(object));
    EXPECT_FLOAT_EQ(RadiusOf(object), 1.0f);
    // Each case gives the written name, the name kept after the update and the model found. A
    // missing name gains a leading star, while a starred or empty name stays as it is. With the
    // star, a 15-character name keeps only its first 14.
    const struct {
        const char* name;
        const char* kept;
        const char* model;
    } cases[] = {
        {"*", "*", nullptr},
        {"", "", nullptr},
        {"nosuchmodel", "*nosuchmodel", nullptr},
        {"abcdefghijklmno", "*abcdefghijklmn", nullptr},  // fifteen characters: fourteen kept
        {"lamp", "lamp", "lamp"},
    };
    for (const auto& c : cases) {
        // Clearing the model first makes each case start without one, so the result depends only
        // on the written name.
        RigidDynCubeObj_SetLODVirModel(object, nullptr);
        // snprintf cuts the name to the field and terminates it.
        std::snprintf(a->zModel, sizeof a->zModel, "%s", c.name);
        Update(object);
        EXPECT_STREQ(a->zModel, c.kept) << c.name;
        Update(object);  // a missing name is not looked up again
        EXPECT_STREQ(a->zModel, c.kept) << c.name;
        const char* model = RigidDynCubeObj_GetModelName(object);
        EXPECT_STREQ(model ? model : "(none)", c.model ? c.model : "(none)") << c.name;
    }
    // The crate's attach objects go with the object.
    std::snprintf(a->zModel, sizeof a->zModel, "crate");
    Update(object);
    EXPECT_NE(ModelObj_Get(object)->ptContainer, nullptr);
    // Warnings from earlier steps are cleared, so the check after deletion sees only what deleting
    // the object and its attach objects reports.
    BuildingWarnings().clear();
    QTask_Delete(object);
    EXPECT_TRUE(BuildingWarnings().empty());
}

}  // namespace
