// The active camera: the highest priority offered in a tick wins.
#include "world_fixture.h"

namespace {

int32_t g_tick = 0;
// Installed as the camera's tick source; tests change g_tick to start a new priority contest.
int32_t Tick() { return g_tick; }

std::vector<int32_t> g_firstPerson;
void* FirstPerson(QTask* /*task*/, void* context) {
    // Records the value behind context; the test expects it to be the extra argument of the offer
    // that was taken.
    g_firstPerson.push_back(*static_cast<int32_t*>(context));
    return nullptr;
}

class QCameraTest : public WorldTest {
protected:
    void SetUp() override {
        WorldTest::SetUp();
        g_tick = 10;
        g_firstPerson.clear();
        // The tick function is installed before QCamera_Init, and nTick is forced to 0 so the
        // first offer at tick 10 opens a fresh contest.
        QCamera_SetTickFn(Tick);
        QCamera_Init(&tCamera);
        tCamera.nTick = 0;
    }
    void TearDown() override {
        // Unset so that code running after this fixture does not call into this file's counter.
        QCamera_SetTickFn(nullptr);
        WorldTest::TearDown();
    }
    // Offers a pose whose x names it.
    void Offer(double x, float priority, const Real32x3* velocity = nullptr, int32_t extra = 0) {
        const Real64x3 p{x, 0.0, 0.0};
        // Identity rotation with a tenth value of 3, which the pose test expects back as
        // nOperations.
        const Real32x9 m{1, 0, 0, 0, 1, 0, 0, 0, 1, 3};
        QCamera_Set(&tCamera, &p, velocity, &m, 1.5f, 1.0f, priority, nullptr, 0, extra);
    }
    QCamera tCamera{};
};

TEST_F(QCameraTest, ClearedCamera) {
    EXPECT_EQ(tCamera.fPriority, -1.0f);
    EXPECT_EQ(tCamera.nSetCount, 0);
    EXPECT_EQ(tCamera.fDistance, 409.6f);
    EXPECT_EQ(tCamera.mOrientation.m00, 1.0f);
    EXPECT_EQ(tCamera.mOrientation.m01, 0.0f);
    EXPECT_EQ(tCamera.mOrientation.nOperations, 0);
    EXPECT_EQ(tCamera.vPosition.x, 0.0);
}

TEST_F(QCameraTest, HighestPriorityOfTheTickWins) {
    struct Case {
        const char* zName;
        float fFirst, fSecond;
        double fWinner;  // x of the pose that stays: 1 first, 2 second
    };
    // The equal case shows that a later offer of the same priority replaces the earlier one.
    const Case cases[] = {
        {"lower second", 100.0f, 50.0f, 1.0},
        {"higher second", 100.0f, 200.0f, 2.0},
        {"equal second", 100.0f, 100.0f, 2.0},
    };
    for (const Case& c : cases) {
        ++g_tick;
        Offer(1.0, c.fFirst);
        Offer(2.0, c.fSecond);
        EXPECT_EQ(tCamera.vPosition.x, c.fWinner) << c.zName;
        EXPECT_EQ(tCamera.fPriority, std::max(c.fFirst, c.fSecond)) << c.zName;
    }
    // Three cases of two offers each: every call counts, taken or not.
    EXPECT_EQ(tCamera.nSetCount, 6);  // rejected offers count too
}

TEST_F(QCameraTest, NewTickResetsThePriority) {
    Offer(1.0, 100.0f);
    ++g_tick;
    // After a new tick the priority falls back to -1, so -1.5 is refused and -1.0, being equal, is
    // taken.
    Offer(2.0, -1.5f);
    EXPECT_EQ(tCamera.vPosition.x, 1.0);  // below the reset value
    Offer(3.0, -1.0f);
    EXPECT_EQ(tCamera.vPosition.x, 3.0);
    EXPECT_EQ(tCamera.nTick, g_tick);
    // A tick counter that restarted (a new level) starts a new contest too.
    Offer(4.0, 500.0f);
    // The tick going back from 11 to 1 counts as a new tick, so priority 0 beats the 500 offered
    // earlier.
    g_tick = 1;
    Offer(5.0, 0.0f);
    EXPECT_EQ(tCamera.vPosition.x, 5.0);
}

TEST_F(QCameraTest, StoresThePoseAndZeroesAMissingVelocity) {
    const Real32x3 v{1.0f, 2.0f, 3.0f};
    Offer(1.0, 10.0f, &v);
    EXPECT_EQ(tCamera.vVelocity.y, 2.0f);
    EXPECT_EQ(tCamera.fZoom, 1.5f);
    EXPECT_EQ(tCamera.mOrientation.nOperations, 3);
    Offer(2.0, 10.0f);
    EXPECT_EQ(tCamera.vVelocity.x, 0.0f);
    EXPECT_EQ(tCamera.vVelocity.y, 0.0f);
    EXPECT_EQ(tCamera.fDistance, 409.6f);  // setting leaves it
}

TEST_F(QCameraTest, TakenPosesTellTheFirstPersonList) {
    const QTaskType type = QTask_NewQTaskType("Listener", sizeof(QTask), QTask_GetBaseQTaskType(), 0);
    QTask_LinkQTaskEventHandlerFn(type, QCamera_GetFirstPersonQTaskEvent(), FirstPerson);
    QTask* a = QTask_NewFn(ptRoot, type, nullptr);
    QTask* b = QTask_NewFn(ptRoot, type, nullptr);
    QTaskList_Register(QCamera_GetFirstPersonQTaskList(), a);
    QTaskList_Register(QCamera_GetFirstPersonQTaskList(), b);
    EXPECT_EQ(QCamera_GetFirstPersonQTaskList()->nCapacity, 256u);
    Offer(1.0, 10.0f, nullptr, 7);
    Offer(2.0, 5.0f, nullptr, 8);  // not taken: nobody told
    // Two registered listeners each hear the offer with extra 7 once; the offer with 8 loses to
    // priority 10 in the same tick.
    EXPECT_EQ(g_firstPerson, (std::vector<int32_t>{7, 7}));
    // Taken off the list before deletion, so the list holds no deleted tasks.
    QTaskList_Remove(QCamera_GetFirstPersonQTaskList(), a);
    QTaskList_Remove(QCamera_GetFirstPersonQTaskList(), b);
    QTask_Delete(a);
    QTask_Delete(b);
    QTask_DeleteQTaskType(type);
}

}  // namespace
