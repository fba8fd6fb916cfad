// The weapon messages on the wire (header and bodies field by field, the
// three-angle orientation) and their routing on a network client: what is
// applied at once, what is sent, what waits for the server.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

#include "common/chain_fixture.h"
#include "common/weapon_defs.h"
#include "foundation/qreference.h"
#include "game/game.h"
#include "level/level.h"
#include "humans/human.h"
#include "humans/humanremote.h"
#include "multiplayer/client.h"
#include "multiplayer/netmanager.h"
#include "multiplayer/network/network.h"
#include "weapons/ammotype.h"
#include "weapons/firetype.h"
#include "weapons/grenade.h"
#include "weapons/projectilelauncher.h"
#include "weapons/weapon.h"
#include "weapons/weapontype.h"
#include "common/units.h"

namespace {

using vaq2test::WeaponDefs;


// A fire type of the tests' own: every applied shot is counted with the
// object number it carried.
QTaskType g_shotType = QTASK_TYPE_UNDEFINED;
// Owner task type whose only handler answers the weapon's parent-parameters request from
// g_position and g_orientation, so every handler made by Handler() reports the same place and
// facing.
QTaskType g_ownerType = QTASK_TYPE_UNDEFINED;
// Set in SetUp from the definitions and handed out by ShotAmmoInfo as the ammunition of every test
// weapon; nulled in TearDown after the definitions are freed.
AmmoType* g_ammo = nullptr;
int32_t g_shots = 0;
int32_t g_releases = 0;
// -1 means no shot has been applied yet; ShotFire overwrites it with the object number of each
// applied shot.
int32_t g_lastObject = -1;
Real64x3 g_position{};
// Replaced in SetUp by Real32x9_Create with three angles, so the messages carry a non-trivial
// orientation.
Real32x9 g_orientation{1, 0, 0, 0, 1, 0, 0, 0, 1, 0};

// One send captured by the NetManager send observer, with the message bytes copied out of the
// sender's buffer.
struct Sent {
    int32_t nDestination;
    int32_t nSender;
    std::vector<uint8_t> abMessage;
};
std::vector<Sent> g_sent;

// Creates the fire type's instance as a new g_shotType task under the parent the caller names, so
// the weapon's fire and release events reach the handlers below.
void* ShotCreateParameters(QTask*, void* context) {
    auto* c = static_cast<WeaponTypeCreateParametersContext*>(context);
    c->ptCreated = QTask_NewFn(c->ptParent, g_shotType, nullptr);
    return nullptr;
}
// One round per shot and a 12-round clip: a reload of a 3-round clip from a pool of 30 ends at 12,
// as the server reload rows expect.
void* ShotAmmoInfo(QTask*, void* context) {
    auto* e = static_cast<WeaponTypeAmmoInfoEntry*>(context);
    e->ptAmmoType = g_ammo;
    e->nRoundsPerShot = 1;
    e->nBulletsPerRound = 1;
    e->nRoundsPerClip = 12;
    return nullptr;
}
// Reports one round used, so the clip drops by one for each applied shot.
void* ShotFire(QTask*, void* context) {
    auto* c = static_cast<WeaponFireContext*>(context);
    ++g_shots;
    g_lastObject = c->nObjectNumber;
    c->nRoundsUsed = 1;
    return nullptr;
}
void* ShotRelease(QTask*, void*) {
    ++g_releases;
    return nullptr;
}
// The weapon's position and orientation come from here. WSFR writes them in centimetres with the
// fraction dropped: 1.239 m becomes 123, -0.5 m becomes -50 and 10 m becomes 1000.
void* OwnerParameters(QTask*, void* context) {
    auto* p = static_cast<WeaponParentParameters*>(context);
    p->vPosition = g_position;
    p->tOrientation = g_orientation;
    return nullptr;
}

// Reads a little-endian 32-bit word at the byte offset and reinterprets it as signed, so -50 reads
// back as -50.
int32_t I32(const std::vector<uint8_t>& b, size_t offset) { return int32_t(Network_ReadU32LE(b.data() + offset)); }
float F32(const std::vector<uint8_t>& b, size_t offset) { return std::bit_cast<float>(Network_ReadU32LE(b.data() + offset)); }
// Joins two little-endian words, low word first, into the bit pattern of a double.
double F64(const std::vector<uint8_t>& b, size_t offset) {
    return std::bit_cast<double>(uint64_t(uint32_t(I32(b, offset))) | uint64_t(uint32_t(I32(b, offset + 4))) << 32);
}

class WeaponMessageTest : public vaq2test::ChainFixture {
protected:
    // The shot and owner types are registered before the definitions, because Gun passes
    // g_shotType. The send observer is installed before any handler exists, so every send is
    // captured.
    void SetUp() override {
        ChainFixture::SetUp();
        // Derived from the fire type's type, so the weapon treats an instance of it as a fire
        // type.
        g_shotType = QTask_NewQTaskType("TestMessageShot", sizeof(QTask), FireType_GetQTaskType(), 0);
        QTask_LinkQTaskEventHandlerFn(g_shotType, WeaponType_GetCreateParametersQTaskEvent(), ShotCreateParameters);
        QTask_LinkQTaskEventHandlerFn(g_shotType, WeaponType_GetGetAmmoInfoQTaskEvent(), ShotAmmoInfo);
        QTask_LinkQTaskEventHandlerFn(g_shotType, Weapon_GetFireQTaskEvent(), ShotFire);
        QTask_LinkQTaskEventHandlerFn(g_shotType, Weapon_GetReleaseQTaskEvent(), ShotRelease);
        g_ownerType = QTask_NewQTaskType("TestMessageOwner", sizeof(QTask), QTask_GetBaseQTaskType(), 0);
        QTask_LinkQTaskEventHandlerFn(g_ownerType, Weapon_GetGetParentParametersQTaskEvent(), OwnerParameters);
        g_shots = g_releases = 0;
        g_lastObject = -1;
        g_position = Real64x3{1.239 * M, -0.5 * M, 10.0 * M};
        Real32x9_Create(&g_orientation, 0.25f, 0.5f, 1.0f);
        g_sent.clear();
        // The third observer argument is ignored; only destination, sender and bytes are checked.
        NetManager_SetSendObserver([](int32_t destination, int32_t sender, int32_t, const uint8_t* m, int32_t size) {
            g_sent.push_back({destination, sender, std::vector<uint8_t>(m, m + size)});
        });
        defs_ = std::make_unique<WeaponDefs>();
        g_ammo = defs_->AddAmmo("AMMO_TEST", 10, 30, "");
        // One round in succession makes the pistol semi-automatic; the burst gun fires three.
        pistol_ = Gun("WEAPON_ID_TEST_PISTOL", WEAPONCATEGORY_SIDEARM, 1);
        burst_ = Gun("WEAPON_ID_TEST_BURST", WEAPONCATEGORY_SIDEARM, 3);
        grenade_ = Gun("WEAPON_ID_TEST_GRENADE", WEAPONCATEGORY_GRENADE, 1);
        // Parent of every owner and of the net manager, so deleting it in TearDown removes them
        // all.
        root_ = QTask_NewFn(nullptr, QTask_GetBaseQTaskType(), nullptr);
    }
    // Deletes the tasks first, then restores single-player mode and re-inits the handlers, so no
    // later test keeps the multiplayer routing. The observer, definitions and types go last, in
    // reverse order of creation.
    void TearDown() override {
        QTask_Delete(root_);
        GameState_SetGameMode(GAME_GAMEMODE_SINGLEPLAYER);
        Weapon_InitHandlers();
        NetManager_SetSendObserver(nullptr);
        defs_.reset();
        QTask_DeleteQTaskType(g_ownerType);
        QTask_DeleteQTaskType(g_shotType);
        g_ammo = nullptr;
        ChainFixture::TearDown();
    }
    WeaponType* Gun(const char* id, int32_t category, int32_t roundsInSuccession) {
        return defs_->AddShooter(id, category, WEAPONTYPE_PISTOL, roundsInSuccession, g_shotType);
    }
    // Each call makes a new owner task. A level id of -1 gives a player's handler; any other id is
    // written as the message's level id and makes the handler a level object.
    WeaponHandler* Handler(int32_t levelID = -1) {
        QTask* owner = QTask_NewFn(root_, g_ownerType, nullptr);
        return Weapon_New(owner, levelID);
    }
    // This machine as client id of a network game.
    void BeClient(int32_t id) {
        manager_ = NetManager_New(root_);
        NetManager_SetLocalNetworkID(id);
        GameState_SetGameMode(GAME_GAMEMODE_MULTIPLAYER);
        Weapon_InitHandlers();
    }
    // The buffer is prefilled with 0xEE and sized for WSRS, the largest body at 68 bytes. Any byte
    // the writer skips shows up as 0xEE instead of passing as zero, and the buffer is then cut to
    // the size the writer returns.
    static std::vector<uint8_t> Write(WeaponHandler* h, const char (&code)[5], const WeaponMessage& m) {
        std::vector<uint8_t> out(WEAPON_WSRS_SIZE, 0xEE);
        const int32_t size = Weapon_WriteMessage(h, NetManager_Code(code), &m, out.data());
        out.resize(size_t(size));
        return out;
    }

