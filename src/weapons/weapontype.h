// Weapon definitions: one WeaponType task per weapon, loaded at start-up into
// one container under the Flow task, with two fire slots holding fire-type
// plug-ins and two animation tables.
#pragma once
#include <cstdint>

#include "foundation/qreference.h"
#include "foundation/qtask.h"
#include "presentation/qsprite.h"

struct AmmoType;
struct GameTextureItem;
struct Hierarchy;
struct Anim;
struct ParameterEnumList;
struct WeaponTypeAnim;
struct WeaponHandler;

// Numeric ids index a cache of this many and travel in one byte.
constexpr int32_t WEAPONTYPE_MAX_TYPES = 100;
constexpr int32_t WEAPON_ID_UNDEFINED = -1;
constexpr int32_t TASKTYPE_NONE = 512;
constexpr int32_t WEAPONTYPE_FIRE_SLOTS = 2;
constexpr int32_t WEAPONTYPE_FIRE_MODES = 3;

// "Weapon Category".
constexpr int32_t WEAPONCATEGORY_NONE = 0;
constexpr int32_t WEAPONCATEGORY_KNIFE = 1;
constexpr int32_t WEAPONCATEGORY_SIDEARM = 2;
constexpr int32_t WEAPONCATEGORY_PRIMARY = 3;
constexpr int32_t WEAPONCATEGORY_GRENADE = 4;
constexpr int32_t WEAPONCATEGORY_PROXIMITYMINE = 5;
constexpr int32_t WEAPONCATEGORY_FLASHBANG = 6;
constexpr int32_t WEAPONCATEGORY_SMOKEGRENADE = 7;
constexpr int32_t WEAPONCATEGORY_MEDIPACK = 8;
constexpr int32_t WEAPONCATEGORY_C4 = 9;
constexpr int32_t WEAPONCATEGORY_LASERDESIGNATOR = 10;
constexpr int32_t WEAPONCATEGORY_THERMOCHEMICAL = 11;
constexpr int32_t WEAPONCATEGORY_BINOCULARS = 12;

// "Weapon Type".
constexpr int32_t WEAPONTYPE_GUN = 0;
constexpr int32_t WEAPONTYPE_PISTOL = 1;
constexpr int32_t WEAPONTYPE_SHOTGUN = 2;
constexpr int32_t WEAPONTYPE_KNIFE = 3;
constexpr int32_t WEAPONTYPE_GRENADE = 4;
constexpr int32_t WEAPONTYPE_BINOCULAR = 5;
constexpr int32_t WEAPONTYPE_MEDIPACK = 6;
constexpr int32_t WEAPONTYPE_PROXIMITYMINE = 7;
constexpr int32_t WEAPONTYPE_C4BOMB = 8;
constexpr int32_t WEAPONTYPE_SPECIAL = 9;

// The animation texts of a weapon type, in declared order.
enum WeaponTypeAnimText : int32_t {
    WEAPONTYPE_ANIM_1P_STAND,
    WEAPONTYPE_ANIM_1P_MOVE,
    WEAPONTYPE_ANIM_1P_ACTIVATE,
    WEAPONTYPE_ANIM_1P_DEACTIVATE,
    WEAPONTYPE_ANIM_3P_STAND,
    WEAPONTYPE_ANIM_3P_WALK,
    WEAPONTYPE_ANIM_3P_RUN,
    WEAPONTYPE_ANIM_3P_CROUCH_STAND,
    WEAPONTYPE_ANIM_3P_CROUCH_WALK,
    WEAPONTYPE_ANIM_3P_ACTIVATE,
    WEAPONTYPE_ANIM_3P_DEACTIVATE,
    WEAPONTYPE_SOUND_ACTIVATE,
    WEAPONTYPE_SOUND_DEACTIVATE,
    WEAPONTYPE_ANIM_TEXTS
};

struct WeaponTypeFireSlot {
    int32_t eFireType;  // a task type; TASKTYPE_NONE: empty
    int32_t eAppliedType;  // the type the parameter object was last built for
    uint8_t isForceReload;  // no magazine: shots draw from the pool
    uint8_t isReloadIndividually;
    QReference* ptParameters;
    QTask* ptContainer;  // its WeaponTypeParameterContainer, or null
};

struct WeaponType {
    QTask tQTask;
    char zTracerTexture[16];
    float fTracerVelocity;  // metres per second
    int32_t isTracerTextureRegistered;
    GameTextureItem* ptTracerTexture;
    char zWeaponID[32];  // the weapon id name, "WEAPON_ID_..."
    char zScriptConstant[32];  // the name a constant was registered under
    int32_t iWeaponID;  // numeric id, from the creation counter
    int32_t isConstantRegistered;
    char zName[256];  // "Weapon Name"
    char zAnimationName[256];
    int32_t eWeaponType;  // "Weapon Type"
    int32_t eWeaponCategory;
    char zFixedModel[32];  // in hand and as a pickup
    int32_t eSightDisplayType;
    int32_t anFiremodeRoundsInSuccession[WEAPONTYPE_FIRE_MODES];
    char azFiremodeName[WEAPONTYPE_FIRE_MODES][32];
    float afFiremodeFiresoundStopTime[WEAPONTYPE_FIRE_MODES];
    int32_t nAvailableFireModes;  // 0..3
    uint8_t isSelectableWhenEmpty;
    // Standing, running, walking, crouching, crouch walking, lying flat, crawling.
    float afPrecision[7];
    float fJumpingPrecisionModifier;
    float fTurningPrecisionModifier;
    float fMovementSpeedModifier;
    float fActivateTime;  // seconds
    char azAnim[WEAPONTYPE_ANIM_TEXTS][32];
    WeaponTypeFireSlot atSlot[WEAPONTYPE_FIRE_SLOTS];
    char zWeaponSprite[256];
    QSprite tWeaponSprite;
    int32_t isWeaponSpriteLoaded;
    char zPickupSprite[256];
    QSprite tPickupSprite;
    int32_t nNetshopPrice;
    uint8_t isGoodGuysCanBuy;
    uint8_t isBadGuysCanBuy;
    int32_t nNetshopCategory;
    int32_t nNetshopSlotPosition;
    uint8_t isLinkedAfterLoad;
    int32_t isPickupSpriteLoaded;
    // Table 1 for the skeleton of "000_01_1", table 2 for that of "tolve_1".
    WeaponTypeAnim* aptAnimTable[2];
    uint8_t isLaserDot;
    uint8_t isLaserDotAlwaysOn;
    float fSmokeParticleSize;
    uint8_t isDroppableIn1P;
};

