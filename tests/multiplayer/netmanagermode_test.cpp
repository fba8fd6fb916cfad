// The local player's modes and team, spawn requests, spectating, and the
// weapon-drop and equipment messages.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "foundation/random.h"
#include "foundation/calltrace.h"
#include "foundation/timer.h"
#include "game/config.h"
#include "level/gamestate.h"
#include "multiplayer/netmanagermode.h"
#include "multiplayer/netmission.h"
#include "multiplayer/network/network.h"
#include "script/script.h"
#include "ui/menu/menumanager.h"
#include "stream_fixture.h"

namespace {

// Sent is one message captured by KeepSent. Code reads the first four bytes in reverse, so bytes
// 'I','U','Q','E' give "EQUI".
struct Sent {
    int32_t nDestination;
    int32_t nSender;
    int32_t isUnreliable;
    std::vector<uint8_t> aMessage;
    std::string Code() const { return std::string{char(aMessage[3]), char(aMessage[2]), char(aMessage[1]), char(aMessage[0])}; }
    // I32 reads four bytes little-endian from offset. For example, 0x10,0x27,0,0 gives 0x2710,
    // which is 10000.
    int32_t I32(size_t offset) const {
        return int32_t(uint32_t(aMessage[offset]) | uint32_t(aMessage[offset + 1]) << 8 |
                       uint32_t(aMessage[offset + 2]) << 16 | uint32_t(aMessage[offset + 3]) << 24);
    }
};

// These are filled by the observer and trace callbacks and emptied in each SetUp, so one test's
// messages never reach the next.
std::vector<Sent> g_sent;
std::vector<std::string> g_standIns;

// Copies size bytes from message into the record, so checks can run after the send call has
// returned.
void KeepSent(int32_t destination, int32_t sender, int32_t unreliable, const uint8_t* message, int32_t size) {
    g_sent.push_back({destination, sender, unreliable, std::vector<uint8_t>(message, message + size)});
}
// Each traced call arrives as one text, such as "MenuManager_EnableNavigation 1", and is kept in
// order.
void KeepStandIn(const char* call) { g_standIns.emplace_back(call); }

// Needs an exact match on the whole text; a prefix does not count.
bool Called(const std::string& call) {
    for (const std::string& c : g_standIns)
        if (c == call) return true;
    return false;
}

// Returns the low button mask of the action with that name, or 0 if no name matches, which is why
// tests assert the result is non-zero before using it.
uint32_t ButtonLow(const char* name) {
    for (int32_t i = 0; i < CONFIG_NUM_ACTIONS; ++i)
        if (std::strcmp(Config_atInputButton[i].zName, name) == 0) return Config_atInputButton[i].uiButtonLow;
    return 0;
}

class ModesTest : public StreamTest {
protected:
    // Network_Open comes before any send. Zeroing the active settings starts every test with
    // auto-balance off, spawn cost 0 and spectate mode 0. Local ID 3 matches the record NewLocal
    // creates.
    void SetUp() override {
        StreamTest::SetUp();
        Network_Open();  // the send queues the messages pass
        g_sent.clear();
        g_standIns.clear();
        NetManager_SetSendObserver(KeepSent);
        CallTrace_SetReader(KeepStandIn);
        settings_ = NetManager_GetActiveSettngs();
        std::memset(settings_, 0, sizeof *settings_);
        NetManager_SetLocalNetworkID(3);
    }
    // Menus are removed before the callbacks are detached and the network is closed.
    void TearDown() override {
        TearDownMenus();
        CallTrace_SetReader(nullptr);
        NetManager_SetSendObserver(nullptr);
        Network_Close();
        Config_FreeMissingResources();  // the texts shown, under their keys
        StreamTest::TearDown();
    }
    // The local player's record on a side, with a body alive or dead.
    NetworkClient* NewLocal(int32_t team, bool dead) {
        // The network ID 3 equals the local ID set in SetUp, which makes this the local player's
        // record. The local flag is added on top, and the body's isDead is set from the argument.
        NetworkClient* c = NewClient(3, HumanPlayer_GetQTaskType(), {}, false);
        c->bFlags |= CLIENT_FLAG_LOCAL;
        c->nTeam = team;
        BodyOf(c)->isDead = dead ? 1 : 0;
        return c;
    }
    NetworkClient* NewOther(int32_t id, int32_t team, bool dead) {
        NetworkClient* c = NewRemote(id, {}, false);
        c->nTeam = team;
        BodyOf(c)->isDead = dead ? 1 : 0;
        return c;
    }
    // Filters the captured messages by the four-character code Sent::Code reads.
    std::vector<Sent> SentWithCode(const char* code) const {
        std::vector<Sent> out;
        for (const Sent& s : g_sent)
            if (s.Code() == code) out.push_back(s);
        return out;
    }

