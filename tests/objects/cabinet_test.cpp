// Cabinets and their drawers: the search's time and offer, the drawers that
// slide open and shut as the searcher's animation says or jump shut when he
// is interrupted, a restore that puts them at their saved end, and a drawer
// model the level names but nobody made.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "level/serialize.h"
#include "humans/human.h"
#include "humans/player/humanplayer.h"
#include "humans/player/humanplayer_states.h"
#include "models/magicobj.h"
#include "models/modelobj.h"
#include "objects/cabinet.h"
#include "script/script.h"
#include "activatable_fixture.h"
#include "common/units.h"

namespace vaq2test {
namespace {


class CabinetTest : public ActivationTest {
protected:
    void SetUp() override {
        ActivationTest::SetUp();
        DefineDrawer("lamp");
    }
    void TearDown() override {
        QTask_DeleteChildren(static_);
        QTask_DeleteChildren(dynamic_);
        RemoveDrawer();
        ActivationTest::TearDown();
    }
    static void RemoveDrawer() {
        if (MagicObjType* entry = MagicObj_GetMagicObjType("fan")) MagicObj_RemoveMagicObjType(entry);
    }
    // The crate's two "fan" points carry drawers of the model.
    static void DefineDrawer(const std::string& model) {
        RemoveDrawer();
        Script_ParseLineInt32(("DefineMagicObj(\"fan\", \"" + model + "\", TASKTYPE_DRAWER)").c_str());
    }
    // A cabinet (the crate) at (x, y) turned by the angle.
    QTask* New(double x = 0.0, double y = 0.0, float angle = 0.0f, QTask* parent = nullptr, int32_t id = -1) {
        if (!parent) parent = static_;
        QTask* t = id >= 0 ? NewWithId(parent, Cabinet_GetQTaskType(), id)
                           : QTask_NewFn(parent, Cabinet_GetQTaskType(), nullptr);
        Cabinet* c = Cabinet_Get(t);
        c->vPosition = Real64x3{x, y, 0.0};
        c->fAngle = angle;
        std::strcpy(c->zModel, "crate");
        Update(t);
        return t;
    }
    static std::vector<QTask*> Drawers(QTask* cabinet) {
        std::vector<QTask*> out;
        QTask* container = ModelObj_Get(cabinet)->ptContainer;
        for (QTask* c = container ? QTask_GetFirstChildOfType(container, Drawer_GetQTaskType()) : nullptr; c;
             c = QTask_GetNextSiblingOfType(c, Drawer_GetQTaskType()))
            out.push_back(c);
        return out;
    }
    // How far each drawer stands from where it is shut.
    static std::vector<double> Openings(QTask* cabinet) {
        std::vector<double> out;
        for (QTask* d : Drawers(cabinet)) {
            const Real64x3& at = PositionOf(d);
            const Real64x3& shut = Drawer_Get(d)->vClosed;
            out.push_back(std::hypot(at.x - shut.x, at.y - shut.y, at.z - shut.z));
        }
        return out;
    }
    // Both drawers stand that far open.
    static void ExpectOpen(QTask* cabinet, double opening, const char* what = "") {
        const std::vector<double> openings = Openings(cabinet);
        ASSERT_EQ(openings.size(), 2u) << what;
        for (double d : openings) EXPECT_NEAR(d, opening, 1e-3) << what;
    }
};

TEST_F(CabinetTest, ASearchTakes90TicksAndItsDrawersSlideAlongTheirOwnAxis) {
    QTask* t = New(0, 0, REAL32_PI / 2);
    EXPECT_EQ(Kind(t), 3);
    EXPECT_EQ(Cabinet_GetActivateTime(t) * 30.0f, 90.0f);
    EXPECT_STREQ(Cabinet_GetActivateSound(t), "tba_searchcab");
    const std::vector<QTask*> drawers = Drawers(t);
    ASSERT_EQ(drawers.size(), 2u);
    EXPECT_EQ(Drawer_Get(drawers[0])->ptCabinet, t);
    ExpectOpen(t, 0.0);
    // Turned a quarter, the crate's point at +x m stands at +y, its drawer's y axis along -x.
    ExpectNear(Drawer_Get(drawers[0])->vClosed, Real64x3{0, M, 0});

    Cabinet_OpenDrawer(t);
    Tick(t);
    ExpectOpen(t, 819.2);
    ExpectNear(PositionOf(drawers[0]), Real64x3{-819.2, M, 0});
    EXPECT_EQ(Cabinet_Get(t)->isDrawerMoving, 0) << "the slide ends in one run";
    Cabinet_CloseDrawer(t);
    Tick(t);
    ExpectOpen(t, 0.0);
    EXPECT_EQ(Cabinet_Get(t)->isSearched, 0);
    Cabinet_Searched(t);
    EXPECT_EQ(Cabinet_Get(t)->isSearched, 1);
    EXPECT_EQ(Offered(t, 0, M), nullptr) << "turned, its front faces -x";
}

TEST_F(CabinetTest, AnInterruptedSearchLeavesItUnsearchedWithEveryDrawerShut) {
    QTask* t = New();
    Cabinet_OpenDrawer(t);
    Tick(t);
    ExpectOpen(t, 819.2);
    Cabinet_ShutDrawer(t);
    Tick(t);
    ExpectOpen(t, 0.0, "both drawers, not only the first");
    EXPECT_EQ(Cabinet_Get(t)->isSearched, 0);
    EXPECT_EQ(Cabinet_Get(t)->isSnapShut, 0);
    Tick(t, 3);
    ExpectOpen(t, 0.0);
}

// Through the searching player's own state: held to the end, the search
// ends in its 90th run; let go after 30 runs (past the grace ticks), it ends
// in the next run, unsearched, with the drawers jumped shut.
TEST_F(CabinetTest, APlayersSearchEndsInItsNinetiethRunAndALetGoLeavesItUnsearchedAndShut) {
    QTask* t = New();
    ModelObjCreateRecord record{};
    record.ptWorld = world_;
    const Real64x3 front{0, M, 0};
    QTask* player = HumanPlayer_New(dynamic_, &front, 0.0f, nullptr, 0, &record);
    ASSERT_NE(player, nullptr);
    Human* h = Human_Get(player);
    h->isActive = 1;
    h->isDead = 0;
    const struct {
        int32_t nHeld;  // runs with activate held
        bool isSearched;
        int32_t nRuns;
    } cases[] = {{1000, true, 90}, {30, false, 31}};
    for (const auto& c : cases) {
        Cabinet_Get(t)->isSearched = 0;
        Cabinet_OpenDrawer(t);
        Tick(t);
        Human_SetActivateTask(player, t);
        HumanPlayer_ChangeState(&h->tState, HUMANPLAYER_STATE_ACTIVATE_CABINET, player);
        int32_t runs = 0;
        while (runs < 200 && h->tState.nStateState == HUMANPLAYER_STATE_ACTIVATE_CABINET) {
            const bool isHeld = runs < c.nHeld;
            EXPECT_EQ(Cabinet_Get(t)->isSearched, 0) << "before run " << runs + 1;
            h->avChannel[HUMANPLAYER_CHANNEL_ACTIVATE] = isHeld ? 1.0f : 0.0f;
            h->tState.bStateSignal = HUMANPLAYER_SIGNAL_ON_GROUND | (isHeld ? HUMANPLAYER_SIGNAL_ACTIVATE : 0u);
            h->tState.pfState(&h->tState, player);
            ++runs;
        }
        Tick(t);
        EXPECT_EQ(Cabinet_Get(t)->isSearched, c.isSearched ? 1 : 0) << c.nHeld;
        EXPECT_EQ(runs, c.nRuns) << c.nHeld;
        if (!c.isSearched) ExpectOpen(t, 0.0, "let go");
        EXPECT_NE(h->tState.nStateState, HUMANPLAYER_STATE_ACTIVATE_CABINET);
    }
}

TEST_F(CabinetTest, ACabinetRestoredAfterAnInterruptedSearchKeepsItsDrawersShut) {
    QTask* t = New(0, 0, 0.0f, dynamic_, 35);  // saved: a dynamic object with an id
    Cabinet_OpenDrawer(t);
    Tick(t);
    Cabinet_ShutDrawer(t);
    Tick(t);
    Serialize_Serialize("interrupted.qsc", level_);
    Serialize_DeSerialize("interrupted.qsc", level_);
    Tick(t);
    ExpectOpen(t, 0.0, "the jump shut ended the opening");
}

TEST_F(CabinetTest, ItIsInUseWhileActivatedAndOfferedSearchedOrNotAndHitsLeaveItAlone) {
    QTask* t = New();
    flow_->nTick = 10;
    QTask_TriggerQTaskEvent(t, GameFunctions_GetActivateQTaskEvent(), nullptr);
    RunAt(t, 12);
    EXPECT_EQ(Cabinet_Get(t)->isInUse, 1);
    RunAt(t, 13);
    EXPECT_EQ(Cabinet_Get(t)->isInUse, 0);
    const Real64x3 before = PositionOf(t);
    WeaponHitInfo hit{};
    hit.fDamage = 100.0f;
    QTask_TriggerQTaskEvent(t, GameFunctions_GetWeaponHitQTaskEvent(), &hit);
    Tick(t);
    ExpectNear(PositionOf(t), before);
    EXPECT_EQ(Offered(t, 0, M), t);
    EXPECT_EQ(Offered(t, 0, -M), nullptr) << "behind it";
    Cabinet_Searched(t);
    EXPECT_EQ(Offered(t, 0, M), t) << "searched, it is still offered";
}

TEST_F(CabinetTest, ARestoreWhileADrawerSlidesPutsItAtThatEndOnTheNextRun) {
    QTask* t = New(0, 0, 0.0f, dynamic_, 34);  // saved: a dynamic object with an id
    Cabinet* c = Cabinet_Get(t);
    const struct {
        void (*fMove)(QTask*);
        double vOpening;
    } cases[] = {{Cabinet_OpenDrawer, 819.2}, {Cabinet_CloseDrawer, 0.0}};
    int32_t n = 0;
    for (const auto& k : cases) {
        const std::string file = "cabinet" + std::to_string(++n) + ".qsc";
        k.fMove(t);
        Serialize_Serialize(file.c_str(), level_);
        // As it stood before the save: the other end, nothing moving.
        c->isOpenDrawer = c->isCloseDrawer = c->isDrawerMoving = 0;
        for (QTask* d : Drawers(t)) Drawer_Get(d)->vSlide.y = k.vOpening > 0 ? 0.0f : 819.2f;
        Serialize_DeSerialize(file.c_str(), level_);
        Tick(t);
        ExpectOpen(t, k.vOpening, file.c_str());
    }
}

TEST_F(CabinetTest, ADrawerWhoseModelIsMissingEndsTheGame) {
    DefineDrawer("nosuchmodel");
    EXPECT_EXIT(New(), ::testing::ExitedWithCode(1), "VirModel \"nosuchmodel\" not available");
}

}  // namespace
}  // namespace vaq2test
