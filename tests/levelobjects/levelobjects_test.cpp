// Level-logic objects: area triggers, the mission timer, the level flow
// object of a running game, noise and smoothing values and conditional sounds.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "common/chain_fixture.h"
#include "common/sample_game_fixture.h"
#include "foundation/app.h"
#include "foundation/ldebug.h"
#include "foundation/memory.h"
#include "foundation/qtask.h"
#include "foundation/real.h"
#include "game/app.h"
#include "game/flow.h"
#include "game/game.h"
#include "level/level.h"
#include "level/levelexpression.h"
#include "levelobjects/areaactivateqtask.h"
#include "levelobjects/conditionalcontainer.h"
#include "levelobjects/conditionalsound.h"
#include "levelobjects/editorrigidobj.h"
#include "levelobjects/editvariable.h"
#include "levelobjects/levelflow.h"
#include "level/levelobjecttype.h"
#include "levelobjects/leveltimer.h"
#include "levelobjects/noiseqtask.h"
#include "levelobjects/smoothqtask.h"
#include "game/missiontimer.h"
#include "level/parameterlist.h"
#include "level/serialize.h"
#include "script/script.h"
#include "world/dyncubeobj.h"
#include "world/qobj.h"

namespace {

// World units per metre, used to place points and objects; Area scales by the same 4096.
constexpr double kMetre = 4096.0;

// The field must hold a Mem_Alloc buffer or null: the old buffer is released before a new one
// takes a copy of the text, terminator included.
void SetText(char** field, const char* text) {
    if (*field) Mem_DeAlloc(*field);
    *field = static_cast<char*>(Mem_Alloc(std::strlen(text) + 1));
    std::memcpy(*field, text, std::strlen(text) + 1);
}
// Sets only the expression's source text; the tests then call Update so that the object takes it
// in.
void SetText(LevelExpression* e, const char* text) { SetText(&e->zSource, text); }

// Passes 0 as the event data, the value the local's name marks as not loading; objects read their
// parameters on this event, including texts set by SetText.
void Update(QTask* task) {
    int32_t notLoading = 0;
    QTask_TriggerQTaskEvent(task, ParameterList_GetUpdateInternalDataQTaskEvent(), &notLoading);
}
// Each tick sends the run event with no context; sent to the level or to a branch, it reaches the
// children, as the area and flow tests show.
void Tick(QTask* task, int32_t n = 1) {
    for (int32_t i = 0; i < n; ++i) QTask_TriggerQTaskEventNoContext(task, QTASK_EVENT_RUN);
}

// The whole chain with a level and its dynamic branch, no game.
class LevelObjectsTest : public vaq2test::ChainFixture {
protected:
    // Each test gets a new level with a dynamic branch; objects made by New sit in that branch and
    // are deleted with the level in TearDown.
    void SetUp() override {
        ChainFixture::SetUp();
        level = Level_New(nullptr);
        dynamic = QTask_NewFn(level, Level_GetDynamicQTaskType(), nullptr);
    }
    void TearDown() override {
        QTask_Delete(level);
        ChainFixture::TearDown();
    }
    QTask* New(QTaskType type, int32_t id) {
        QTask* task = QTask_NewFn(dynamic, type, nullptr);
        // A non-negative id defines the level id and registers script symbols, which lets scripts
        // name the object as its type plus the id, e.g. EditVariable_1.nValue; -1 skips both
        // steps.
        if (id >= 0) {
            Level_DefineQTaskID(id, task);
            QTask_TriggerQTaskEventNoContext(task, Level_GetRegisterLevelScriptSymbolsEvent());
        }
        return task;
    }
    // Builds an area from a centre, a turn about z, a size in metres scaled to world units and
    // optional criteria text, then updates it so that its bounds and criteria are computed.
    AreaActivate* Area(int32_t id, const Real64x3& at, float gamma, const Real32x3& metres, const char* criteria) {
        auto* a = reinterpret_cast<AreaActivate*>(New(AreaActivateQTask_GetQTaskType(), id));
        a->vPosition = at;
        Real32x9_CreateGamma(&a->tOrientation, gamma);
        a->vDimensions = Real32x3{metres.x * 4096.0f, metres.y * 4096.0f, metres.z * 4096.0f};
        if (criteria) SetText(&a->zCriteria, criteria);
        Update(&a->tQTask);
        return a;
    }