    // A drawn client: its in-game menu manager runs (a headless client has none).
    void WithMenus() {
        MenuManager_Open();
        menu_ = reinterpret_cast<MenuManager*>(QTask_NewFn(nullptr, MenuManager_GetQTaskType(), nullptr));
        ASSERT_EQ(MenuManager_GetQTask(), &menu_->tQTask);
        menu_->eState = MENUMANAGER_STATE_IDLE;
    }
    // Returns at once when WithMenus was never called, so TearDown can call it unconditionally.
    void TearDownMenus() {
        if (!menu_) return;
        QTask_Delete(&menu_->tQTask);
        menu_ = nullptr;
        MenuManager_Close();
    }

    // settings_ points at the live active settings, not a copy, so writes here change what
    // NetManager reads.
    ServerSettings* settings_ = nullptr;
    MenuManager* menu_ = nullptr;
};

// ---- Modes and teams ----

TEST_F(ModesTest, AutoBalanceSkipsTheTeamMenuAndForcesOnlyAnotherSide) {
    // With auto-balance on, SELECTTEAM goes straight to SELECTSKIN: menu 996 is asked for instead
    // of team menu 995, and model selection turns on.
    settings_->isAutoBalance = 1;
    NetworkClient* local = NewLocal(0, false);
    NetManager_eTeam = 0;
    NetManager_eRequestedTeam = -1;
    NetManager_SetMode(NETMANAGER_MODE_SELECTTEAM);
    EXPECT_EQ(NetManager_GetMode(), NETMANAGER_MODE_SELECTSKIN);
    EXPECT_FALSE(Called("MenuManager_SetActiveMenu 995"));
    EXPECT_TRUE(Called("MenuManager_SetActiveMenu 996"));
    EXPECT_EQ(NetManager_isModelSelect, 1);

    // A request for the side the player is on forces nothing and stays.
    NetManager_eRequestedTeam = 0;
    // A request for side 0, which the player is already on, leaves the mode at PLAY and keeps the
    // request as it was.
    NetManager_SetMode(NETMANAGER_MODE_PLAY);
    EXPECT_EQ(NetManager_GetMode(), NETMANAGER_MODE_PLAY);
    EXPECT_EQ(NetManager_eRequestedTeam, 0);
    EXPECT_FALSE(LogHas("Changing team"));

    // A request for the other side moves the player there, once.
    NetManager_eRequestedTeam = 1;
    // The trace is cleared so the status-message check below sees only this switch.
    g_standIns.clear();
    // A request for side 1 moves the record and NetManager_eTeam to 1 and resets the request to
    // -1, so the next SetMode forces nothing. Play becomes SELECTSKIN, and the change is logged
    // and shown as a message.
    NetManager_SetMode(NETMANAGER_MODE_PLAY);
    EXPECT_EQ(NetManager_GetMode(), NETMANAGER_MODE_SELECTSKIN);
    EXPECT_EQ(local->nTeam, 1);
    EXPECT_EQ(NetManager_eTeam, 1);
    EXPECT_EQ(NetManager_eRequestedTeam, -1);
    EXPECT_TRUE(LogHas("NetManager_ForceChangeTeam: Changing team from 0 to 1"));
    EXPECT_TRUE(Called("StatusScreen_ShowMessage 5 mp/FORCE_TEAM_CHANGE"));
}

// A client without menus (headless) cannot choose: the side the server gave
// stays and the player goes on to spawn; without a side the menu is asked.
TEST_F(ModesTest, WithoutMenusTheTeamChoiceKeepsTheSideAndGoesOnToSpawn) {
    // The precondition is that no menu manager is open. A record already on side 0 or 1 skips to
    // SPAWN without asking menu 995. Side -1 stays in SELECTTEAM and asks for the menu.
    ASSERT_EQ(MenuManager_GetQTask(), nullptr);
    const struct {
        int32_t nTeam;
        int32_t nMode;
        bool isMenuAsked;
    } rows[] = {{0, NETMANAGER_MODE_SPAWN, false}, {1, NETMANAGER_MODE_SPAWN, false}, {-1, NETMANAGER_MODE_SELECTTEAM, true}};
    for (const auto& row : rows) {
        NetworkClient* local = NewLocal(row.nTeam, true);
        g_standIns.clear();
        NetManager_SetMode(NETMANAGER_MODE_SELECTTEAM);
        EXPECT_EQ(NetManager_GetMode(), row.nMode) << row.nTeam;
        EXPECT_EQ(Called("MenuManager_SetActiveMenu 995"), row.isMenuAsked) << row.nTeam;
        EXPECT_EQ(local->nTeam, row.nTeam);
        // Each row's record is deleted, so the next row's NewLocal with ID 3 is the only local
        // record.
        QTask_Delete(&local->tQTask);
    }
}

TEST_F(ModesTest, WarmUpStoresPlayAsSixAndSixHidesTheTeam) {
    NewLocal(1, false);
    NetManager_eTeam = 0;
    // A warm-up end 100000 units ahead puts the match in warm-up. PLAY is then stored as WARMUP
    // and NetManager_eTeam stays 0, while an explicit WARMUP sets it to -1.
    NetMission_EvaluateWarmUp(NetManager_GetTimer() + 100000);
    NetManager_SetMode(NETMANAGER_MODE_PLAY);
    EXPECT_EQ(NetManager_GetMode(), NETMANAGER_MODE_WARMUP);
    EXPECT_EQ(NetManager_eTeam, 0) << "a play turned warm-up stores nothing else";
    NetManager_SetMode(NETMANAGER_MODE_WARMUP);
    EXPECT_EQ(NetManager_GetMode(), NETMANAGER_MODE_WARMUP);
    EXPECT_EQ(NetManager_eTeam, -1);
    // After the warm-up play is play, and the team shows again.
    NetMission_EvaluateWarmUp(NetManager_GetTimer() - 1);
    NetManager_SetMode(NETMANAGER_MODE_PLAY);
    EXPECT_EQ(NetManager_GetMode(), NETMANAGER_MODE_PLAY);
    EXPECT_EQ(NetManager_eTeam, 1);
}

TEST_F(ModesTest, ChoosingAModelKillsALivingBodyOnly) {
    NetworkClient* local = NewLocal(0, false);
    // A living body gives one reliable KILL to destination 0 from 3. Killer and victim are both 3,
    // with part 13 and weapon -1. Once the body is dead, the same switch sends nothing.
    NetManager_SetMode(NETMANAGER_MODE_SELECTSKIN);
    std::vector<Sent> kills = SentWithCode("KILL");
    ASSERT_EQ(kills.size(), 1u);
    const Sent& k = kills[0];
    EXPECT_EQ(k.nDestination, 0);
    EXPECT_EQ(k.nSender, 3);
    EXPECT_EQ(k.isUnreliable, 0);
    ASSERT_EQ(k.aMessage.size(), size_t(NETMANAGER_KILL_SIZE));
    EXPECT_EQ(k.I32(0), 0x4B494C4C);
    EXPECT_EQ(k.I32(8), 3) << "killer";
    EXPECT_EQ(k.I32(12), 3) << "victim";
    EXPECT_EQ(k.I32(16), 13) << "part";
    EXPECT_EQ(k.I32(20), 0) << "kind";
    EXPECT_EQ(k.I32(24), -1) << "weapon";
    EXPECT_EQ(k.I32(28), 0) << "spawn-kill flag and padding";

    BodyOf(local)->isDead = 1;
    g_sent.clear();
    NetManager_SetMode(NETMANAGER_MODE_SELECTSKIN);
    EXPECT_TRUE(SentWithCode("KILL").empty());
}

TEST_F(ModesTest, RoundOverAndLoadedOnlySwitchNavigationOn) {
    // For both modes the only traced call is turning navigation on.
    for (int32_t mode : {NETMANAGER_MODE_ROUNDOVER, NETMANAGER_MODE_LOADED}) {
        g_standIns.clear();
        NetManager_SetMode(mode);
        EXPECT_EQ(NetManager_GetMode(), mode);
        EXPECT_EQ(g_standIns, std::vector<std::string>{"MenuManager_EnableNavigation 1"});
    }
    // A dead player cannot play: play sends to spectating, and a headless
    // client, with no menu to leave it by, on to choosing a spawn.
    NewLocal(0, true);
    // Dead and headless, PLAY goes to SPAWN without asking for spectate menu 984. Once menus
    // exist, the same call goes to SPECTATE with NETMANAGER_MENU_SPECTATE active.
    NetManager_SetMode(NETMANAGER_MODE_PLAY);
    EXPECT_EQ(NetManager_GetMode(), NETMANAGER_MODE_SPAWN);
    EXPECT_FALSE(Called("MenuManager_SetActiveMenu 984"));
    WithMenus();
    NetManager_SetMode(NETMANAGER_MODE_PLAY);
    EXPECT_EQ(NetManager_GetMode(), NETMANAGER_MODE_SPECTATE);
    EXPECT_EQ(MenuManager_GetActiveMenu(), NETMANAGER_MENU_SPECTATE);
}

TEST_F(ModesTest, TeamAndModelNames) {
    struct Case {
        int32_t nSide, nModel, nVariant;
        const char* zExpected;
    };
    // Sides 0 and 1 with models 0 to 2 fill the buffer. A side of 2 or -1, or a model of 3 or -1,
    // leaves the buffer as "unchanged". Team name 2 answers null.
    const Case cases[] = {
        {0, 0, 1, "tolve1_1"}, {0, 1, 2, "vaqagent2_1"}, {1, 2, 0, "chn0_1"}, {1, 0, 7, "resg7_1"},
        {2, 0, 1, "unchanged"}, {-1, 0, 1, "unchanged"}, {0, 3, 1, "unchanged"}, {1, -1, 1, "unchanged"},
    };
    for (const Case& c : cases) {
        char buffer[16] = "unchanged";
        NetManager_GetTeamModelName(buffer, sizeof buffer, c.nSide, c.nModel, c.nVariant);
        EXPECT_STREQ(buffer, c.zExpected) << c.nSide << " " << c.nModel;
    }
    EXPECT_STREQ(NetManager_GetTeamName(0), "VAQ");
    EXPECT_STREQ(NetManager_GetTeamName(1), "Vevivadora");
    EXPECT_EQ(NetManager_GetTeamName(2), nullptr);
}

// With only a remote record present, SetTeam logs a null local client and changes neither that
// record nor NetManager_eTeam. The team search finds the remote on side 0 and nothing on side 1.
TEST_F(ModesTest, SetTeamWithoutALocalRecordChangesNothing) {
    NetworkClient* other = NewOther(5, 0, false);
    NetManager_eTeam = 0;
    NetManager_SetTeam(1);
    EXPECT_TRUE(LogHas("NetManager_SetTeam: Local client is null"));
    EXPECT_EQ(other->nTeam, 0);
    EXPECT_EQ(NetManager_eTeam, 0);
    EXPECT_EQ(NetManager_GetAnyClientOnTeam(0), other);
    EXPECT_EQ(NetManager_GetAnyClientOnTeam(1), nullptr);
}

TEST_F(ModesTest, ScriptSeesModesAndConstants) {
    WithMenus();
    // Scripts read mode constants by name (DEAD is 8, SELECTTEAM is 0) and query the mode.
    // Script_ParseLineInt32("NetManager_SetMode(9)") leaves the mode at ROUNDOVER.
    NetManager_SetMode(NETMANAGER_MODE_SPECTATE);
    EXPECT_EQ(Script_ParseLineInt32("NETMANAGER_MODE_DEAD"), 8);
    EXPECT_EQ(Script_ParseLineInt32("NETMANAGER_MODE_SELECTTEAM"), 0);
    EXPECT_EQ(Script_ParseLineInt32("NetManager_isMode(NETMANAGER_MODE_SPECTATE)"), 1);
    EXPECT_EQ(Script_ParseLineInt32("NetManager_isMode(7)"), 0);
    Script_ParseLineInt32("NetManager_SetMode(9)");
    EXPECT_EQ(NetManager_GetMode(), NETMANAGER_MODE_ROUNDOVER);
}

TEST_F(ModesTest, ResurrectAndScoreboardVisitEveryClient) {
    NewLocal(0, false);
    NewOther(5, 1, false);
    // Both walks run outside a level; the test checks only that record 5 is still found
    // afterwards.
    NetManager_ResurrectHumans();
    NetManager_FillScoreboard();
    // Outside a level no body can be made; the walk over the records stays safe.
    EXPECT_NE(NetManager_GetClientFromNetworkID(5), nullptr);
}

// ---- Keys and spawn requests ----

TEST_F(ModesTest, FireTwiceSendsOneSpawnRequest) {
    // Money equal to the cost is enough. The first Fire sends RQSW and sets isSpawnRequestPending,
    // so the second Fire sends nothing. The payload holds requester 3 at offset 8 and area -1 at
    // offset 12.
    settings_->nSpawnCost = 100;
    NetworkClient* local = NewLocal(0, true);
    local->nMoney = 100;
    NetManagerQTask* m = NetManager_GetManager();
    const uint32_t fire = ButtonLow("Fire");
    ASSERT_NE(fire, 0u);
    NetManager_UpdateSpawn(m, fire, 0);
    NetManager_UpdateSpawn(m, fire, 0);
    std::vector<Sent> requests = SentWithCode("RQSW");
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].aMessage.size(), size_t(NETMANAGER_RQSW_SIZE));
    EXPECT_EQ(requests[0].I32(8), 3);
    EXPECT_EQ(requests[0].I32(12), -1) << "no active area";
    EXPECT_EQ(requests[0].isUnreliable, 0);
    EXPECT_EQ(local->isSpawnRequestPending, 1);
}

