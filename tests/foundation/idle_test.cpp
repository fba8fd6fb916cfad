#include "foundation/idle.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qtask_fixture.h"

namespace {

using Strings = std::vector<std::string>;

// The owner's answers: deactivating parks the task under the "park" task
// (as a level's idle task would); both events are traced.
QTask* ParkingParent = nullptr;

void* ParkOnDeactivate(QTask* task, void* context) {
    Trace().push_back(std::string("Deactivate ") + NameOf(task) + (context ? " ctx" : " null"));
    QTask_ChangeParent(task, ParkingParent);
    return nullptr;
}

void* TraceParentChanged(QTask* task, void* context) {
    Trace().push_back(std::string("ParentChanged ") + NameOf(task) + " from " +
                      NameOf(*static_cast<QTask**>(context)));
    return nullptr;
}

class IdleTest : public QTaskTest {
protected:
    void SetUp() override {
        QTaskTest::SetUp();
        Idle_Open();
        QTask_LinkQTaskEventHandlerFn(eNamed, Idle_GetDeactivateQTaskEvent(), ParkOnDeactivate);
        QTask_LinkQTaskEventHandlerFn(eNamed, QTASK_EVENT_PARENT_CHANGED, TraceParentChanged);
        ptRoot = New(nullptr, "root");
        ptHome = New(ptRoot, "home");
        ParkingParent = New(ptRoot, "park");
        ptObject = New(ptHome, "object");
        Idle_Init(&tIdle, ptObject);
    }
    void TearDown() override {
        QTask_Delete(ptRoot);
        Idle_Close();
        QTaskTest::TearDown();
    }
    // Idle calls until the first one that deactivates; the number of calls made.
    int32_t CallsUntilDeactivated() {
        for (int32_t n = 1; n <= 100; ++n)
            if (Idle_Deactivate(&tIdle, ptObject)) return n;
        return -1;
    }
    QTask* ptRoot = nullptr;
    QTask* ptHome = nullptr;
    QTask* ptObject = nullptr;
    Idle tIdle{};
};

TEST_F(IdleTest, EventsExistWhileOpen) {
    QTaskEvent deactivate = Idle_GetDeactivateQTaskEvent();
    QTaskEvent activate = Idle_GetActivateQTaskEvent();
    ASSERT_NE(deactivate, QTASK_EVENT_NULL);
    ASSERT_NE(activate, QTASK_EVENT_NULL);
    EXPECT_STREQ(QTask_GetQTaskEventName(deactivate), "Deactivate");
    EXPECT_STREQ(QTask_GetQTaskEventName(activate), "Activate");
    EXPECT_EQ(QTask_QTaskEventHasContext(deactivate), 1);
    EXPECT_EQ(QTask_QTaskEventHasContext(activate), 1);
    Idle_Close();
    EXPECT_EQ(Idle_GetDeactivateQTaskEvent(), QTASK_EVENT_NULL);
    EXPECT_EQ(Idle_GetActivateQTaskEvent(), QTASK_EVENT_NULL);
    Idle_Open();  // for TearDown
}

TEST_F(IdleTest, InitTakesTheCurrentParentAsHome) {
    EXPECT_EQ(tIdle.isParked, 0);
    EXPECT_EQ(tIdle.ptHomeParent, ptHome);
    EXPECT_EQ(tIdle.nIdleCount, 0);
}

// Ten idle calls are tolerated; the eleventh and every later one send
// "Deactivate" with a null context.
TEST_F(IdleTest, ParksAfterTenIdleCalls) {
    for (int32_t n = 1; n <= 10; ++n) EXPECT_EQ(Idle_Deactivate(&tIdle, ptObject), 0) << "call " << n;
    EXPECT_TRUE(Trace().empty());
    EXPECT_EQ(tIdle.isParked, 0);

    EXPECT_EQ(Idle_Deactivate(&tIdle, ptObject), 1);
    EXPECT_EQ(tIdle.isParked, 1);
    EXPECT_EQ(ptObject->ptParent, ParkingParent);
    EXPECT_EQ(Trace(), (Strings{"Deactivate object null", "ParentChanged object from home"}));

    Trace().clear();
    EXPECT_EQ(Idle_Deactivate(&tIdle, ptObject), 1);
    EXPECT_EQ(Trace(), (Strings{"Deactivate object null"}));  // already under the park: no move
}

// A parked task goes back under its home parent and counts ten calls afresh.
TEST_F(IdleTest, ActivateMovesAParkedTaskHome) {
    ASSERT_EQ(CallsUntilDeactivated(), 11);
    Trace().clear();
    EXPECT_EQ(Idle_Activate(&tIdle, ptObject), 1);
    EXPECT_EQ(tIdle.isParked, 0);
    EXPECT_EQ(ptObject->ptParent, ptHome);
    EXPECT_EQ(QTask_GetLastChild(ptHome), ptObject);
    EXPECT_EQ(Trace(), (Strings{"ParentChanged object from park"}));

    EXPECT_EQ(Idle_Activate(&tIdle, ptObject), 0);  // no longer parked
    EXPECT_EQ(CallsUntilDeactivated(), 11);
}

// Busy before the limit: nothing moves, but the count starts over.
TEST_F(IdleTest, ActivateOfAnUnparkedTaskOnlyResetsTheCount) {
    for (int32_t n = 0; n < 7; ++n) Idle_Deactivate(&tIdle, ptObject);
    EXPECT_EQ(Idle_Activate(&tIdle, ptObject), 0);
    EXPECT_EQ(ptObject->ptParent, ptHome);
    EXPECT_TRUE(Trace().empty());
    EXPECT_EQ(CallsUntilDeactivated(), 11);
}

TEST_F(IdleTest, ActivateReturnsToTheChangedOriginalParent) {
    QTask* other = New(ptRoot, "other");
    Idle_ChangeOriginalParent(&tIdle, other);
    ASSERT_EQ(CallsUntilDeactivated(), 11);
    EXPECT_EQ(Idle_Activate(&tIdle, ptObject), 1);
    EXPECT_EQ(ptObject->ptParent, other);
}

// The owner may park the task where it likes, or not move it at all.
TEST_F(IdleTest, ActivateWhereTheHandlerDidNotMoveTheTaskSendsNoParentChange) {
    ParkingParent = ptHome;
    ASSERT_EQ(CallsUntilDeactivated(), 11);
    Trace().clear();
    EXPECT_EQ(Idle_Activate(&tIdle, ptObject), 1);
    EXPECT_EQ(ptObject->ptParent, ptHome);
    EXPECT_TRUE(Trace().empty());
}

// A type that does not answer "Deactivate" is still marked parked.
TEST_F(IdleTest, ParksATaskWithoutADeactivateHandler) {
    QTaskType plain = QTask_NewQTaskType("Plain", sizeof(NamedTask), QTask_GetBaseQTaskType(), 0);
    QTask* task = QTask_NewFn(ptHome, plain, nullptr);
    Idle idle;
    Idle_Init(&idle, task);
    for (int32_t n = 0; n < 10; ++n) ASSERT_EQ(Idle_Deactivate(&idle, task), 0);
    EXPECT_EQ(Idle_Deactivate(&idle, task), 1);
    EXPECT_EQ(idle.isParked, 1);
    EXPECT_EQ(task->ptParent, ptHome);
    QTask_Delete(task);
    QTask_DeleteQTaskType(plain);
}

}  // namespace
