// The player's damage: the edge flashes by the direction of a hit in the view,
// shake and push, smoke, flash-bangs, electric fences, explosions, close
// combat and weapon hits with the difficulty factor, and in a network game the
// host's damage and kill messages and the checks on a received damage message.
#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include "common/sent_messages.h"
#include "foundation/qreference.h"
#include "game/config.h"
#include "game/game.h"
#include "world/gamefunctions.h"
#include "level/parameterlist.h"
#include "humans/human.h"
#include "humans/humanremote.h"
#include "humans/humanview.h"
#include "humans/player/humanplayer.h"
#include "humans/player/humanplayer_damage.h"
#include "humans/player/humanplayer_states.h"
#include "humanplayer_fixture.h"
#include "multiplayer/client.h"
#include "multiplayer/clienthandlers.h"
#include "multiplayer/netmanager.h"
#include "multiplayer/netmanagermode.h"
#include "multiplayer/netmission.h"
#include "multiplayer/network/network.h"
#include "multiplayer/networkconfig.h"
#include "multiplayer/spawnarea.h"
#include "weapons/flashbang.h"
#include "weapons/smoke.h"
#include "world/dyncubeobj.h"
#include "world/world.h"
#include "world/worldquery.h"

namespace {

using vaq2test::MagicObject;
using Edges = std::array<float, 4>;

constexpr float B = 1.0f;    // an edge at the full flash base
constexpr float Q = 0.25f;   // an edge at a quarter of it

using Sent = vaq2test::SentMessage;
// The list that every sent message is recorded into while Observe is the send observer; each test
// clears it before the act it checks.
std::vector<Sent>& g_sent = vaq2test::g_sentMessages;
constexpr auto Observe = vaq2test::ObserveSentMessage;

// Line-of-sight handler for the test wall: it marks the request blocked with zero visibility,
// whatever the line.
void* BlockSight(QTask*, void* context) {
    static_cast<LineOfSightRequest*>(context)->isBlocked = 1;
    static_cast<LineOfSightRequest*>(context)->fVisibility = 0.0f;
    return nullptr;
}

// Read a little-endian 32-bit field at a byte offset of a recorded message; F32 reinterprets the
// bits as a float. Offset 0 holds the message code that SentOf compares.
int32_t I32(const std::vector<uint8_t>& m, int32_t at) { return int32_t(Network_ReadU32LE(m.data() + at)); }
float F32(const std::vector<uint8_t>& m, int32_t at) { return std::bit_cast<float>(Network_ReadU32LE(m.data() + at)); }

// A received message in its envelope, as the handlers get it.
struct Received {
    std::vector<uint8_t> abEnvelope;
    GameMessageArgs tArgs;
    Received(float damage, int32_t part, int32_t kind, int32_t victim, int32_t attacker, int32_t size = 64)
        : abEnvelope(8 + HUMANREMOTE_DAMG_SIZE) {
        HumanRemote_WriteDamageMessage(abEnvelope.data() + 8, 100, damage, part, kind, victim, attacker, nullptr,
                                       nullptr);
        tArgs = GameMessageArgs{0, victim, 8 + size, abEnvelope.data()};
    }
};

// Damage fixture on the magic player. SetUp saves the profile's difficulty and the server's
// team-damage setting for TearDown, then sets difficulty 1 so hits are unscaled. It lines the view
// and body up with the world axes at the player, and starts from an active, living body with
// cleared damage and a maximum of 100.
class PlayerDamageTest : public vaq2test::MagicPlayerFixture {
protected:
    void SetUp() override {
        MagicPlayerFixture::SetUp();
        g_sent.clear();
        difficulty_ = Config_GetActivePlayerProfile()->eDifficulty;
        teamDamage_ = ServerConfig_tServerConfig.nTeamDamage;
        Config_GetActivePlayerProfile()->eDifficulty = 1;
        ASSERT_NE(h_->ptHumanView, nullptr);
        view_ = HumanView_Get(h_->ptHumanView);
        view_->tOrientation = kIdentity;
        view_->tPos = *Human_GetPos(player_);
        ModelObj_Get(player_)->mOrientation = kIdentity;
        h_->isActive = 1;
        h_->isDead = 0;
        HumanDamage_ClearDamage(&h_->Damage);
        h_->Damage.vMaxDamage = 100.0f;
    }
    // Undoes what the tests may change: the send observer, the local id and mode, the game mode
    // and the two saved settings. The client record's reference to the player is released before
    // the fixture deletes the player, and the network is closed only if a test opened it.
    void TearDown() override {
        NetManager_SetSendObserver(nullptr);
        NetManager_SetLocalNetworkID(0);
        NetManager_SetMode(0);
        GameState_SetGameMode(GAME_GAMEMODE_SINGLEPLAYER);
        ServerConfig_tServerConfig.nTeamDamage = teamDamage_;
        Config_GetActivePlayerProfile()->eDifficulty = difficulty_;
        if (own_) {
            QTask_DeleteQTaskRef(own_->ptHuman);
            own_->ptHuman = nullptr;
        }
        if (isNetworkOpen_) Network_Close();
        MagicPlayerFixture::TearDown();
    }

    // A network game on this machine as that id, its own client record on the team.
    // The record is made once; later calls only change the machine's id.
    NetworkClient* BeNetworkMachine(int32_t localID, int32_t team = 0) {
        // The network is opened once per test and closed in TearDown. Each call switches to a
        // multiplayer game in play mode and records sends through Observe. Only the first call
        // makes this machine's client record pointing at the player, so the team argument of later
        // calls is ignored.
        if (!isNetworkOpen_) Network_Open();
        isNetworkOpen_ = true;
        GameState_SetGameMode(GAME_GAMEMODE_MULTIPLAYER);
        NetManager_SetLocalNetworkID(localID);
        NetManager_SetMode(NETMANAGER_MODE_PLAY);
        NetManager_SetSendObserver(Observe);
        if (!own_) {
            own_ = world_.AddClient(localID, QTASK_TYPE_UNDEFINED, {}, false, 0);
            own_->nTeam = team;
            own_->ptHuman = QTask_NewQTaskRef(player_);
        }
        return own_;
    }
    // Another player with a remote body 2 m ahead.
    NetworkClient* Other(int32_t id, int32_t team) {
        // The remote body stands 2 m along +y, ahead of the player.
        NetworkClient* c = world_.AddClient(id, HumanRemote_GetQTaskType(), Real64x3{0, 2 * M, 0}, false, 0);
        c->nTeam = team;
        return c;
    }