TEST_F(ModesTest, AnUnaffordableSpawnIsRefusedLocally) {
    settings_->nSpawnCost = 100;
    NetworkClient* local = NewLocal(0, true);
    // Died just now, once, on the attacking side: the full price.
    settings_->nSpawnTimer = 60;
    local->tStats.nDeaths = 1;
    local->nTeam = 1 - NetMission_GetDefendingTeam();
    local->nDeathTime = NetManager_GetTimer();
    local->nMoney = 99;
    NetManager_UpdateSpawn(NetManager_GetManager(), ButtonLow("Fire"), 0);
    EXPECT_TRUE(g_sent.empty());
    EXPECT_EQ(local->isSpawnRequestPending, 0);
    EXPECT_TRUE(Called("StatusScreen_ShowMessage 0 mp/SPAWN_TOO_EXPENSIVE"));
    EXPECT_TRUE(LogHas("NetManager_UpdateSpawnDENIED"));
}

TEST_F(ModesTest, ALivingPlayerRequestsNoSpawn) {
    // A living body sends no spawn request, however much money it holds.
    NetworkClient* local = NewLocal(0, false);
    local->nMoney = 1000;
    NetManager_UpdateSpawn(NetManager_GetManager(), ButtonLow("Fire"), 0);
    EXPECT_TRUE(g_sent.empty());
}

