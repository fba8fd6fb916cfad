// The effect modules' tests: the start-up chain with a world of the test's
// own that the game state answers as the running game's world, and a wall
// across that world at y = wall that every crossing line hits.
#pragma once
#include <gtest/gtest.h>

#include <vector>

#include "common/chain_fixture.h"
#include "level/gamestate.h"
#include "level/parameterlist.h"
#include "world/dyncubeobj.h"
#include "world/world.h"
#include "world/worldquery.h"

namespace effectstest {

inline World* g_world = nullptr;
inline double g_wallY = 0.0;
// The lines of each trace query that reached the wall.
inline std::vector<int32_t> g_wallQueries;

inline void* WallTrace(QTask* task, void* context) {
    auto* r = static_cast<TraceLinesRequest*>(context);
    g_wallQueries.push_back(r->nLines);
    for (int32_t i = 0; i < r->nLines; ++i) {
        const Real64x3 &a = r->ptFrom[i], &b = r->ptTo[i];
        if ((a.y - g_wallY) * (b.y - g_wallY) > 0 || a.y == b.y) continue;
        const double s = (g_wallY - a.y) / (b.y - a.y);
        TraceLinesResult& res = r->ptResults[i];
        res.ptHitObject = task;
        res.isHit = 1;
        res.vHitPoint = Real64x3{a.x + (b.x - a.x) * s, g_wallY, a.z + (b.z - a.z) * s};
    }
    return nullptr;
}

// A running game that is only a world.
inline GameStateTable WorldGame() {
    GameStateTable table = *GameState_GetNeutralTable();
    table.pfGetWorld = [] { return g_world; };
    return table;
}
inline const GameStateTable kWorldGame = WorldGame();

class EffectsTest : public vaq2test::ChainFixture {
protected:
    void SetUp() override {
        ChainFixture::SetUp();
        g_world = world_ = World_New(2000);
        GameState_InstallTable(&kWorldGame);
        g_wallQueries.clear();
    }
    void TearDown() override {
        for (QTask* t : owned_) QTask_Delete(t);
        if (wall_) {
            World_RemoveDynCubeObj(world_, wall_);
            QTask_Delete(wall_);
            QTask_DeleteQTaskType(wallType_);
        }
        GameState_InstallTable(nullptr);
        World_Delete(world_);
        g_world = world_ = nullptr;
        ChainFixture::TearDown();
    }
    // The wall at y; it stands in the whole world.
    void Wall(double y) {
        g_wallY = y;
        wallType_ = QTask_NewQTaskType("TestWall", sizeof(DynCubeObj), DynCubeObj_GetQTaskType(), 0);
        QTask_LinkQTaskEventHandlerFn(wallType_, QTASK_EVENT_TRACE_LINES, WallTrace);
        wall_ = QTask_NewFn(nullptr, wallType_, nullptr);
        World_InitDynCubeObj(wall_);
        const Real64x3 at{0, 0, 0};
        World_RegisterDynCubeObjFirstTimeRadius(world_, wall_, &at, 1.0e6f, DYNCUBEOBJ_REGISTRATION_CLASS);
    }
    static void Run(QTask* task, int32_t n = 1) {
        for (int32_t i = 0; i < n; ++i) QTask_TriggerQTaskEventNoContext(task, QTASK_EVENT_RUN);
    }
    static void Update(QTask* task) {
        int32_t notLoading = 0;
        QTask_TriggerQTaskEvent(task, ParameterList_GetUpdateInternalDataQTaskEvent(), &notLoading);
    }
    bool InManualList(const QTask* task) const {
        for (const DynCubeObj* o = world_->ptFirstManualObj; o; o = o->ptNext)
            if (&o->tQObj.tQTask == task) return true;
        return false;
    }

    World* world_ = nullptr;
    QTaskType wallType_ = QTASK_TYPE_UNDEFINED;
    QTask* wall_ = nullptr;
    std::vector<QTask*> owned_;  // deleted at the end of the test
};

}  // namespace effectstest