    // The four edge flashes, in edge order 0 to 3.
    Edges Flashes() const { return {p_->avDamageFlash0, p_->avDamageFlash1, p_->avDamageFlash2, p_->avDamageFlash3}; }
    // The flashes are shape times one base of 0.4 to 0.8.
    void ExpectEdges(const Edges& shape) const {
        const Edges f = Flashes();
        // The base is read from edge 0, so every shape passed has a non-zero first entry. For
        // example, a flash of 0.15 on a Q edge gives base 0.6, and each B edge must then read 0.6.
        const float base = f[0] / shape[0];
        EXPECT_GE(base, 0.4f);
        EXPECT_LE(base, 0.8f);
        for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(f[i], base * shape[i]) << "edge " << i;
    }
    // Each edge lit on its own, within the range of a base.
    void ExpectEachEdgeLit() const {
        for (float f : Flashes()) {
            EXPECT_GE(f, 0.4f);
            EXPECT_LE(f, 0.8f);
        }
    }
    // The body's own multiplier for a part. Expected damage is written as amount times this, so
    // the checks hold whatever the parts are set to.
    float Multiplier(int32_t part) const { return h_->Damage.atPart[part].vMultiplier; }
    // Nothing landed: no damage total, every edge dark and no HIT bit in the state signal.
    void ExpectUntouched() const {
        EXPECT_EQ(h_->Damage.vDamage, 0.0f);
        EXPECT_EQ(Flashes(), (Edges{0, 0, 0, 0}));
        EXPECT_EQ(h_->tState.bStateSignal & HUMANPLAYER_SIGNAL_HIT, 0u);
    }
    // The recorded messages whose code, the word at offset 0, equals the given one, in send order.
    std::vector<Sent> SentOf(int32_t code) const {
        std::vector<Sent> out;
        for (const Sent& s : g_sent)
            if (I32(s.abMessage, 0) == code) out.push_back(s);
        return out;
    }