// After watching his death a drawn player spectates; a headless one (no menus
// to leave spectating by) goes on to choose a spawn, where his Fire asks for
// one.
TEST_F(ModesTest, DeadPlayerSpectatesAfterItsTicksAndAHeadlessOneGoesOnToSpawn) {
    NetworkClient* local = NewLocal(0, true);
    for (const bool drawn : {false, true}) {
        if (drawn) WithMenus();
        g_sent.clear();
        NetManager_SetMode(NETMANAGER_MODE_DEAD);
        NetManagerQTask* m = NetManager_GetManager();
        // With nDeadTicks starting at 0, 150 handler calls stay in DEAD and the 151st moves on and
        // resets the count to 0. Headless goes to SPAWN, where Fire sends one RQSW. Drawn goes to
        // SPECTATE, where Fire sends none.
        m->nDeadTicks = 0;
        for (int32_t i = 0; i < 150; ++i) NetManager_KeyPressedHandler(0, 0);
        EXPECT_EQ(NetManager_GetMode(), NETMANAGER_MODE_DEAD) << drawn;
        NetManager_KeyPressedHandler(0, 0);
        EXPECT_EQ(NetManager_GetMode(), drawn ? NETMANAGER_MODE_SPECTATE : NETMANAGER_MODE_SPAWN) << drawn;
        EXPECT_EQ(m->nDeadTicks, 0);
        NetManager_KeyPressedHandler(ButtonLow("Fire"), 0);
        EXPECT_EQ(SentWithCode("RQSW").size(), drawn ? 0u : 1u) << drawn;
        // Clears the pending flag so the headless pass's request does not block the drawn pass.
        local->isSpawnRequestPending = 0;
    }
}

