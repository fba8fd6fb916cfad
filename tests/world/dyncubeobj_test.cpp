// Positioned-object base types: their events, and whole subtrees entering and
// leaving the world.
#include <string>
#include <vector>

#include "world_fixture.h"

namespace {

// Entries "in<id><mark>" and "out<id><mark>" in the order the Child handlers run, the mark coming
// from ParentMark; cleared in SetUp and before each phase.
std::vector<std::string> g_log;
World* g_world = nullptr;
QTask* g_deleteOnRegister = nullptr;  // deleted by the next register handler of a Child

// "+" only when the parent is of a DynCubeObj-derived type and is currently registered, else "-";
// the task must have a parent.
const char* ParentMark(const QTask* t) {
    const QTask* p = t->ptParent;
    return QTask_IsQTaskTypeDerived(p->nType, DynCubeObj_GetQTaskType()) && DynCubeObj_IsRegistered(p) ? "+" : "-";
}

// A derived type that notes, when the event reaches it, whether its parent is
// in the world, then does what the base type does.
void* ChildRegister(QTask* t, void* request) {
    const int32_t id = reinterpret_cast<ProbeObj*>(t)->nId;
    g_log.push_back("in" + std::to_string(id) + ParentMark(t));
    // Cleared before the delete so the victim is deleted at most once, even if further register
    // events reach this handler.
    if (QTask* victim = g_deleteOnRegister) {
        g_deleteOnRegister = nullptr;
        QTask_Delete(victim);
    }
    // The log entry is made before the base handler runs, so the mark shows the parent's state
    // when the event first reaches this task.
    return DynCubeObj_RegisterHandler(t, request);
}

void* ChildRemove(QTask* t, void* request) {
    const int32_t id = reinterpret_cast<ProbeObj*>(t)->nId;
    // Likewise logged before removal starts, so "+" means the parent is still registered while
    // this child begins to leave.
    g_log.push_back("out" + std::to_string(id) + ParentMark(t));
    return DynCubeObj_RemoveHandler(t, request);
}

class DynCubeObjTest : public WorldTest {
protected:
    void SetUp() override {
        WorldTest::SetUp();
        ptWorld = World_New(3500);
        g_world = ptWorld;
        g_log.clear();
        // Child extends the probe type of the base class with the same size; only its register and
        // remove events are replaced by the logging handlers above.
        eChild = QTask_NewQTaskType("Child", sizeof(ProbeObj), eProbe, 0);
        QTask_LinkQTaskEventHandlerFn(eChild, DynCubeObj_GetRegisterQTaskEvent(), ChildRegister);
        QTask_LinkQTaskEventHandlerFn(eChild, DynCubeObj_GetRemoveQTaskEvent(), ChildRemove);
    }
    void TearDown() override {
        // The world goes first, then the tasks under the root, and the type last, once no task of
        // it remains.
        World_Delete(ptWorld);
        ptWorld = nullptr;
        QTask_DeleteChildren(ptRoot);
        QTask_DeleteQTaskType(eChild);
        WorldTest::TearDown();
    }
    // Sets a position and a radius of 5 but does not register the task; the tests register it
    // through events or the world.
    QTask* Place(QTask* parent, int32_t id, double x, QTaskType type) {
        QTask* t = NewProbe(id, parent, type);
        DynCubeObj_Get(t)->tQObj.vPosition = Real64x3{x, 1000.0, 1000.0};
        DynCubeObj_Get(t)->tQObj.fRadius = 5.0f;
        return t;
    }
    QTaskType eChild = QTASK_TYPE_UNDEFINED;
};

TEST_F(DynCubeObjTest, TypesAndEventsAreRegistered) {
    EXPECT_STREQ(QTask_GetQTaskTypeName(QObj_GetQTaskType()), "QObj");
    EXPECT_STREQ(QTask_GetQTaskTypeName(DynCubeObj_GetQTaskType()), "DynCubeObj");
    EXPECT_TRUE(QTask_IsQTaskTypeDerived(DynCubeObj_GetQTaskType(), QObj_GetQTaskType()));
    const std::pair<QTaskEvent, const char*> events[] = {
        {QTASK_EVENT_ENTER, "Enter"},
        {QTASK_EVENT_LEAVE, "Leave"},
        {QTASK_EVENT_SET_POSITION, "SetPosition"},
        {QTASK_EVENT_GET_CAMERA_TARGET, "GetCameraTarget"},
        {QTASK_EVENT_LINE_OF_SIGHT, "LineOfSight"},
        {QTASK_EVENT_TRACE_LINES, "TraceLines"},
        {QTASK_EVENT_GET_NEXT_Z, "GetNextZ"},
        {QTASK_EVENT_GET_MATERIAL, "GetMaterial"},
        {QTASK_EVENT_COLLISION_EVAL, "CollisionEval"},
        {QTASK_EVENT_MODIFY_GROUND_MATERIAL, "ModifyGroundMaterial"},
        {QObj_GetGetObjectBoundingSphereQTaskEvent(), "GetObjectBoundingSphere"},
        {DynCube_GetDynCubeObjInGameEvalQTaskEvent(), "DynCubeObjInGameEval"},
        {DynCubeObj_GetRegisterQTaskEvent(), "DynCubeObjRegister"},
        {DynCubeObj_GetRemoveQTaskEvent(), "DynCubeObjRemove"},
        {QCamera_GetFirstPersonQTaskEvent(), "FirstPerson"},
    };
    for (const auto& [event, name] : events) EXPECT_STREQ(QTask_GetQTaskEventName(event), name);
    // The bounding-sphere event is allocated in the module range, not among the fixed base events.
    EXPECT_GE(QObj_GetGetObjectBoundingSphereQTaskEvent(), QTASK_FIRST_MODULE_EVENT);
    QTask* t = NewProbe();
    QObj_SetData(t, 77);
    EXPECT_EQ(QObj_GetData(t), 77);
    EXPECT_EQ(DynCubeObj_Get(t)->nDrawCallQueue, DYNCUBEOBJ_DRAW_CALL_QUEUE);
}

TEST_F(DynCubeObjTest, SubtreeEntersParentFirstAndLeavesChildrenFirst) {
    // Tree: 0 holds 1 and 2, and 2 holds 3. The root is not a registered DynCubeObj, so 0 logs
    // "-", while "+" on 1, 2 and 3 shows each parent was registered before its children were
    // visited, depth first.
    QTask* parent = Place(ptRoot, 0, 1000.0, eChild);
    Place(parent, 1, 2000.0, eChild);
    QTask* second = Place(parent, 2, 3000.0, eChild);
    Place(second, 3, 4000.0, eChild);
    DynCubeObjRegisterRequest in{0, ptWorld, DYNCUBEOBJ_REGISTRATION_CLASS};
    QTask_TriggerQTaskEvent(parent, DynCubeObj_GetRegisterQTaskEvent(), &in);
    EXPECT_EQ(g_log, (std::vector<std::string>{"in0-", "in1+", "in2+", "in3+"}));
    for (QTask* t : {parent, second, QTask_GetFirstChild(second)}) EXPECT_EQ(DynCubeObj_IsRegistered(t), 1);

    g_log.clear();
    DynCubeObjRemoveRequest out{ptWorld};
    QTask_TriggerQTaskEvent(parent, DynCubeObj_GetRemoveQTaskEvent(), &out);
    // Each child leaves while its parent is still in the world.
    EXPECT_EQ(g_log, (std::vector<std::string>{"out0-", "out1+", "out2+", "out3+"}));
    EXPECT_EQ(DynCubeObj_IsRegistered(parent), 0);
    // With the whole subtree gone, the world's root node has no occupied child left.
    EXPECT_EQ(ptWorld->ptRoot->bChildMask, 0u);
}

TEST_F(DynCubeObjTest, RepeatedRegisterAndRemoveStillReachTheChildren) {
    QTask* parent = Place(ptRoot, 0, 1000.0, eProbe);
    QTask* child = Place(parent, 1, 2000.0, eProbe);
    DynCubeObjRegisterRequest in{0, ptWorld, 2};
    // Registers the parent directly, then moves it far away; the register event must keep it in
    // its first cube rather than place it again, yet still pass on to the child.
    World_RegisterDynCubeObjFirstTimeRadius(ptWorld, parent, &DynCubeObj_Get(parent)->tQObj.vPosition, 5.0f, 2);
    DynCube* cube = DynCubeObj_Get(parent)->ptCube;
    DynCubeObj_Get(parent)->tQObj.vPosition.x = -900000.0;  // would land elsewhere if registered again
    QTask_TriggerQTaskEvent(parent, DynCubeObj_GetRegisterQTaskEvent(), &in);
    EXPECT_EQ(DynCubeObj_Get(parent)->ptCube, cube);
    EXPECT_EQ(DynCubeObj_IsRegistered(child), 1);

    // The parent leaves the world directly; the remove event that follows must still reach the
    // child and remove it.
    World_RemoveDynCubeObj(ptWorld, parent);
    DynCubeObjRemoveRequest out{ptWorld};
    QTask_TriggerQTaskEvent(parent, DynCubeObj_GetRemoveQTaskEvent(), &out);
    EXPECT_EQ(DynCubeObj_IsRegistered(child), 0);
}

TEST_F(DynCubeObjTest, ChildDeletedByItsPreviousSiblingIsSkipped) {
    // The parent is a plain probe and logs nothing; child 1 deletes child 2 while registering, so
    // the walk must skip 2 and still reach 3.
    QTask* parent = Place(ptRoot, 0, 1000.0, eProbe);
    Place(parent, 1, 2000.0, eChild);
    g_deleteOnRegister = Place(parent, 2, 3000.0, eChild);
    Place(parent, 3, 4000.0, eChild);
    DynCubeObjRegisterRequest in{0, ptWorld, 2};
    QTask_TriggerQTaskEvent(parent, DynCubeObj_GetRegisterQTaskEvent(), &in);
    EXPECT_EQ(g_log, (std::vector<std::string>{"in1+", "in3+"}));
}

TEST_F(DynCubeObjTest, TaskDeletedWhileRegisteredLeavesTheTree) {
    QTask* keep = Place(ptRoot, 0, 1000.0, eProbe);
    // The two objects are 1 << 21 = 2097152 units apart in x.
    QTask* lost = Place(ptRoot, 1, 1000.0 + (1 << 21), eChild);
    for (QTask* t : {keep, lost})
        World_RegisterDynCubeObjFirstTimeRadius(ptWorld, t, &DynCubeObj_Get(t)->tQObj.vPosition, 5.0f, 2);
    const uint32_t both = NodesInUse();
    // Deleting a task that is still registered gives exactly one warning naming its type, frees
    // nodes and unlinks it, so keep is left alone in its cube.
    QTask_Delete(lost);
    ASSERT_EQ(WorldWarnings().size(), 1u);
    EXPECT_NE(WorldWarnings()[0].find("Child"), std::string::npos) << WorldWarnings()[0];
    EXPECT_LT(NodesInUse(), both);
    EXPECT_EQ(DynCubeObj_Get(keep)->ptCube->ptFirstObj, DynCubeObj_Get(keep));
    EXPECT_EQ(DynCubeObj_Get(keep)->ptNext, nullptr);
    // Removed properly first: no warning.
    World_RemoveDynCubeObj(ptWorld, keep);
    QTask_Delete(keep);
    EXPECT_EQ(WorldWarnings().size(), 1u);
    // After keep leaves properly and is deleted, one node remains in use.
    EXPECT_EQ(NodesInUse(), 1u);
}

}  // namespace