    std::unique_ptr<WeaponDefs> defs_;
    QTask* root_ = nullptr;
    QTask* manager_ = nullptr;
    WeaponType *pistol_ = nullptr, *burst_ = nullptr, *grenade_ = nullptr;
};

// Each message has a 20-byte header: the code at 0, the operator at 8, the level id at 12, a flag
// byte at 16 and zero padding at 17 to 19.
TEST_F(WeaponMessageTest, EachMessageFieldByField) {
    WeaponHandler* h = Handler(7);
    WeaponMessage m{};
    m.iWeaponID = 3;
    m.iSlot = 1;
    m.iFireMode = 2;
    m.nTicksHeld = 200;
    // WSFR's object-number byte at 23 must still read 0.
    m.nObjectNumber = 9;  // never the sender's to write
    m.vPosition = Real64x3{1.239 * M, -0.5 * M, 10.0 * M};
    m.tOrientation = g_orientation;
    m.fZoom = 0.5f;
    std::snprintf(m.zWeaponID, sizeof m.zWeaponID, "%s", "WEAPON_ID_GLOCK");
    float angles[3];
    Real32x9_GetAngles(&g_orientation, &angles[0], &angles[1], &angles[2]);

    const struct {
        char code[5];
        size_t nSize;
    } codes[] = {{"WSFR", 48}, {"WSRS", 68}, {"WSRL", 20}, {"WSZM", 24}, {"WSAT", 52}};
    for (const auto& c : codes) {
        SCOPED_TRACE(c.code);
        const std::vector<uint8_t> b = Write(h, c.code, m);
        ASSERT_EQ(b.size(), c.nSize);
        EXPECT_EQ(I32(b, 0), NetManager_Code(c.code));
        EXPECT_EQ(I32(b, 8), 0) << "no operator";
        EXPECT_EQ(I32(b, 12), 7) << "the owner's level id";
        EXPECT_EQ(b[16], 0);
        EXPECT_EQ(b[17] | b[18] | b[19], 0);
    }
    // WSFR body: weapon id, slot, ticks held and object number as single bytes at 20 to 23, the
    // centimetre position at 24 to 35, and three float angles at 36 to 47.
    const std::vector<uint8_t> fire = Write(h, "WSFR", m);
    EXPECT_EQ(fire[20], 3);
    EXPECT_EQ(fire[21], 1);
    EXPECT_EQ(fire[22], 200);
    EXPECT_EQ(fire[23], 0);
    EXPECT_EQ(I32(fire, 24), 123);
    EXPECT_EQ(I32(fire, 28), -50);
    EXPECT_EQ(I32(fire, 32), 1000);
    for (int32_t i = 0; i < 3; ++i) EXPECT_EQ(F32(fire, 36 + 4 * size_t(i)), angles[i]);

    // A negative hold time and a weapon id above 255 check that WSRS widens the id to 32 bits and
    // writes the hold time as its absolute value.
    m.nTicksHeld = -5;
    m.iWeaponID = 300;
    const std::vector<uint8_t> release = Write(h, "WSRS", m);
    EXPECT_EQ(I32(release, 20), 300);
    EXPECT_EQ(release[24], 1);
    EXPECT_EQ(release[25], 2);
    EXPECT_EQ(release[26] | release[27], 0);
    // WSRS carries the position as three doubles in world units at 28 to 51, unlike WSFR's
    // centimetres.
    EXPECT_EQ(F64(release, 28), 1.239 * M) << "world units, not converted";
    EXPECT_EQ(F64(release, 36), -0.5 * M);
    EXPECT_EQ(F64(release, 44), 10.0 * M);
    for (int32_t i = 0; i < 3; ++i) EXPECT_EQ(F32(release, 52 + 4 * size_t(i)), angles[i]);
    EXPECT_EQ(I32(release, 64), 5) << "made positive";

    EXPECT_EQ(F32(Write(h, "WSZM", m), 20), 0.5f);
    // WSAT holds the weapon id string in 32 bytes at 20; the 15-character name must be followed by
    // zeros up to byte 51.
    const std::vector<uint8_t> activate = Write(h, "WSAT", m);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(activate.data() + 20)), "WEAPON_ID_GLOCK");
    for (size_t i = 20 + 15; i < 52; ++i) EXPECT_EQ(activate[i], 0) << i;
    // An unknown code writes nothing and returns size 0, even with a null buffer.
    EXPECT_EQ(Weapon_WriteMessage(h, NetManager_Code("WSXX"), &m, nullptr), 0);
}