    // The identity orientation used for both the view and the body.
    static constexpr Real32x9 kIdentity{1, 0, 0, 0, 1, 0, 0, 0, 1, 0};
    HumanView* view_ = nullptr;
    NetworkClient* own_ = nullptr;
    int32_t difficulty_ = 0;
    int32_t teamDamage_ = 0;
    bool isNetworkOpen_ = false;
};

// ---- Linking ----

TEST_F(PlayerDamageTest, ThePlayersOwnHandlersAnswerItsDamageEvents) {
    // Checks that each damage event of the player type is answered by the player's own handler. It
    // then sends smoke and a server message through the real event and record paths rather than
    // calling the handlers directly.
    const QTaskType t = HumanPlayer_GetQTaskType();
    struct Link {
        QTaskEvent event;
        QTaskEventFn handler;
    };
    // The network manager opens after the player here: link again to see its event too.
    HumanPlayer_LinkDamageHandlers(t);
    const Link links[] = {
        {GameFunctions_GetWeaponHitQTaskEvent(), HumanPlayer_WeaponHitHandler},
        {GameFunctions_GetExplosionHitQTaskEvent(), HumanPlayer_ExplosionHitHandler},
        {Human_GetCloseCombatDamageQTaskEvent(), HumanPlayer_CloseCombatDamageHandler},
        {GameFunctions_GetElectricDamageQTaskEvent(), HumanPlayer_ElectricDamageHandler},
        {NetManager_GetGameMessageDamageQTaskEvent(), HumanPlayer_NetworkDamageHandler},
        {Smoke_GetSmokeDamageEvent(), HumanPlayer_SmokeDamageHandler},
    };
    for (const Link& l : links) EXPECT_EQ(QTask_GetHandler(l.event, t).pfContext, l.handler) << l.event;
    // Through the event: smoke reaches the player.
    SmokeDamageInfo smoke{*Human_GetPos(player_), 0.01f, 100.0f};
    QTask_TriggerQTaskEvent(player_, Smoke_GetSmokeDamageEvent(), &smoke);
    EXPECT_EQ(h_->Damage.nLastPart, HUMANDAMAGE_PART_HEAD);
    // A client's record passes the server's message for it on to its player.
    HumanDamage_ClearDamage(&h_->Damage);
    NetworkClient* self = BeNetworkMachine(3);
    // Marked local, the record hands the server's message to its player, which takes 4 on the
    // groin times the groin multiplier.
    self->bFlags |= CLIENT_FLAG_LOCAL;
    Received message(4.0f, HUMANDAMAGE_PART_GROIN, HUMANREMOTE_KIND_BULLET, 3, 4);
    Client_GameMessageDamageHandler(reinterpret_cast<QTask*>(self), &message.tArgs);
    EXPECT_FLOAT_EQ(h_->Damage.vDamage, 4.0f * Multiplier(HUMANDAMAGE_PART_GROIN));
}

// ---- The common step ----

TEST_F(PlayerDamageTest, TheDominantAxisOfTheHitDecidesTheEdges) {
    // Local hit directions and the edge shape each must give with a base of 0.8. The largest
    // component picks the branch. On ties, y wins over x and z, and z wins over x.
    struct Case {
        Real32x3 local;
        Edges edges;
    };
    const Case cases[] = {
        {{1, 0, 0}, {B, B, Q, Q}},   {{-1, 0, 0}, {Q, Q, B, B}}, {{0, 1, 0}, {Q, B, B, Q}},
        {{0, -1, 0}, {B, B, B, B}},  {{0, 0, 1}, {Q, B, B, Q}},  {{0, 0, -1}, {B, Q, Q, B}},
        // |x| equal to |y|: the y branch decides.
        {{1, 1, 0}, {Q, B, B, Q}},   {{-1, -1, 0}, {B, B, B, B}},
        // x not strictly above z, and y below both: the z branch.
        {{1, 0, 1}, {Q, B, B, Q}},   {{-1, 0.5f, -1}, {B, Q, Q, B}},
        // y ties with z: still the y branch.
        {{0, -2, 2}, {B, B, B, B}},
    };
    for (const Case& c : cases) {
        float out[4];
        // The third argument is the base, so each edge comes out as 0.8 or 0.2.
        HumanPlayer_GetDamageFlashes(out, &c.local, 0.8f);
        for (int i = 0; i < 4; ++i)
            EXPECT_FLOAT_EQ(out[i], 0.8f * c.edges[i]) << c.local.x << "," << c.local.y << "," << c.local.z << " edge " << i;
    }
}

// A hit of 10 on the left hand with the view turned a quarter. The direction is taken into the
// view's axes for the edges, while the push uses the world direction made unit length and kept
// flat. For (3, 0, 4), unit (0.6, 0, 0.8), the push is 0.6 P in x and nothing is added to z.
TEST_F(PlayerDamageTest, AHitLandsOnItsPartShakesFlashesInTheViewsAxesAndPushesFlat) {
    // The view turned a quarter left: its y axis along world +x, its x axis along world -y.
    const Real32x9 turned{0, 1, 0, -1, 0, 0, 0, 0, 1, 0};
    struct Case {
        Real32x3 direction;  // world
        uint8_t isPushDisabled;
        Edges edges;
        Real32x3 push;
    };
    const float P = HUMANPLAYER_PUSH_SPEED;
    const Case cases[] = {
        {{3, 0, 4}, 0, {Q, B, B, Q}, {P * 0.6f, 0, 0}},  // along the view's +y (x dominant of y and z)
        {{-1, 0, 0}, 0, {B, B, B, B}, {-P, 0, 0}},        // along the view's -y
        {{0, 2, 0}, 0, {Q, Q, B, B}, {0, P, 0}},          // the view's -x
        {{0, 0, 0}, 0, {B, B, B, B}, {0, 0, 0}},          // no direction: no push
        {{1, 0, 0}, 1, {Q, B, B, Q}, {0, 0, 0}},          // a body that may not be moved
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.direction.x << "," << c.direction.y << "," << c.direction.z);
        view_->tOrientation = turned;
        view_->vShakeRange = view_->vShakeAngle = view_->vShakeTime = 0.0f;
        HumanDamage_ClearDamage(&h_->Damage);
        h_->tState.bStateSignal = 0;
        // A preset vertical impact speed shows that the push leaves z as it was.
        h_->tImpactSpeed = Real32x3{0, 0, 7};
        // With this flag set there is no push, but the damage, edges and shake still come.
        h_->isDisableDeltaTranslationScale = c.isPushDisabled;
        HumanPlayer_HandleDamage(player_, HUMANDAMAGE_PART_LEFT_HAND, 10.0f, &c.direction);
        EXPECT_FLOAT_EQ(h_->Damage.vDamage, 10.0f * Multiplier(HUMANDAMAGE_PART_LEFT_HAND));
        EXPECT_EQ(h_->Damage.nLastPart, HUMANDAMAGE_PART_LEFT_HAND);
        EXPECT_NE(h_->tState.bStateSignal & HUMANPLAYER_SIGNAL_HIT, 0u);
        ExpectEdges(c.edges);
        EXPECT_NEAR(h_->tImpactSpeed.x, c.push.x, 1e-3);
        EXPECT_NEAR(h_->tImpactSpeed.y, c.push.y, 1e-3);
        EXPECT_EQ(h_->tImpactSpeed.z, 7.0f) << "the push is flat";
        // A shake of strength 0.25 to 1 for 15 ticks.
        EXPECT_GE(view_->vShakeRange, 0.25f * HUMANPLAYER_SHAKE_RANGE);
        EXPECT_LE(view_->vShakeRange, HUMANPLAYER_SHAKE_RANGE);
        // Range and angle are scaled together, so their ratio stays that of the two constants.
        EXPECT_FLOAT_EQ(view_->vShakeAngle / view_->vShakeRange, HUMANPLAYER_SHAKE_ANGLE / HUMANPLAYER_SHAKE_RANGE);
        EXPECT_FLOAT_EQ(view_->vShakeTime, 1.0f / 15.0f);
    }
}

// In warm-up, a direct hit, smoke and a received message all leave the body untouched and
// unpushed; the same message lands once the mode is play.
TEST_F(PlayerDamageTest, InWarmUpNoDamageLandsButItDoesInPlay) {
    BeNetworkMachine(3);
    NetManager_SetMode(NETMANAGER_MODE_WARMUP);
    const Real32x3 ahead{0, 1, 0};
    HumanPlayer_HandleDamage(player_, HUMANDAMAGE_PART_CHEST, 10.0f, &ahead);
    SmokeDamageInfo smoke{*Human_GetPos(player_), 5.0f, 100.0f};
    HumanPlayer_SmokeDamageHandler(player_, &smoke);
    Received message(20.0f, HUMANDAMAGE_PART_CHEST, HUMANREMOTE_KIND_BULLET, 3, 4);
    HumanPlayer_NetworkDamageHandler(player_, &message.tArgs);
    ExpectUntouched();
    EXPECT_EQ(h_->tImpactSpeed.y, 0.0f);

    NetManager_SetMode(NETMANAGER_MODE_PLAY);
    HumanPlayer_NetworkDamageHandler(player_, &message.tArgs);
    EXPECT_FLOAT_EQ(h_->Damage.vDamage, 20.0f * Multiplier(HUMANDAMAGE_PART_CHEST));
}

