// Explodable objects: damage against the threshold, the delay before the
// object's own explosion, the expression, the explosion list and the hits
// reported to the shooter; and the family built on them: generators, radios,
// explodable parts of models and mine fields.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "common/sound_pack.h"
#include "foundation/ldebug.h"
#include "foundation/memory.h"
#include "foundation/qreference.h"
#include "foundation/tasklist.h"
#include "world/gamefunctions.h"
#include "levelobjects/placed_fixture.h"
#include "level/tagitem.h"
#include "humans/human.h"
#include "models/magicobj.h"
#include "models/magicobjconfig.h"
#include "objects/explodemagicobj.h"
#include "objects/explodeobject.h"
#include "objects/generator.h"
#include "objects/minefield.h"
#include "objects/radio.h"
#include "presentation/lighting/lightmapinfo.h"
#include "presentation/soundsys.h"
#include "weapons/ammotype.h"
#include "weapons/explosion0.h"
#include "world/world.h"

namespace vaq2test {
namespace {

// One log store shared by the log and warning hooks. Tests clear it before installing a hook, and
// the static vector lives on past every test.
std::vector<std::string>& Logged() {
    static std::vector<std::string> lines;
    return lines;
}

// Fixture for explodable objects. TearDown removes the log hook before the base teardown, so no
// lambda writing into Logged() stays installed for a later test.
class ExplodeObjectTest : public ClearSightPlacedTest {
protected:
    void TearDown() override {
        LDebug_SetLog(nullptr);
        ClearSightPlacedTest::TearDown();
    }