// The operator is the network id of the client whose ptHuman references the operator body. With no
// such client it is -1, while flag byte 16 stays 1 as long as the handler holds an operator.
TEST_F(WeaponMessageTest, TheOperatorFieldNamesThePlayersClient) {
    BeClient(5);
    WeaponHandler* h = Handler();
    WeaponMessage m{};
    // A body no client plays (the server's own) and a body that is gone.
    QTask* body = QTask_NewFn(root_, HumanRemote_GetQTaskType(), nullptr);
    Weapon_SetHumanOperator(h, body);
    std::vector<uint8_t> b = Write(h, "WSRL", m);
    EXPECT_EQ(I32(b, 8), -1);
    EXPECT_EQ(b[16], 1);
    NetworkClientParams params{};
    params.nNetworkID = 6;
    params.zName = "P";
    NetworkClient* c = Client_New(manager_, &params);
    c->ptHuman = QTask_NewQTaskRef(body);
    // Once client 6 references the body, the operator field names client 6.
    EXPECT_EQ(I32(Write(h, "WSRL", m), 8), 6);
    QTask_DeleteQTaskRef(c->ptHuman);
    c->ptHuman = nullptr;
    QTask_Delete(body);
    b = Write(h, "WSRL", m);
    EXPECT_EQ(I32(b, 8), -1);
    EXPECT_EQ(b[16], 1) << "the reference is still held";
}

