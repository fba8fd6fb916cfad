// The game-message door: the answers of no session, and every call reaching
// the installed table unchanged.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "foundation/timer.h"
#include "level/netgame.h"

namespace vaq2test {
namespace {

// Records what the fake table's callbacks were given. Every number starts at -9 so a callback that
// never ran differs from one that passed 0 or -1; SetUp resets it before each test.
struct Seen {
    int32_t nDestination = -9, nSender = -9, nUnreliable = -9, nSize = -9;
    std::string zLog;
    int32_t nMode = -9;
    QTask* ptArea = nullptr;
    int32_t anArea[2] = {-9, -9};
} g_seen;

// A session in miniature: member 4 (team 1) and member 7 (this machine, team 0).
NetGameTable FakeSession() {
    // Value-initialized, so every entry not assigned below is null. The lambdas capture nothing,
    // which lets them convert to plain function pointers; that is why they write into the global
    // g_seen.
    NetGameTable t{};
    t.pfRegisterGameMessage = [](int32_t, QTaskEvent, int32_t) {};
    t.pfRemoveGameMessage = [](int32_t) {};
    t.pfGetGameMessageQTaskEvent = [](int32_t code) {
        // Only the code for "DAMG" has an event, 12; every other code answers QTASK_EVENT_NULL.
        return code == NetManager_Code("DAMG") ? QTaskEvent(12) : QTASK_EVENT_NULL;
    };
    t.pfSendGameMessage = [](int32_t d, int32_t s, int32_t u, const void*, int32_t size) {
        g_seen.nDestination = d;
        g_seen.nSender = s;
        g_seen.nUnreliable = u;
        g_seen.nSize = size;
        return 0;
    };
    // This machine is member 7; SendToServer passes it on as the sender.
    t.pfGetLocalNetworkID = [] { return 7; };
    t.pfGetTimer = [] { return 123456; };
    t.pfGetMode = [] { return NETMANAGER_MODE_PLAY; };
    t.pfSetMode = [](int32_t mode) { g_seen.nMode = mode; };
    t.pfLogMessage = [](const char* text) { g_seen.zLog = text; };
    t.pfFindClientFromHuman = [](QTask* human) { return human ? 4 : -1; };
    t.pfGetClientCount = [] { return 2; };
    // Members in order 4 then 7; any other index answers -1.
    t.pfGetClientAt = [](int32_t i) { return i == 0 ? 4 : i == 1 ? 7 : -1; };
    t.pfIsClient = [](int32_t id) { return id == 4 || id == 7 ? 1 : 0; };
    t.pfIsClientLocal = [](int32_t id) { return id == 7 ? 1 : 0; };
    t.pfGetClientTeam = [](int32_t id) { return id == 4 ? 1 : id == 7 ? 0 : -1; };
    t.pfGetClientHuman = [](int32_t) -> QTask* { return nullptr; };
    t.pfGetClientName = [](int32_t id) { return id == 4 ? "Four" : ""; };
    t.pfIsClientTalking = [](int32_t id) { return id == 4 ? 1 : 0; };
    t.pfGetClientSpawnProtectionTicks = [](int32_t) { return 30; };
    t.pfGetClientSpectateTarget = [](int32_t) { return 4; };
    // The low and high delays are given distinct values, so a call answered by the wrong entry
    // would show.
    t.pfGetClientLowDelay = [](int32_t) { return 200; };
    t.pfGetClientHighDelay = [](int32_t) { return 50; };
    t.pfGetClientDeltaSpeedForceUpdate = [](int32_t) { return 9; };
    // Answers 1 only when the near distance is positive; the test passes 1.0, so it expects 1.
    t.pfGetGlobalPriority = [](double nearDistance, double) { return nearDistance > 0.0 ? 1 : 0; };
    t.pfGetSmoothPercent = [] { return 100; };
    t.pfIsTeamDamage = [] { return 1; };
    t.pfGetBombTime = [] { return 90; };
    t.pfGetUpdateNearDistance = [] { return 20; };
    t.pfGetUpdateFarDistance = [] { return 100; };
    t.pfGetBombRepositionTime = [] { return 45; };
    t.pfGetDeadTicks = [] { return 61; };
    t.pfClearDeadTicks = [] {};
    t.pfGetAttackingTeam = [] { return 1; };
    t.pfGetDefendingTeam = [] { return 0; };
    t.pfGetObjective = [](int32_t) -> QTask* { return nullptr; };
    t.pfGetCurrentObjective = [] { return 2; };
    t.pfIsWarmUp = [] { return 1; };
    t.pfGetComputerHilightTask = []() -> QTask* { return nullptr; };
    t.pfGetSpawnAreaQTaskType = [] { return QTaskType(5); };
    t.pfGetSpawnAreaTeam = [](QTask*) { return 1; };
    t.pfIsInsideActiveSpawnArea = [](int32_t team, const Real64x3*) { return team == 1 ? 1 : 0; };
    t.pfGetSpawnPointQTaskType = [] { return QTaskType(6); };
    t.pfGetSpawnPointFromID = [](int32_t) -> QTask* { return nullptr; };
    t.pfGetSpawnPointPosition = [](Real64x3* position, float* gamma, QTask*) {
        if (position) *position = Real64x3{1.0, 2.0, 3.0};
        if (gamma) *gamma = 0.5f;
    };
    t.pfKeyPressed = [](uint32_t, uint32_t) {};
    t.pfRequestDropWeapon = [] {};
    t.pfDropWeapon = [](int32_t, int32_t) {};
    t.pfSendAreaActivate = [](QTask* area, int32_t first, int32_t second) {
        g_seen.ptArea = area;
        g_seen.anArea[0] = first;
        g_seen.anArea[1] = second;
    };
    // Marks byte 0 so the test can see the call arrived. Without a session the same call must
    // leave the buffer untouched.
    t.pfWriteBombFuse = [](uint8_t* bomb) { bomb[0] = 0xAB; };
    t.pfRadioAutoTransmit = [](int32_t, int32_t, int32_t, int32_t) {};
    t.pfSetEvalResponse = [](const char*) {};
    // Hands back the fixed id when it is nonzero, otherwise 17.
    t.pfRegisterGameItem = [](QTask*, uint16_t, uint16_t fixedID) { return uint16_t(fixedID ? fixedID : 17); };
    t.pfRemoveGameItem = [](uint16_t) {};
    t.pfGetGameItemQTask = [](uint16_t) -> QTask* { return nullptr; };
    t.pfGetGameItemDataQTaskEvent = [] { return QTaskEvent(21); };
    t.pfGetGameItemUpdateQTaskEvent = [] { return QTaskEvent(22); };
    return t;
}

class NetGameTest : public testing::Test {
protected:
    // Uninstalls whatever table an earlier test left and clears g_seen, so each test starts with
    // no session.
    void SetUp() override {
        // Whatever another test left: this one starts without a session.
        NetGame_Install(nullptr);
        g_seen = Seen{};
    }
    void TearDown() override { NetGame_Install(nullptr); }
};

// With no table installed, every call answers a fixed default: local id -1, no members, attacking
// team 0 and defending team 1.
TEST_F(NetGameTest, WithoutASessionGameplayIsAlone) {
    EXPECT_EQ(NetGame_IsInstalled(), 0);
    EXPECT_EQ(NetGame_GetLocalNetworkID(), -1);
    EXPECT_FALSE(NetGame_IsServer());
    EXPECT_FALSE(NetGame_IsNetworkClient());
    EXPECT_TRUE(NetGame_IsAlone());
    EXPECT_EQ(NetGame_GetMode(), 0);
    // Without a session the timer comes from Timer_Read. The value read afterwards must lie 0 to
    // 999 ticks after `before`, measured with Since so a counter wrap still counts as elapsed.
    const int32_t before = Timer_Read();
    const int32_t now = NetGame_GetTimer();
    EXPECT_GE(NetManager_Since(now, before), 0);
    EXPECT_LT(NetManager_Since(now, before), 1000);
    EXPECT_EQ(NetGame_GetClientCount(), 0);
    EXPECT_EQ(NetGame_GetClientAt(0), -1);
    EXPECT_EQ(NetGame_IsClient(0), 0);
    EXPECT_EQ(NetGame_GetClientTeam(0), -1);
    EXPECT_EQ(NetGame_GetClientHuman(0), nullptr);
    EXPECT_STREQ(NetGame_GetClientName(0), "");
    EXPECT_EQ(NetGame_GetClientSpectateTarget(0), -1);
    EXPECT_EQ(NetGame_FindClientFromHuman(nullptr), -1);
    EXPECT_EQ(NetGame_GetAttackingTeam(), 0);
    EXPECT_EQ(NetGame_GetDefendingTeam(), 1);
    EXPECT_EQ(NetGame_GetCurrentObjective(), 0);
    EXPECT_EQ(NetGame_IsWarmUp(), 0);
    EXPECT_EQ(NetGame_GetSpawnAreaQTaskType(), QTASK_TYPE_UNDEFINED);
    EXPECT_EQ(NetGame_GetSpawnPointQTaskType(), QTASK_TYPE_UNDEFINED);
    const Real64x3 here{0.0, 0.0, 0.0};
    EXPECT_EQ(NetGame_IsInsideActiveSpawnArea(0, &here), 0);
    EXPECT_EQ(NetGame_RegisterGameItem(nullptr, 2, 0), 0);
    EXPECT_EQ(NetGame_GetGameItemDataQTaskEvent(), QTASK_EVENT_NULL);
    EXPECT_EQ(NetGame_GetGameMessageQTaskEvent(NetManager_Code("DAMG")), QTASK_EVENT_NULL);
    EXPECT_EQ(NetGame_GetDeadTicks(), 0);
    EXPECT_EQ(NetGame_GetBombTime(), 0);
    // Nothing goes anywhere, and a message no session could carry is refused.
    uint8_t m[16] = {};
    // A 16-byte message is accepted with 0. A 4-byte message and a null buffer are refused with
    // -1.
    EXPECT_EQ(NetGame_SendGameMessage(0, -1, 0, m, sizeof m), 0);
    EXPECT_EQ(NetGame_SendGameMessage(0, -1, 0, m, 4), -1);
    EXPECT_EQ(NetGame_SendGameMessage(0, -1, 0, nullptr, 16), -1);
    // An 8185-byte message to the server is refused.
    EXPECT_EQ(NetGame_SendToServer(0, m, 8185), -1);
    NetGame_WriteBombFuse(m);
    EXPECT_EQ(m[0], 0);
}

TEST_F(NetGameTest, EveryCallReachesTheInstalledSessionUntilItCloses) {
    const NetGameTable table = FakeSession();
    NetGame_Install(&table);
    EXPECT_EQ(NetGame_IsInstalled(), 1);
    EXPECT_EQ(NetGame_GetLocalNetworkID(), 7);
    EXPECT_TRUE(NetGame_IsNetworkClient());
    EXPECT_FALSE(NetGame_IsAlone());
    EXPECT_EQ(NetGame_GetTimer(), 123456);
    uint8_t m[24] = {};
    // SendToServer reaches pfSendGameMessage with destination 0, the local id 7 as sender, its
    // first argument 2 as the unreliable value, and the size, 24.
    EXPECT_EQ(NetGame_SendToServer(2, m, sizeof m), 0);
    EXPECT_EQ(g_seen.nDestination, 0);
    EXPECT_EQ(g_seen.nSender, 7);
    EXPECT_EQ(g_seen.nUnreliable, 2);
    EXPECT_EQ(g_seen.nSize, 24);
    NetGame_SetMode(NETMANAGER_MODE_DEAD);
    EXPECT_EQ(g_seen.nMode, NETMANAGER_MODE_DEAD);
    NetGame_LogMessage("line\n");
    EXPECT_EQ(g_seen.zLog, "line\n");
    // The "DAMG" code maps to event 12 through the installed table.
    EXPECT_EQ(NetGame_GetGameMessageQTaskEvent(NetManager_Code("DAMG")), QTaskEvent(12));
    EXPECT_EQ(NetGame_GetClientCount(), 2);
    EXPECT_EQ(NetGame_GetClientAt(1), 7);
    EXPECT_EQ(NetGame_IsClientLocal(7), 1);
    EXPECT_EQ(NetGame_GetClientTeam(4), 1);
    EXPECT_STREQ(NetGame_GetClientName(4), "Four");
    EXPECT_EQ(NetGame_IsClientTalking(4), 1);
    EXPECT_EQ(NetGame_GetClientSpawnProtectionTicks(4), 30);
    EXPECT_EQ(NetGame_GetClientSpectateTarget(7), 4);
    EXPECT_EQ(NetGame_GetClientLowDelay(7), 200);
    EXPECT_EQ(NetGame_GetClientHighDelay(7), 50);
    EXPECT_EQ(NetGame_GetClientDeltaSpeedForceUpdate(7), 9);
    // The near distance 1.0 is positive, so the fake answers 1.
    EXPECT_EQ(NetGame_GetGlobalPriority(1.0, 2.0), 1);
    EXPECT_EQ(NetGame_GetAttackingTeam(), 1);
    EXPECT_EQ(NetGame_GetDefendingTeam(), 0);
    EXPECT_EQ(NetGame_GetCurrentObjective(), 2);
    EXPECT_EQ(NetGame_IsWarmUp(), 1);
    EXPECT_EQ(NetGame_GetDeadTicks(), 61);
    EXPECT_EQ(NetGame_GetBombRepositionTime(), 45);
    Real64x3 at{};
    float gamma = 0.0f;
    // The fake writes {1, 2, 3} and 0.5 through the two pointers; checking z and gamma shows both
    // were written.
    NetGame_GetSpawnPointPosition(&at, &gamma, nullptr);
    EXPECT_EQ(at.z, 3.0);
    EXPECT_EQ(gamma, 0.5f);
    // The fake only stores and compares this pointer, so any address serves.
    QTask* area = reinterpret_cast<QTask*>(&at);
    NetGame_SendAreaActivate(area, 3, 4);
    EXPECT_EQ(g_seen.ptArea, area);
    EXPECT_EQ(g_seen.anArea[0], 3);
    EXPECT_EQ(g_seen.anArea[1], 4);
    NetGame_WriteBombFuse(m);
    EXPECT_EQ(m[0], 0xAB);
    // The fixed id passed is 0, so the fake's 17 comes back.
    EXPECT_EQ(NetGame_RegisterGameItem(nullptr, 2, 0), 17);
    EXPECT_EQ(NetGame_GetGameItemUpdateQTaskEvent(), QTaskEvent(22));
    // Uninstalling drops straight back to the defaults: local id -1 and attacking team 0.
    NetGame_Install(nullptr);
    EXPECT_EQ(NetGame_IsInstalled(), 0);
    EXPECT_EQ(NetGame_GetLocalNetworkID(), -1);
    EXPECT_EQ(NetGame_GetAttackingTeam(), 0);
}

TEST(NetGameCodeTest, FirstCharacterInTheMostSignificantByte) {
    // Checked at compile time, so NetManager_Code must be usable in a constant expression.
    static_assert(NetManager_Code("DAMG") == int32_t(0x44414D47));
    // Since(a, b) is a minus b: 5 - (-5) = 10.
    EXPECT_EQ(NetManager_Since(5, -5), 10);
    // INT32_MIN minus INT32_MAX wraps to 1, so a tick that crosses the counter's wrap still counts
    // as 1.
    EXPECT_EQ(NetManager_Since(INT32_MIN, INT32_MAX), 1);
}

}  // namespace
}  // namespace vaq2test