TEST_F(ModesTest, SpawnCameraOffsetsStopAtTheirLimit) {
    // Five steps of 0.5 stop at ±0.9424779, and a further +0.5 does not move past it. A step of
    // -0.4 from the limit gives 0.5424779.
    for (int32_t i = 0; i < 5; ++i) NetManager_MoveSpawnCamera(0.5f, -0.5f);
    EXPECT_FLOAT_EQ(NetManager_GetSpawnCamOffsetAlpha(), 0.9424779f);
    EXPECT_FLOAT_EQ(NetManager_GetSpawnCamOffsetGamma(), -0.9424779f);
    NetManager_MoveSpawnCamera(0.5f, 0.0f);
    EXPECT_FLOAT_EQ(NetManager_GetSpawnCamOffsetAlpha(), 0.9424779f);
    NetManager_MoveSpawnCamera(-0.4f, 0.4f);
    EXPECT_NEAR(NetManager_GetSpawnCamOffsetAlpha(), 0.5424779f, 1e-6);
    EXPECT_NEAR(NetManager_GetSpawnCamOffsetGamma(), -0.5424779f, 1e-6);
}

// ---- Spectating ----

TEST_F(ModesTest, SpectateModeDecidesWhoCanBeWatched) {
    NewLocal(0, true);
    NetworkClient* enemy = NewOther(4, 1, false);
    NetworkClient* mate = NewOther(5, 0, false);
    NewOther(6, 0, true);
    NetworkClient* mate2 = NewOther(7, 0, false);
    // Mode 1 cycles through living players on the local side 0: IDs 5 and 7, skipping dead 6 and
    // the enemy 4, and wrapping in both directions. Mode 2 picks the enemy first. Mode 0 returns
    // the current target. Mode 5 answers null and logs.
    settings_->nSpecMode = 1;
    EXPECT_EQ(NetManager_FindNextSpectateClientTarget(nullptr, 0), mate);
    EXPECT_EQ(NetManager_FindNextSpectateClientTarget(mate, 0), mate2);
    EXPECT_EQ(NetManager_FindNextSpectateClientTarget(mate2, 0), mate) << "wraps";
    EXPECT_EQ(NetManager_FindNextSpectateClientTarget(mate, 1), mate2) << "backwards wraps";
    settings_->nSpecMode = 2;
    EXPECT_EQ(NetManager_FindNextSpectateClientTarget(nullptr, 0), enemy);
    settings_->nSpecMode = 0;
    EXPECT_EQ(NetManager_FindNextSpectateClientTarget(mate, 0), mate);
    settings_->nSpecMode = 5;
    EXPECT_EQ(NetManager_FindNextSpectateClientTarget(nullptr, 0), nullptr);
    EXPECT_TRUE(LogHas("Bad spectate mode, set to NO spectating"));
}

