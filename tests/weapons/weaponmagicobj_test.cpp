// The attach-point parts that follow a body's weapons: the weapon in hand, the
// primary on the back, a launcher's rocket, the C4 backpack and a grenade pin.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "common/chain_fixture.h"
#include "common/weapon_defs.h"
#include "humans/human.h"
#include "humans/humanremote.h"
#include "models/magicobjconfig.h"
#include "models/magicobjcontainer.h"
#include "models/modelobj.h"
#include "models/mtp.h"
#include "models/rigidmagicobj.h"
#include "objects/gunpickup.h"
#include "presentation/shadowvolume.h"
#include "script/script.h"
#include "weapons/weapon.h"
#include "weapons/weaponmagicobj.h"
#include "weapons/weapontype.h"

namespace {

// Defines four weapon types, then builds a remote human under a root task. Its weapon handler
// takes the body as operator, and a plain child of the body serves as the hands that attach-point
// parts are made under. Deleting the root removes the whole tree.
class WeaponMagicObjTest : public vaq2test::ChainFixture {
protected:
    void SetUp() override {
        ChainFixture::SetUp();
        defs_ = std::make_unique<vaq2test::WeaponDefs>();
        rifle_ = Weapon("WEAPON_ID_TESTRIFLE", WEAPONCATEGORY_PRIMARY, "rifle_model");
        pistol_ = Weapon("WEAPON_ID_TESTPISTOL", WEAPONCATEGORY_SIDEARM, "pistol_model");
        launcher_ = Weapon("WEAPON_ID_TESTRPG", WEAPONCATEGORY_PRIMARY, "rpg_model");
        // The C4 uses the bomb model name, so the backpack test can tell the bomb in hand by the
        // weapon object's model.
        c4_ = Weapon("WEAPON_ID_C4BOMB", WEAPONCATEGORY_C4, WEAPONMAGICOBJ_BOMB_MODEL);
        c4_->isSelectableWhenEmpty = 1;
        root_ = QTask_NewFn(nullptr, QTask_GetBaseQTaskType(), nullptr);
        body_ = QTask_NewFn(root_, HumanRemote_GetQTaskType(), nullptr);
        // Uses the handler the remote human already holds in ptWeapon.
        Weapon_SetHumanOperator(Handler(), body_);
        hands_ = QTask_NewFn(body_, QTask_GetBaseQTaskType(), nullptr);
    }
    void TearDown() override {
        // The controller belongs to the tree under root_, so the body's pointer to it is cleared
        // before that tree is deleted.
        Human_Get(body_)->tAnim.ptActiveUpperController = nullptr;
        QTask_Delete(root_);
        defs_.reset();
        ChainFixture::TearDown();
    }
    WeaponType* Weapon(const char* id, int32_t category, const char* model) {
        // The id skips its first ten characters, "WEAPON_ID_", and the rest is passed on as the
        // second argument. The model name copy stops one byte short of the field.
        WeaponType* w = defs_->AddWeapon(id, id + 10, category, 0);
        std::strncpy(w->zFixedModel, model, sizeof w->zFixedModel - 1);
        return w;
    }
    WeaponHandler* Handler() const { return Human_Get(body_)->ptWeapon; }
    void Carry(const WeaponType* w) { Weapon_EnableWeaponType(Handler(), w->zWeaponID, 1); }
    void Hold(const WeaponType* w) {
        Carry(w);
        Weapon_Activate(Handler(), w->zWeaponID, 1);
        // An assertion failure here returns only from Hold; the calling test goes on.
        ASSERT_EQ(Weapon_GetCurrentWeaponType(Handler()), w);
    }
    // A part of the type under the parent, made without a model record.
    static QTask* Part(QTask* parent, QTaskType type) { return QTask_NewFn(parent, type, nullptr); }