// ---- Smoke, flash-bangs and fences ----

TEST_F(PlayerDamageTest, SmokeHurtsTheHeadUpToItsRadiusIncluded) {
    const Real64x3 at = *Human_GetPos(player_);
    struct Case {
        double offset;
        bool isHurt;
    };
    const Case cases[] = {{1000.0, true}, {2048.0, true}, {2049.0, false}};
    for (const Case& c : cases) {
        HumanDamage_ClearDamage(&h_->Damage);
        h_->Damage.nLastPart = -1;
        SmokeDamageInfo smoke{Real64x3{at.x, at.y + c.offset * 0.6, at.z + c.offset * 0.8}, 0.01f, 2048.0f};
        HumanPlayer_SmokeDamageHandler(player_, &smoke);
        EXPECT_EQ(h_->Damage.nLastPart, c.isHurt ? HUMANDAMAGE_PART_HEAD : -1) << c.offset;
        EXPECT_EQ(h_->Damage.atPart[HUMANDAMAGE_PART_HEAD].vDamage > 0.0f, c.isHurt) << c.offset;
    }
    // The last smoke hit lit all four edges at the full base.
    ExpectEdges({B, B, B, B});
}

// The view's eye is placed 1.5 m above the origin. The first case expects 5 x (1 - 2/10) x the
// share ahead. At 4096 units a metre, 8192 ahead and 6144 up make a distance of 10240, so the
// share is 0.8 and the flash 0.8 x 5 x 0.8 = 3.2.
TEST_F(PlayerDamageTest, AFlashBangBlindsOnlyFromInFrontWithinItsRadiusAndInSight) {
    const double eye = 1.5 * M;
    view_->tPos = Real64x3{0, 0, eye};
    struct Case {
        Real64x3 flash;
        bool isWall;
        float flashed;
    };
    // 2 m straight ahead of the eye, radius 10 m: 5 x (1 - 0.2) of the share ahead.
    const double ahead = 2.0 * M / std::sqrt(4.0 * M * M + eye * eye);
    const Case cases[] = {
        {{0, 2 * M, eye}, false, float(ahead) * 5.0f * 0.8f},
        {{0, -2 * M, eye}, false, 0.0f},  // behind, however close
        {{2 * M, 0, eye}, false, 0.0f},   // beside: nothing ahead
        {{0, 11 * M, eye}, false, 0.0f},  // beyond the radius
        {{0, 2 * M, eye}, true, 0.0f},    // a wall between
    };
    // A wall halfway that stops every sight line near it.
    const QTaskType wallType = QTask_NewQTaskType("TestSightWall", sizeof(DynCubeObj), DynCubeObj_GetQTaskType(), 0);
    QTask_SetQTaskTypeGroup(wallType, RIGIDDYNCUBEOBJ_GROUP);
    QTask_LinkQTaskEventHandlerFn(wallType, QTASK_EVENT_LINE_OF_SIGHT, BlockSight);
    for (const Case& c : cases) {
        QTask* wall = c.isWall ? QTask_NewFn(nullptr, wallType, nullptr) : nullptr;
        if (wall) {
            World_InitDynCubeObj(wall);
            const Real64x3 centre{0, M, eye};
            World_RegisterDynCubeObjFirstTimeRadius(world_.ptWorld, wall, &centre, 0.2f * float(M), 2);
        }
        // Cleared so each case reads only its own flash.
        p_->vFlashBangFlash = 0.0f;
        FlashBangInfo info{&c.flash, 10.0f * float(M), 1};
        HumanPlayer_FlashBangHandler(player_, &info);
        EXPECT_NEAR(p_->vFlashBangFlash, c.flashed, 1e-4) << c.flash.x << "," << c.flash.y << " wall " << c.isWall;
        if (!wall) continue;
        World_RemoveDynCubeObj(world_.ptWorld, wall);
        QTask_Delete(wall);
    }
    QTask_DeleteQTaskType(wallType);
}

// Two hits in a row count once: the first sets nElectricDamageTimeOut, and the second is ignored
// while the time-out runs. A hit gives 8 on the chest times its multiplier, a full shake for 45
// ticks and lit edges.
TEST_F(PlayerDamageTest, ElectricHitsWithin45TicksCountOnceAndTheServerDecidesThemInANetworkGame) {
    HumanPlayer_tGeneral.vElectricFenceDamageScale = 8.0f;
    const float once = 8.0f * Multiplier(HUMANDAMAGE_PART_CHEST);
    HumanPlayer_ElectricDamageHandler(player_, nullptr);
    HumanPlayer_ElectricDamageHandler(player_, nullptr);
    EXPECT_FLOAT_EQ(h_->Damage.vDamage, once);
    EXPECT_FLOAT_EQ(h_->Damage.atPart[HUMANDAMAGE_PART_CHEST].vDamage, once);
    EXPECT_EQ(h_->Damage.nLastPart, HUMANDAMAGE_PART_CHEST);
    EXPECT_EQ(p_->nElectricDamageTimeOut, HUMANPLAYER_ELECTRIC_TIMEOUT);
    EXPECT_FLOAT_EQ(view_->vShakeRange, HUMANPLAYER_SHAKE_RANGE);
    EXPECT_FLOAT_EQ(view_->vShakeAngle, HUMANPLAYER_SHAKE_ANGLE);
    EXPECT_FLOAT_EQ(view_->vShakeTime, 1.0f / 45.0f);
    ExpectEachEdgeLit();
    // Once the time-out has run down the fence hurts again.
    p_->nElectricDamageTimeOut = 0;
    HumanPlayer_ElectricDamageHandler(player_, nullptr);
    EXPECT_FLOAT_EQ(h_->Damage.vDamage, 2.0f * once);

    // The host's own player: the damage goes to its server role in a
    // damage message, not straight onto the body.
    p_->nElectricDamageTimeOut = 0;
    // Local id 0 makes this machine the host.
    BeNetworkMachine(0);
    g_sent.clear();
    HumanPlayer_ElectricDamageHandler(player_, nullptr);
    EXPECT_FLOAT_EQ(h_->Damage.vDamage, 2.0f * once);
    EXPECT_EQ(p_->nElectricDamageTimeOut, HUMANPLAYER_ELECTRIC_TIMEOUT);
    // The message goes to destination 0 with the unscaled 8, the chest, the fall kind and -1 for
    // the attacker. The body's total stays at two hits, and the time-out is set as before.
    const std::vector<Sent> sent = SentOf(NetManager_Code("DAMG"));
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].nDestination, 0);
    EXPECT_EQ(F32(sent[0].abMessage, 8), 8.0f);
    EXPECT_EQ(I32(sent[0].abMessage, 12), HUMANDAMAGE_PART_CHEST);
    EXPECT_EQ(I32(sent[0].abMessage, 16), HUMANREMOTE_KIND_FALL);
    EXPECT_EQ(I32(sent[0].abMessage, 24), -1) << "no attacker";
    // A client waits for the server's word.
    p_->nElectricDamageTimeOut = 0;
    g_sent.clear();
    NetManager_SetLocalNetworkID(3);
    HumanPlayer_ElectricDamageHandler(player_, nullptr);
    EXPECT_TRUE(g_sent.empty());
    EXPECT_FLOAT_EQ(h_->Damage.vDamage, 2.0f * once);
}