// One slot's ammunition facts: the weapon type fills the parameter object, the
// slot's fire type the rest.
struct WeaponTypeAmmoInfoEntry {
    QTask* ptParameters;  // null for an empty slot
    AmmoType* ptAmmoType;  // null: none
    int32_t nRoundsPerShot;
    int32_t nBulletsPerRound;
    int32_t nRoundsPerClip;
};
struct WeaponTypeAmmoInfo {
    WeaponTypeAmmoInfoEntry atSlot[WEAPONTYPE_FIRE_SLOTS];
};

// Context of "WeaponType_GetAnim".
struct WeaponAnimRequest {
    Hierarchy* ptHierarchy;
    WeaponType* ptWeaponType;  // filled before forwarding
    int32_t eKind;
    int32_t iSlot;  // -1: none
    QTask* ptParameters;  // filled before forwarding
    Anim* ptResult;
    float fSpeed;  // preset 1
    WeaponHandler* ptHandler;  // the asking owner's; null: none (no "last" animations)
};

// Context of "WeaponType-CreateParameters".
struct WeaponTypeCreateParametersContext {
    int32_t nUnused;  // -1
    QTask* ptParent;
    QTask* ptCreated;
};

// Context of "WeaponType-EnumTypes".
using WeaponType_EnumFn = void (*)(WeaponType* type, void* user);
struct WeaponTypeEnumContext {
    WeaponType_EnumFn pfCallback;
    void* pUser;
};

// Placement request of WeaponType_GetFireTypeScreenPosition.
struct WeaponTypeScreenPosition {
    int32_t eKind;
    float fFirstOffset;
    float fSecondOffset;
    float fFirstX;
    float fSecondX;
    float fBottomY;
};

// One registered sprite.
struct WeaponTypeSprite;

void WeaponType_Open();
void WeaponType_Close();

// Creates the container under the Flow task and loads "weapons/weapon.qsc"
// into it; the loader's first task, or null.
QTask* WeaponType_LoadConfig();

WeaponType* WeaponType_GetWeaponTypeFromID(int32_t id);
// The value of the text as a script expression (normally a weapon id
// constant); -1 when it does not parse or names an unknown constant.
int32_t WeaponType_GetIDFromScriptID(const char* text);
WeaponType* WeaponType_GetWeaponTypeScriptID(const char* text);
void WeaponType_EnumerateWeaponTypes(WeaponType_EnumFn fn, void* user);
void WeaponType_GetAmmoInfo(WeaponType* type, WeaponTypeAmmoInfo* info);
// The ammunition of fire slot 0 or 1, or none.
AmmoType* WeaponType_GetAmmoTypeForWeaponFire(WeaponType* type, int32_t slot);
// The effective range in metres of a slot's gun; 0 for any other fire type.
float WeaponType_GetEffectiveRange(const WeaponType* type, int32_t slot);
void WeaponType_CalcGunPickupAmmo(int32_t* out, WeaponType* type, float factor);
QReference* WeaponType_CreateParameters(QTaskType type, QTask* parent);
void WeaponType_DeleteParameters(QReference** reference);
void WeaponType_RegisterChild(QTask* parameters, QTask* same);
Anim* WeaponType_GetAnimHeaderFromWeaponTypeAnim(WeaponType* type, Hierarchy* hierarchy, int32_t index);
int32_t WeaponType_GetWeaponTypeAnimFromName(WeaponType* type, Hierarchy* hierarchy, const char* name);
void WeaponType_MakeWeaponTypeAnimTables();
void WeaponType_LoadSprites();
void WeaponType_UnLoadSprites();
WeaponTypeSprite* WeaponType_RegisterSprite(const char* path);
void WeaponType_UnRegisterSprite(const char* path);
QSprite* WeaponType_GetSprite(const char* path);
void WeaponType_GetFireTypeScreenPosition(WeaponTypeScreenPosition* request);

QTaskType WeaponType_GetQTaskType();
QTaskEvent WeaponType_GetCreateParametersQTaskEvent();
QTaskEvent WeaponType_GetDeleteParametersQTaskEvent();
QTaskEvent WeaponType_GetGetAnimQTaskEvent();
QTaskEvent WeaponType_GetGetAmmoInfoQTaskEvent();
QTaskEvent WeaponType_GetFindChildrenQTaskEvent();
QTaskEvent WeaponType_GetDrawIconEvent();

ParameterEnumList* WeaponType_GetWeaponTypeEnumList();
ParameterEnumList* WeaponType_GetSightDisplayTypeEnumList();
ParameterEnumList* WeaponType_GetAmmoDisplayTypeEnumList();
ParameterEnumList* WeaponType_GetWeaponIDEnumList();
ParameterEnumList* WeaponType_GetTaskTypeEnumList();
ParameterEnumList* WeaponType_GetAIDetectionRangeEnumList();