TEST_F(ModesTest, WithNobodyToWatchTheViewStaysOnTheStartCamera) {
    WithMenus();
    NetworkClient* local = NewLocal(0, true);
    NewOther(4, 1, false);
    settings_->nSpecMode = 1;
    NetManager_SetMode(NETMANAGER_MODE_SPECTATE);
    NetManagerQTask* m = NetManager_GetManager();
    // The only living player is an enemy, so mode 1 finds nobody. After three Jump updates the
    // target stays -1, and the view stays overridden, unzoomed, in camera mode 4.
    for (int32_t i = 0; i < 3; ++i) NetManager_UpdateSpectating(m, ButtonLow("Jump"), 0);
    EXPECT_EQ(m->nSpectateTarget, -1);
    const HumanView* view = vaq2test::StreamWorld::ViewOf(local);
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->isOverride, 1);
    EXPECT_EQ(view->isZoomMode, 0);
    EXPECT_EQ(BodyOf(local)->eHumanCameraMode, 4);
}

TEST_F(ModesTest, ATargetDeadFourSecondsIsDropped) {
    WithMenus();
    NetworkClient* local = NewLocal(0, true);
    NetworkClient* mate = NewOther(5, 0, false);
    settings_->nSpecMode = 1;
    NetManager_SetMode(NETMANAGER_MODE_SPECTATE);
    NetManagerQTask* m = NetManager_GetManager();
    // The first update picks mate 5. Two handler calls send a single SPEC of 3 watching 5 and copy
    // the target into the local record.
    NetManager_UpdateSpectating(m, 0, 0);
    ASSERT_EQ(m->nSpectateTarget, 5);
    // The key handler tells the server whom the player watches, once.
    NetManager_KeyPressedHandler(0, 0);
    NetManager_KeyPressedHandler(0, 0);
    std::vector<Sent> spectate = SentWithCode("SPEC");
    ASSERT_EQ(spectate.size(), 1u);
    EXPECT_EQ(spectate[0].I32(8), 3);
    EXPECT_EQ(spectate[0].I32(12), 5);
    EXPECT_EQ(local->nSpectateTarget, 5);

    BodyOf(mate)->isDead = 1;
    mate->nDeathTime = NetManager_GetTimer() - 1000;
    // A death 1000 units old keeps the target. A death 4001 units old drops it to -1.
    NetManager_UpdateSpectating(m, 0, 0);
    EXPECT_EQ(m->nSpectateTarget, 5) << "a fresh death is still watched";
    mate->nDeathTime = NetManager_GetTimer() - 4001;
    NetManager_UpdateSpectating(m, 0, 0);
    EXPECT_EQ(m->nSpectateTarget, -1);
}