    QTask* level = nullptr;
    QTask* dynamic = nullptr;
};

// ---- Area triggers ----

// Two descriptors for the registration test: one answering both list events,
// one leaving everything to its parent.
ParameterList* gptProbeList = nullptr;
// The descriptors hold the addresses of these globals, so the handlers return whatever list a
// global holds when the event arrives.
ParameterList* gptProbeSerializeList = nullptr;
void* ProbeCreate(QTask*, void*) { return nullptr; }
// Derived from EditorRigidObj, saved, with a create callback and both list pointers.
const LevelObjectType kProbeWithLists = {
    "ProbeWithLists", sizeof(QTask), EditorRigidObj_GetQTaskType, LEVELOBJECT_SAVED,
    ProbeCreate, nullptr, nullptr, nullptr, nullptr, nullptr,
    &gptProbeList, &gptProbeSerializeList,
};
// On the base type, not saved, with no callbacks and no lists.
const LevelObjectType kProbeBare = {
    "ProbeBare", sizeof(QTask), QTask_GetBaseQTaskType, LEVELOBJECT_NOT_SAVED,
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
    nullptr, nullptr,
};

TEST_F(LevelObjectsTest, ADescriptorRegistersItsTypeUnderItsParentAndAnswersItsLists) {
    gptProbeList = ParameterList_New(1);
    gptProbeSerializeList = ParameterList_New(1);
    const QTaskType withLists = LevelObject_NewType<kProbeWithLists>();
    const QTaskType bare = LevelObject_NewType<kProbeBare>();
    EXPECT_TRUE(QTask_IsQTaskTypeDerived(withLists, EditorRigidObj_GetQTaskType()));
    EXPECT_FALSE(QTask_IsQTaskTypeDerived(bare, EditorRigidObj_GetQTaskType()));

    struct Case {
        QTaskType nType;
        QTaskEvent nEvent;
        ParameterList* ptExpected;
    };
    const Case cases[] = {
        {withLists, ParameterList_GetGetParameterListQTaskEvent(), gptProbeList},
        {withLists, Serialize_GetGetSerializeParameterList(), gptProbeSerializeList},
        {bare, ParameterList_GetGetParameterListQTaskEvent(), nullptr},
        {bare, Serialize_GetGetSerializeParameterList(), nullptr},
    };
    // Each list event sent to a type writes the descriptor's list into the out pointer, or leaves
    // it null when the descriptor has no list.
    for (const Case& c : cases) {
        ParameterList* list = nullptr;
        QTask_QTaskTypeTriggerQTaskEvent(c.nType, c.nEvent, &list);
        EXPECT_EQ(list, c.ptExpected) << c.nType << " " << c.nEvent;
    }
    // The list handler reads the module's list when asked, not when linked.
    ParameterList* later = ParameterList_New(1);
    // The global now holds a new list, and the next event returns it, so the handler reads through
    // the pointer at event time.
    std::swap(gptProbeList, later);
    ParameterList* list = nullptr;
    QTask_QTaskTypeTriggerQTaskEvent(withLists, ParameterList_GetGetParameterListQTaskEvent(), &list);
    EXPECT_EQ(list, gptProbeList);

    QTask_DeleteQTaskType(bare);
    QTask_DeleteQTaskType(withLists);
    // The lists are freed only after both types are gone, and the globals are reset to null for
    // later tests.
    for (ParameterList** p : {&gptProbeList, &gptProbeSerializeList, &later}) {
        ParameterList_Delete(*p);
        *p = nullptr;
    }
}

TEST_F(LevelObjectsTest, TheInsideTestFollowsTheBoxOrientationAndIncludesItsFaces) {
    const Real64x3 c{100 * kMetre, 50 * kMetre, 2 * kMetre};
    // A 2 x 1 x 1 m box turned a quarter about z: its 2 m side now lies along world y, with
    // half-extents of 1 m in y and 0.5 m in x and z.
    AreaActivate* turned = Area(1, c, REAL32_PI_HALF, Real32x3{2, 1, 1}, nullptr);
    struct Case {
        Real64x3 point;
        int32_t isInside;
    };
    const Case cases[] = {
        {Real64x3{c.x, c.y + kMetre, c.z}, 1},          // 1 m along world y: the long axis now
        {Real64x3{c.x + kMetre, c.y, c.z}, 0},          // 1 m along world x: the short one
        {Real64x3{c.x + 0.5 * kMetre, c.y, c.z}, 1},    // on a face
        {Real64x3{c.x, c.y, c.z + 0.51 * kMetre}, 0},
    };
    // Each point is tested against the turned box; on failure the message gives its offset from
    // the centre.
    for (const Case& k : cases)
        EXPECT_EQ(AreaActivateQTask_IsInsideArea(&turned->tQTask, &k.point), k.isInside)
            << k.point.x - c.x << ", " << k.point.y - c.y << ", " << k.point.z - c.z;
    // The world bounds of the turned box.
    EXPECT_NEAR(turned->vBoxMax.y - c.y, kMetre, 1.0);
    EXPECT_NEAR(turned->vBoxMax.x - c.x, 0.5 * kMetre, 1.0);
    // Axis-aligned, a point exactly on each face is inside.
    AreaActivate* box = Area(2, Real64x3{0, 0, 0}, 0.0f, Real32x3{2, 2, 2}, nullptr);
    // A face point and a corner point, each 1 m from the centre of the 2 m cube, count as inside.
    for (const Real64x3& p : {Real64x3{kMetre, 0, 0}, Real64x3{-kMetre, kMetre, -kMetre}, Real64x3{0, 0, kMetre}})
        EXPECT_EQ(AreaActivateQTask_IsInsideArea(&box->tQTask, &p), 1);
}

// Number of criterion callback calls during a test.
int32_t g_counted = 0;
// Each call must receive a client id of 0, even after an earlier call for the same area set it to
// 7; this call reports one object for client 7.
void CountOne(AreaCriteriaCount* count) {
    ++g_counted;
    EXPECT_EQ(count->nClientID, 0) << "the client id starts at 0 for each test";
    count->nCount = 1;
    count->nClientID = 7;
}
// Reports no objects while setting client id 99, which must not reach the area.
void CountNone(AreaCriteriaCount* count) {
    ++g_counted;
    count->nClientID = 99;
}

TEST_F(LevelObjectsTest, AreasAddUpTheCountsOfTheirCriteria) {
    const int32_t a = AreaActivateQTask_RegisterCriteria("CRITERIA_TESTA", CountOne);
    const int32_t b = AreaActivateQTask_RegisterCriteria("CRITERIA_TESTB", CountOne);
    const int32_t none = AreaActivateQTask_RegisterCriteria("CRITERIA_TESTNONE", CountNone);
    // Each registration takes the next bit, so the second bit is the first shifted left by one.
    EXPECT_EQ(b, a << 1);
    g_counted = 0;
    AreaActivate* two = Area(1, Real64x3{0, 0, 0}, 0.0f, Real32x3{1, 1, 1}, "CRITERIA_TESTA | CRITERIA_TESTB");
    AreaActivate* empty = Area(2, Real64x3{0, 0, 0}, 0.0f, Real32x3{1, 1, 1}, nullptr);
    AreaActivate* zero = Area(3, Real64x3{0, 0, 0}, 0.0f, Real32x3{1, 1, 1}, "CRITERIA_TESTNONE");
    // The trailing | leaves the text unparseable, which gives criteria 0.
    AreaActivate* broken = Area(4, Real64x3{0, 0, 0}, 0.0f, Real32x3{1, 1, 1}, "CRITERIA_TESTA |");
    EXPECT_EQ(AreaActivate_GetCriteria(&two->tQTask), a | b);
    EXPECT_EQ(AreaActivate_GetCriteria(&zero->tQTask), none);
    EXPECT_EQ(AreaActivate_GetCriteria(&broken->tQTask), 0);
    // One tick of the level runs all four areas: the empty and broken ones call no criterion,
    // "two" calls CountOne twice and "zero" calls CountNone once, hence three calls.
    Tick(level);
    EXPECT_EQ(two->nActive, 2) << "one object counted by two criteria counts twice";
    EXPECT_EQ(two->nClientID, 7);
    EXPECT_EQ(empty->nActive, 0);
    EXPECT_EQ(zero->nActive, 0);
    EXPECT_EQ(zero->nClientID, 0) << "a criterion that counted nothing leaves the client id";
    EXPECT_EQ(g_counted, 3);
    EXPECT_EQ(Script_ParseLineInt32("AreaActivate_1.nActive"), 2);
    // A network client mirrors the server's counts.
    AreaActivateQTask_DisableDetection(&two->tQTask, 1);
    AreaActivateQTask_SetNumberOfActive(&two->tQTask, 5, 3);
    EXPECT_EQ(Script_ParseLineInt32("AreaActivate_1.nClientID"), 3);
    Tick(level);
    EXPECT_EQ(AreaActivateQTask_GetNumberOfActive(&two->tQTask), 5);
    // Removing a criterion also removes its script constant.
    for (int32_t bit : {a, b, none}) AreaActivateQTask_RemoveCriteria(bit);
    Symbol* symbol = nullptr;
    EXPECT_EQ(Symbol_Find("CRITERIA_TESTA", &symbol), nullptr);
}

TEST_F(LevelObjectsTest, ATaskNamedInAMessageThatIsNoAreaIsLeftAlone) {
    QTask* variable = New(EditVariable_GetQTaskType(), 1);
    reinterpret_cast<EditVariable*>(variable)->nValue = 11;
    // Both calls check the task's type and change nothing on an EditVariable, whose active count
    // reads 0; a null task has criteria 0.
    AreaActivateQTask_SetNumberOfActive(variable, 5, 3);
    AreaActivateQTask_DisableDetection(variable, 1);
    EXPECT_EQ(reinterpret_cast<EditVariable*>(variable)->nValue, 11);
    EXPECT_EQ(AreaActivateQTask_GetNumberOfActive(variable), 0);
    EXPECT_EQ(AreaActivate_GetCriteria(nullptr), 0);
}

TEST_F(LevelObjectsTest, IdInAreaAnswersForPositionedObjectsWithExactlyTwoArguments) {
    Area(1, Real64x3{0, 0, 0}, 0.0f, Real32x3{2, 2, 2}, nullptr);
    QTask* object = New(QObj_GetQTaskType(), 2);
    QObj_Get(object)->vPosition = Real64x3{0.5 * kMetre, 0, 0};
    New(EditVariable_GetQTaskType(), 3);
    struct Case {
        const char* call;
        int32_t result;
    };
    // Only a call with exactly two arguments, an area id followed by the id of a positioned
    // object, gives 1; a reversed pair, the non-positioned EditVariable, unknown ids and a wrong
    // argument count all give 0.
    const Case cases[] = {
        {"AreaActivate_IdInArea(1, 2)", 1},    {"AreaActivate_IdInArea(1, 2, 0)", 0},
        {"AreaActivate_IdInArea(1)", 0},       {"AreaActivate_IdInArea(2, 1)", 0},
        {"AreaActivate_IdInArea(1, 3)", 0},    {"AreaActivate_IdInArea(1, 4000)", 0},
        {"AreaActivate_IdInArea(-5, 99999)", 0},
    };
    for (const Case& c : cases) EXPECT_EQ(Script_ParseLineInt32(c.call), c.result) << c.call;
    // Moved 3 m out, beyond the 1 m half-extent of the 2 m box, the object no longer counts.
    QObj_Get(object)->vPosition = Real64x3{3 * kMetre, 0, 0};
    EXPECT_EQ(Script_ParseLineInt32("AreaActivate_IdInArea(1, 2)"), 0);
}

TEST_F(LevelObjectsTest, ThirtyTwoCriteriaStopTheProgram) {
    // Thirty-two more names cannot all be registered: somewhere in the loop registration fails,
    // and the child process exits with code 1 and this message.
    EXPECT_EXIT(
        {
            for (int32_t i = 0; i < 32; ++i) {
                const std::string name = "CRITERIA_FILL" + std::to_string(i);
                AreaActivateQTask_RegisterCriteria(name.c_str(), CountNone);
            }
        },
        testing::ExitedWithCode(1), "Unable to register AreaActivate criteria");
}

// ---- Mission timer ----

TEST_F(LevelObjectsTest, TheMissionTimerCountsDownWhileNotPausedAndRemovesItsDisplayAtExpiry) {
    QTask* gate = New(EditVariable_GetQTaskType(), 1);
    QTask* pause = New(EditVariable_GetQTaskType(), 2);
    auto* t = reinterpret_cast<MissionTimer*>(New(MissionTimer_GetQTaskType(), 3));
    // Start and pause are script expressions naming the two variables, so setting the variables'
    // values drives the timer.
    SetText(&t->tStart, "EditVariable_1.nValue");
    SetText(&t->tPause, "EditVariable_2.nValue");
    t->fTimeInSeconds = 90.0f;
    Update(&t->tQTask);
    // 90 s gives 2700 ticks, i.e. 30 ticks per second.
    EXPECT_EQ(t->nTicksLeft, 2700);
    // While the start variable is 0, the timer waits and has no display task.
    Tick(&t->tQTask, 5);
    EXPECT_EQ(t->eStatus, MISSIONTIMER_WAITING);
    EXPECT_EQ(QReference_GetQTask(t->ptDrawTask), nullptr);
    reinterpret_cast<EditVariable*>(gate)->nValue = 1;
    Tick(&t->tQTask);  // starts
    ASSERT_EQ(t->eStatus, MISSIONTIMER_RUNNING);
    // The starting tick does not count down: 30 more ticks leave 2700 - 30 = 2670, which is 89 s,
    // shown as "01 : 29".
    Tick(&t->tQTask, 30);
    auto* draw = reinterpret_cast<MissionTimerDrawTask*>(QReference_GetQTask(t->ptDrawTask));
    ASSERT_NE(draw, nullptr);
    char text[MISSIONTIMER_TEXT_SIZE];
    MissionTimer_FormatTime(text, sizeof text, draw->nTicks);
    EXPECT_STREQ(text, "01 : 29");
    reinterpret_cast<EditVariable*>(pause)->nValue = 1;
    Tick(&t->tQTask, 100);
    EXPECT_EQ(t->nTicksLeft, 2670) << "a pause holds the count";
    reinterpret_cast<EditVariable*>(pause)->nValue = 0;
    // Once the pause ends, 2670 ticks bring the count to 0 but the status stays running; only the
    // following tick expires it.
    Tick(&t->tQTask, 2670);
    EXPECT_EQ(t->nTicksLeft, 0);
    EXPECT_EQ(t->eStatus, MISSIONTIMER_RUNNING);
    Tick(&t->tQTask);
    EXPECT_EQ(t->eStatus, MISSIONTIMER_EXPIRED);
    EXPECT_EQ(t->ptDrawTask, nullptr) << "expiry removes the display";
    Tick(&t->tQTask, 3);
    EXPECT_EQ(t->eStatus, MISSIONTIMER_EXPIRED);
    MissionTimer_FormatTime(text, sizeof text, 0);
    EXPECT_STREQ(text, "00 : 00");
}

// ---- Noise and smoothing ----

TEST_F(LevelObjectsTest, SmoothingStepsQuantisesAndClamps) {
    struct Case {
        // ideal is the target, increment the change per tick, step the quantum each value is
        // rounded down to (0 for none) and maximum the clamp.
        double ideal, increment, step, maximum;
        std::vector<double> values;
    };
    // In case three the value stops at the ideal of 5 after 2 and 4; in case five 2.5e9 + 0.75
    // rounds down to 2.5e9 on a step of 1; in case six the value climbs by 1e299 without reaching
    // the ideal.
    const Case cases[] = {
        {1.0, 0.1, 1.0, 1.0, {0, 0, 0, 0, 0}},          // each step quantised back to 0
        {1.0, 0.25, 0.0, 1.0, {0.25, 0.5, 0.75, 1, 1}},
        {5.0, 2.0, 0.0, 10.0, {2, 4, 5, 5, 5}},
        {5.0, 2.0, 0.0, 3.0, {2, 3, 3, 3, 3}},          // clamped
        {6e9, 2.5e9 + 0.75, 1.0, 1e10, {2.5e9, 5e9, 6e9, 6e9, 6e9}},  // no 32-bit quotient
        {1e300, 1e299, 1e-300, 1e300, {1e299, 2e299, 3e299, 4e299, 5e299}},  // nor an overflowing one
    };
    for (const Case& c : cases) {
        auto* s = reinterpret_cast<SmoothQTask*>(New(SmoothQTask_GetQTaskType(), 1));
        s->vInitialIdealValue = c.ideal;
        s->vIncrementValue = c.increment;
        s->vStepValue = c.step;
        s->vMaximumFinalValue = c.maximum;
        Update(&s->tQTask);
        std::vector<double> seen;
        for (size_t i = 0; i < c.values.size(); ++i) {
            Tick(&s->tQTask);
            seen.push_back(s->vRealValue);
        }
        for (size_t i = 0; i < seen.size(); ++i)
            EXPECT_NEAR(seen[i], c.values[i], std::abs(c.values[i]) * 1e-9 + 1e-12) << c.ideal << " step " << i;
        QTask_Delete(&s->tQTask);
    }
    // Both names read the real value.
    auto* s = reinterpret_cast<SmoothQTask*>(New(SmoothQTask_GetQTaskType(), 2));
    s->vInitialIdealValue = 1.0;
    s->vIncrementValue = 0.5;
    s->vStepValue = 0.0;
    Update(&s->tQTask);
    Tick(&s->tQTask);
    // After one tick of 0.5 toward 1.0 the ideal name reads 0.5, and assigning through the real
    // name stores the value in the field.
    EXPECT_DOUBLE_EQ(Script_ParseLineFloat("SmoothQTask_2.vIdealValue"), 0.5);
    Script_ParseLineFloat("SmoothQTask_2.vRealValue = 0.75");
    EXPECT_DOUBLE_EQ(s->vRealValue, 0.75);
}

TEST_F(LevelObjectsTest, NoiseRedrawsItsOffsetOnSchedule) {
    auto* n = reinterpret_cast<NoiseQTask*>(New(NoiseQTask_GetQTaskType(), 1));
    n->nMinimumSwitchTime = n->nMaximumSwitchTime = 10;
    n->vMinimumRandomValue = 3.0;
    n->vMaximumRandomValue = 1.0;  // raised to 3 when loaded
    n->vInitialIdealValue = 0.6;
    n->vIncrementValue = 1.0;
    n->vStepValue = 0.5;
    Update(&n->tQTask);
    EXPECT_EQ(n->vMaximumRandomValue, 3.0);
    std::vector<int32_t> redraws;
    for (int32_t tick = 0; tick < 34; ++tick) {
        // Each tick first gets a sentinel, so a changed offset means that tick redrew it.
        n->vRandomOffset = -1.0;  // marks a redraw
        Tick(&n->tQTask);
        if (n->vRandomOffset != -1.0) {
            redraws.push_back(tick);
            EXPECT_EQ(n->vRandomOffset, 3.0);
        }
    }
    // With a switch time of 10, a redraw comes every 11 ticks, the redraw tick plus ten more; the
    // offset is always 3 because the minimum and maximum are both 3.
    EXPECT_EQ(redraws, (std::vector<int32_t>{0, 11, 22, 33}));
    EXPECT_DOUBLE_EQ(n->vRealValue, 0.6) << "the real value is never quantised";
    // The script value, 0.5, lies on the 0.5 step, while the real value stays 0.6.
    EXPECT_DOUBLE_EQ(Script_ParseLineFloat("NoiseQTask_1.vValue"), 0.5) << "outside a grab no offset";
    // A maximum switch time below the minimum counts as the minimum.
    n->nMinimumSwitchTime = 5;
    n->nMaximumSwitchTime = -20;
    n->nSwitchCountdown = 0;
    Tick(&n->tQTask);
    // The countdown is set to the minimum of 5.
    EXPECT_EQ(n->nSwitchCountdown, 5);
    // Random switch times stay within their range.
    n->nMaximumSwitchTime = 8;
    // Over 50 redraws with a range of 5 to 8, each countdown lands in that range, both ends
    // included.
    for (int32_t i = 0; i < 50; ++i) {
        n->nSwitchCountdown = 0;
        Tick(&n->tQTask);
        EXPECT_GE(n->nSwitchCountdown, 5);
        EXPECT_LE(n->nSwitchCountdown, 8);
    }
}

// ---- Conditional sounds ----

TEST_F(LevelObjectsTest, AConditionalSoundPlaysOncePerRisingEdge) {
    QTask* gate = New(EditVariable_GetQTaskType(), 1);
    // The same condition sequence runs with the one-shot flag off and then on.
    for (const int32_t isOneShot : {0, 1}) {
        auto* s = reinterpret_cast<ConditionalSound*>(New(ConditionalSound_GetQTaskType(), 2));
        SetText(&s->tCondition, "EditVariable_1.nValue");
        s->isSimple = 1;
        s->isOneShot = static_cast<uint8_t>(isOneShot);
        Update(&s->tQTask);
        const int32_t conditions[] = {1, 1, 0, 1, 1};
        std::vector<int32_t> playing, running;
        // Rising edges fall on the first and fourth ticks, while isRun follows the condition on
        // every tick.
        for (int32_t c : conditions) {
            reinterpret_cast<EditVariable*>(gate)->nValue = c;
            Tick(&s->tQTask);
            playing.push_back(s->isPlaying);
            running.push_back(s->isRun);
        }
        // The silent sound system ends a request at once: playing marks a start.
        if (isOneShot) EXPECT_EQ(playing, (std::vector<int32_t>{1, 0, 0, 0, 0}));
        else EXPECT_EQ(playing, (std::vector<int32_t>{1, 0, 0, 1, 0}));
        EXPECT_EQ(running, (std::vector<int32_t>{1, 1, 0, 1, 1})) << "a one-shot keeps updating isRun";
        // After the last tick, whose condition is 1, nPlayTick reads -1 and isLastRun 1.
        EXPECT_EQ(Script_ParseLineInt32("ConditionalSound_2.nPlayTick"), -1);
        EXPECT_EQ(Script_ParseLineInt32("ConditionalSound_2.isLastRun"), 1);
        QTask_Delete(&s->tQTask);
    }
    // With sound off a sound object is never made: nothing starts.
    auto* object = reinterpret_cast<ConditionalSound*>(New(ConditionalSound_GetQTaskType(), 3));
    SetText(&object->tCondition, "1");
    Update(&object->tQTask);
    Tick(&object->tQTask, 2);
    EXPECT_EQ(object->isStarted, 0);
    EXPECT_EQ(object->isPlaying, 0);
}

// ---- Level flow ----

// A dedicated server running the sample mission, whose level holds a level flow.
class LevelFlowTest : public vaq2test::SampleGameFixture {
protected:
    LevelFlow* NewFlow(const char* complete, const char* failed) {
        // The flow is made in the game level's dynamic branch; the tests below show that a new
        // flow becomes the current one.
        QTask* task = QTask_NewFn(Level_GetDynamicQTask(), LevelFlow_GetQTaskType(), nullptr);
        auto* f = reinterpret_cast<LevelFlow*>(task);
        SetText(&f->tComplete, complete);
        SetText(&f->tFailed, failed);
        Update(task);
        return f;
    }
};

TEST_F(LevelFlowTest, TheSampleMissionHasALevelFlowThatKeepsTheClock) {
    ASSERT_NE(GameState_GetGame(), nullptr);
    // The sample mission's flow sits at level id 1 with a start time of 12.
    LevelFlow* f = LevelFlow_ptLevelFlow;
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(Level_GetQTaskFromLevelQTaskID(1), &f->tQTask);
    EXPECT_FLOAT_EQ(f->fStartTime, 12.0f);
    const int32_t before = f->nTick;
    Tick(Level_GetDynamicQTask(), 3);
    EXPECT_EQ(f->nTick, before + 3);
    EXPECT_EQ(Script_ParseLineInt32("LevelFlow_1.nTick"), before + 3);
    EXPECT_EQ(Game_GetGameStatus(), GAME_STATUS_RUNNING);
    f->nTimeOfDayTick = 54000;
    // 54000 ticks at 30 per second are 0.5 h, so the time reads 12 + 0.5 = 12.5.
    EXPECT_FLOAT_EQ(LevelFlow_GetTime(), 12.5f);
    Script_ParseLineInt32("LevelFlow_SetTimeOfDay(6.5)");
    // 6.5 h is 6.5 x 3600 x 30 = 702000 ticks, and the time then reads 12 + 6.5 = 18.5.
    EXPECT_EQ(f->nTimeOfDayTick, 6.5 * 3600 * 30);
    EXPECT_FLOAT_EQ(LevelFlow_GetTime(), 18.5f);
    f->fMaxLevelPlayTime = 60.0f;
    f->nTick = 1700;
    // A 60 s limit is 1800 ticks: at tick 1700, 100 remain; at tick 1900 the count stops at 0
    // rather than going negative.
    EXPECT_EQ(LevelFlow_GetInterfaceCountDownTimeTicks(), 100);
    f->nTick = 1900;
    EXPECT_EQ(LevelFlow_GetInterfaceCountDownTimeTicks(), 0);
}

TEST_F(LevelFlowTest, CompleteSetsTheGameStatusOnTheTickItHolds) {
    QTask* timer = QTask_NewFn(Level_GetDynamicQTask(), LevelTimer_GetQTaskType(), nullptr);
    Level_DefineQTaskID(950, timer);
    QTask_TriggerQTaskEventNoContext(timer, Level_GetRegisterLevelScriptSymbolsEvent());
    // The timer runs before the flow in the branch.
    QTask_ChangeParent(timer, Level_GetDynamicQTask());
    // Reparenting within the same branch and inserting before the first child puts the timer at
    // the head, so it runs before the flow on every tick.
    QTask_InsertBeforeQTask(timer, QTask_GetFirstChild(Level_GetDynamicQTask()));
    LevelFlow* f = NewFlow("LevelTimer_950.nTick >= 90", "");
    ASSERT_EQ(LevelFlow_ptLevelFlow, f);
    // After 89 ticks the timer's nTick is 89 and the condition still fails; on the 90th tick the
    // timer reaches 90 before the flow tests it, so completion comes on that same tick.
    Tick(Level_GetDynamicQTask(), 89);
    EXPECT_EQ(Game_GetGameStatus(), GAME_STATUS_RUNNING);
    EXPECT_EQ(LevelFlow_LevelComplete(), 0);
    Tick(Level_GetDynamicQTask());
    EXPECT_EQ(Game_GetGameStatus(), GAME_STATUS_LEVEL_COMPLETE);
    EXPECT_EQ(LevelFlow_LevelComplete(), 1);
}

TEST_F(LevelFlowTest, FailedWinsOverCompleteInTheSameTick) {
    // Both conditions hold from the first tick.
    LevelFlow* f = NewFlow("1", "1");
    Tick(&f->tQTask);
    EXPECT_EQ(f->isComplete, 0);
    EXPECT_EQ(f->isFailed, 1);
    EXPECT_EQ(Game_GetGameStatus(), GAME_STATUS_LEVEL_FAILED);
    EXPECT_EQ(Script_ParseLineInt32("LevelFlow_LevelFailed()"), 1);
    // Without a level flow the questions answer 0.
    QTask_Delete(&f->tQTask);
    // Deleting the current flow clears the global.
    EXPECT_EQ(LevelFlow_ptLevelFlow, nullptr);
    EXPECT_EQ(Script_ParseLineInt32("LevelFlow_LevelFailed()"), 0);
    EXPECT_EQ(LevelFlow_LevelComplete(), 0);
    EXPECT_EQ(LevelFlow_GetTime(), 0.0f);
    EXPECT_EQ(LevelFlow_GetInterfaceCountDownTimeTicks(), 0);
    Script_ParseLineInt32("LevelFlow_SetTimeOfDay(3)");  // does nothing
}

TEST_F(LevelFlowTest, AConditionalContainerPutsItsChildrenIntoTheGamesWorldAndTakesThemOut) {
    ASSERT_NE(GameState_GetWorld(), nullptr);
    // A type derived from DynCubeObj made for this test, used as the container's child.
    const QTaskType probe = QTask_NewQTaskType("WorldProbe", sizeof(DynCubeObj), DynCubeObj_GetQTaskType(), 0);
    QTask* gate = QTask_NewFn(Level_GetDynamicQTask(), EditVariable_GetQTaskType(), nullptr);
    Level_DefineQTaskID(4000, gate);
    QTask_TriggerQTaskEventNoContext(gate, Level_GetRegisterLevelScriptSymbolsEvent());
    auto* cc = reinterpret_cast<ConditionalContainer*>(
        QTask_NewFn(Level_GetDynamicQTask(), ConditionalContainer_GetQTaskType(), nullptr));
    QTask* child = QTask_NewFn(&cc->tContainer.tQTask, probe, nullptr);
    DynCubeObj_Get(child)->tQObj.vPosition = Real64x3{1000.0, 1000.0, 1000.0};
    DynCubeObj_Get(child)->tQObj.fRadius = 5.0f;
    // Placed objects enter the world when they are loaded; the container
    // counts its children as registered from its creation on.
    DynCubeObjRegisterRequest request{0, GameState_GetWorld(), DYNCUBEOBJ_REGISTRATION_CLASS};
    // The child is registered by hand, as loading would register it.
    QTask_TriggerQTaskEvent(child, DynCubeObj_GetRegisterQTaskEvent(), &request);
    SetText(&cc->tCondition, "EditVariable_4000.nValue");
    Update(&cc->tContainer.tQTask);
    std::vector<int32_t> registered;
    // The child is registered on ticks with condition 1 and taken out on ticks with condition 0;
    // repeated values leave it as it is.
    for (int32_t condition : {1, 0, 0, 1, 1}) {
        reinterpret_cast<EditVariable*>(gate)->nValue = condition;
        Tick(&cc->tContainer.tQTask);
        registered.push_back(DynCubeObj_IsRegistered(child));
    }
    EXPECT_EQ(registered, (std::vector<int32_t>{1, 0, 0, 1, 1}));
    // A final 0 takes the child out again before the deletions.
    reinterpret_cast<EditVariable*>(gate)->nValue = 0;
    Tick(&cc->tContainer.tQTask);
    EXPECT_EQ(DynCubeObj_IsRegistered(child), 0);
    QTask_Delete(&cc->tContainer.tQTask);
    QTask_Delete(gate);
    // The type is deleted only after the tasks that used it.
    QTask_DeleteQTaskType(probe);
}

}  // namespace
