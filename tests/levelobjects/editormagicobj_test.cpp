// Editor magic objects: their parameters from a definition and from a
// configuration's tag items, their turn at the attach point, and the queries
// they keep out of.
#include "levelobjects/editormagicobj.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "common/test_support.h"
#include "levelobjects/editrigidobj.h"
#include "levelobjects/placed_fixture.h"
#include "level/parameterlist.h"
#include "level/tagitem.h"
#include "models/magicobj.h"
#include "models/magicobjconfig.h"
#include "models/magicobjconfigcontainer.h"
#include "models/modelobj.h"
#include "presentation/qcube.h"
#include "script/script.h"
#include "world/dyncubeobj.h"

namespace {

// Length of a metre in the placed-object fixture's units, used to set the crate's position.
constexpr float M = vaq2test::kPlacedMetre;

// Builds a rotation by the angle about z, the axis about which the attach-point test turns the
// parts.
Real32x9 Gamma(float angle) {
    Real32x9 m;
    Real32x9_CreateGamma(&m, angle);
    return m;
}

class EditorMagicObjTest : public vaq2test::PlacedObjectsTest {
protected:
    // Removes the placed objects and the "fan" type, so the next test defines the type afresh.
    void TearDown() override {
        QTask_DeleteChildren(static_);
        if (MagicObjType* entry = MagicObj_GetMagicObjType("fan")) MagicObj_RemoveMagicObjType(entry);
        PlacedObjectsTest::TearDown();
    }
    // A crate whose two "fan" points carry editor magic objects of the values.
    std::vector<QTask*> Fans(float speed, int32_t first, int32_t last, const Real32x9& orientation) {
        // An earlier "fan" definition is dropped first, so the script line below makes a new entry
        // that carries these speed and frame values.
        if (MagicObjType* entry = MagicObj_GetMagicObjType("fan")) MagicObj_RemoveMagicObjType(entry);
        // std::to_string writes the float with six decimals, so 0.5 becomes 0.500000, which the
        // script reads back as the same value.
        const std::string line = "DefineMagicObj(\"fan\", \"fan\", TASKTYPE_EDITORMAGICOBJ, " + std::to_string(speed) +
                                 ", " + std::to_string(first) + ", " + std::to_string(last) + ")";
        Script_ParseLineInt32(line.c_str());
        const Real64x3 at = {2 * M, M, M / 2};
        QTask* crate = EditRigidObj_New(static_, "crate", &at, &orientation);
        std::vector<QTask*> fans;
        // Only children whose type is exactly the editor magic object type are kept; the crate's
        // other attach objects are skipped.
        for (QTask* t = QTask_GetFirstChild(ModelObj_Get(crate)->ptContainer); t; t = QTask_GetNextSibling(t))
            if (t->nType == EditorMagicObj_GetQTaskType()) fans.push_back(t);
        return fans;
    }
    // Fires the magic-object enter event with no data; each call is one pass of the turn test.
    static void Enter(QTask* part) { QTask_TriggerQTaskEvent(part, MagicObj_GetMagicObjEnterEvent(), nullptr); }
};

TEST_F(EditorMagicObjTest, ADefinitionGivesEveryPartTheBlockAndAPlaceInTheWorld) {
    const std::vector<QTask*> fans = Fans(0.5f, 3, 10, Gamma(0.0f));
    ASSERT_EQ(fans.size(), 2u);
    const EditorMagicObjParameters* p = EditorMagicObj_Get(fans[0])->ptParameters;
    ASSERT_NE(p, nullptr);
    // Both parts point at one parameter block, so the definition's values are held once for the
    // type, not once per part.
    EXPECT_EQ(p, EditorMagicObj_Get(fans[1])->ptParameters);
    EXPECT_FLOAT_EQ(p->fRotationSpeed, 0.5f);
    EXPECT_EQ(p->nFirstFrame, 3);
    EXPECT_EQ(p->nLastFrame, 10);
    for (QTask* fan : fans) {
        EXPECT_STREQ(RigidDynCubeObj_GetModelName(fan), "fan");
        EXPECT_TRUE(DynCubeObj_IsRegistered(fan));
        // Each part has its definition's model, is registered in the world and takes that model's
        // radius.
        EXPECT_FLOAT_EQ(RadiusOf(fan), ModelRadius("fan"));
    }
    // Parts the world's traces, ground, material and closest-vertex passes never reach.
    for (QTaskEvent event : {QCube_GetGetClosestVertexQTaskEvent(), QTaskEvent(QTASK_EVENT_TRACE_LINES),
                             QTaskEvent(QTASK_EVENT_GET_NEXT_Z), QTaskEvent(QTASK_EVENT_GET_MATERIAL)})
        EXPECT_EQ(QTask_GetHandler(event, EditorMagicObj_GetQTaskType()).pfContext, nullptr) << event;
    // The configuration offers the type by its constant.
    EXPECT_EQ(MagicObjConfig_IsListedTaskType(EditorMagicObj_GetQTaskType()), 1);
    // The script constant resolves to the runtime type id.
    EXPECT_EQ(Script_ParseLineInt32("TASKTYPE_EDITORMAGICOBJ"), EditorMagicObj_GetQTaskType());
}

TEST_F(EditorMagicObjTest, EachPassTurnsThePartAboutZFromItsAttachPoint) {
    struct Case {
        float fSpeed;
        int32_t nFirst, nLast;
        float fTurn;
    };
    // The crate is turned by 0.3, so the expected pose must start from the attach point's world
    // orientation and not from the identity.
    const Real32x9 crate = Gamma(0.3f);
    // The table's turns fit the speed times the first frame (0.5 x 3 = 1.5, 2.0 x 0 = 0, 0.25 x -2
    // = -0.5), except when the first and last frames are equal, where the part does not turn.
    for (const Case& c : {Case{0.5f, 3, 10, 1.5f}, Case{0.5f, 4, 4, 0.0f}, Case{2.0f, 0, 10, 0.0f},
                          Case{0.25f, -2, 5, -0.5f}}) {
        const std::vector<QTask*> fans = Fans(c.fSpeed, c.nFirst, c.nLast, crate);
        ASSERT_EQ(fans.size(), 2u);
        QTask* fan = fans[0];
        Real32x9 attachPoint;
        ASSERT_EQ(ModelObj_GetAttachPointOrientation(fan, &attachPoint), 1);
        Real32x9 expected;
        const Real32x9 turn = Gamma(c.fTurn);
        Real32x9_Multiply(&expected, &attachPoint, &turn);
        // Passes do not add up: every one starts from the attach point.
        for (int32_t pass = 0; pass < 3; ++pass) {
            Enter(fan);
            vaq2test::ExpectNear(ModelObj_Get(fan)->mOrientation, expected);
            // Exactly one operation more than the attach point shows that the pose is the attach
            // point times a single turn, rebuilt on each pass rather than multiplied onto the
            // previous one.
            EXPECT_EQ(ModelObj_Get(fan)->mOrientation.nOperations, attachPoint.nOperations + 1);
        }
        // Deleting the crate before the next case lets Fans define the type anew with no parts
        // left over from the old one.
        QTask_DeleteChildren(static_);
    }
}

TEST_F(EditorMagicObjTest, AConfigurationKeepsItsTagItemsAndBuildsANewBlockFromThem) {
    QTask* config = QTask_NewFn(nullptr, MagicObjConfig_GetQTaskType(), nullptr);
    MagicObjConfig* c = reinterpret_cast<MagicObjConfig*>(config);
    // Sends the update-tag-items event to the editor magic object type itself, with the
    // configuration as the request, then reads the block that the handler left in the
    // configuration.
    const auto update = [&] {
        MagicObjUpdateTagItemsRequest request{config, c};
        QTask_QTaskTypeTriggerQTaskEvent(EditorMagicObj_GetQTaskType(), MagicObjConfig_GetUpdateTagItemsQTaskEvent(),
                                         &request);
        return static_cast<const EditorMagicObjParameters*>(c->pParameters);
    };
    // Missing ones are made with zero values.
    const EditorMagicObjParameters* p = update();
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->fRotationSpeed, 0.0f);
    EXPECT_EQ(p->nFirstFrame, 0);
    EXPECT_EQ(p->nLastFrame, 0);
    std::vector<std::string> names;
    // Only TagItem-derived children are gathered, in child order; the expected list is the order
    // in which the handler adds them.
    for (QTask* t = QTask_GetFirstChild(config); t; t = QTask_GetNextSibling(t))
        if (QTask_IsQTaskTypeDerived(t->nType, TagItem_GetQTaskType())) names.push_back(reinterpret_cast<TagItem*>(t)->zName);
    EXPECT_EQ(names, (std::vector<std::string>{"EDITORMAGICOBJ - First Frame", "EDITORMAGICOBJ - Last Frame",
                                               "EDITORMAGICOBJ - Rotation Speed"}));
    // Existing ones keep their tasks and values; the block is made anew from them.
    QTask* first = TagItem_Find(config, "EDITORMAGICOBJ - First Frame");
    // Values are written straight into the tag items before the second update, which must build
    // its block from them.
    reinterpret_cast<TagItemInt32*>(first)->nValue = 3;
    reinterpret_cast<TagItemInt32*>(TagItem_Find(config, "EDITORMAGICOBJ - Last Frame"))->nValue = 10;
    reinterpret_cast<TagItemReal32*>(TagItem_Find(config, "EDITORMAGICOBJ - Rotation Speed"))->fValue = 0.5f;
    p = update();
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->fRotationSpeed, 0.5f);
    EXPECT_EQ(p->nFirstFrame, 3);
    EXPECT_EQ(p->nLastFrame, 10);
    // The same task is found again, so the handler looked up the existing item rather than
    // replacing it, and the count of three shows that none was added twice.
    EXPECT_EQ(TagItem_Find(config, "EDITORMAGICOBJ - First Frame"), first);
    int32_t children = 0;
    for (QTask* t = QTask_GetFirstChild(config); t; t = QTask_GetNextSibling(t)) ++children;
    EXPECT_EQ(children, 3);
    QTask_Delete(config);
}