    // A crate that breaks into the lamp model; threshold 2, delay in seconds.
    QTask* NewCrate(float delay, int32_t fireballs = 3, QTask* parent = nullptr) {
        // With no parent the object goes under static_. A dynamic_ parent is how the
        // explosion-list test makes an object during play.
        QTask* t = QTask_NewFn(parent ? parent : static_, ExplodeObject_GetQTaskType(), nullptr);
        ExplodeObject* e = ExplodeObject_Get(t);
        e->vPosition = Real64x3{8192.0, 0.0, 0.0};
        std::strcpy(e->zModel, "crate");
        std::strcpy(e->zDestroyedModel, "lamp");
        // Sets threshold 2, no fragments and the given fireball count. The 50 is the damage the
        // explosion carries, as the first test checks, and the delay is given in seconds.
        ExplodeObject_SetParameters(t, 2.0f, 1.0f, 1.0f, 50.0f, delay, 0, fireballs, "explo_crate");
        // Update applies the model names and parameters set above to the object's run state.
        Update(t);
        return t;
    }
    static void WeaponHit(QTask* t, float damage) {
        WeaponHitInfo hit{};
        hit.fDamage = damage;
        // Only damage is filled in, with no shooter and no ammo, so these hits are never reported
        // to a shooter.
        QTask_TriggerQTaskEvent(t, GameFunctions_GetWeaponHitQTaskEvent(), &hit);
    }
    // An explosion at the crate whose damage reaches it whole.
    static void ExplosionHit(QTask* t, float damage) {
        ExplosionHitInfo info{};
        // The centre is the object's own position, so the distance is zero and the whole damage
        // reaches it whatever the falloff.
        info.pvCentre = &ModelObj_Get(t)->tDynCubeObj.tQObj.vPosition;
        info.fDamage = damage;
        info.fRadius = 4096.0f;
        info.fFalloffRange = 4096.0f;
        QTask_TriggerQTaskEvent(t, GameFunctions_GetExplosionHitQTaskEvent(), &info);
    }
    // Counts only direct children of dynamic_ of the explosion type. That is where the exploding
    // objects here put their explosions.
    int32_t Explosions() const {
        int32_t n = 0;
        for (QTask* t = QTask_GetFirstChild(dynamic_); t; t = QTask_GetNextSibling(t))
            n += t->nType == Explosion0_GetQTaskType();
        return n;
    }
    // Compares the model in use with the destroyed model "lamp", so it is true only after the
    // model swap.
    static bool ShowsDestroyed(QTask* t) { return ModelObj_Get(t)->ptLODVirModel == MTP_GetLODVirModelExists("lamp"); }
    static void SetExpression(QTask* t, const char* text) {
        LevelExpression& x = ExplodeObject_Get(t)->tExpression;
        // Frees any earlier source so repeated calls do not leak. An Update is still needed before
        // the new text is read.
        if (x.zSource) Mem_DeAlloc(x.zSource);
        x.zSource = static_cast<char*>(Mem_Alloc(std::strlen(text) + 1));
        std::strcpy(x.zSource, text);
    }
};

TEST_F(ExplodeObjectTest, AWeaponHitAtTheThresholdExplodesOnTheNextRunWhateverTheDelay) {
    QTask* crate = NewCrate(5.0f);
    EXPECT_FALSE(ShowsDestroyed(crate));
    // Damage 1 against threshold 2 leaves the delay at -1, meaning not armed.
    WeaponHit(crate, 1.0f);
    EXPECT_EQ(ExplodeObject_Get(crate)->nDelay, -1) << "below the threshold";
    // The second hit brings the damage to 2, equal to the threshold. A weapon hit then arms with
    // delay 0, even though the crate was made with 5 seconds.
    WeaponHit(crate, 1.0f);
    EXPECT_EQ(ExplodeObject_Get(crate)->nDelay, 0);
    // The explosion, the model swap and the flag all come in the run, not in the hit handler.
    Tick(crate);
    EXPECT_TRUE(ExplodeObject_Get(crate)->isExploded);
    EXPECT_TRUE(ShowsDestroyed(crate));
    ASSERT_EQ(Explosions(), 1);
    const Explosion0* e = Explosion0_Get(QTask_GetFirstChildOfType(dynamic_, Explosion0_GetQTaskType()));
    EXPECT_EQ(e->fDamage, 50.0f);
    EXPECT_EQ(e->fRadius, 4096.0f);
    EXPECT_STREQ(e->zSound, "explo_crate");

    // Once exploded, neither kind of hit adds damage, and later runs make no second explosion.
    WeaponHit(crate, 10.0f);
    ExplosionHit(crate, 10.0f);
    EXPECT_EQ(ExplodeObject_Get(crate)->vDamage, 2.0f) << "an exploded object takes no more";
    Tick(crate, 3);
    EXPECT_EQ(Explosions(), 1);
}

TEST_F(ExplodeObjectTest, AnExplosionHitWaitsTheDelayInTicks) {
    // Delay 0.5 gives a counter of 15, so this fixture runs 30 times a second, while delay 0 gives
    // 0. The object explodes in the run after the counted runs.
    for (const auto& [delay, runs] : {std::pair{0.5f, 15}, std::pair{0.0f, 0}}) {
        QTask* crate = NewCrate(delay);
        ExplosionHit(crate, 5.0f);
        EXPECT_EQ(ExplodeObject_Get(crate)->nDelay, runs) << delay;
        Tick(crate, runs);
        EXPECT_FALSE(ExplodeObject_Get(crate)->isExploded) << delay;
        Tick(crate);
        EXPECT_TRUE(ExplodeObject_Get(crate)->isExploded) << delay;
    }
}

TEST_F(ExplodeObjectTest, NoFireballsSwapTheModelWithoutAnExplosion) {
    // With zero fireballs the object still counts as exploded and swaps its model, but no
    // explosion task is made.
    QTask* crate = NewCrate(1.0f, 0);
    WeaponHit(crate, 2.0f);
    Tick(crate);
    EXPECT_TRUE(ExplodeObject_Get(crate)->isExploded);
    EXPECT_TRUE(ShowsDestroyed(crate));
    EXPECT_EQ(Explosions(), 0);
}

TEST_F(ExplodeObjectTest, TheExpressionExplodesAtOneNotAtNineTenths) {
    // The expression is read as a number with no damage at all: 0.9 does not explode the crate and
    // 1 does.
    for (const auto& [text, isExploding] : {std::pair{"0.9", false}, std::pair{"1", true}}) {
        QTask* crate = NewCrate(1.0f);
        SetExpression(crate, text);
        Update(crate);
        Tick(crate);
        EXPECT_EQ(ExplodeObject_Get(crate)->isExploded != 0, isExploding) << text;
    }
}

TEST_F(ExplodeObjectTest, ASetExplodedFlagStopsTheObjectAndAnUpdateRestoresIt) {
    QTask* crate = NewCrate(1.0f);
    // With the flag set by hand, hits and runs are skipped, so there is neither an explosion nor a
    // swap.
    ExplodeObject_Get(crate)->isExploded = 1;
    WeaponHit(crate, 5.0f);
    Tick(crate, 2);
    EXPECT_EQ(Explosions(), 0);
    EXPECT_FALSE(ShowsDestroyed(crate)) << "no swap without an explosion";
    // Update clears both the flag and the accumulated damage.
    Update(crate);
    EXPECT_FALSE(ExplodeObject_Get(crate)->isExploded);
    EXPECT_EQ(ExplodeObject_Get(crate)->vDamage, 0.0f);
}

TEST_F(ExplodeObjectTest, ANegativeThresholdIgnoresHits) {
    QTask* crate = NewCrate(0.0f);
    // Threshold -1 disables damage: neither kind of hit adds damage or arms the delay.
    ExplodeObject_SetParameters(crate, -1.0f, 1.0f, 1.0f, 1.0f, 0.0f, 0, 1, "");
    Update(crate);
    WeaponHit(crate, 100.0f);
    ExplosionHit(crate, 100.0f);
    EXPECT_EQ(ExplodeObject_Get(crate)->vDamage, 0.0f);
    EXPECT_EQ(ExplodeObject_Get(crate)->nDelay, -1);
}

TEST_F(ExplodeObjectTest, TheListsStartWithTheBaseLabels) {
    const char* labels[] = {"Position", "Orientation", "Model", "Destroyed model", "Damage scale",
                            "Explosion radius", "Explosion falloff radius", "Explosion damage scale",
                            "Explosion delay", "Explosion fragments", "Explosion fireballs", "Explosion expression",
                            "Explosion sound"};
    // Each base label must be found by its exact text in the editable parameter list.
    for (const char* label : labels)
        EXPECT_NE(ParameterList_GetParameterListItem(ExplodeObject_GetParameterList(), label), nullptr) << label;
    // The serialized list must hold the run state: both flags, the accumulated damage and the
    // delay counter.
    for (const char* label : {"isExploded", "isExplode", "vDamage", "nDelay"})
        EXPECT_NE(ParameterList_GetParameterListItem(ExplodeObject_GetSerializeParameterList(), label), nullptr)
            << label;
}

TEST_F(ExplodeObjectTest, AnObjectMadeInPlayFindingTheListFullStaysOffIt) {
    QTaskList* list = GameFunctions_GetExplosionQTaskList();
    // One filler task is registered again and again until the list holds
    // GAMEFUNCTIONS_EXPLOSION_LIST_SIZE entries, so the list accepts duplicates. Each copy is
    // removed again at the end.
    QTask* filler = QTask_NewFn(static_, QTask_GetBaseQTaskType(), nullptr);
    while (QTaskList_GetCount(list) < GAMEFUNCTIONS_EXPLOSION_LIST_SIZE) QTaskList_Register(list, filler);
    Logged().clear();
    LDebug_SetLog([](const char* text) { Logged().push_back(text); });
    // Made under dynamic_, a full list only logs one line containing "full" and leaves the object
    // off the list.
    QTask* mine = NewCrate(1.0f, 3, dynamic_);
    EXPECT_EQ(QTaskList_GetCount(list), GAMEFUNCTIONS_EXPLOSION_LIST_SIZE);
    EXPECT_FALSE(QTaskList_IsQTaskRegistered(list, nullptr, mine));
    ASSERT_EQ(Logged().size(), 1u);
    EXPECT_NE(Logged()[0].find("full"), std::string::npos);
    // Made under static_, the same full list is fatal with "QTaskList is full".
    EXPECT_DEATH(NewCrate(1.0f), "QTaskList is full");
    while (QTaskList_IsQTaskRegistered(list, nullptr, filler)) QTaskList_Remove(list, filler);
}

// A shooter that counts the hits reported to it.
struct Shooter {
    // The QTask comes first and the type is made with sizeof(Shooter), so a task of that type can
    // be cast to Shooter with room for the fields below.
    QTask tQTask;
    QTask* ptLastTarget;
    int32_t nHits;
};
// Handles the hit-by-you event. The context points to a QReference* naming the target that was
// hit, which is stored, and the hit count goes up.
void* ShooterHitByYou(QTask* task, void* context) {
    auto* s = reinterpret_cast<Shooter*>(task);
    s->ptLastTarget = QReference_GetQTask(*static_cast<QReference**>(context));
    ++s->nHits;
    return nullptr;
}

TEST_F(ExplodeObjectTest, AHitByAnAccuracyCountingRoundIsReportedToTheShooter) {
    const QTaskType type = QTask_NewQTaskType("TestShooter", sizeof(Shooter), QTask_GetBaseQTaskType(), 0);
    QTask_LinkQTaskEventHandlerFn(type, Human_GetHitByYouQTaskEvent(), ShooterHitByYou);
    QTask* shooter = QTask_NewFn(static_, type, nullptr);
    auto* s = reinterpret_cast<Shooter*>(shooter);
    QTask* crate = NewCrate(1.0f);
    AmmoType counted{};
    counted.isUsedForAccuracy = 1;
    AmmoType uncounted{};
    struct Case {
        QTask* shooter;
        AmmoType* ammo;
        int32_t hits;
    };
    // Only a shooter together with ammo marked isUsedForAccuracy is reported. Uncounted ammo, no
    // ammo or no shooter give no report.
    for (const Case& c : {Case{shooter, &counted, 1}, Case{shooter, &uncounted, 0}, Case{shooter, nullptr, 0},
                          Case{nullptr, &counted, 0}}) {
        s->nHits = 0;
        WeaponHitInfo hit{};
        hit.fDamage = 0.5f;
        hit.ptShooter = c.shooter;
        hit.apWeaponData[1] = c.ammo;
        QTask_TriggerQTaskEvent(crate, GameFunctions_GetWeaponHitQTaskEvent(), &hit);
        EXPECT_EQ(s->nHits, c.hits);
        if (c.hits) {
            EXPECT_EQ(s->ptLastTarget, crate);
        }
    }
    // Four hits of 0.5 make 2.0, so damage is applied whether or not the hit was reported.
    EXPECT_EQ(ExplodeObject_Get(crate)->vDamage, 2.0f) << "every hit counts as damage";
    QTask_Delete(shooter);
    QTask_DeleteQTaskType(type);
}

TEST_F(ExplodeObjectTest, TheLightmapEnumerationNumbersAnObjectByItsIdOrAdvancesTheCallersCount) {
    static int32_t marker = 0;
    void* const mark = &marker;
    struct Case {
        int32_t id;
        const char* destroyed;
        int32_t sub;  // the caller's count afterwards
        bool isShared;  // the destroyed references copy the intact ones
    };
    // By these expectations, without an id a distinct destroyed model adds 2 to the caller's count
    // and a shared one adds 1. With an id the count stays at 7. A shared model gives the destroyed
    // references copies of the intact ones.
    for (const Case& c : {Case{-1, "lamp", 9, false}, Case{-1, "crate", 8, true}, Case{30, "lamp", 7, false},
                          Case{31, "crate", 7, true}}) {
        QTask* crate = NewCrate(1.0f);
        if (c.id >= 0) Level_DefineQTaskID(c.id, crate);
        ExplodeObject* e = ExplodeObject_Get(crate);
        std::strcpy(e->zDestroyedModel, c.destroyed);
        // Every intact reference gets the same marker, so copies into the destroyed references and
        // into the body can be compared.
        for (int32_t i = 0; i < 5; ++i) e->apLightmap[i] = mark;
        // The caller's object number is 3 and its count 7 on entry; the other fields start empty.
        LightmapEnumeration record{nullptr, 0, 3, 7, nullptr, {}};
        ExplodeObject_EnumerateLightmapVirModelsHandler(crate, &record);
        EXPECT_EQ(record.nSub, c.sub) << c.id << c.destroyed;
        EXPECT_EQ(record.nObject, 3) << "the caller's object number stays";
        for (int32_t i = 0; i < 5 && c.isShared; ++i) EXPECT_EQ(e->apDestroyedLightmap[i], e->apLightmap[i]) << i;
        for (int32_t i = 0; i < 5; ++i)
            EXPECT_EQ(RigidDynCubeObj_Get(crate)->apLightmap[i], e->apLightmap[i]) << "the intact references in use";
        // Deleted on each pass so that ids and lightmap state do not carry over to the next case.
        QTask_Delete(crate);
    }
}

class GeneratorTest : public ExplodeObjectTest {
protected:
    // The model goes into the generator's explodable part. A null expression leaves tOnExpression
    // empty.
    QTask* NewGenerator(const char* expression) {
        QTask* t = QTask_NewFn(static_, Generator_GetQTaskType(), nullptr);
        std::strcpy(ExplodeObject_Get(t)->zModel, "crate");
        if (expression) {
            LevelExpression& x = Generator_Get(t)->tOnExpression;
            x.zSource = static_cast<char*>(Mem_Alloc(std::strlen(expression) + 1));
            std::strcpy(x.zSource, expression);
        }
        Update(t);
        return t;
    }
};

TEST_F(GeneratorTest, PowerFailingStartsTheBackupThatThenStaysOnForGood) {
    // Expression "1" keeps it on, with the backup timer idle at -1.
    QTask* g = NewGenerator("1");
    Tick(g, 5);
    EXPECT_TRUE(Generator_Get(g)->isOn) << "the expression holds";
    EXPECT_EQ(Generator_Get(g)->nBackupTimer, -1);
    LevelExpression& x = Generator_Get(g)->tOnExpression;
    // Overwrites the source "1" in place to read "0"; Update then picks up the new text.
    x.zSource[0] = '0';
    Update(g);
    // With power lost it stays off for exactly 300 runs, which is 10 seconds at 30 runs a second.
    // The backup turns it on in run 301.
    for (int32_t run = 1; run <= 300; ++run) {
        Tick(g);
        ASSERT_FALSE(Generator_Get(g)->isOn) << "run " << run;
    }
    Tick(g);
    EXPECT_TRUE(Generator_Get(g)->isOn);
    // Destroying it after the backup has started does not switch it off, and the backup never arms
    // again.
    WeaponHit(g, 5.0f);
    Tick(g);
    ASSERT_TRUE(ExplodeObject_Get(g)->isExploded) << "its run is the explodable's";
    Tick(g, 10);
    EXPECT_TRUE(Generator_Get(g)->isOn) << "the backup never re-arms";
}

TEST_F(GeneratorTest, WithoutTheBackupAnExplodedGeneratorStaysOff) {
    QTask* g = NewGenerator(nullptr);
    // Turns the backup off. With no expression the generator is off after one run.
    Generator_Get(g)->isBackupTimer = 0;
    Tick(g);
    EXPECT_FALSE(Generator_Get(g)->isOn) << "no expression: off";
    Generator_Get(g)->isOn = 1;
    // Explodes it directly, with no damage. The 400 runs are more than the 300-run backup wait, so
    // no backup starts.
    ExplodeObject_Explode(g);
    Tick(g, 400);
    EXPECT_FALSE(Generator_Get(g)->isOn);
}

class ExplodeMagicObjTest : public ExplodeObjectTest {
protected:
    // Removes the warning hook that one test sets, before the log hook and the base teardown.
    void TearDown() override {
        LDebug_SetWarning(nullptr);
        ExplodeObjectTest::TearDown();
    }
    // A fan part at the origin breaking at 3.
    QTask* NewPart(const ExplodeMagicObjParameters* block) {
        // A zeroed record with identity orientation, no attachment or bone, registered in the
        // active world. The block is handed over through pParameters.
        ModelObjCreateRecord record{};
        record.zModelName = "fan";
        record.ptWorld = World_ptActiveWorld;
        record.mOrientation = record.mRelativeOrientation = Real32x9{1, 0, 0, 0, 1, 0, 0, 0, 1, 0};
        record.nAttachIndex = record.nBone = -1;
        record.isRegister = 1;
        record.pParameters = const_cast<ExplodeMagicObjParameters*>(block);
        return QTask_NewFn(static_, ExplodeMagicObj_GetQTaskType(), &record);
    }
    // Sets limit 3 and explosion damage 7, with the given damaged model and fireball count.
    static ExplodeMagicObjParameters Block(const char* damaged, int32_t fireballs) {
        ExplodeMagicObjParameters b{};
        std::strcpy(b.zDamagedModel, damaged);
        b.fMaxDamage = 3.0f;
        b.fRadius = b.fFalloff = 1.0f;
        b.fDamage = 7.0f;
        b.nFireballs = fireballs;
        std::strcpy(b.zSound, "boom");
        return b;
    }
};

TEST_F(ExplodeMagicObjTest, APartAtItsLimitExplodesOnTheNextRunEvenWithoutFireballs) {
    for (int32_t fireballs : {6, 0}) {
        const ExplodeMagicObjParameters block = Block("lamp", fireballs);
        QTask* part = NewPart(&block);
        const int32_t before = Explosions();
        // 2 out of a limit of 3, so after a run the part is still whole.
        WeaponHit(part, 2.0f);
        Tick(part);
        EXPECT_FALSE(ExplodeMagicObj_Get(part)->isExploded) << "below the limit";
        // Reaching 3 arms the part, but the explosion is made only in the next run.
        WeaponHit(part, 1.0f);
        EXPECT_EQ(Explosions(), before) << "not before the run";
        Tick(part);
        EXPECT_TRUE(ExplodeMagicObj_Get(part)->isExploded);
        EXPECT_TRUE(ShowsDestroyed(part));
        // An explosion appears even with 0 fireballs, unlike a plain explodable.
        ASSERT_EQ(Explosions(), before + 1) << fireballs;
        WeaponHit(part, 5.0f);
        Tick(part, 3);
        // 2 + 1 + 5 = 8: damage keeps adding up after the explosion, but no second explosion
        // follows.
        EXPECT_EQ(ExplodeMagicObj_Get(part)->fDamage, 8.0f) << "hits still add up";
        EXPECT_EQ(Explosions(), before + 1);
        QTask_Delete(part);
    }
}

TEST_F(ExplodeMagicObjTest, AMissingDamagedModelWarnsOnceAndThePartExplodesWithItsModel) {
    Logged().clear();
    LDebug_SetWarning([](const char* text) { Logged().push_back(text); });
    // Both parts use the same damaged model name, which does not exist.
    const ExplodeMagicObjParameters block = Block("nosuchmodel", 2);
    QTask* a = NewPart(&block);
    QTask* b = NewPart(&block);
    for (QTask* part : {a, b}) {
        WeaponHit(part, 3.0f);
        Tick(part);
        EXPECT_TRUE(ExplodeMagicObj_Get(part)->isExploded);
        // With the damaged model missing, the whole model "fan" stays in use, yet the part still
        // explodes.
        EXPECT_EQ(ModelObj_Get(part)->ptLODVirModel, MTP_GetLODVirModelExists("fan"));
    }
    EXPECT_EQ(Explosions(), 2);
    // Only one warning is logged for the two parts.
    ASSERT_EQ(Logged().size(), 1u);
    EXPECT_NE(Logged()[0].find("VirModel \"nosuchmodel\" not available"), std::string::npos) << Logged()[0];
}

TEST_F(ExplodeMagicObjTest, ItsConfigurationComesFromTagItemsWithTheirDefaults) {
    QTask* owner = QTask_NewFn(static_, QTask_GetBaseQTaskType(), nullptr);
    // Only the damage item is preset; every other setting takes its default.
    TagItem_NewReal32(owner, "EXPLODEMAGICOBJ - Explosion damage", 9.0f);
    MagicObjConfig config{};
    MagicObjUpdateTagItemsRequest request{owner, &config};
    // The event is fired on the type, not on a task. It allocates the parameter block into config,
    // which the test frees at the end.
    QTask_QTaskTypeTriggerQTaskEvent(ExplodeMagicObj_GetQTaskType(), MagicObjConfig_GetUpdateTagItemsQTaskEvent(),
                                     &request);
    ASSERT_NE(config.pParameters, nullptr);
    const auto* b = static_cast<const ExplodeMagicObjParameters*>(config.pParameters);
    EXPECT_STREQ(b->zDamagedModel, "603_03_1");
    EXPECT_EQ(b->fDamage, 9.0f);
    EXPECT_EQ(b->fMaxDamage, 3.0f);
    EXPECT_EQ(b->nFireballs, 6);
    EXPECT_STREQ(b->zSound, "explosion0");
    // An item that was absent is created on the owner with its default.
    EXPECT_NE(TagItem_Find(owner, "EXPLODEMAGICOBJ - Fragments"), nullptr) << "a missing item is made";
    int32_t size = 0;
    QTask_QTaskTypeTriggerQTaskEvent(ExplodeMagicObj_GetQTaskType(), MagicObj_GetGetMagicObjParameterSizeEvent(),
                                     &size);
    // The parameter block size the type reports.
    EXPECT_EQ(size, 60);
    Mem_DeAlloc(config.pParameters);
}

class RadioTest : public ExplodeObjectTest {
protected:
    void TearDown() override {
        // Detaches sound output even in tests that never attached it.
        SoundSys_DetachOutput();
        ExplodeObjectTest::TearDown();
    }
    // Sound on, with "talk" and "bye" looped: they end only when deleted.
    void EnableSound() {
        // Attaches eight outputs. The pack holds one long wave that both defined sounds play.
        SoundSys_AttachOutput(8);
        WriteSoundPack(dir_.file("sounds/radio.res"), "LOCAL:sounds", {{"LOCAL:sounds/long.WAV", WaveBytes(100000)}});
        SoundSys_LoadSoundResource("LOCAL:sounds/radio.res");
        WriteFile(dir_.file("defs/sounds.qsc"),
                  "DefineSound(\"talk\", \"long\", 0.0, 0.0, 0.0, 1.0, 1.0, 10.0, -1, -1, -1, -1.0, TRUE);\r\n"
                  "DefineSound(\"bye\", \"long\", 0.0, 0.0, 0.0, 1.0, 1.0, 10.0, -1, -1, -1, -1.0, TRUE);\r\n");
        // Loading these definitions makes "talk" and "bye" known to the sound system.
        SoundSys_NewSoundDefQTask(static_, "LOCAL:defs/sounds.qsc");
    }
    QTask* NewRadio(const char* expression) {
        QTask* t = QTask_NewFn(static_, Radio_GetQTaskType(), nullptr);
        Radio* r = Radio_Get(t);
        std::strcpy(r->tExplodeObject.zModel, "lamp");
        // Every talk slot names "talk", so whichever slot is picked plays a looped sound.
        for (auto& name : r->azSound) std::strcpy(name, "talk");
        std::strcpy(r->zShutdownSound, "bye");
        LevelExpression& x = r->tOnExpression;
        x.zSource = static_cast<char*>(Mem_Alloc(std::strlen(expression) + 1));
        std::strcpy(x.zSource, expression);
        Update(t);
        return t;
    }
    // Counts the radio's direct children, which is where its sound tasks are made.
    static int32_t Sounds(QTask* radio) {
        int32_t n = 0;
        for (QTask* t = QTask_GetFirstChild(radio); t; t = QTask_GetNextSibling(t)) ++n;
        return n;
    }
};

TEST_F(RadioTest, ItTalksInTheRunItIsSwitchedOnAndPausesOnlyAfterASoundEnds) {
    EnableSound();
    QTask* radio = NewRadio("1");
    Radio* r = Radio_Get(radio);
    // It switches on and starts a sound in the same run. The pause is picked then, from 150 to 299
    // runs.
    Tick(radio);
    EXPECT_TRUE(r->isOn);
    QTask* first = QReference_GetQTask(r->ptSound);
    ASSERT_NE(first, nullptr) << "the first sound starts at once";
    const int32_t pause = r->nPause;
    EXPECT_GE(pause, 150);
    EXPECT_LT(pause, 300);
    // The pause does not count down while a looped sound plays.
    Tick(radio, 400);
    EXPECT_EQ(r->nPause, pause) << "no pause while a sound plays";
    // Deleting the looped sound ends it. The pause then counts down over its whole length before
    // the next sound starts.
    QTask_Delete(first);
    Tick(radio, pause);
    EXPECT_EQ(QReference_GetQTask(r->ptSound), nullptr);
    Tick(radio);
    EXPECT_NE(QReference_GetQTask(r->ptSound), nullptr) << "the next sound after the pause";
}

TEST_F(RadioTest, ADestroyedPlayingRadioStopsAndPlaysItsShutdownOnce) {
    EnableSound();
    QTask* radio = NewRadio("1");
    Tick(radio);
    ASSERT_NE(QReference_GetQTask(Radio_Get(radio)->ptSound), nullptr);
    // The test keeps its own reference to the talk sound, so it can see that sound go.
    QReference* talk = QTask_NewQTaskRef(QReference_GetQTask(Radio_Get(radio)->ptSound));
    // 5 damage reaches the threshold, and the next run explodes the radio.
    WeaponHit(radio, 5.0f);
    Tick(radio);
    EXPECT_TRUE(Radio_Get(radio)->tExplodeObject.isExploded);
    EXPECT_FALSE(Radio_Get(radio)->isOn);
    EXPECT_EQ(Radio_Get(radio)->ptSound, nullptr);
    // The talk sound is deleted and the radio's reference cleared, leaving "bye" as its only
    // child.
    ASSERT_EQ(Sounds(radio), 1) << "only the shutdown sound";
    EXPECT_EQ(QReference_GetQTask(talk), nullptr) << "the talk was stopped";
    QTask_DeleteQTaskRef(talk);
    // Later runs start no further shutdown sound.
    Tick(radio, 5);
    EXPECT_EQ(Sounds(radio), 1);
}

TEST_F(RadioTest, WithSoundOffItRunsWithoutSoundTasks) {
    // Without EnableSound, no sound tasks can be made.
    QTask* radio = NewRadio("1");
    Tick(radio, 3);
    EXPECT_TRUE(Radio_Get(radio)->isOn);
    EXPECT_EQ(Sounds(radio), 0);
    // The pause set in the first run is at least 150, and two more runs count it down to no less
    // than 148.
    EXPECT_GE(Radio_Get(radio)->nPause, 148) << "a pick that made no sound still sets the pause";
}

class MineFieldTest : public ExplodeObjectTest {
protected:
    // Snapping to the ground is off, so explosions keep the target's height.
    QTask* NewField(int32_t target, float wait, const char* expression) {
        QTask* t = QTask_NewFn(static_, MineField_GetQTaskType(), nullptr);
        MineField* f = MineField_Get(t);
        f->nTarget = target;
        f->fWait = wait;
        f->isSnapToGround = 0;
        if (expression) {
            f->tExplode.zSource = static_cast<char*>(Mem_Alloc(std::strlen(expression) + 1));
            std::strcpy(f->tExplode.zSource, expression);
        }
        Update(t);
        return t;
    }
    // The ticks, from 1, in which an explosion was made.
    std::vector<int32_t> ExplodingTicks(QTask* field, int32_t ticks) {
        std::vector<int32_t> out;
        for (int32_t i = 1; i <= ticks; ++i) {
            const int32_t before = Explosions();
            Tick(field);
            // A rise in the count marks the tick; two explosions in one tick still record it only
            // once.
            if (Explosions() > before) out.push_back(i);
        }
        return out;
    }
};

TEST_F(MineFieldTest, ItExplodesAtItsTargetEveryWaitOrOnce) {
    // The target has id 27. Its position is where the fields' explosions are made.
    QTask* crate = NewWithId(static_, ExplodeObject_GetQTaskType(), 27);
    std::strcpy(ExplodeObject_Get(crate)->zModel, "crate");
    ExplodeObject_Get(crate)->vPosition = Real64x3{8192.0, 4096.0, 0.0};
    Update(crate);
    struct Case {
        float wait;
        std::vector<int32_t> ticks;
    };
    // Wait 5 seconds gives explosions in ticks 1, 152 and 303, which are 151 runs apart. Wait -1
    // gives one explosion only, and wait 0 gives one every tick.
    for (const Case& c : {Case{5.0f, {1, 152, 303}}, Case{-1.0f, {1}}, Case{0.0f, {1, 2, 3, 4, 5}}}) {
        QTask* field = NewField(27, c.wait, "1");
        // Runs 5 ticks past the last expected explosion to show that none follows. For wait 0 it
        // runs exactly 5 ticks.
        EXPECT_EQ(ExplodingTicks(field, c.ticks.back() + 5 * (c.wait != 0.0f)), c.ticks) << c.wait;
        QTask_Delete(field);
    }
    // The explosions of all three fields remain, and the first child is the one checked.
    const Explosion0* e = Explosion0_Get(QTask_GetFirstChildOfType(dynamic_, Explosion0_GetQTaskType()));
    ExpectNear(e->vPosition, Real64x3{8192.0, 4096.0, 0.0});
    // Damage 3, with a radius three times 4096.
    EXPECT_EQ(e->fDamage, 3.0f);
    EXPECT_EQ(e->fRadius, 3.0f * 4096.0f);
}

TEST_F(MineFieldTest, WithoutATargetOrAnExpressionNothingExplodesButTheWaitStarts) {
    QTask* plain = NewWithId(static_, QTask_GetBaseQTaskType(), 28);  // no camera target
    struct Case {
        int32_t target;
        const char* expression;
        int32_t counter;  // after one tick
    };
    // No task has id 29, and 28 is a plain task with no camera target. Either way "1" starts the
    // wait at -30 with no explosion, while a null or "0" expression leaves the counter at 0.
    for (const Case& c : {Case{29, "1", -30}, Case{28, "1", -30}, Case{29, nullptr, 0}, Case{29, "0", 0}}) {
        QTask* field = NewField(c.target, -1.0f, c.expression);
        EXPECT_TRUE(ExplodingTicks(field, 3).empty()) << c.target;
        // After three ticks a started counter has moved two further down, to -32.
        EXPECT_EQ(MineField_Get(field)->nDelayBetweenExplosions, c.counter - 2 * (c.counter != 0)) << c.target;
        QTask_Delete(field);
    }
    QTask_Delete(plain);
}

}  // namespace
}  // namespace vaq2test