// Each degenerate matrix packs to three zero angles, overwriting the 7s.
TEST_F(WeaponMessageTest, OrientationsTravelAsThreeAngles) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const struct {
        const char* name;
        Real32x9 m;
    } degenerate[] = {
        {"all zero", Real32x9{0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"no roll pair", Real32x9{1, 0, 0, 0, 1, 0, 0, 0, 0, 0}},
        {"local X vertical, no heading pair", Real32x9{0, 0, -1, 0, 0, 0, 1, 0, 0, 0}},
        {"a NaN", Real32x9{1, 0, 0, 0, nan, 0, 0, 0, 1, 0}},
        {"an infinity", Real32x9{1, 0, 0, 0, 1, 0, 0, 0, std::numeric_limits<float>::infinity(), 0}},
    };
    for (const auto& row : degenerate) {
        float a[3] = {7, 7, 7};
        Weapon_PackOrientation(&row.m, a);
        EXPECT_EQ(a[0], 0.0f) << row.name;
        EXPECT_EQ(a[1], 0.0f) << row.name;
        EXPECT_EQ(a[2], 0.0f) << row.name;
    }
    float a[3];
    // A pack and unpack round trip must restore all nine matrix entries to within 1e-5.
    Weapon_PackOrientation(&g_orientation, a);
    Real32x9 back;
    Weapon_UnPackOrientation(a, &back);
    const float* x = &g_orientation.m00;
    const float* y = &back.m00;
    for (int32_t i = 0; i < 9; ++i) EXPECT_NEAR(x[i], y[i], 1e-5f) << i;
    // Unpacking a NaN angle yields a matrix with a unit diagonal.
    const float bad[3] = {nan, 0.0f, 0.0f};
    Weapon_UnPackOrientation(bad, &back);
    EXPECT_EQ(back.m00, 1.0f);
    EXPECT_EQ(back.m11, 1.0f);
    EXPECT_EQ(back.m22, 1.0f);
}

