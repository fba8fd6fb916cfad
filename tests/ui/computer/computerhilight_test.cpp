// The map computer's level objects: a marker's ids, look and drawing, the
// positions of an objective's markers, the limit in force and the objectives
// that are served.
#include "ui/computer/computerhilight.h"

#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

#include "foundation/memory.h"
#include "foundation/tasklist.h"
#include "presentation/qsprite.h"
#include "ui/computer/definecomputerlimit.h"
#include "ui/computer/definecomputerobjective.h"
#include "ui/computer/map_fixture.h"
#include "common/units.h"

namespace {

using maptest::kCameraZ;
using striptest::gStrips;


// Only slots 0 and 19 are named, so a sprite lookup by name can succeed only for these.
ComputerMenuResource MapResource() {
    ComputerMenuResource r{};
    r.apzHilightName[0] = "COMPUTER:h_player.spr";
    r.apzHilightName[19] = "COMPUTER:h_b.spr";
    return r;
}
// Kept at namespace scope because the table's function returns its address, and gHilight refers
// into its slot 19.
ComputerMenuResource kResource = MapResource();
// The bomb target's highlight, loaded for each test.
QSprite& gHilight = kResource.atHilight[19];
// The three functions give the bomb highlight's name, the resource above, and 0 for any integer.
constexpr ComputerMenuTable kMenu = {
    [] { return "COMPUTER:h_b.spr"; },
    []() -> const ComputerMenuResource* { return &kResource; },
    [](int32_t) { return 0; },
};

class ComputerHilightTest : public maptest::MapTest {
protected:
    void SetUp() override {
        MapTest::SetUp();
        ComputerMenu_SetTable(&kMenu);
        // A single 16 x 8 frame, so a drawn strip's first vertex lies 8 left of and 4 above the
        // projected point.
        QSprite_Alloc(&gHilight, 1, 0, 16, 8, 0, 1, 0);
        QSprite_InitFrame(&gHilight, 0, 0, 16, 8, 0, 0, 16, 0, 0.0f, 0.0f, 1.0f, 1.0f);
    }
    void TearDown() override {
        // Undoes SetUp in reverse order: frees the sprite, then removes the table before the base
        // teardown.
        QSprite_DeAlloc(&gHilight);
        ComputerMenu_SetTable(nullptr);
        MapTest::TearDown();
    }
    static std::vector<int32_t> Ids(ComputerHilight* m) {
        // Only the first nTaskID entries are valid ids.
        return std::vector<int32_t>(m->anTaskID, m->anTaskID + m->nTaskID);
    }
    // A positioned level task (a map limit) with that id.
    QTask* Target(int32_t id, const Real64x3& at) {
        QTask* task = WithId(DefineComputerLimit_GetQTaskType(), id);
        reinterpret_cast<DefineComputerLimit*>(task)->tArea.tPos = at;
        return task;
    }
    // Frees any earlier source and stores a copy with its terminator; Update must run before the
    // new text takes effect.
    static void SetExpression(LevelExpression* e, const char* text) {
        if (e->zSource) Mem_DeAlloc(e->zSource);
        e->zSource = static_cast<char*>(Mem_Alloc(std::strlen(text) + 1));
        std::memcpy(e->zSource, text, std::strlen(text) + 1);
    }
};

TEST_F(ComputerHilightTest, IdTextsGiveTheIdsNamedAndRanges) {
    std::vector<int32_t> upTo64;
    // "1-100" stops at 64 ids, giving 1 through 64.
    for (int32_t i = 1; i <= 64; ++i) upTo64.push_back(i);
    const struct {
        const char* text;
        std::vector<int32_t> ids;
    } cases[] = {
        {"3 7-10 12", {3, 7, 8, 9, 10, 12}},
        {"-5", {5}},
        {"4-,6", {4, 6}},  // the comma cancels the range
        {"0", {0}},
        {"007", {7}},
        {"1-100", upTo64},
        {"", {}},
        {"9-3", {9, 3}},
        {"99999999999999", {999999999}},  // a long run saturates instead of overflowing
    };
    ComputerHilight* m = Marker();
    for (const auto& c : cases) {
        // Bounded by zTaskID's size; ComputerHilight_ExtractTaskID rebuilds the id list from this
        // text each time.
        std::snprintf(m->zTaskID, sizeof m->zTaskID, "%s", c.text);
        ComputerHilight_ExtractTaskID(&m->tQTask);
        EXPECT_EQ(Ids(m), c.ids) << c.text;
    }
}

TEST_F(ComputerHilightTest, MarkerAndColourTextsParseAsScriptExpressions) {
    // Named constants and plain numbers both parse. Text that fails to parse leaves 0 for both
    // fields, a red box.
    const struct {
        const char* marker;
        const char* colour;
        int32_t eMarker, eColour;
    } cases[] = {
        {"MARKER_NONE", "MARKER_COLOR_NONE", -1, -1},
        {"MARKER_BOX", "MARKER_COLOR_BLUE", 0, 4},
        {"3", "MARKER_COLOR_YELLOW", 3, 1},
        {"no such name", "((", 0, 0},  // a text that does not parse: a red box
    };
    ComputerHilight* m = Marker();
    for (const auto& c : cases) {
        std::strcpy(m->zMarker, c.marker);
        std::strcpy(m->zMarkerColor, c.colour);
        Update(&m->tQTask);
        EXPECT_EQ(m->eMarker, c.eMarker) << c.marker;
        EXPECT_EQ(m->eMarkerColor, c.eColour) << c.colour;
    }
    // A new marker starts as MARKER_NONE (-1), objective -1 and hidden.
    ComputerHilight* fresh = Marker();
    EXPECT_STREQ(fresh->zMarker, "MARKER_NONE");
    EXPECT_EQ(fresh->eMarker, -1);
    EXPECT_EQ(fresh->nObjective, -1);
    EXPECT_EQ(fresh->isVisible, 0);
}

TEST_F(ComputerHilightTest, AMarkerWithoutIdsDrawsItsSpriteAtItsOwnPlaceOnlyWhenItHasOne) {
    striptest::StripRecorder recorder;
    ComputerHilight* m = Marker();
    // Screen y is flipped, which is why ScreenY is given -5 m for a marker at y = 5 m.
    m->tPos = Real64x3{10 * M, 5 * M, 0.0};
    m->isVisible = 1;
    // Visible but without a sprite, the marker draws nothing.
    DrawPass(COMPUTEROBJECT_DRAW_ALL);
    EXPECT_TRUE(gStrips.empty());

    ComputerHilight_SetSprite(&m->tQTask, "COMPUTER:h_b.spr");
    EXPECT_EQ(m->ptSprite, &gHilight);
    gStrips.clear();
    DrawPass(COMPUTEROBJECT_DRAW_HILIGHTS);
    ASSERT_EQ(gStrips.size(), 1u);
    EXPECT_FLOAT_EQ(gStrips[0].atVertex[0].fX, maptest::ScreenX(10 * M, maptest::kGroundDepth) - 8.0f);
    EXPECT_FLOAT_EQ(gStrips[0].atVertex[0].fY, maptest::ScreenY(-5 * M, maptest::kGroundDepth) - 4.0f);

    // Given an objective's position, it hangs 2 m above it.
    const Real64x3 objective{10 * M, 5 * M, 0.0};
    ComputerHilight_SetObjectivePos(&m->tQTask, &objective);
    // Stored 2 m above the given point, so the drawn depth below is kGroundDepth minus 2 m.
    EXPECT_DOUBLE_EQ(ComputerHilight_GetObjectivePos(&m->tQTask)->z, 2 * M);
    gStrips.clear();
    DrawPass(COMPUTEROBJECT_DRAW_HILIGHTS);
    ASSERT_EQ(gStrips.size(), 1u);
    EXPECT_FLOAT_EQ(gStrips[0].atVertex[0].fX, maptest::ScreenX(10 * M, maptest::kGroundDepth - 2 * M) - 8.0f);

    // Hidden, or left out of the pass's groups: nothing.
    gStrips.clear();
    // A pass without the highlight group draws nothing, and neither does a hidden marker in a full
    // pass.
    DrawPass(COMPUTEROBJECT_DRAW_ALL & ~COMPUTEROBJECT_DRAW_HILIGHTS);
    m->isVisible = 0;
    DrawPass(COMPUTEROBJECT_DRAW_ALL);
    EXPECT_TRUE(gStrips.empty());
}

TEST_F(ComputerHilightTest, AnUnknownSpriteNameMakesAVisibleMarkerWithoutSprite) {
    ComputerHilight* m = Marker();
    // The marker turns visible and keeps the name even though no sprite is found.
    ComputerHilight_SetSprite(&m->tQTask, "COMPUTER:h_nothing.spr");
    EXPECT_EQ(m->isVisible, 1);
    EXPECT_EQ(m->ptSprite, nullptr);
    ASSERT_NE(m->pzSprite, nullptr);
    EXPECT_STREQ(m->pzSprite, "COMPUTER:h_nothing.spr");
    // The name is the marker's own copy: a name the caller keeps is not freed.
    char name[] = "COMPUTER:h_b.spr";
    // Resetting to a found name swaps in a copy; the caller's array is not stored.
    ComputerHilight_SetSprite(&m->tQTask, name);
    EXPECT_NE(m->pzSprite, name);
    EXPECT_EQ(m->ptSprite, &gHilight);
    // A name set in the level file is looked up when the data is updated.
    ComputerHilight* placed = Marker();
    const size_t n = std::strlen(name) + 1;
    // Set directly, as level data would be, so only Update resolves it to gHilight.
    placed->pzSprite = static_cast<char*>(Mem_Alloc(n));
    std::memcpy(placed->pzSprite, name, n);
    Update(&placed->tQTask);
    EXPECT_EQ(placed->ptSprite, &gHilight);
}

TEST_F(ComputerHilightTest, AMarkerHandsItsLookToTheTasksItNamesOnce) {
    striptest::StripRecorder recorder;
    // Two markers naming each other, and one naming itself.
    ComputerHilight* a = Marker("", -1, 21);
    ComputerHilight* b = Marker("21", -1, 22);
    std::strcpy(a->zTaskID, "22 21");
    Update(&a->tQTask);
    ComputerHilight* self = Marker("23", -1, 23);
    a->isVisible = b->isVisible = self->isVisible = 1;
    DrawPass(COMPUTEROBJECT_DRAW_HILIGHTS);
    EXPECT_EQ(a->isDrawing, 0);
    EXPECT_EQ(self->isDrawing, 0);
    EXPECT_TRUE(gStrips.empty());
}

TEST_F(ComputerHilightTest, TwoMarkersOfAnObjectiveReportTheirTargetsInOrder) {
    Target(31, Real64x3{1 * M, 2 * M, 3 * M});
    Target(32, Real64x3{4 * M, 5 * M, 6 * M});
    // Objective 2's markers name 31 and "32 31"; the marker naming 77 matches no task. The count
    // is 2, first gets 31's position and further gets 32's, the first id of the next marker.
    Marker("31", 2);
    Marker("1", 3);  // another objective
    Marker("32 31", 2);
    Marker("77", 2);  // names no task: passed over
    Real64x3 first{}, further{};
    EXPECT_EQ(ComputerHilight_GetEnumObjectivePos(&first, &further, 2), 2);
    EXPECT_DOUBLE_EQ(first.x, 1 * M);
    EXPECT_DOUBLE_EQ(first.z, 3 * M);
    EXPECT_DOUBLE_EQ(further.x, 4 * M);
    EXPECT_DOUBLE_EQ(further.y, 5 * M);
    // An objective with no markers reports 0.
    EXPECT_EQ(ComputerHilight_GetEnumObjectivePos(&first, &further, 4), 0);
}

// A marker naming no task reports where it stands itself, not whatever the
// first id slot held before.
TEST_F(ComputerHilightTest, AMarkerWithNoIdsReportsItsOwnPosition) {
    Target(31, Real64x3{1 * M, 2 * M, 3 * M});
    ComputerHilight* m = Marker("31", 1);
    // Emptying the ids makes the marker report its own position, raised 2 m.
    std::strcpy(m->zTaskID, "");
    Update(&m->tQTask);
    const Real64x3 at{7 * M, 8 * M, 0.0};
    ComputerHilight_SetObjectivePos(&m->tQTask, &at);
    Real64x3 first{};
    EXPECT_EQ(ComputerHilight_GetEnumObjectivePos(&first, nullptr, 1), 1);
    EXPECT_DOUBLE_EQ(first.x, 7 * M);
    EXPECT_DOUBLE_EQ(first.z, 2 * M);
}

TEST_F(ComputerHilightTest, A33rdMarkerIsLeftOffTheListWithAWarning) {
    std::vector<ComputerHilight*> markers;
    // Thirty-three markers on objective 5. The list keeps COMPUTERHILIGHT_MAX_MARKERS and warns
    // once, and only the listed ones are counted (32).
    for (int32_t i = 0; i < 33; ++i) markers.push_back(Marker("", 5));
    EXPECT_EQ(QTaskList_GetCount(ComputerHilight_GetQTaskList()), COMPUTERHILIGHT_MAX_MARKERS);
    EXPECT_EQ(maptest::gWarnings.size(), 1u);
    uint32_t index = 0;
    EXPECT_FALSE(QTaskList_IsQTaskRegistered(ComputerHilight_GetQTaskList(), &index, &markers[32]->tQTask));
    EXPECT_EQ(ComputerHilight_GetEnumObjectivePos(nullptr, nullptr, 5), 32);
    // Deleting it leaves the listed ones; a freed place takes the next.
    QTask_Delete(&markers[32]->tQTask);
    QTask_Delete(&markers[0]->tQTask);
    EXPECT_EQ(QTaskList_GetCount(ComputerHilight_GetQTaskList()), 31u);
    Marker("", 5);
    EXPECT_EQ(QTaskList_GetCount(ComputerHilight_GetQTaskList()), 32u);
    EXPECT_EQ(maptest::gWarnings.size(), 1u);
}

TEST_F(ComputerHilightTest, VisibilityFollowsTheExpressionWhileOneIsDefined) {
    ComputerHilight* m = Marker();
    // An empty name makes the marker visible; with no expression, a run leaves it at 1.
    ComputerHilight_SetSprite(&m->tQTask, "");
    QTask_TriggerQTaskEventNoContext(&m->tQTask, QTASK_EVENT_RUN);
    EXPECT_EQ(m->isVisible, 1);  // no expression: as it was set
    SetExpression(&m->tHilightExpression, "0");
    Update(&m->tQTask);
    QTask_TriggerQTaskEventNoContext(&m->tQTask, QTASK_EVENT_RUN);
    EXPECT_EQ(m->isVisible, 0);
    // "2.9" is stored as 2, so visibility holds the truncated integer, not only 0 or 1.
    SetExpression(&m->tHilightExpression, "2.9");
    Update(&m->tQTask);
    QTask_TriggerQTaskEventNoContext(&m->tQTask, QTASK_EVENT_RUN);
    EXPECT_EQ(m->isVisible, 2);
}

TEST_F(ComputerHilightTest, DeletingOneOfTwoLimitsLeavesNone) {
    EXPECT_EQ(DefineComputerLimit_GetLimit(), nullptr);
    // Each new limit replaces the current one (x = 2 m). Deleting either leaves no limit in force.
    QTask* first = Target(-1, Real64x3{1 * M, 0.0, 0.0});
    QTask* second = Target(-1, Real64x3{2 * M, 0.0, 0.0});
    ASSERT_NE(DefineComputerLimit_GetLimit(), nullptr);
    EXPECT_DOUBLE_EQ(DefineComputerLimit_GetLimit()->tPos.x, 2 * M);
    QTask_Delete(first);
    EXPECT_EQ(DefineComputerLimit_GetLimit(), nullptr);
    QTask_Delete(second);
    EXPECT_EQ(DefineComputerLimit_GetLimit(), nullptr);
}

TEST_F(ComputerHilightTest, AnObjectivesTaskTurningInvalidServesItsLastFlags) {
    QTask* task = WithId(DefineComputerObjective_GetQTaskType(), -1);
    auto* d = reinterpret_cast<DefineComputerObjective*>(task);
    // Unused objective slots start with link id -1, and nothing is served before the task is valid
    // and has run.
    EXPECT_EQ(d->atObjective[7].nLinkID, -1);
    EXPECT_EQ(DefineComputerObjective_GetObjective(0), nullptr);
    SetExpression(&d->tValidExpression, "1");
    SetExpression(&d->atObjective[0].tCompleteExpression, "1");
    // Only the low 8 bits count: 257 reads as true and 256 as false.
    SetExpression(&d->atObjective[1].tFailedExpression, "257");
    SetExpression(&d->atObjective[2].tCompleteExpression, "256");  // low 8 bits: false
    Update(task);
    QTask_TriggerQTaskEventNoContext(task, QTASK_EVENT_RUN);
    ASSERT_NE(DefineComputerObjective_GetObjective(0), nullptr);
    EXPECT_EQ(DefineComputerObjective_GetObjective(0)->isComplete, 1);
    EXPECT_EQ(DefineComputerObjective_GetObjective(1)->isFailed, 1);
    EXPECT_EQ(DefineComputerObjective_GetObjective(2)->isComplete, 0);
    // Only slots 0 to 7 exist, so 8 gives null.
    EXPECT_EQ(DefineComputerObjective_GetObjective(8), nullptr);
    EXPECT_EQ(DefineComputerObjective_GetInactiveObjective(0), nullptr);

    // Turned invalid, the task still serves its last flags (slot 0 stays complete despite "0"),
    // and the inactive lookup returns the same entry; deleting the task clears both.
    SetExpression(&d->tValidExpression, "0");
    SetExpression(&d->atObjective[0].tCompleteExpression, "0");
    Update(task);
    QTask_TriggerQTaskEventNoContext(task, QTASK_EVENT_RUN);
    ASSERT_NE(DefineComputerObjective_GetObjective(0), nullptr);
    EXPECT_EQ(DefineComputerObjective_GetObjective(0)->isComplete, 1);
    EXPECT_EQ(DefineComputerObjective_GetInactiveObjective(0), DefineComputerObjective_GetObjective(0));
    QTask_Delete(task);
    EXPECT_EQ(DefineComputerObjective_GetObjective(0), nullptr);
    EXPECT_EQ(DefineComputerObjective_GetInactiveObjective(0), nullptr);
}

TEST_F(ComputerHilightTest, ANetworkDrawWithoutTheLocalPlayersClientDrawsTheRest) {
    striptest::StripRecorder recorder;
    // In multiplayer, with no local player's client, the marker is still drawn once.
    GameState_SetGameMode(GAME_GAMEMODE_MULTIPLAYER);
    ComputerHilight* m = Marker();
    ComputerHilight_SetSprite(&m->tQTask, "COMPUTER:h_b.spr");
    DrawPass(COMPUTEROBJECT_DRAW_ALL);
    EXPECT_EQ(gStrips.size(), 1u);
}

TEST_F(ComputerHilightTest, TheLevelsParametersNameTheFields) {
    ComputerHilight* m = Marker();
    ParameterList* list = nullptr;
    QTask_TriggerQTaskEvent(&m->tQTask, ParameterList_GetGetParameterListQTaskEvent(), &list);
    ASSERT_NE(list, nullptr);
    // Nine parameters for a marker and 33 for the objectives task.
    EXPECT_EQ(list->nCount, 9);
    QTask* objectives = WithId(DefineComputerObjective_GetQTaskType(), -1);
    QTask_TriggerQTaskEvent(objectives, ParameterList_GetGetParameterListQTaskEvent(), &list);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->nCount, 33);
    // Parameter names count objectives from 1, so "Objective 8" maps to atObjective[7].
    const ParameterListItem* item = ParameterList_GetParameterListItem(list, "Objective 8 Failed Expression");
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->nOffset, static_cast<int32_t>(offsetof(DefineComputerObjective, atObjective[7].tFailedExpression)));
}

}  // namespace