    std::unique_ptr<vaq2test::WeaponDefs> defs_;
    WeaponType* rifle_ = nullptr;
    WeaponType* pistol_ = nullptr;
    WeaponType* launcher_ = nullptr;
    WeaponType* c4_ = nullptr;
    QTask* root_ = nullptr;
    QTask* body_ = nullptr;
    QTask* hands_ = nullptr;
};

// For each of the five types: it is registered, derives from RigidMagicObj, has a script constant
// that parses to its type number, and is listed in the magic-object configuration.
TEST_F(WeaponMagicObjTest, TheFiveTypesAreNamedToModelConfigurations) {
    const QTaskType types[] = {WeaponMagicObj_GetQTaskType(), PrimaryMagicObj_GetQTaskType(), GrenadePin_GetQTaskType(),
                               RPGRocket_GetQTaskType(), BombBackpack_GetQTaskType()};
    const char* consts[] = {"TASKTYPE_WEAPONMAGICOBJ", "TASKTYPE_PRIMARYMAGICOBJ", "TASKTYPE_GRENADEPIN",
                            "TASKTYPE_RPGROCKET", "TASKTYPE_BOMBBACKPACK"};
    for (int i = 0; i < 5; ++i) {
        ASSERT_NE(types[i], QTASK_TYPE_UNDEFINED) << consts[i];
        EXPECT_TRUE(QTask_IsQTaskTypeDerived(types[i], RigidMagicObj_GetQTaskType()));
        EXPECT_EQ(Script_ParseLineInt32(consts[i]), int32_t(types[i]));
        EXPECT_TRUE(MagicObjConfig_IsListedTaskType(types[i])) << consts[i];
    }
}

// Parts under hands_ find the body above them. The held weapon gives the hand model, and a carried
// primary that is not in hand gives the back model. A part under the bare root finds no body and
// reads "none". Refreshing leaves no attach object disabled.
TEST_F(WeaponMagicObjTest, TheWeaponInHandAndThePrimaryOnTheBack) {
    QTask* inHand = Part(hands_, WeaponMagicObj_GetQTaskType());
    QTask* back = Part(hands_, PrimaryMagicObj_GetQTaskType());
    EXPECT_STREQ(WeaponMagicObj_GetModelName(inHand), "none") << "no weapon";
    EXPECT_STREQ(PrimaryMagicObj_GetModelName(back), "none") << "no primary carried";
    Hold(rifle_);
    EXPECT_STREQ(WeaponMagicObj_GetModelName(inHand), "rifle_model");
    Hold(pistol_);
    EXPECT_STREQ(WeaponMagicObj_GetModelName(inHand), "pistol_model");
    EXPECT_STREQ(PrimaryMagicObj_GetModelName(back), "rifle_model") << "the rifle carried while the pistol is held";
    EXPECT_EQ(ModelObj_nDisabledAttachObjects, 0);

    QTask* loose = Part(root_, WeaponMagicObj_GetQTaskType());
    EXPECT_STREQ(WeaponMagicObj_GetModelName(loose), "none") << "nothing decides";
    WeaponMagicObj_Refresh(hands_);
    EXPECT_EQ(ModelObj_nDisabledAttachObjects, 0);
}

// A rocket in the body's container shows only while the held launcher's clip is above 0. Under a
// pickup it follows nAmmoInClip, and under the bare root it shows.
TEST_F(WeaponMagicObjTest, TheRocketShowsWhileTheLauncherIsLoaded) {
    QTask* container = MagicObjContainer_New(hands_, body_);
    ASSERT_NE(container, nullptr);
    QTask* rocket = Part(container, RPGRocket_GetQTaskType());
    EXPECT_EQ(RPGRocket_IsShown(rocket), 0) << "a body with no weapon in hand";
    Hold(launcher_);
    WeaponItem* item = Weapon_GetCurrentWeaponTypeItem(Handler());
    item->anClip[0] = 0;
    EXPECT_EQ(RPGRocket_IsShown(rocket), 0) << "an empty launcher";
    item->anClip[0] = 1;
    EXPECT_EQ(RPGRocket_IsShown(rocket), 1);

    QTask* pickup = QTask_NewFn(root_, GunPickup_GetQTaskType(), nullptr);
    ASSERT_NE(pickup, nullptr);
    QTask* lying = Part(pickup, RPGRocket_GetQTaskType());
    EXPECT_EQ(RPGRocket_IsShown(lying), 0) << "a dropped empty launcher";
    GunPickup_Get(pickup)->nAmmoInClip = 1;
    EXPECT_EQ(RPGRocket_IsShown(lying), 1) << "a dropped loaded launcher";
    EXPECT_EQ(RPGRocket_IsShown(Part(root_, RPGRocket_GetQTaskType())), 1) << "nothing decides";
}

// The backpack needs carried C4. It then shows unless the model of the body's upper-controller
// weapon object is the bomb model, and a hidden backpack clears isCast in the shadow query.
TEST_F(WeaponMagicObjTest, TheBackpackShowsUntilTheBombIsInHand) {
    QTask* backpack = Part(hands_, BombBackpack_GetQTaskType());
    EXPECT_EQ(BombBackpack_IsShown(backpack), 0) << "no C4 carried";
    Carry(c4_);
    Hold(rifle_);
    // What the body answers "GetWeaponObject" from: its upper-body animation's weapon part.
    QTask* controller = QTask_NewFn(body_, QTask_GetBaseQTaskType(), nullptr);
    Human_Get(body_)->tAnim.ptActiveUpperController = controller;
    QTask* weaponObject = Part(controller, WeaponMagicObj_GetQTaskType());
    LODVirModel rifleModel{};
    std::strncpy(rifleModel.zName, "rifle_model", sizeof rifleModel.zName - 1);
    LODVirModel bombModel{};
    std::strncpy(bombModel.zName, WEAPONMAGICOBJ_BOMB_MODEL, sizeof bombModel.zName - 1);

    ModelObj_Get(weaponObject)->ptLODVirModel = &rifleModel;
    EXPECT_EQ(BombBackpack_IsShown(backpack), 1);
    ShadowInfo shadow{};
    shadow.isCast = 1;
    QTask_TriggerQTaskEvent(backpack, ShadowVolume_GetGetShadowInfoQTaskEvent(), &shadow);
    EXPECT_EQ(shadow.isCast, 1);

    ModelObj_Get(weaponObject)->ptLODVirModel = &bombModel;
    EXPECT_EQ(BombBackpack_IsShown(backpack), 0) << "the bomb in hand";
    QTask_TriggerQTaskEvent(backpack, ShadowVolume_GetGetShadowInfoQTaskEvent(), &shadow);
    EXPECT_EQ(shadow.isCast, 0) << "a hidden backpack casts no shadow";
    // Cleared before bombModel and rifleModel go out of scope at the end of the test.
    ModelObj_Get(weaponObject)->ptLODVirModel = nullptr;

    // A backpack with no human above it is hidden.
    EXPECT_EQ(BombBackpack_IsShown(Part(root_, BombBackpack_GetQTaskType())), 0) << "no human found";
}

}  // namespace