// On client 5, destination 0 is the server.
TEST_F(WeaponMessageTest, AClientAppliesWhatItMayPredictAndSendsTheRest) {
    BeClient(5);
    WeaponHandler* h = Handler();
    for (const WeaponType* w : {pistol_, burst_, grenade_}) Weapon_EnableWeaponType(h, w->zWeaponID, 1);

    // A pistol shot is applied at once and sent, with the position in centimetres.
    Weapon_Activate(h, pistol_->zWeaponID, 1);
    Weapon_Fire(h, 0);
    EXPECT_EQ(g_shots, 1);
    ASSERT_EQ(g_sent.size(), 1u);
    EXPECT_EQ(g_sent[0].nDestination, 0);
    EXPECT_EQ(g_sent[0].nSender, 5);
    ASSERT_EQ(g_sent[0].abMessage.size(), size_t(WEAPON_WSFR_SIZE));
    EXPECT_EQ(I32(g_sent[0].abMessage, 0), NetManager_Code("WSFR"));
    EXPECT_EQ(I32(g_sent[0].abMessage, 24), 123);
    EXPECT_EQ(I32(g_sent[0].abMessage, 28), -50);
    EXPECT_EQ(I32(g_sent[0].abMessage, 32), 1000);
    // Held, it fires no more; the follow-up never travels.
    g_sent.clear();
    // The trigger is still held, so the semi-automatic pistol applies no second shot and sends
    // nothing.
    Weapon_Fire(h, 0);
    EXPECT_TRUE(g_sent.empty());

    // A semi-automatic release stays here; a burst's is sent.
    Weapon_ReleaseFire(h, 0);
    Weapon_UpdateStatus(h);
    EXPECT_EQ(g_releases, 1);
    EXPECT_TRUE(g_sent.empty());
    Weapon_Activate(h, burst_->zWeaponID, 1);
    Weapon_ReleaseFire(h, 0);
    Weapon_UpdateStatus(h);
    EXPECT_EQ(g_releases, 2);
    ASSERT_EQ(g_sent.size(), 1u);
    EXPECT_EQ(I32(g_sent[0].abMessage, 0), NetManager_Code("WSRS"));

    // An empty clip: status 4 and nothing on the wire.
    g_sent.clear();
    Weapon_Activate(h, pistol_->zWeaponID, 1);
    // Emptying the clip makes the next Fire end in WEAPON_STATUS_EMPTY, with no shot applied and
    // nothing sent.
    Weapon_GetCurrentWeaponTypeItem(h)->anClip[0] = 0;
    const int32_t shots = g_shots;
    Weapon_Fire(h, 0);
    EXPECT_EQ(Weapon_GetStatus(h), WEAPON_STATUS_EMPTY);
    EXPECT_EQ(g_shots, shots);
    EXPECT_TRUE(g_sent.empty());
}

// A grenade is not predicted: Fire sends one WSFR and waits in WEAPON_STATUS_WAIT_SERVER, and
// firing again while waiting sends nothing more.
TEST_F(WeaponMessageTest, AGrenadeWaitsForTheServersNumberedCopy) {
    BeClient(5);
    WeaponHandler* h = Handler();
    Weapon_EnableWeaponType(h, grenade_->zWeaponID, 1);
    Weapon_Activate(h, grenade_->zWeaponID, 1);
    Weapon_Fire(h, 0);
    EXPECT_EQ(g_shots, 0);
    EXPECT_EQ(Weapon_GetStatus(h), WEAPON_STATUS_WAIT_SERVER);
    ASSERT_EQ(g_sent.size(), 1u);
    Weapon_Fire(h, 0);
    EXPECT_EQ(g_sent.size(), 1u) << "one request while it waits";

    // The server's copy comes back numbered.
    std::vector<uint8_t> envelope(8 + g_sent[0].abMessage.size());
    std::memcpy(envelope.data() + 8, g_sent[0].abMessage.data(), g_sent[0].abMessage.size());
    envelope[8 + 23] = 42;
    GameMessageArgs args{0, 5, int32_t(envelope.size()), envelope.data()};
    QTask_TriggerQTaskEvent(&h->tQTask, Weapon_GetFireQTaskEvent(), &args);
    EXPECT_EQ(g_shots, 1);
    EXPECT_EQ(g_lastObject, 42);
    EXPECT_EQ(Weapon_GetStatus(h), WEAPON_STATUS_FIRED);
}

