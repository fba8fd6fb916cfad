/*
 * Tests how weapon animation tables are built and queried. It covers the fixed list of base names
 * by id and the lookup order: the weapon's name, then its kind, then the base name, with the
 * lower-body stand as the last resort. It also covers the speed a request gets from the activate
 * time, the launcher's last-throw animations, and the fatal cases. The fixture registers one
 * skeleton, makes animations for it with Load, and creates weapons with a given kind and animation
 * name. A table sees only animations loaded before WeaponTypeAnim_MakeAnimTable is called on it,
 * so the tests rebuild it after each Load.
 */
#include "weapons/weapontypeanim.h"

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "common/anim_library.h"
#include "common/anim_samples.h"
#include "common/chain_fixture.h"
#include "common/weapon_defs.h"
#include "foundation/resource.h"
#include "mkdata/animwriter.h"
#include "models/hierarchy.h"
#include "weapons/ammotype.h"
#include "weapons/projectilelauncher.h"
#include "weapons/weapon.h"
#include "weapons/weapontype.h"

namespace {

using vaq2test::WeaponDefs;

// Animations of one two-bone skeleton, registered as a model registers it,
// published as read-only resources and loaded.
class WeaponTypeAnimTest : public vaq2test::ChainFixture {
protected:
    // The skeleton is registered before any animation is loaded for it.
    void SetUp() override {
        ChainFixture::SetUp();
        skeleton_ = Hierarchy_Register(kTopology, nullptr, nullptr);
        defs_ = std::make_unique<WeaponDefs>();
    }
    void TearDown() override {
        defs_.reset();
        // Animations are freed before the skeleton they were made for is unregistered.
        for (Anim* a : anims_) Hierarchy_FreeAnim(a);
        Hierarchy_UnRegister(skeleton_);
        ChainFixture::TearDown();
    }
    // 4800 ticks make one second, as the tests' own comments count them; each animation repeats
    // and holds a root key and identity rotations for both bones at time 0.
    Anim* Load(const std::string& name, int32_t ticks = 4800) {
        MkAnim a;
        a.zName = name;
        a.isRepeat = 1;
        a.nTotalTime = ticks;
        a.nAnimatedBones = 2;
        a.atTopology = {kTopology[0], kTopology[1]};
        a.atEvents = {MkAnim_RootKey(0, {0, 0, 0}), MkAnim_RotationKey(0, 0, vaq2test::kIdentityQuat),
                      MkAnim_RotationKey(0, 1, vaq2test::kIdentityQuat)};
        // A deque keeps earlier images at their addresses as later ones are pushed.
        return vaq2test::PublishAnim(a, images_, anims_);
    }
    Hierarchy* Skeleton() const { return skeleton_; }
    WeaponType* Weapon(int32_t kind, const char* animationName) {
        // n_ gives every weapon in a test its own script id.
        const std::string id = "WEAPON_ID_KIND" + std::to_string(n_++);
        WeaponType* w = defs_->AddWeapon(id.c_str(), "Test", 3, kind);
        WeaponDefs::SetText(&w->tQTask, "Weapon Animation Name", animationName);
        WeaponDefs::Update(&w->tQTask);
        return w;
    }