// ---- Single player: weapons, explosions, close combat ----

TEST_F(PlayerDamageTest, DifficultyScalesAWeaponHitBeforeThePartMultiplier) {
    EXPECT_EQ(HumanPlayer_GetDifficultyFactor(), 1.0f);
    const float factors[] = {0.75f, 1.0f, 1.25f};
    for (int32_t difficulty = 0; difficulty < 3; ++difficulty) {
        Config_GetActivePlayerProfile()->eDifficulty = difficulty;
        HumanDamage_ClearDamage(&h_->Damage);
        WeaponHitInfo hit{nullptr, 8.0f, Real32x3{0, 1, 0}, nullptr, {nullptr, nullptr}};
        HumanPlayer_WeaponHitHandler(player_, &hit);
        const int32_t part = h_->Damage.nLastPart;
        ASSERT_GE(part, 0);
        EXPECT_FLOAT_EQ(h_->Damage.vDamage, 8.0f * factors[difficulty] * Multiplier(part)) << difficulty;
        EXPECT_EQ(HumanPlayer_GetKillerQTask(player_), nullptr) << "not a killing hit";
    }
    // Not in the world: nothing.
    HumanDamage_ClearDamage(&h_->Damage);
    h_->isActive = 0;
    WeaponHitInfo hit{nullptr, 8.0f, Real32x3{0, 1, 0}, nullptr, {nullptr, nullptr}};
    HumanPlayer_WeaponHitHandler(player_, &hit);
    EXPECT_EQ(h_->Damage.vDamage, 0.0f);
}

// 1000 is far above the body's maximum of 100. The first killing shooter is kept, and a later
// killing hit by another shooter does not replace it.
TEST_F(PlayerDamageTest, TheFirstKillingShooterIsRememberedAsTheKiller) {
    MagicObject first({}, Real64x3{0, 3 * M, 0});
    MagicObject second({}, Real64x3{0, 4 * M, 0});
    WeaponHitInfo hit{nullptr, 1000.0f, Real32x3{0, -1, 0}, first.task, {nullptr, nullptr}};
    HumanPlayer_WeaponHitHandler(player_, &hit);
    EXPECT_EQ(HumanPlayer_GetKillerQTask(player_), first.task);
    hit.ptShooter = second.task;
    HumanPlayer_WeaponHitHandler(player_, &hit);
    EXPECT_EQ(HumanPlayer_GetKillerQTask(player_), first.task);
}

// Difficulty 2 scales the chest's 40 by 1.25 at every view distance; only the shake depends on the
// distance from the centre to the view. The cases fit a share of (9000 - d) / 6000 capped at 1:
// 6000 gives 0.5, 8999 gives 1/6000, 2000 is capped at 1 and 9500 gives none. The shake lasts 90
// ticks.
TEST_F(PlayerDamageTest, AnExplosionHurtsTheChestAndShakesByTheDistanceToTheView) {
    Config_GetActivePlayerProfile()->eDifficulty = 2;
    const float radius = 1000.0f;
    struct Case {
        double viewDistance;  // from the centre
        float shake;          // share of the full shake, 0 none
    };
    const Case cases[] = {{2000.0, 1.0f}, {6000.0, 0.5f}, {8999.0, 1.0f / 6000.0f}, {9500.0, 0.0f}};
    const Real64x3 centre = *Human_GetPos(player_);
    for (const Case& c : cases) {
        HumanDamage_ClearDamage(&h_->Damage);
        p_->avDamageFlash0 = 0.0f;
        view_->vShakeRange = view_->vShakeTime = 0.0f;
        view_->tPos = Real64x3{centre.x + c.viewDistance, centre.y, centre.z};
        ExplosionHitInfo e{nullptr, nullptr, QTASK_TYPE_UNDEFINED, &centre, 40.0f, radius, 0.0f, 90, nullptr, -1, 0};
        HumanPlayer_ExplosionHitHandler(player_, &e);
        const float chest = 40.0f * Multiplier(HUMANDAMAGE_PART_CHEST) * 1.25f;
        EXPECT_FLOAT_EQ(h_->Damage.atPart[HUMANDAMAGE_PART_CHEST].vDamage, chest);
        EXPECT_FLOAT_EQ(h_->Damage.vDamage, chest);
        EXPECT_EQ(h_->Damage.nLastPart, HUMANDAMAGE_PART_CHEST);
        EXPECT_NEAR(view_->vShakeRange, c.shake * HUMANPLAYER_SHAKE_RANGE, 1e-3) << c.viewDistance;
        EXPECT_FLOAT_EQ(view_->vShakeTime, c.shake > 0.0f ? 1.0f / 90.0f : 0.0f) << c.viewDistance;
        ExpectEachEdgeLit();
    }
    // Out of its reach: no damage and no flash.
    HumanDamage_ClearDamage(&h_->Damage);
    p_->avDamageFlash0 = 0.0f;
    const Real64x3 far{centre.x + 100 * M, centre.y, centre.z};
    ExplosionHitInfo e{nullptr, nullptr, QTASK_TYPE_UNDEFINED, &far, 40.0f, radius, 0.0f, 90, nullptr, -1, 0};
    HumanPlayer_ExplosionHitHandler(player_, &e);
    EXPECT_EQ(h_->Damage.vDamage, 0.0f);
    EXPECT_EQ(p_->avDamageFlash0, 0.0f);
}