TEST_F(EditorMagicObjTest, ALoadedConfigurationMakesTheTypeWithItsTagItems) {
    // The file declares the configuration's three parameters, then nests one configuration inside
    // a container, naming "fan" with the editor magic object constant.
    vaq2test::WriteFile(dir_.file("spin.qsc"),
                        "Task_DeclareParameters(\"MagicObjConfig\", \"Name\", \"String16\", \"Model\", \"String16\", "
                        "\"TaskType\", \"EnumInt32\");\r\n"
                        "Task_New(-1, \"MagicObjConfigContainer\", \"\", "
                        "Task_New(-1, \"MagicObjConfig\", \"\", \"fan\", \"fan\", TASKTYPE_EDITORMAGICOBJ));\r\n");
    QTask* holder = QTask_NewFn(nullptr, QTask_GetBaseQTaskType(), nullptr);
    // Loading the container also registers the "fan" type, since the entry is looked up by that
    // name right after.
    ASSERT_NE(MagicObjConfigContainer_Load(holder, "spin.qsc"), nullptr);
    const MagicObjType* entry = MagicObj_GetMagicObjType("fan");
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->nQTaskType, EditorMagicObj_GetQTaskType());
    ASSERT_NE(entry->pParameters, nullptr);
    // No tag item value gave a last frame, so the block built on load holds zero.
    EXPECT_EQ(static_cast<const EditorMagicObjParameters*>(entry->pParameters)->nLastFrame, 0);
    // The configuration is the holder's grandchild: holder, then container, then configuration.
    QTask* config = QTask_GetFirstChild(QTask_GetFirstChild(holder));
    EXPECT_NE(TagItem_Find(config, "EDITORMAGICOBJ - Rotation Speed"), nullptr);
    QTask_Delete(holder);
}

}  // namespace