// Handler(12) is a level object; the other handler is a player's.
TEST_F(WeaponMessageTest, RequestsThatOnlyTheServerGrants) {
    BeClient(5);
    WeaponHandler* player = Handler();
    WeaponHandler* levelGun = Handler(12);
    for (WeaponHandler* h : {player, levelGun}) {
        Weapon_EnableWeaponType(h, pistol_->zWeaponID, 1);
        Weapon_EnableWeaponType(h, burst_->zWeaponID, 1);
        Weapon_Activate(h, pistol_->zWeaponID, 1);
    }
    // A player's switch is the server's to grant; a level object's is its own.
    Weapon_Activate(player, burst_->zWeaponID, 0);
    EXPECT_EQ(Weapon_GetCurrentWeaponType(player), pistol_);
    EXPECT_EQ(Weapon_GetStatus(player), WEAPON_STATUS_WAIT_SERVER);
    Weapon_Activate(levelGun, burst_->zWeaponID, 0);
    EXPECT_EQ(Weapon_GetCurrentWeaponType(levelGun), burst_);
    // Both switches together put exactly one WSAT on the wire.
    ASSERT_EQ(g_sent.size(), 1u);
    EXPECT_EQ(I32(g_sent[0].abMessage, 0), NetManager_Code("WSAT"));
    // A reload always waits.
    Weapon_Reload(player);
    EXPECT_EQ(Weapon_GetStatus(player), WEAPON_STATUS_WAIT_SERVER);
    ASSERT_EQ(g_sent.size(), 2u);
    EXPECT_EQ(I32(g_sent[1].abMessage, 0), NetManager_Code("WSRL"));
}

// A client's copy of a body it does not play (a level's soldier, run by the
// server) sends nothing: the server would drop it.
TEST_F(WeaponMessageTest, AClientSendsNothingForABodyItDoesNotPlay) {
    BeClient(5);
    WeaponHandler* h = Handler();
    // A HumanRemote body that no client's ptHuman references, so this machine does not play it.
    Weapon_SetHumanOperator(h, QTask_NewFn(root_, HumanRemote_GetQTaskType(), nullptr));
    Weapon_EnableWeaponType(h, pistol_->zWeaponID, 1);
    Weapon_Activate(h, pistol_->zWeaponID, 1);
    // Ammunition in the pool and a partial clip, so the reload would change something if it were
    // this machine's to send.
    Weapon_AddAmmoToAmmoType(h, g_ammo->zAmmoID, 30);
    Weapon_GetCurrentWeaponTypeItem(h)->anClip[0] = 3;
    Weapon_Reload(h);
    Weapon_Fire(h, 0);
    Weapon_Zoom(h, 2.0f);
    EXPECT_TRUE(g_sent.empty());
}

// The server tells the clients of a reload only when it moved rounds or woke
// an empty weapon.
TEST_F(WeaponMessageTest, TheServerSendsOnlyAReloadThatChangesSomething) {
    // Local id 0 makes this machine the server; each of clients 3 and 4 gets its own copy, in the
    // order they were added.
    BeClient(0);
    for (int32_t id : {3, 4}) {
        NetworkClientParams params{};
        params.nNetworkID = id;
        params.zName = "P";
        Client_New(manager_, &params);
    }
    WeaponHandler* h = Handler();
    Weapon_EnableWeaponType(h, pistol_->zWeaponID, 1);
    Weapon_Activate(h, pistol_->zWeaponID, 1);
    WeaponItem* item = Weapon_GetCurrentWeaponTypeItem(h);
    const struct {
        const char* name;
        int32_t nClip;
        int32_t nPool;
        bool isSent;
        int32_t nClipAfter;
    } rows[] = {
        {"full clip", 12, 30, false, 12},
        {"nothing left to load", 3, 0, false, 3},
        {"rounds moved", 3, 30, true, 12},
    };
    // All rows share one item. The first row adds the 30-round pool, since no ammunition item
    // exists yet; later rows only overwrite the count.
    for (const auto& row : rows) {
        item->anClip[0] = row.nClip;
        for (int32_t i = 0; i < h->nAmmoItems; ++i)
            if (h->patAmmo[i].ptAmmoType == g_ammo) h->patAmmo[i].nAmmoCount = row.nPool;
        if (row.nPool > 0 && !h->nAmmoItems) Weapon_AddAmmoToAmmoType(h, g_ammo->zAmmoID, row.nPool);
        g_sent.clear();
        Weapon_Reload(h);
        EXPECT_EQ(item->anClip[0], row.nClipAfter) << row.name;
        if (!row.isSent) {
            EXPECT_TRUE(g_sent.empty()) << row.name;
            continue;
        }
        ASSERT_EQ(g_sent.size(), 2u) << row.name;
        EXPECT_EQ(g_sent[0].nDestination, 3);
        EXPECT_EQ(g_sent[1].nDestination, 4);
        EXPECT_EQ(I32(g_sent[0].abMessage, 0), NetManager_Code("WSRL"));
    }
}