    // Two bones; passed to the hierarchy and copied into every animation's topology.
    static constexpr uint8_t kTopology[2] = {1, 0};
    Hierarchy* skeleton_ = nullptr;
    std::unique_ptr<WeaponDefs> defs_;
    std::deque<std::vector<uint8_t>> images_;
    std::vector<Anim*> anims_;
    int32_t n_ = 0;
};

TEST_F(WeaponTypeAnimTest, BaseNamesAreTheFixedList) {
    // Ids 0 and 56 share "stand", and 57 is "none".
    EXPECT_STREQ(WeaponTypeAnim_GetBaseName(0), "stand");
    EXPECT_STREQ(WeaponTypeAnim_GetBaseName(56), "stand");
    EXPECT_STREQ(WeaponTypeAnim_GetBaseName(57), "none");
    EXPECT_STREQ(WeaponTypeAnim_GetBaseName(78), "fire");
    EXPECT_STREQ(WeaponTypeAnim_GetBaseName(102), "kneel_run_forward");
    EXPECT_STREQ(WeaponTypeAnim_GetBaseName(233), "weaponraise");
    EXPECT_STREQ(WeaponTypeAnim_GetBaseName(238), "tba_silent_kill_guard");
    // 238 is the last id, so 239 and -1 give null.
    EXPECT_EQ(WeaponTypeAnim_GetBaseName(239), nullptr);
    EXPECT_EQ(WeaponTypeAnim_GetBaseName(-1), nullptr);
}

TEST_F(WeaponTypeAnimTest, ResolutionTakesTheWeaponThenTheKindThenTheBase) {
    Anim* lower = Load("stand_lowerbody");
    Anim* fire = Load("fire");
    Anim* stand = Load("stand");
    WeaponType* rifle = Weapon(WEAPONTYPE_GUN, "AK47");
    WeaponTypeAnim* table = rifle->aptAnimTable[1];
    // Each step adds the animation the step before would have taken.
    WeaponTypeAnim_MakeAnimTable(table, Skeleton());
    EXPECT_EQ(WeaponTypeAnim_GetHierarchy(table), Skeleton());
    // With only the base name loaded, fire (78) takes "fire".
    EXPECT_EQ(WeaponTypeAnim_GetAnim(table, 78), fire);
    // A gun's kind suffix is "rifle", so "fire_rifle" now wins over "fire".
    Anim* byKind = Load("fire_rifle");
    WeaponTypeAnim_MakeAnimTable(table, Skeleton());
    EXPECT_EQ(WeaponTypeAnim_GetAnim(table, 78), byKind);
    Anim* byName = Load("fire_ak47");  // the weapon's name in lower case
    // Once the table is rebuilt, the weapon's own name beats the kind.
    WeaponTypeAnim_MakeAnimTable(table, Skeleton());
    EXPECT_EQ(WeaponTypeAnim_GetAnim(table, 78), byName);
    // Nothing of an id's names: the lower body stands in.
    EXPECT_EQ(WeaponTypeAnim_GetAnim(table, 100), lower);
    EXPECT_EQ(WeaponTypeAnim_GetAnim(table, 0), stand);
    EXPECT_EQ(WeaponTypeAnim_GetAnim(table, 239), nullptr);
    EXPECT_EQ(WeaponTypeAnim_GetAnim(table, -1), nullptr);
    EXPECT_EQ(WeaponTypeAnim_GetWeaponTypeAnimFromName(table, "stand"), 0);
    EXPECT_EQ(WeaponTypeAnim_GetWeaponTypeAnimFromName(table, "fire_ak47"), 78);
    // An unknown name gives 0, the same as "stand".
    EXPECT_EQ(WeaponTypeAnim_GetWeaponTypeAnimFromName(table, "nothing"), 0);

    // Through the weapon type, by the skeleton asked for.
    EXPECT_EQ(WeaponType_GetAnimHeaderFromWeaponTypeAnim(rifle, Skeleton(), 78), byName);
    EXPECT_EQ(WeaponType_GetWeaponTypeAnimFromName(rifle, Skeleton(), "fire_ak47"), 78);
    // With no skeleton there is no animation.
    EXPECT_EQ(WeaponType_GetAnimHeaderFromWeaponTypeAnim(rifle, nullptr, 78), nullptr);

    // A knife tries its kind before the bare name.
    Anim* knifeRun = Load("kneel_run_forward_knife");
    Load("kneel_run_forward");
    // A knife with no animation name; its kind suffix is "knife".
    WeaponType* knife = Weapon(WEAPONTYPE_KNIFE, "");
    WeaponTypeAnim_MakeAnimTable(knife->aptAnimTable[1], Skeleton());
    EXPECT_EQ(WeaponTypeAnim_GetAnim(knife->aptAnimTable[1], 102), knifeRun);
}

TEST_F(WeaponTypeAnimTest, NoAnimationAtAllLeavesTheIdEmpty) {
    // Only an unrelated name is loaded, so not even "stand" or the lower-body fallback exists.
    Load("idle");
    WeaponType* w = Weapon(WEAPONTYPE_PISTOL, "glock");
    WeaponTypeAnim_MakeAnimTable(w->aptAnimTable[0], Skeleton());
    for (int32_t id : {0, 2, 78, 238}) EXPECT_EQ(WeaponTypeAnim_GetAnim(w->aptAnimTable[0], id), nullptr) << id;
}

TEST_F(WeaponTypeAnimTest, ActivationSpeedFollowsTheActivateTime) {
    Load("raise_1p", 4800);  // one second
    // Half a second.
    Anim* raise = Load("weaponraise", 2400);
    WeaponType* w = Weapon(WEAPONTYPE_GUN, "");
    WeaponDefs::SetText(&w->tQTask, "1st Person Activate Anim", "raise_1p");
    WeaponDefs::SetText(&w->tQTask, "1st Person Stand Anim", "raise_1p");
    // Overwritten per case below; each request reads the current value.
    WeaponDefs::SetReal(&w->tQTask, "(De)Activate Time", 0.5f);
    WeaponDefs::Update(&w->tQTask);
    WeaponTypeAnim_MakeAnimTable(w->aptAnimTable[1], Skeleton());
    struct Case {
        int32_t kind;
        float activateTime;
        float speed;
        bool isFound;
    } cases[] = {
        {2, 0.5f, 2.0f, true},  {2, 2.0f, 0.5f, true},  {2, 0.0f, 1.0f, true},   // 1st-person activation
        {15, 0.5f, 1.0f, true}, {15, 0.25f, 2.0f, true}, {15, 0.0f, 1.0f, true},  // raise: half a second
        {0, 0.5f, 1.0f, true},  {3, 0.5f, 1.0f, false}, {99, 0.5f, 1.0f, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.kind << " " << c.activateTime);
        w->fActivateTime = c.activateTime;
        // The starting speed of 7.0 is overwritten in every case, found or not, as the expected
        // values show.
        WeaponAnimRequest r{Skeleton(), nullptr, c.kind, -1, nullptr, nullptr, 7.0f, nullptr};
        QTask_TriggerQTaskEvent(&w->tQTask, WeaponType_GetGetAnimQTaskEvent(), &r);
        EXPECT_EQ(r.ptResult != nullptr, c.isFound);
        EXPECT_FLOAT_EQ(r.fSpeed, c.speed);
        // Kind 15 takes the weaponraise animation, not the named 1st-person one.
        if (c.kind == 15) {
            EXPECT_EQ(r.ptResult, raise);
        }
    }
}

TEST_F(WeaponTypeAnimTest, AnUnknownKindIsFatal) {
    Load("stand");
    WeaponType* w = Weapon(WEAPONTYPE_GUN, "");
    // Kinds lie in 0 to 9; both 10 and -1 end the process, with the message naming the weapon.
    for (int32_t kind : {10, -1}) {
        w->eWeaponType = kind;
        EXPECT_EXIT(WeaponTypeAnim_MakeAnimTable(w->aptAnimTable[1], Skeleton()), testing::ExitedWithCode(1),
                    "Unknown weapontype Test");
    }
}

TEST_F(WeaponTypeAnimTest, WithoutThePlayerModelStartUpStops) {
    // Only the fixture's skeleton is registered, so the player model that the tables need is
    // missing.
    Weapon(WEAPONTYPE_GUN, "");
    EXPECT_EXIT(WeaponType_MakeWeaponTypeAnimTables(), testing::ExitedWithCode(1), "No tolve_1 model found");
}

// A launcher slot plays its "last" throw while the pool behind the projectile
// in hand is empty, and only where a "last" name is given.
TEST_F(WeaponTypeAnimTest, TheLastProjectileInHandPlaysTheLastAnimations) {
    Anim* throwAnim = Load("throw");
    Anim* throwLast = Load("throw_last");
    Anim* throw3 = Load("throw_3rd");
    defs_->AddAmmo("AMMO_ID_TESTGRENADE", 10, 1, "");
    WeaponType* w = Weapon(WEAPONTYPE_GRENADE, "");
    WeaponDefs::SetInt(&w->tQTask, "Primary Fire TaskType", ProjectileLauncher_GetQTaskType());
    WeaponDefs::Update(&w->tQTask);
    // Setting the primary fire type to the launcher made its parameter object, reached through
    // slot 0.
    ProjectileLauncher* l = ProjectileLauncher_GetSlotLauncher(w, 0);
    ASSERT_NE(l, nullptr);
    WeaponDefs::SetInt(&l->tQTask, "Ammo Type", AmmoType_GetIDFromScriptID("AMMO_ID_TESTGRENADE"));
    WeaponDefs::SetText(&l->tQTask, "1st Fire Anim", "throw");
    WeaponDefs::SetText(&l->tQTask, "1st Fire Last Anim", "throw_last");
    WeaponDefs::SetText(&l->tQTask, "3rd Fire Anim", "throw_3rd");
    WeaponDefs::Update(&l->tQTask);
    QTask* owner = QTask_NewFn(nullptr, QTask_GetBaseQTaskType(), nullptr);
    WeaponHandler* h = Weapon_New(owner);
    ASSERT_NE(h, nullptr);
    // Selects the weapon directly, without activating it.
    h->ptCurrent = Weapon_GetWeaponTypeItemFromWeaponType(h, w);
    ASSERT_NE(h->ptCurrent, nullptr);
    // Going by the names each returns, kind 4 asks for the 1st-person fire animation and kind 17
    // for the 3rd-person one.
    const auto ask = [&](int32_t kind, WeaponHandler* handler) {
        WeaponAnimRequest r{Skeleton(), nullptr, kind, 0, nullptr, nullptr, 1.0f, handler};
        QTask_TriggerQTaskEvent(&w->tQTask, WeaponType_GetGetAnimQTaskEvent(), &r);
        return r.ptResult;
    };
    // Two in the pool behind the one in hand; removing both below empties the pool.
    Weapon_AddAmmoToAmmoType(h, "AMMO_ID_TESTGRENADE", 2);
    EXPECT_EQ(ask(4, h), throwAnim) << "more behind the one in hand";
    Weapon_AddAmmoToAmmoType(h, "AMMO_ID_TESTGRENADE", -2);
    EXPECT_EQ(ask(4, h), throwLast);
    EXPECT_EQ(ask(17, h), throw3) << "no 3rd-person last name: the plain one";
    EXPECT_EQ(ask(4, nullptr), throwAnim) << "no handler asked";
    EXPECT_EQ(ask(5, h), nullptr) << "other kinds: none";
    QTask_Delete(owner);
}

}  // namespace