// ---- Weapon drop and equipment ----

TEST_F(ModesTest, DropMessageMatchesItsBytes) {
    NetManagerWeaponDrop d{};
    d.vPosition = {1.0, -2.0, 4096.5};
    d.afAngles[0] = 0.0f;
    d.afAngles[1] = 0.5f;
    d.afAngles[2] = -1.0f;
    d.fYaw = 0.25f;
    d.nWeaponID = 7;
    d.nGameItemID = 0x1234;
    d.nClip = 30;
    d.anAmmo[0] = 90;
    d.anAmmo[1] = 0;
    d.nNetworkID = 2;
    uint8_t m[NETMANAGER_DROPMSG_SIZE];
    // The raw timer 0x01020304 follows the code as bytes 04 03 02 01, so the whole message is
    // little-endian. Position takes eight bytes per axis, while angles and yaw take four each.
    NetManager_WriteDrop(m, 0x01020304, &d);
    const uint8_t golden[NETMANAGER_DROPMSG_SIZE] = {
        'P', 'O', 'R', 'D', 0x04, 0x03, 0x02, 0x01,              // code, raw timer
        0, 0, 0, 0, 0, 0, 0xF0, 0x3F,                            // x 1.0
        0, 0, 0, 0, 0, 0, 0x00, 0xC0,                            // y -2.0
        0, 0, 0, 0, 0x80, 0x00, 0xB0, 0x40,                      // z 4096.5
        0, 0, 0, 0, 0, 0, 0x00, 0x3F, 0, 0, 0x80, 0xBF,          // angles 0, 0.5, -1
        0, 0, 0x80, 0x3E,                                        // yaw 0.25
        7, 0, 0, 0, 0x34, 0x12, 0, 0, 30, 0, 0, 0,               // weapon, item id, clip
        90, 0, 0, 0, 0, 0, 0, 0, 2, 0, 0, 0,                     // ammunition, player
    };
    EXPECT_EQ(0, std::memcmp(m, golden, sizeof golden));
}

TEST_F(ModesTest, ADroppedWeaponFacesWithinAQuarterTurnOfItsDropper) {
    const Real32x9 facingX{1, 0, 0, 0, 1, 0, 0, 0, 1, 0};
    float angles[3];
    // An identity orientation facing x gives yaw 0. Over 200 random draws, the drop yaw stays
    // within a quarter turn. A draw of 0 gives -REAL32_PI_QUARTER and a draw of 0.5 gives 0.
    NetManager_AnglesOf(&facingX, angles);
    EXPECT_FLOAT_EQ(angles[2], 0.0f);
    ::Random r;
    Random_InitState(&r);
    for (int32_t i = 0; i < 200; ++i) {
        const float yaw = NetManager_DropYaw(angles[2], Random_GetRandomNumberReal32(&r));
        EXPECT_GE(yaw, -REAL32_PI_QUARTER);
        EXPECT_LE(yaw, REAL32_PI_QUARTER);
    }
    EXPECT_FLOAT_EQ(NetManager_DropYaw(0.0f, 0.0f), -REAL32_PI_QUARTER);
    EXPECT_FLOAT_EQ(NetManager_DropYaw(0.0f, 0.5f), 0.0f);
}

TEST_F(ModesTest, DroppingAWeaponNotHeldIsLoggedAndSendsNothing) {
    NewOther(5, 0, false);
    // A weapon player 5 does not hold is logged and sends nothing. A local record with a body but
    // no inventory asks for nothing either.
    NetManager_DropWeapon(5, 3);
    EXPECT_TRUE(LogHas("NetManager_DropWeapon: Player[5] trying to drop weapon[?], which he does not have"));
    EXPECT_TRUE(g_sent.empty());
    // Without a body or an inventory nothing is asked either.
    NewLocal(0, false);
    NetManager_RequestDropWeapon();
    EXPECT_TRUE(g_sent.empty());
}