// On the server a level object's thrown weapon takes the next number, wrapping at 255: from before
// = 254 it takes (254 + 1) % 255 = 0.
TEST_F(WeaponMessageTest, TheServerNumbersItsOwnThrowsAndAClientsLauncherWaits) {
    // The server's own thrower (an AI's level object) takes the next number
    // and every client gets it; a pistol shot carries none.
    BeClient(0);
    NetworkClientParams params{};
    params.nNetworkID = 6;
    params.zName = "P";
    Client_New(manager_, &params);
    WeaponType* hand = defs_->AddShooter("WEAPON_ID_TEST_HANDGRENADE", WEAPONCATEGORY_GRENADE, WEAPONTYPE_GRENADE, 1,
                                         g_shotType);
    WeaponHandler* ai = Handler(12);
    for (const WeaponType* w : {pistol_, hand})
        Weapon_EnableWeaponType(ai, w->zWeaponID, 1);
    Weapon_Activate(ai, pistol_->zWeaponID, 1);
    Weapon_Fire(ai, 0);
    ASSERT_EQ(g_sent.size(), 1u);
    // The pistol's WSFR leaves the object number at byte 23 as 0.
    EXPECT_EQ(g_sent[0].abMessage[23], 0);
    Weapon_ReleaseFire(ai, 0);
    Weapon_UpdateStatus(ai);
    // Clears the busy time left by the shot, so the switch to the grenade takes effect at once.
    ai->nBusyTicks = 0;
    Weapon_Activate(ai, hand->zWeaponID, 1);
    const int32_t before = Grenade_GetNextTaskID();
    g_sent.clear();
    Weapon_Fire(ai, 0);
    EXPECT_EQ(g_lastObject, (before + 1) % 255) << "applied here with the next number";
    ASSERT_EQ(g_sent.size(), 1u);
    EXPECT_EQ(g_sent[0].nDestination, 6);
    EXPECT_EQ(g_sent[0].abMessage[23], (before + 1) % 255);

    // A client's rifle launcher throwing grenades waits for the server's number.
    NetManager_SetLocalNetworkID(5);
    WeaponType* rifle = defs_->AddShooter("WEAPON_ID_TEST_LAUNCHERRIFLE", WEAPONCATEGORY_PRIMARY, WEAPONTYPE_GUN, 1,
                                          g_shotType);
    // Slot 1 of the rifle becomes a projectile launcher; its projectile is set to the grenade
    // type, and the after-load event is triggered on the launcher after that change.
    WeaponDefs::SetInt(&rifle->tQTask, "Secondary Fire TaskType", ProjectileLauncher_GetQTaskType());
    WeaponDefs::Update(&rifle->tQTask);
    ProjectileLauncher* l = ProjectileLauncher_GetSlotLauncher(rifle, 1);
    ASSERT_NE(l, nullptr);
    l->eProjectileType = Grenade_GetQTaskType();
    QTask_TriggerQTaskEventNoContext(&l->tQTask, Level_GetUpdateInternalDataAfterLoadEvent());
    WeaponHandler* player = Handler();
    Weapon_EnableWeaponType(player, rifle->zWeaponID, 1);
    Weapon_Activate(player, rifle->zWeaponID, 1);
    // One round in the secondary clip, so firing slot 1 is not refused as empty.
    player->ptCurrent->anClip[1] = 1;
    g_sent.clear();
    Weapon_Fire(player, 1);
    EXPECT_EQ(Weapon_GetStatus(player), WEAPON_STATUS_WAIT_SERVER);
    ASSERT_EQ(g_sent.size(), 1u);
    // The request names slot 1 and gives no number, and no grenade exists locally until the server
    // answers.
    EXPECT_EQ(g_sent[0].abMessage[21], 1);
    EXPECT_EQ(g_sent[0].abMessage[23], 0) << "a client gives no number";
    EXPECT_EQ(Grenade_GetCount(), 0);
}

}  // namespace
