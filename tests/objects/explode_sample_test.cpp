// The sample mission's explodable crate and the mine field that breaks it,
// run in the hosted game and carried through save games, and its terminal and
// timed objective.
#include <gtest/gtest.h>

#include "common/sample_game_fixture.h"
#include "level/level.h"
#include "game/savegame.h"
#include "models/modelobj.h"
#include "models/mtp.h"
#include "objects/explodeobject.h"
#include "objects/generictba.h"
#include "objects/minefield.h"
#include "objects/terminal.h"

namespace {

using ExplodeSampleTest = vaq2test::SampleGameFixture;

// Raises the run event on the level's dynamic task n times, one game tick each.
void Tick(int32_t n) {
    for (int32_t i = 0; i < n; ++i) QTask_TriggerQTaskEventNoContext(Level_GetDynamicQTask(), QTASK_EVENT_RUN);
}

bool Save(const char* path) {
    // Saves the whole level task to path; returns true only when the call returns 1.
    const SaveGameInfo info{SAVEGAME_VERSION, 101, 0, 1};
    return SaveGame_Create(path, Level_GetLevelQTask(), &info, nullptr) == 1;
}

bool Load(const char* path) {
    // Reads a save back into the current level; the header read into read is not checked.
    SaveGameInfo read{};
    return SaveGame_Load(&read, path, Level_GetLevelQTask()) == 1;
}

// The crate (25) and mine field (26) come from the sample mission. The first save is taken after
// 100 quiet ticks, the second once the crate explodes within 300 more. Loading each save brings
// back the matching model and mine-field delay.
TEST_F(ExplodeSampleTest, TheMineFieldBreaksTheCrateAndSaveGamesKeepEitherState) {
    QTask* crate = Level_GetQTaskFromLevelQTaskID(25);
    QTask* field = Level_GetQTaskFromLevelQTaskID(26);
    ASSERT_NE(crate, nullptr);
    ASSERT_NE(field, nullptr);
    ASSERT_EQ(crate->nType, ExplodeObject_GetQTaskType());
    ASSERT_EQ(field->nType, MineField_GetQTaskType());
    ExplodeObject* e = ExplodeObject_Get(crate);
    const LODVirModel* intact = MTP_GetLODVirModelExists("box");
    const LODVirModel* destroyed = MTP_GetLODVirModelExists("pallet");
    ASSERT_NE(intact, nullptr);
    ASSERT_NE(destroyed, nullptr);
    EXPECT_EQ(ModelObj_Get(crate)->ptLODVirModel, intact);
    EXPECT_EQ(e->fThreshold, 1.0f);

    Tick(100);
    EXPECT_FALSE(e->isExploded);
    ASSERT_TRUE(Save("intact.vaq2save"));
    int32_t runs = 0;
    while (!e->isExploded && runs < 300) {
        Tick(1);
        ++runs;
    }
    ASSERT_TRUE(e->isExploded) << "the mine field's explosion breaks the crate";
    EXPECT_EQ(ModelObj_Get(crate)->ptLODVirModel, destroyed);
    EXPECT_LT(MineField_Get(field)->nDelayBetweenExplosions, -1) << "the field is spent";
    ASSERT_TRUE(Save("broken.vaq2save"));

    ASSERT_TRUE(Load("intact.vaq2save"));
    EXPECT_FALSE(e->isExploded);
    EXPECT_EQ(ModelObj_Get(crate)->ptLODVirModel, intact);
    EXPECT_EQ(MineField_Get(field)->nDelayBetweenExplosions, 0);

    ASSERT_TRUE(Load("broken.vaq2save"));
    EXPECT_TRUE(e->isExploded);
    EXPECT_EQ(ModelObj_Get(crate)->ptLODVirModel, destroyed);
    EXPECT_LT(MineField_Get(field)->nDelayBetweenExplosions, -1);
    // Setting nDelay and ticking once shows that a restored broken crate is no longer run.
    e->nDelay = 5;
    Tick(1);
    EXPECT_EQ(e->nDelay, 5) << "a restored broken crate runs no more";
}

// The terminal is active after five ticks, past its 4.0 activate time. The hack and finish reports
// made between ticks show only after the next tick. On that tick the objective also switches to
// the pallet model and goes inactive.
TEST_F(ExplodeSampleTest, TheTerminalAndTheTimedObjectiveTakeTheirReportsOnTheNextTick) {
    QTask* terminal = Level_GetQTaskFromLevelQTaskID(27);
    QTask* objective = Level_GetQTaskFromLevelQTaskID(28);
    ASSERT_NE(terminal, nullptr);
    ASSERT_NE(objective, nullptr);
    ASSERT_EQ(terminal->nType, Terminal_GetQTaskType());
    ASSERT_EQ(objective->nType, GenericTBA_GetQTaskType());
    EXPECT_EQ(Terminal_GetActivateTime(terminal), 4.0f);
    Tick(5);
    EXPECT_TRUE(Terminal_Get(terminal)->isActive);
    Terminal_Hacked(terminal, 0);
    GenericTBA_SetFinished(objective, 0);
    Tick(1);
    EXPECT_TRUE(Terminal_Get(terminal)->isHacked);
    EXPECT_TRUE(GenericTBA_Get(objective)->isFinished);
    EXPECT_EQ(ModelObj_Get(objective)->ptLODVirModel, MTP_GetLODVirModelExists("pallet"));
    EXPECT_FALSE(GenericTBA_Get(objective)->isActive);
}

}  // namespace
