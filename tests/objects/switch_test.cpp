// Switches: one toggle per press whatever the repeats within its pressed
// ticks, the model each state shows, the sound chosen by model, hits that
// break it, where a player is offered it and what a restore shows.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "common/chain_fixture.h"
#include "level/level.h"
#include "level/serialize.h"
#include "multiplayer/netmanager.h"
#include "objects/activation.h"
#include "objects/claim_fixture.h"
#include "objects/switch.h"
#include "activatable_fixture.h"
#include "common/units.h"

namespace vaq2test {
namespace {


// Switches are tested through the shared activation fixture's Kind, Offered, RunAt and Tick
// helpers.
class SwitchTest : public ActivationTest {
protected:
    // A switch at (x, y) facing +y: on "crate", on pressed "fan", off "lamp",
    // off pressed "room", destroyed none.
    QTask* New(double x = 0.0, double y = 0.0, QTask* parent = nullptr, int32_t id = -1) {
        // Without a parent given, the switch goes under static_.
        if (!parent) parent = static_;
        // A non-negative id registers the switch with that id. Saves and the server's press checks
        // find switches by it.
        QTask* t = id >= 0 ? NewWithId(parent, Switch_GetQTaskType(), id)
                           : QTask_NewFn(parent, Switch_GetQTaskType(), nullptr);
        Switch* s = Switch_Get(t);
        s->vPosition = Real64x3{x, y, 0.0};
        const char* models[SWITCH_MODELS] = {"crate", "fan", "lamp", "room", ""};
        // Each name must fit its azModel entry. The last entry is empty, so a destroyed switch
        // shows no model.
        for (int32_t i = 0; i < SWITCH_MODELS; ++i) std::strcpy(s->azModel[i], models[i]);
        Update(t);
        return t;
    }
    static std::string Shown(QTask* t) {
        for (const char* name : {"crate", "fan", "lamp", "room"})
            if (ShowsModel(t, name)) return name;
        // Returns "?" when a model is shown that is none of the four names, and "none" when
        // nothing is shown.
        return ModelObj_Get(t)->ptLODVirModel ? "?" : "none";
    }
    static void Hit(QTask* t, float damage) {
        WeaponHitInfo hit{};
        hit.fDamage = damage;
        // The damage goes in through the weapon-hit event, as a real shot's would.
        QTask_TriggerQTaskEvent(t, GameFunctions_GetWeaponHitQTaskEvent(), &hit);
    }
};

TEST_F(SwitchTest, APressAtTick100TogglesInThatRunAndShowsPressedUntilTick104) {
    QTask* t = New();
    const Switch* s = Switch_Get(t);
    EXPECT_EQ(Shown(t), "lamp") << "off";
    EXPECT_EQ(Kind(t), 1);
    flow_->nTick = 100;
    // The press only records the tick and the client id. The state changes on the next run.
    Switch_Pressed(t, 7);
    EXPECT_EQ(Switch_IsOn(t), 0) << "the press waits for the run";
    EXPECT_EQ(Switch_GetLastPressedTick(t), 100);
    EXPECT_EQ(s->nClientID, 7);
    const struct {
        int32_t nTick;
        int32_t isPressed;
        const char* zModel;
    } runs[] = {{100, 1, "fan"}, {101, 1, "fan"}, {103, 1, "fan"}, {104, 0, "crate"}, {105, 0, "crate"}};
    for (const auto& r : runs) {
        RunAt(t, r.nTick);
        EXPECT_EQ(Switch_IsOn(t), 1) << r.nTick;
        EXPECT_EQ(s->isPressed, r.isPressed) << r.nTick;
        EXPECT_EQ(Shown(t), r.zModel) << r.nTick;
    }
    // isLastOn has followed isOn by the end of these runs.
    EXPECT_EQ(s->isLastOn, 1);
}

TEST_F(SwitchTest, PressesWithinThePressedTicksToggleOnceAndLaterOnesAgain) {
    const struct {
        int32_t nGap;
        int32_t nToggles;
    } cases[] = {{2, 1}, {4, 1}, {5, 2}, {10, 2}};  // a repeat renews the pressed ticks
    for (const auto& c : cases) {
        QTask* t = New();
        int32_t toggles = 0;
        for (int32_t tick = 100; tick < 120; ++tick) {
            flow_->nTick = tick;
            if (tick == 100 || tick == 100 + c.nGap) Switch_Pressed(t, 0);
            // Each run's change of isOn counts as one toggle.
            const uint8_t before = Switch_Get(t)->isOn;
            Tick(t);
            toggles += Switch_Get(t)->isOn != before;
        }
        EXPECT_EQ(toggles, c.nToggles) << "presses " << c.nGap << " ticks apart";
        QTask_Delete(t);
    }
}

TEST_F(SwitchTest, WithoutASoundTheLeversClickAndEverythingElseIsAButton) {
    const struct {
        const char* zOnModel;
        const char* zSound;
        const char* zPlayed;
    } cases[] = {{"360_14_1", "$!undefined!$", "switch_1"},
                 {"360_15_1", "$!undefined!$", "switch_1"},
                 {"360_16_1", "$!undefined!$", "button_1"},
                 {"crate", "$!undefined!$", "button_1"},
                 {"360_14_1", "alarm_1", "alarm_1"}};
    for (const auto& c : cases) {
        QTask* t = QTask_NewFn(static_, Switch_GetQTaskType(), nullptr);
        Switch* s = Switch_Get(t);
        // A new switch's sound starts as the "$!undefined!$" marker, which the Update replaces.
        EXPECT_STREQ(s->zSound, "$!undefined!$");
        std::strcpy(s->azModel[SWITCH_MODEL_ON], c.zOnModel);
        std::strcpy(s->zSound, c.zSound);
        Update(t);
        // With the marker left in place, the Update chooses switch_1 for the two lever models and
        // button_1 for every other model. A sound that was set is kept as it is.
        EXPECT_STREQ(s->zSound, c.zPlayed) << c.zOnModel;
        QTask_Delete(t);
    }
}

TEST_F(SwitchTest, OneHitOfAnyDamageBreaksADestructibleSwitchWhichStillTogglesWhenPressed) {
    QTask* t = New();
    QTask* tough = New(2 * M);
    // Turning off isDestructable makes the second switch ignore even 100 damage.
    Switch_Get(tough)->isDestructable = 0;
    // Zero damage is enough to break a destructible switch.
    Hit(t, 0.0f);
    Hit(tough, 100.0f);
    Tick(t);
    Tick(tough);
    EXPECT_EQ(Switch_Get(t)->isDestroyed, 1);
    EXPECT_EQ(Shown(t), "none") << "the destroyed model (none here)";
    EXPECT_EQ(Switch_Get(tough)->isDestroyed, 0);
    EXPECT_EQ(Shown(tough), "lamp");
    // A player 1 m in front of the broken switch is not offered it.
    EXPECT_EQ(Offered(t, 0, M), nullptr) << "a broken switch is offered no more";
    EXPECT_EQ(Offered(tough, 2 * M, M), tough);
    Switch_Pressed(t, 0);
    Tick(t);
    // The press is reported directly, not offered, so it still toggles. The shown model stays the
    // empty destroyed one.
    EXPECT_EQ(Switch_IsOn(t), 1) << "a reported press still toggles";
    EXPECT_EQ(Shown(t), "none");
}

TEST_F(SwitchTest, APlayerIsOfferedTheSwitchOnlyInFrontOfItAndWhileItIsActive) {
    QTask* t = New();
    struct Case {
        double x, y;
        bool isOffered;
    };
    // The offer needs the player in front, 1 m ahead here, and less than 0.75 m to either side.
    // 0.7 m is offered, while 0.75 m and a place behind are not.
    for (const Case& c : {Case{0, M, true}, Case{0.7 * M, M, true}, Case{0, -M, false}, Case{0.75 * M, M, false},
                          Case{-0.75 * M, M, false}})
        EXPECT_EQ(Offered(t, c.x, c.y) == t, c.isOffered) << c.x << " " << c.y;
    // The "Active" text is set, the Update takes it in, and the run evaluates it into isActive.
    SetText(&Switch_Get(t)->tActive, "0");
    Update(t);
    Tick(t);
    EXPECT_EQ(Switch_Get(t)->isActive, 0);
    EXPECT_EQ(Offered(t, 0, M), nullptr) << "\"Active\" 0";
}

TEST_F(SwitchTest, ARestoredSwitchShowsItsSavedStateAtOnce) {
    // Only a dynamic object with an id is written into saves, so this switch is placed under
    // dynamic_ with an id.
    QTask* t = New(0, 0, dynamic_, 33);  // saved: a dynamic object with an id
    Switch* s = Switch_Get(t);
    EXPECT_EQ(s->isOn, 0);
    Switch_Pressed(t, 0);
    Tick(t, 5);
    ASSERT_EQ(s->isOn, 1);
    // Only after toggling does the switch differ from the level, which the save needs in order to
    // write it.
    ASSERT_TRUE(Switch_DiffersFromLevel(t));
    const struct {
        uint8_t isOn, isPressed, isDestroyed;
        const char* zModel;
    } cases[] = {{1, 0, 0, "crate"}, {1, 1, 0, "fan"}, {0, 1, 0, "room"}, {1, 0, 1, "none"}};
    int32_t n = 0;
    for (const auto& c : cases) {
        const std::string file = "switch" + std::to_string(++n) + ".qsc";
        s->isOn = c.isOn;
        s->isPressed = c.isPressed;
        s->isDestroyed = c.isDestroyed;
        Serialize_Serialize(file.c_str(), level_);
        // Whatever it shows before, the restore puts the saved state's model up.
        s->isOn = c.isOn ? 0 : 1;
        s->isPressed = s->isDestroyed = 0;
        Switch_SetModel(t, s->isOn, !s->isOn, 0, 0, 0, 0);
        Serialize_DeSerialize(file.c_str(), level_);
        EXPECT_EQ(s->isOn, c.isOn);
        EXPECT_EQ(Shown(t), c.zModel) << int(c.isOn) << int(c.isPressed) << int(c.isDestroyed);
    }
}

// ---- The server's check of a player's press ----

TEST_F(SwitchTest, APressMessageNeedsAnActiveIntactSwitchWithinTheSendersReach) {
    QTask* manager = NetManager_New(level_);
    // The machine is set as network id 0 before the claims are checked.
    NetManager_SetLocalNetworkID(0);
    // Away from the origin, so that a point taken at the origin would show.
    const double x = 20 * M;
    New(x, 0, static_, 41);
    // The broken switch is 2 m to one side and the idle one 2 m to the other.
    QTask* broken = New(x + 2 * M, 0, static_, 42);
    QTask* idle = New(x - 2 * M, 0, static_, 43);
    // A plain task with id 44 shows that an object of the wrong type is refused.
    QTask* other = NewWithId(static_, QTask_GetBaseQTaskType(), 44);
    ASSERT_NE(other, nullptr);
    Hit(broken, 1.0f);
    SetText(&Switch_Get(idle)->tActive, "0");
    Update(idle);
    Tick(idle);
    ASSERT_EQ(Switch_Get(idle)->isActive, 0);
    // All three places stand in front of the switch at 1.5 m height: 1 m, 3.5 m and 5 m away.
    const Real64x3 near{x, M, 1.5 * M}, reach{x, 3.5 * M, 1.5 * M}, far{x, 5 * M, 1.5 * M};
    AddClaimClient(manager, 3, &near);
    AddClaimClient(manager, 4, &reach);
    AddClaimClient(manager, 5, &far);
    // The final true marks client 6 as dead, and client 7 has no position, so it has no body.
    AddClaimClient(manager, 6, &near, true);
    AddClaimClient(manager, 7, nullptr);
    const struct {
        int32_t nSender, nLevelID;
        bool isAccepted;
        const char* zWhy;
    } rows[] = {
        {3, 41, true, "1 m in front"},
        {4, 41, true, "3.5 m in front"},
        {5, 41, false, "5 m away"},
        {6, 41, false, "a dead sender"},
        {7, 41, false, "a sender without a body"},
        {3, 42, false, "a broken switch"},
        {3, 43, false, "a switch whose \"Active\" is 0"},
        {3, 44, false, "an object that is no switch"},
        {3, 45, false, "an id the level lacks"},
    };
    for (const auto& r : rows) {
        const ObjectActivationClaim claim{r.nSender, GAMEFUNCTIONS_ACTIVATE_SWITCH, r.nLevelID, r.nSender, 1};
        // Each claim is checked alone. The first two rows pass and every other row fails for the
        // reason given.
        EXPECT_EQ(ObjectActivation_ServerAccepts(&claim), r.isAccepted) << r.zWhy;
    }
}

// The started game registers the checks: a press or a ladder message that
// names nothing is refused; a search, local to each machine, has no check and
// no player sends it, so it is refused too.
using ActivationChecksTest = ChainFixture;

// No switch, ladder or cabinet exists here. Id 12345 names nothing, the ladder claim names -1, and
// the cabinet search has no check, so all three are refused.
TEST_F(ActivationChecksTest, TheStartedServerChecksPressesAndLadderMessages) {
    const struct {
        int32_t nKind, nLevelID, nB;
        bool isAccepted;
    } rows[] = {
        {GAMEFUNCTIONS_ACTIVATE_SWITCH, 12345, 1, false},
        {GAMEFUNCTIONS_ACTIVATE_LADDER, -1, -1, false},
        {GAMEFUNCTIONS_ACTIVATE_CABINET, 12345, 1, false},
    };
    for (const auto& r : rows) {
        const ObjectActivationClaim claim{3, r.nKind, r.nLevelID, 3, r.nB};
        EXPECT_EQ(ObjectActivation_ServerAccepts(&claim), r.isAccepted) << "kind " << r.nKind;
    }
}

}  // namespace
}  // namespace vaq2test