TEST_F(ModesTest, EquipMessageAndAnUnknownItem) {
    uint8_t m[NETMANAGER_EQUI_SIZE];
    // Each of the five fields takes four little-endian bytes after the code; 10000 appears as
    // 0x10,0x27. Adding item 12, which the shop does not have, is logged but sends nothing.
    NetManager_WriteEquip(m, 5, 1, 9, 10000, 4);
    const uint8_t golden[NETMANAGER_EQUI_SIZE] = {'I', 'U', 'Q', 'E', 5, 0, 0, 0, 1, 0, 0, 0,
                                                   9, 0, 0, 0, 0x10, 0x27, 0, 0, 4, 0, 0, 0};
    EXPECT_EQ(0, std::memcmp(m, golden, sizeof golden));
    NewOther(4, 0, false);
    NetManager_AddEquipment(4, 12);
    EXPECT_TRUE(LogHas("AddEquipment: Adding itemID=12 to client[4]"));
    EXPECT_TRUE(g_sent.empty()) << "no such item in the shop";
}

// With the menus open the modes move the in-game menu itself: the shop shows
// at once, its key leaves straight to idle, and the radio turns navigation off.
TEST_F(ModesTest, TheModesMoveTheInGameMenu) {
    MenuManager_Open();
    auto* menu = reinterpret_cast<MenuManager*>(QTask_NewFn(nullptr, MenuManager_GetQTaskType(), nullptr));
    ASSERT_EQ(MenuManager_GetQTask(), &menu->tQTask);
    menu->eState = MENUMANAGER_STATE_IDLE;
    NewLocal(0, false);
    // The game mode is saved here and restored at the end, because multiplayer mode is set only
    // for this test.
    const int32_t mode = GameState_GetGameMode();
    GameState_SetGameMode(GAME_GAMEMODE_MULTIPLAYER);
    // SHOP activates the shop menu at once with navigation on. Setting INTERACTIVE mimics a
    // finished fade-in, so the Shop key, given both masks, can return to PLAY.
    NetManager_SetMode(NETMANAGER_MODE_SHOP);
    EXPECT_EQ(menu->eState, MENUMANAGER_STATE_ACTIVATE_AT_ONCE);
    EXPECT_EQ(MenuManager_GetActiveMenu(), NETMANAGER_MENU_SHOP);
    EXPECT_EQ(menu->isNavigationEnabled, 1);
    menu->eState = MENUMANAGER_STATE_INTERACTIVE;  // faded in
    uint32_t shopHigh = 0;
    for (int32_t i = 0; i < CONFIG_NUM_ACTIONS; ++i)
        if (std::strcmp(Config_atInputButton[i].zName, "Shop") == 0) shopHigh = Config_atInputButton[i].uiButtonHigh;
    NetManager_KeyPressedHandler(ButtonLow("Shop"), shopHigh);
    EXPECT_EQ(NetManager_GetMode(), NETMANAGER_MODE_PLAY);
    // The manager goes straight to IDLE with navigation off and leaves no LeaveMenues trace.
    EXPECT_EQ(menu->eState, MENUMANAGER_STATE_IDLE) << "no fade";
    EXPECT_EQ(menu->isFadingDisabled, 0);
    EXPECT_EQ(menu->isNavigationEnabled, 0);
    EXPECT_FALSE(Called("MenuManager_LeaveMenues 907 10 0")) << "the manager took the call";

    // RADIO activates at once with navigation off. Hide(1) shows HIDDEN, and Hide(0) restores the
    // activating state.
    NetManager_SetMode(NETMANAGER_MODE_RADIO);
    EXPECT_EQ(menu->eState, MENUMANAGER_STATE_ACTIVATE_AT_ONCE);
    EXPECT_EQ(MenuManager_GetActiveMenu(), NETMANAGER_MENU_RADIO);
    EXPECT_EQ(menu->isNavigationEnabled, 0);
    MenuManager_Hide(1);
    EXPECT_EQ(MenuManager_GetStatus(), MENUMANAGER_STATE_HIDDEN);
    MenuManager_Hide(0);
    EXPECT_EQ(MenuManager_GetStatus(), MENUMANAGER_STATE_ACTIVATE_AT_ONCE);
    GameState_SetGameMode(mode);
    // Deleting the menu task clears MenuManager_GetQTask before MenuManager_Close.
    QTask_Delete(&menu->tQTask);
    EXPECT_EQ(MenuManager_GetQTask(), nullptr);
    MenuManager_Close();
}

}  // namespace