// Difficulty 0 scales a blow by 0.75. The attacker's side picks the part: behind, at -y, hits the
// back, and ahead hits the chest. On the host, a blow with a null attacker does no damage.
TEST_F(PlayerDamageTest, ABlowFromBehindHurtsTheBackAndFromAheadTheChestButNotOnTheHost) {
    Config_GetActivePlayerProfile()->eDifficulty = 0;
    struct Case {
        double attackerY;  // the player faces +y
        int32_t part;
    };
    const Case cases[] = {{-M, HUMANDAMAGE_PART_BACK}, {M, HUMANDAMAGE_PART_CHEST}};
    for (const Case& c : cases) {
        HumanDamage_ClearDamage(&h_->Damage);
        MagicObject attacker({}, Real64x3{0, c.attackerY, 0});
        HumanCloseCombatDamageInfo blow{6.0f, attacker.task};
        HumanPlayer_CloseCombatDamageHandler(player_, &blow);
        EXPECT_EQ(h_->Damage.nLastPart, c.part);
        EXPECT_FLOAT_EQ(h_->Damage.atPart[c.part].vDamage, 6.0f * Multiplier(c.part) * 0.75f);
        EXPECT_FLOAT_EQ(h_->Damage.vDamage, 6.0f * Multiplier(c.part) * 0.75f);
        ExpectEachEdgeLit();
    }
    HumanDamage_ClearDamage(&h_->Damage);
    BeNetworkMachine(0);
    HumanCloseCombatDamageInfo blow{6.0f, nullptr};
    HumanPlayer_CloseCombatDamageHandler(player_, &blow);
    EXPECT_EQ(h_->Damage.vDamage, 0.0f);
}

// ---- Network game ----

TEST_F(PlayerDamageTest, TheHostSendsItsOwnPlayersWeaponHitsThroughItsServer) {
    Config_GetActivePlayerProfile()->eDifficulty = 2;
    TraceLinesResult trace{};
    trace.vHitPoint = Real64x3{1.5, 2.5, 3.5};
    // Only its address is used, as the non-null source that marks a bullet.
    int source = 0;
    struct Case {
        int32_t shooterTeam, teamDamage;
        bool isBullet, isSent;
    };
    const Case cases[] = {
        {0, 0, true, false},  // a team mate
        {0, 1, true, true},   // a team mate, allowed
        {1, 0, true, true},   // an enemy's bullet
        {1, 0, false, true},  // an enemy's stab
    };
    NetworkClient* victim = BeNetworkMachine(0, 0);
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(i);
        g_sent.clear();
        ServerConfig_tServerConfig.nTeamDamage = c.teamDamage;
        // A new id per case, 5 to 8, so each shooter has its own record and team.
        NetworkClient* shooter = Other(int32_t(5 + i), c.shooterTeam);
        WeaponHitInfo hit{&trace, 8.0f, Real32x3{0, -1, 0}, Client_GetHuman(shooter),
                          {nullptr, c.isBullet ? &source : nullptr}};
        HumanPlayer_WeaponHitHandler(player_, &hit);
        EXPECT_EQ(h_->Damage.vDamage, 0.0f) << "the host's own message applies it";
        const std::vector<Sent> sent = SentOf(NetManager_Code("DAMG"));
        ASSERT_EQ(sent.size(), c.isSent ? 2u : 0u);
        if (!c.isSent) continue;
        EXPECT_EQ(sent[0].nDestination, 0);
        EXPECT_EQ(sent[1].nDestination, shooter->nNetworkID);
        for (const Sent& s : sent) {
            EXPECT_EQ(s.nSender, 0);
            EXPECT_EQ(s.isUnreliable, 0);
            ASSERT_EQ(s.abMessage.size(), size_t(HUMANREMOTE_DAMG_SIZE));
            EXPECT_EQ(F32(s.abMessage, 8), 8.0f) << "not scaled by difficulty";
            EXPECT_EQ(I32(s.abMessage, 16), c.isBullet ? HUMANREMOTE_KIND_BULLET : HUMANREMOTE_KIND_CLOSE_COMBAT);
            EXPECT_EQ(I32(s.abMessage, 20), victim->nNetworkID);
            EXPECT_EQ(I32(s.abMessage, 24), shooter->nNetworkID);
            // The double at bytes 36 to 43, built from two little-endian words, is 2.5, the y of
            // the trace's hit point.
            EXPECT_EQ(std::bit_cast<double>(uint64_t(Network_ReadU32LE(s.abMessage.data() + 36)) |
                                            uint64_t(Network_ReadU32LE(s.abMessage.data() + 40)) << 32),
                      2.5);
            // The float at offset 56 reads -1 for these hits.
            EXPECT_EQ(F32(s.abMessage, 56), -1.0f);
        }
    }
    // A client leaves its player's hits to the host.
    g_sent.clear();
    NetManager_SetLocalNetworkID(3);
    WeaponHitInfo hit{&trace, 8.0f, Real32x3{0, -1, 0}, nullptr, {nullptr, &source}};
    HumanPlayer_WeaponHitHandler(player_, &hit);
    EXPECT_TRUE(g_sent.empty());
    EXPECT_EQ(h_->Damage.vDamage, 0.0f);
}

