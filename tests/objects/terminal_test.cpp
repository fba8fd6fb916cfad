// Terminals, alarm and camera controls and timed activation objects: when
// they are offered to a human, how long they stay in use, how hacks and
// finishes apply on the next run, and what the controls tell.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "ai/humanai.h"
#include "foundation/memory.h"
#include "foundation/tasklist.h"
#include "world/gamefunctions.h"
#include "levelobjects/levelflow.h"
#include "level/serialize.h"
#include "humans/human.h"
#include "objects/alarmcontrol.h"
#include "objects/explodeobject.h"
#include "objects/generictba.h"
#include "objects/placeexplosivetba.h"
#include "objects/scameracontrol.h"
#include "objects/terminal.h"
#include "activatable_fixture.h"
#include "common/units.h"

namespace vaq2test {
namespace {


// One function-local vector shared by every test. Tests that use it clear it first.
std::vector<int32_t>& AIEvents() {
    static std::vector<int32_t> kinds;
    return kinds;
}

void* KeepAIEvent(QTask*, void* context) {
    // Records only the event's type, in the order the events arrive.
    AIEvents().push_back(static_cast<HumanAIEventInfo*>(context)->eType);
    return nullptr;
}

class ActivatableTest : public ActivationTest {
protected:
    // An object of the type at (x, y) facing +y, with the text as "Active".
    QTask* New(QTaskType type, double x = 0.0, double y = 0.0, int32_t id = -1) {
        QTask* t = id >= 0 ? NewWithId(static_, type, id) : QTask_NewFn(static_, type, nullptr);
        ExplodeObject* e = ExplodeObject_Get(t);
        e->vPosition = Real64x3{x, y, 0.0};
        std::strcpy(e->zModel, "crate");
        std::strcpy(e->zDestroyedModel, "lamp");
        Update(t);
        return t;
    }
};

TEST_F(ActivatableTest, ATerminalIsOfferedOnlyInTheBandInFrontOfItsActivatePoint) {
    QTask* terminal = New(Terminal_GetQTaskType());
    EXPECT_EQ(Kind(terminal), 4);
    // The activate time times 30 gives 120.
    EXPECT_EQ(Terminal_GetActivateTime(terminal) * 30.0f, 120.0f);
    EXPECT_STREQ(Terminal_GetActivateSound(terminal), "tba_hackcomp");
    struct Case {
        double x, y;
        bool isOffered;
    };
    // 0.5 m to the side is inside the band. 0.75 m to either side, a place behind and a place 3 m
    // out are all outside it.
    for (const Case& c : {Case{0, M, true}, Case{0.5 * M, M, true}, Case{0, -M, false}, Case{0.75 * M, M, false},
                          Case{-0.75 * M, M, false}, Case{0, 3 * M, false}})
        EXPECT_EQ(Offered(terminal, c.x, c.y) == terminal, c.isOffered) << c.x << " " << c.y;
    // The "Active" text is set, the Update takes it in, and the run evaluates it before the offer
    // is checked.
    SetText(&Terminal_Get(terminal)->tActive, "0");
    Update(terminal);
    Tick(terminal);
    EXPECT_EQ(Offered(terminal, 0, M), nullptr) << "\"Active\" 0";
}

TEST_F(ActivatableTest, ATerminalIsInUseUntilThreeTicksAfterTheLastActivate) {
    QTask* terminal = New(Terminal_GetQTaskType());
    flow_->nTick = 10;
    // One activate at tick 10, with no further activates after it.
    QTask_TriggerQTaskEvent(terminal, GameFunctions_GetActivateQTaskEvent(), nullptr);
    for (int32_t tick : {10, 11, 12}) {
        RunAt(terminal, tick);
        // The terminal stays in use through ticks 10, 11 and 12 and is free again at tick 13.
        EXPECT_TRUE(Terminal_Get(terminal)->isInUse) << tick;
    }
    RunAt(terminal, 13);
    EXPECT_FALSE(Terminal_Get(terminal)->isInUse);
    EXPECT_TRUE(Terminal_Get(terminal)->isLastInUse == 0);
}

TEST_F(ActivatableTest, AHackAppliesOnTheNextRunAndPulsesOnce) {
    QTask* terminal = New(Terminal_GetQTaskType());
    // The hack is only recorded. isHacked stays false until the next run.
    Terminal_Hacked(terminal, 0);
    EXPECT_FALSE(Terminal_Get(terminal)->isHacked);
    RunAt(terminal, 40);
    EXPECT_TRUE(Terminal_Get(terminal)->isHacked);
    // The pulse flag and its tick mark the run that applied the hack; the next run clears the
    // pulse but keeps isHacked.
    EXPECT_TRUE(Terminal_Get(terminal)->isHackedThisTick);
    EXPECT_EQ(Terminal_Get(terminal)->nHackedThisFrameTick, 40);
    RunAt(terminal, 41);
    EXPECT_TRUE(Terminal_Get(terminal)->isHacked);
    EXPECT_FALSE(Terminal_Get(terminal)->isHackedThisTick);
    // Destroyed, it is inactive and offered no more.
    ExplodeObject_Explode(terminal);
    RunAt(terminal, 42);
    // Once exploded, the terminal turns inactive on the next run.
    EXPECT_FALSE(Terminal_Get(terminal)->isActive);
    EXPECT_EQ(Offered(terminal, 0, M), nullptr);
}

TEST_F(ActivatableTest, TheAlarmsEdgesReachTheAIOnceAndAShotPanelFallsSilent) {
    const QTaskType listener = QTask_NewQTaskType("TestAIListener", sizeof(QTask), QTask_GetBaseQTaskType(), 0);
    // The listener type takes human AI events through the send-event handler.
    QTask_LinkQTaskEventHandlerFn(listener, HumanAI_GetSendEventQTaskEvent(), KeepAIEvent);
    QTask* ear = QTask_NewFn(static_, listener, nullptr);
    // Registering it in the human list lets the alarm's events reach it.
    QTaskList_Register(Human_GetHumanQTaskList(), ear);
    AIEvents().clear();
    QTask* panel = New(AlarmControl_GetQTaskType());
    // A newly made alarm control becomes the one returned by AlarmControl_GetAlarmControl.
    EXPECT_EQ(AlarmControl_GetAlarmControl(), panel);
    AlarmControl* a = AlarmControl_Get(panel);
    SetText(&a->tAlarm, "1");
    SetText(&a->tTrigger, "0.5");
    Update(panel);
    Tick(panel, 100);
    // With the alarm expression at 1 for 100 runs, exactly one event arrives: an edge, not one per
    // run.
    EXPECT_EQ(AIEvents(), std::vector<int32_t>{7});
    EXPECT_EQ(a->isTrigger, 0);
    // The trigger expression "0.5" leaves isTrigger at 0 and nTriggerLastTick at -10000.
    EXPECT_EQ(a->nTriggerLastTick, -10000);
    // Only the first character of the source changes, from '1' to '0', before the Update takes in
    // the new text.
    a->tAlarm.zSource[0] = '0';
    Update(panel);
    Tick(panel, 3);
    // Falling to 0 sends a single second event.
    EXPECT_EQ(AIEvents(), (std::vector<int32_t>{7, 8}));
    a->tAlarm.zSource[0] = '1';
    Update(panel);
    Tick(panel);
    ASSERT_EQ(AIEvents().size(), 3u);
    // The control is marked exploded without its explosion, so no event from the explosion itself
    // is counted.
    ExplodeObject_SetExploded(panel);  // as its explosion leaves it, without the explosion's own AI event
    Tick(panel, 3);
    EXPECT_EQ(a->isAlarm, 0);
    // Once shot, the control clears its alarm without sending another event.
    EXPECT_EQ(AIEvents().size(), 3u) << "no kind 8 for a shot panel";
    QTask_Delete(panel);
    // Deleting the control clears the one returned by AlarmControl_GetAlarmControl.
    EXPECT_EQ(AlarmControl_GetAlarmControl(), nullptr);
    // The listener leaves the human list before it is deleted, and its type is removed last.
    QTaskList_Remove(Human_GetHumanQTaskList(), ear);
    QTask_Delete(ear);
    QTask_DeleteQTaskType(listener);
}

TEST_F(ActivatableTest, ACameraControlPublishesDetectionUntilItIsDestroyed) {
    QTask* control = New(SCameraControl_GetQTaskType());
    SCameraControl* c = SCameraControl_Get(control);
    Tick(control);
    // With no detection expression, the control reports no detection.
    EXPECT_EQ(c->isDetection, 0) << "no expression";
    SetText(&c->tDetection, "1");
    SetText(&c->tTerminal.tActive, "0");
    Update(control);
    Tick(control);
    // Detection follows its own expression, even while the control's "Active" is 0.
    EXPECT_EQ(c->isDetection, 1) << "an inactive control still detects";
    ExplodeObject_Explode(control);
    // Two runs after the explosion, detection is back at 0.
    Tick(control, 2);
    EXPECT_EQ(c->isDetection, 0);
}

TEST_F(ActivatableTest, AFinishedTimedObjectShowsItsDestroyedModelAndIsUsedNoMore) {
    QTask* object = New(GenericTBA_GetQTaskType());
    EXPECT_EQ(Kind(object), 10);
    EXPECT_EQ(GenericTBA_GetActivateTime(object) * 30.0f, 120.0f);
    // These timed objects are made with no fireballs.
    EXPECT_EQ(ExplodeObject_Get(object)->nFireballs, 0);
    // The finish is only recorded here and applies on the next run, at tick 7.
    GenericTBA_SetFinished(object, 0);
    RunAt(object, 7);
    GenericTBA* g = GenericTBA_Get(object);
    EXPECT_TRUE(g->isFinished);
    EXPECT_TRUE(g->isFinishedThisTick);
    EXPECT_EQ(g->nFinishedThisFrameTick, 7);
    // A finished object that cannot explode shows its destroyed model and turns inactive.
    EXPECT_TRUE(ShowsModel(object, "lamp"));
    EXPECT_FALSE(g->isActive);
    EXPECT_EQ(Offered(object, 0, M), nullptr);
    // Explodable, a finish only sets the flags.
    QTask* bomb = New(GenericTBA_GetQTaskType(), 2 * M);
    // Once isExplodable is set, a finish sets isFinished and leaves the object active with its
    // normal model.
    GenericTBA_Get(bomb)->isExplodable = 1;
    GenericTBA_SetFinished(bomb, 0);
    Tick(bomb);
    EXPECT_TRUE(GenericTBA_Get(bomb)->isFinished);
    EXPECT_TRUE(GenericTBA_Get(bomb)->isActive);
    EXPECT_TRUE(ShowsModel(bomb, "crate"));
}

TEST_F(ActivatableTest, TheOffsetMovesTheOfferedPointAlongTheObjectsAxes) {
    QTask* object = New(GenericTBA_GetQTaskType());
    // Offset index 1 moves the point 1 m along the object's own y axis. The object faces +y, so
    // the point is 1 m in front.
    GenericTBA_Get(object)->afActivateOffset[1] = 1.0;
    Real64x3 point;
    GenericTBA_GetOfferedPoint(object, &point);
    ExpectNear(point, Real64x3{0, M, 0});
    // A viewer at 1.5 m is in front of the moved point; one at 0.5 m is behind it.
    EXPECT_EQ(Offered(object, 0, 1.5 * M), object);
    EXPECT_EQ(Offered(object, 0, 0.5 * M), nullptr) << "behind the moved point";
}

TEST_F(ActivatableTest, AnExplosivePlacementIsOfferedNearItOnlyWhenNothingElseIs) {
    QTask* place = New(PlaceExplosiveTBA_GetQTaskType());
    EXPECT_EQ(Kind(place), 12);
    EXPECT_EQ(PlaceExplosiveTBA_GetQTaskIDToPlace(place), -1);
    // The terminal sits 0.25 m to the side, so its band overlaps the placement's.
    QTask* terminal = New(Terminal_GetQTaskType(), 0.25 * M);
    struct Case {
        double y;
        QTask* already;
        bool isOffered;
    };
    // The placement is offered at 0.5 m in front. It is not offered at 1 m, from behind, or when
    // the terminal was already found.
    for (const Case& c : {Case{0.5 * M, nullptr, true}, Case{M, nullptr, false}, Case{-0.5 * M, nullptr, false},
                          Case{0.5 * M, terminal, false}})
        EXPECT_EQ(Offered(place, 0.01 * M, c.y, c.already) == place, c.isOffered) << c.y;
    // Whatever the order, the ordinary object wins.
    ActivateEvaluation e{};
    // The view orientation looks along -y, back toward both objects.
    e.vViewPosition = Real64x3{0.2 * M, 0.5 * M, 0.0};  // nearer the terminal's line
    const float view[3][3] = {{1, 0, 0}, {0, -1, 0}, {0, 0, 1}};
    std::memcpy(e.aafViewOrientation, view, sizeof view);
    e.fChoiceValue = e.fBestAngle = REAL32_PI_QUARTER;
    e.vMaxDistance = 8192.0;
    QTask_TriggerQTaskEvent(place, GameFunctions_GetEvaluateActivateQTaskEvent(), &e);
    // The placement is evaluated first and is found.
    EXPECT_EQ(e.ptFoundObject, place);
    QTask_TriggerQTaskEvent(terminal, GameFunctions_GetEvaluateActivateQTaskEvent(), &e);
    // The terminal then replaces it, even though the placement was already the found object.
    EXPECT_EQ(e.ptFoundObject, terminal);
}

TEST_F(ActivatableTest, ARestoreKeepsTheHackAndReturnsToTheStartTeam) {
    // Only a dynamic object with an id is written into saves.
    QTask* terminal = NewWithId(dynamic_, Terminal_GetQTaskType(), 33);  // saved: a dynamic object with an id
    Terminal* t = Terminal_Get(terminal);
    t->nTeam = 1;
    // The Update takes team 1 as the start team.
    Update(terminal);
    Terminal_Hacked(terminal, 0);
    Tick(terminal);
    t->nTeam = 0;  // as a team hack leaves it
    Serialize_Serialize("terminal.qsc", level_);
    // Both flags are cleared before the load, so only the restore can set them again.
    t->isHacked = 0;
    t->isActive = 0;
    Serialize_DeSerialize("terminal.qsc", level_);
    EXPECT_TRUE(t->isHacked);
    EXPECT_TRUE(t->isActive);
    // The team comes back to the start team, not the 0 it had when saved.
    EXPECT_EQ(t->nTeam, 1);
}

}  // namespace
}  // namespace vaq2test