// The host's explosion message carries 40 on the chest with the explosion kind, victim 0 and
// attacker -1. Every byte from 28 to the end is zero, including the bytes where a weapon hit
// carries its hit point.
TEST_F(PlayerDamageTest, TheHostsExplosionDamageMessageLeavesThePositionAndDirectionZero) {
    BeNetworkMachine(0);
    const Real64x3 centre = *Human_GetPos(player_);
    ExplosionHitInfo e{nullptr, nullptr, QTASK_TYPE_UNDEFINED, &centre, 40.0f, 1000.0f, 0.0f, 90, nullptr, -1, 0};
    HumanPlayer_ExplosionHitHandler(player_, &e);
    EXPECT_EQ(h_->Damage.vDamage, 0.0f);
    const std::vector<Sent> sent = SentOf(NetManager_Code("DAMG"));
    ASSERT_EQ(sent.size(), 1u);
    const std::vector<uint8_t>& m = sent[0].abMessage;
    EXPECT_EQ(sent[0].nDestination, 0);
    EXPECT_EQ(F32(m, 8), 40.0f);
    EXPECT_EQ(I32(m, 12), HUMANDAMAGE_PART_CHEST);
    EXPECT_EQ(I32(m, 16), HUMANREMOTE_KIND_EXPLOSION);
    EXPECT_EQ(I32(m, 20), 0);
    EXPECT_EQ(I32(m, 24), -1);
    for (int32_t at = 28; at < HUMANREMOTE_DAMG_SIZE; ++at) EXPECT_EQ(m[at], 0) << at;
    // A client only waits for the host's word.
    g_sent.clear();
    NetManager_SetLocalNetworkID(3);
    HumanPlayer_ExplosionHitHandler(player_, &e);
    EXPECT_TRUE(g_sent.empty());
    EXPECT_EQ(h_->Damage.vDamage, 0.0f);
}

// A received message is refused for a part of 17 or -1, for a NaN, infinite or negative amount, or
// for a length one short of 64. A good message is then refused by an inactive body and by a dead
// one, and taken by an active living one. That gives 5 times the right foot's multiplier, all
// edges fully lit, no push, play mode kept and nothing sent by this client.
TEST_F(PlayerDamageTest, AReceivedDamageMessageActsOnlyWithAPartAndAFiniteAmount) {
    BeNetworkMachine(3);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        float damage;
        int32_t part, size;
    };
    const Case refused[] = {{5, 17, 64}, {5, -1, 64}, {nan, 13, 64}, {inf, 13, 64}, {-5, 13, 64}, {5, 13, 63}};
    for (const Case& c : refused) {
        Received message(c.damage, c.part, HUMANREMOTE_KIND_BULLET, 3, 4, c.size);
        HumanPlayer_NetworkDamageHandler(player_, &message.tArgs);
        ExpectUntouched();
    }
    // A body out of the world, or already dead, takes none either.
    Received good(5.0f, HUMANDAMAGE_PART_RIGHT_FOOT, HUMANREMOTE_KIND_BULLET, 3, 4);
    for (int i = 0; i < 2; ++i) {
        // At i 0 the body is inactive; at i 1 it is dead.
        h_->isActive = i == 0 ? 0 : 1;
        h_->isDead = i == 1 ? 1 : 0;
        HumanPlayer_NetworkDamageHandler(player_, &good.tArgs);
        ExpectUntouched();
    }
    h_->isDead = 0;
    h_->tImpactSpeed = Real32x3{};
    HumanPlayer_NetworkDamageHandler(player_, &good.tArgs);
    EXPECT_FLOAT_EQ(h_->Damage.vDamage, 5.0f * Multiplier(HUMANDAMAGE_PART_RIGHT_FOOT));
    EXPECT_EQ(h_->Damage.nLastPart, HUMANDAMAGE_PART_RIGHT_FOOT);
    ExpectEdges({B, B, B, B});
    EXPECT_EQ(h_->tImpactSpeed.x, 0.0f);
    EXPECT_EQ(h_->tImpactSpeed.y, 0.0f);
    EXPECT_EQ(NetManager_GetMode(), NETMANAGER_MODE_PLAY);
    EXPECT_TRUE(g_sent.empty());
}

// The same lethal message of 200 arrives twice, and only the first acts. On the host (local id 0)
// it ends play in DEAD, or leaves ROUNDOVER as it is. It also sends one reliable KILL to 0 with
// the attacker, victim, part, kind, the attacker's weapon id and a spawn-kill byte. A client sends
// no kill.
TEST_F(PlayerDamageTest, AKillingMessageEndsPlayAndOnTheHostAnnouncesOneKill) {
    WeaponType held{};
    held.iWeaponID = 7;
    WeaponItem item{};
    item.ptWeaponType = &held;
    // Player 5's remote body holds a weapon of id 7, so a kill by 5 carries 7, while an attacker
    // with no record (9) or none (-1) carries -1. The item lives on this stack, so the pointer is
    // cleared before the test returns.
    WeaponHandler* weapons = Human_Get(Client_GetHuman(Other(5, 1)))->ptWeapon;
    ASSERT_NE(weapons, nullptr);
    weapons->ptCurrent = &item;
    struct Case {
        int32_t localID, attacker, mode, weapon;
        bool isKillSent;
        int32_t modeAfter;
    };
    // The record of this machine is client 0's.
    const Case cases[] = {
        {0, 5, NETMANAGER_MODE_PLAY, 7, true, NETMANAGER_MODE_DEAD},         // an attacker holding a weapon
        {0, 9, NETMANAGER_MODE_PLAY, -1, true, NETMANAGER_MODE_DEAD},        // an attacker whose record is gone
        {0, -1, NETMANAGER_MODE_ROUNDOVER, -1, true, NETMANAGER_MODE_ROUNDOVER},
        {3, 5, NETMANAGER_MODE_PLAY, -1, false, NETMANAGER_MODE_DEAD},       // a client leaves the kill to the host
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.attacker);
        // The record is made in the first case, so self stays client 0's record when the local id
        // later becomes 3.
        NetworkClient* self = BeNetworkMachine(c.localID);
        NetManager_SetMode(c.mode);
        HumanDamage_ClearDamage(&h_->Damage);
        h_->isDead = 0;
        g_sent.clear();
        Received lethal(200.0f, HUMANDAMAGE_PART_CHEST, HUMANREMOTE_KIND_BULLET, self->nNetworkID, c.attacker);
        HumanPlayer_NetworkDamageHandler(player_, &lethal.tArgs);
        HumanPlayer_NetworkDamageHandler(player_, &lethal.tArgs);
        EXPECT_EQ(NetManager_GetMode(), c.modeAfter);
        EXPECT_EQ(h_->isDead, 1);
        const std::vector<Sent> kills = SentOf(NetManager_Code("KILL"));
        ASSERT_EQ(kills.size(), c.isKillSent ? 1u : 0u) << "a dead body takes no second message";
        if (!c.isKillSent) continue;
        const std::vector<uint8_t>& m = kills[0].abMessage;
        ASSERT_EQ(m.size(), size_t(HUMANREMOTE_KILL_SIZE));
        EXPECT_EQ(kills[0].nDestination, 0);
        EXPECT_EQ(kills[0].nSender, 0);
        EXPECT_EQ(kills[0].isUnreliable, 0);
        EXPECT_EQ(I32(m, 8), c.attacker);
        EXPECT_EQ(I32(m, 12), self->nNetworkID);
        EXPECT_EQ(I32(m, 16), HUMANDAMAGE_PART_CHEST);
        EXPECT_EQ(I32(m, 20), HUMANREMOTE_KIND_BULLET);
        EXPECT_EQ(I32(m, 24), c.weapon);
        EXPECT_EQ(m[28], 0) << "outside any spawn area";
    }
    weapons->ptCurrent = nullptr;
}

// A spawn kill costs the player who made it: a death with no other player
// behind it (a soldier's bullet) is none, though it is the same place and time.
TEST_F(PlayerDamageTest, TheHostsOwnDeathIsASpawnKillOnlyByAnotherPlayerInsideItsSpawnAreaWhileProtected) {
    // The mission and spawn-area systems are opened here and closed at the end, after the mission
    // task is deleted.
    NetMission_Open();
    SpawnArea_Open();
    // Team 0 attacks, so the player's side (1) defends and all its areas count.
    QTask* mission = QTask_NewFn(world_.ptRoot, NetMission_GetQTaskType(), nullptr);
    QTask* objective = QTask_NewFn(mission, NetObjective_GetQTaskType(), nullptr);
    reinterpret_cast<NetObjective*>(objective)->nTeam = 0;
    // An area 10 m on each axis, for team 1, the player's team.
    auto* area = reinterpret_cast<SpawnArea*>(QTask_NewFn(objective, SpawnArea_GetQTaskType(), nullptr));
    area->vDimensions = Real32x3{float(10 * M), float(10 * M), float(10 * M)};
    area->nTeam = 1;
    h_->eTeam = 1;
    // The host on team 1, against an enemy of team 0 with id 5.
    NetworkClient* self = BeNetworkMachine(0, 1);
    const int32_t enemy = Other(5, 0)->nNetworkID;
    struct Case {
        double areaX;  // the area's centre; the player stands at the origin
        int32_t protection, attacker, isSpawnKill;
    };
    // Only the first case is a spawn kill: the area at the origin, 30 ticks of protection and an
    // enemy attacker. No protection, an area 100 m off, no attacker (-1) or the player's own id
    // (0) each give 0, though every case still sends one KILL.
    const Case cases[] = {{0, 30, enemy, 1}, {0, 0, enemy, 0}, {100 * M, 30, enemy, 0}, {0, 30, -1, 0}, {0, 30, 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.areaX << " " << c.protection << " " << c.attacker);
        area->vPosition = Real64x3{c.areaX, 0, 0};
        // After each move, the update event makes the area take its new data, and it must be the
        // active area before the kill is judged.
        QTask_TriggerQTaskEvent(&area->tQTask, ParameterList_GetUpdateInternalDataQTaskEvent(), nullptr);
        ASSERT_EQ(SpawnArea_GetActiveAreaTask(), &area->tQTask);
        self->nSpawnProtectionTicks = c.protection;
        NetManager_SetMode(NETMANAGER_MODE_PLAY);
        HumanDamage_ClearDamage(&h_->Damage);
        h_->isDead = 0;
        g_sent.clear();
        Received lethal(200.0f, HUMANDAMAGE_PART_HEAD, HUMANREMOTE_KIND_BULLET, 0, c.attacker);
        HumanPlayer_NetworkDamageHandler(player_, &lethal.tArgs);
        const std::vector<Sent> kills = SentOf(NetManager_Code("KILL"));
        ASSERT_EQ(kills.size(), 1u);
        // Byte 28 of the KILL message is the spawn-kill flag.
        EXPECT_EQ(kills[0].abMessage[28], c.isSpawnKill);
        EXPECT_EQ(I32(kills[0].abMessage, 8), c.attacker);
        EXPECT_EQ(I32(kills[0].abMessage, 20), HUMANREMOTE_KIND_BULLET);
    }
    QTask_Delete(mission);
    SpawnArea_Close();
    NetMission_Close();
}

}  // namespace
