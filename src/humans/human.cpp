/*
 * Defines the Human task type, derived from the bone dynamic object, with its events, handlers,
 * script functions, constants, editor and save-game parameter lists, and a companion shadow-volume
 * type. Human_Open builds all of these into the single module record Human_t and Human_Close takes
 * them down and resets it, so every other function depends on the module being open. A body is set
 * up by the create handler, advanced by the run handler once per tick before the base object's
 * run, and released by the delete handler. Arming runs the body's level "Weapon" line with the
 * three Add script functions bound to its weapon handler only for that line. Platform riding and
 * attachment keep the body's position and orientation relative to a carrier task and rebuild its
 * world frame from the carrier's each update.
 */
#include "humans/human.h"

#include <cstddef>
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "ai/aidetection.h"
#include "ai/humanai.h"
#include "foundation/calltrace.h"
#include "foundation/ldebug.h"
#include "foundation/memory.h"
#include "foundation/random.h"
#include "foundation/timer.h"
#include "level/flowclock.h"
#include "level/gamestate.h"
#include "level/configprofile.h"
#include "world/gamefunctions.h"
#include "level/level.h"
#include "levelobjects/areaactivateqtask.h"
#include "level/parameterlist.h"
#include "level/serializearray.h"
#include "level/serializeqtaskref.h"
#include "level/serializestruct.h"
#include "humans/humancamera.h"
#include "humans/humanview.h"
#include "humans/savefields.h"
#include "humans/player/humanplayer.h"
#include "models/attach.h"
#include "models/hierarchy.h"
#include "models/modelobj.h"
#include "models/mtp.h"
#include "models/rigiddyncubeobj.h"
#include "level/netgame.h"
#include "objects/gunpickup.h"
#include "physics/physicsobj.h"
#include "presentation/qcube.h"
#include "presentation/shadow.h"
#include "presentation/shadowvolume.h"
#include "presentation/soundsys.h"
#include "script/script.h"
#include "script/symbol.h"
#include "presentation/uilink.h"
#include "weapons/ammotype.h"
#include "weapons/weapon.h"
#include "weapons/weapontype.h"
#include "weapons/weapontypeanim.h"
#include "world/buildings/sectorobject.h"
#include "world/world.h"

// Human_IsModelUsable looks up every one of these names in the level-0 hierarchy of a model and
// reports the first one absent.
const char* const Human_apzRequiredBones[HUMAN_REQUIRED_BONES] = {
    "center",          "lower body",      "upper body",      "shoulders",           "head",
    "head end",        "upper left arm",  "upper right arm", "lower left arm",      "lower right arm",
    "left hand",       "right hand",      "lower left fingers", "lower right fingers", "upper left leg",
    "upper right leg", "lower left leg",  "lower right leg", "left foot",           "right foot",
    "left toe end",    "right toe end"};

namespace {

// Open registers this many team criteria, named CRITERIA_HUMAN0 to CRITERIA_HUMAN7.
constexpr int32_t HUMAN_NUM_CRITERIA = 8;
constexpr int32_t HUMAN_CRITERIA_NAME_SIZE = 32;
constexpr int32_t HUMAN_WEAPON_NAME_SIZE = 1024;
constexpr int32_t HUMAN_WEAPON_SCRIPT_ID_SIZE = 256;
// While the light-effect timer runs each tick multiplies the flash light by this: 1.0, 0.8, 0.64,
// and so on.
constexpr float HUMAN_FLASH_FADE = 0.8f;
// The blob fades out 10 m above the ground and is 0.45 m across.
constexpr float HUMAN_SHADOW_MAX_HEIGHT = 40960.0f;
constexpr float HUMAN_SHADOW_SIZE = 1843.2f;
constexpr float HUMAN_BLOOD_POOL_STRETCH = 5.0f;  // seconds the pool takes to spread
// Human_GetCutSceneDeltaTimeFn multiplies channel 0 by this: 0.02 becomes 0.03.
constexpr double HUMAN_CUTSCENE_TIME_SCALE = 1.5;
// Script positions arrive in metres and are multiplied by this to get world units.
constexpr double HUMAN_WORLD_METER = 4096.0;
constexpr int32_t HUMAN_WEAPONCATEGORY_LASERDESIGNATOR = 10;

// The module's record.
struct HumanModule {
    QTaskType eQTaskType = QTASK_TYPE_UNDEFINED;
    QTaskType eShadowQTaskType = QTASK_TYPE_UNDEFINED;
    QTaskEvent eHumanUpdate = QTASK_EVENT_NULL;
    QTaskEvent eEvaluateGunShot = QTASK_EVENT_NULL;
    QTaskEvent eCloseCombatDamage = QTASK_EVENT_NULL;
    QTaskEvent eKilledByYou = QTASK_EVENT_NULL;
    QTaskEvent eHitByYou = QTASK_EVENT_NULL;
    QTaskEvent eUpdateAfterCarryover = QTASK_EVENT_NULL;
    QTaskEvent eWeaponFire = QTASK_EVENT_NULL;
    QTaskEvent eWeaponReload = QTASK_EVENT_NULL;
    QTaskList* ptQTaskList = nullptr;
    ParameterList* ptParameterList = nullptr;
    ParameterList* ptSerializeParameterList = nullptr;
    ParameterList* ptSerializeStateParameterList = nullptr;
    // Criteria bit returned for CRITERIA_HUMAN; Close hands it back.
    int32_t bAreaActivateCriteriaHuman = 0;
    // The criteria names are formatted into this buffer by Open before each is registered.
    char azCriteriaNames[HUMAN_NUM_CRITERIA][HUMAN_CRITERIA_NAME_SIZE] = {};
    GameTextureItem* ptShadow = nullptr;
    GameTextureItem* ptBloodPuddle = nullptr;
    // Advanced on every face-model request, so variants cycle 1, 2, 3 across all bodies.
    uint32_t nFaceCounter = 0;
    // Shared by all bodies, so consecutive strokes from different swimmers continue one sequence.
    int32_t nSwimSoundCounter = 0;
    int32_t isOpen = 0;
    // Set while a level soldier's "Weapon" line runs in a network game.
    int32_t isArmingInNetworkGame = 0;
    // The bomb's weapon id, looked up once: the lookup parses a script line.
    int32_t iBombWeaponID = WEAPON_ID_UNDEFINED;
};
// The one module record; Human_Close resets it to the defaults above.
HumanModule Human_t;

// Registered as script constants with their index as value: good is 0, bad is 1.
const char* const Human_apzTeamStrings[2] = {"HUMAN_TEAM_GOOD", "HUMAN_TEAM_BAD"};
// Both sequences have twelve entries; their counters wrap with % 12.
const int32_t Human_anLadderSoundSequence[12] = {0, 1, 2, 3, 1, 2, 1, 2, 3, 2, 1, 0};
const int32_t Human_anSwimSoundSequence[12] = {1, 2, 3, 4, 2, 3, 1, 4, 2, 1, 4, 3};

struct NamedConstant {
    const char* zName;
    int32_t nValue;
};
// Each name is registered as a script constant with the value beside it.
const NamedConstant Human_atAnimTriggers[] = {
    {"HUMANANIM_TRIGGER_OPENDRAWER", 0},
    {"HUMANANIM_TRIGGER_CLOSEDRAWER", 1},
    {"HUMANANIM_TRIGGER_DROPWEAPON", 2},
    {"HUMANANIM_TRIGGER_THROWGRENADE", 3},
    {"HUMANANIM_TRIGGER_TIMEGRENADE", 4},
    {"HUMANANIM_TRIGGER_EMPTYBARREL", 5},
    {"HUMANANIM_TRIGGER_LOADBARREL", 6},
    {"HUMANANIM_TRIGGER_STOPANIMATION", 8},
    {"HUMANANIM_TRIGGER_THROWGRENADE_CREATE", 9},
    {"HUMANANIM_TRIGGER_THROWGRENADE_ACTIVATE", 10},
    {"HUMANANIM_TRIGGER_THROWGRENADE_RELEASE", 11},
    {"HUMANANIM_TRIGGER_CLOSECOMBAT_DEALDAMAGE", 12},
    {"HUMANANIM_TRIGGER_DEADBODY_SOUND", 13},
    {"HUMANANIM_TRIGGER_FEETSOUND", 1010},
};

// Generic model names and the face-variant pattern each becomes.
struct FaceModel {
    const char* zGeneric;
    const char* zVariant;
};
// An exact generic name becomes its pattern filled with 1 to 3, so "rsg_1" may become "rsg2_1";
// names not listed stay as they are.
const FaceModel Human_atFaceModels[] = {
    {"rsg_1", "rsg%d_1"},     {"ch_rsg_1", "rsg%d_1"}, {"resg_1", "resg%d_1"}, {"ch_resg_1", "resg%d_1"},
    {"libgu_1", "libgu%d_1"}, {"les_1", "les%d_1"},    {"chn_1", "chn%d_1"},   {"csf_1", "csf%d_1"},
};

bool IsNetworkGame() { return GameState_GetGameMode() == 1; }
// The "Weapon" line arms outside a network game, whose players the game mode
// arms; a level soldier is armed by the level in a network game too.
bool IsArmedByLevel() { return !IsNetworkGame() || Human_t.isArmingInNetworkGame; }

// False for null and before Open has made the type; derived types count as human.
bool IsHuman(const QTask* task) {
    return task && Human_t.eQTaskType != QTASK_TYPE_UNDEFINED &&
           QTask_IsQTaskTypeDerived(task->nType, Human_t.eQTaskType);
}

World* WorldOf(QTask* task) { return ModelObj_Get(task)->ptWorld; }
Real64x3* PositionOf(QTask* task) { return &ModelObj_Get(task)->tDynCubeObj.tQObj.vPosition; }
Real32x9* OrientationOf(QTask* task) { return &ModelObj_Get(task)->mOrientation; }

// Points a weak reference at task (none for null), making or freeing it as needed.
void SetReference(QReference** reference, QTask* task) {
    // The old reference is always freed first, so pointing at the same task again makes a fresh
    // reference.
    if (*reference) {
        QTask_DeleteQTaskRef(*reference);
        *reference = nullptr;
    }
    if (task) *reference = QTask_NewQTaskRef(task);
}

// Moves the registered body; an unregistered one only takes the position.
void MoveBody(QTask* task, const Real64x3* position) {
    World* world = WorldOf(task);
    // Only a body registered in a world moves through the world call with its radius; otherwise
    // the position field is written directly.
    if (world && DynCubeObj_IsRegistered(task))
        World_MoveDynCubeObjRadius(world, task, position, BoneDynCubeObj_GetRadius(task));
    else
        *PositionOf(task) = *position;
}

// A carrier is a rigid model object or a graph with a transform.
bool CarrierFrame(QTask* task, Real64x3* position, Real32x9* orientation) {
    // For null or a non-rigid task it returns false and leaves both outputs untouched.
    if (!task || !QTask_IsQTaskTypeDerived(task->nType, RigidDynCubeObj_GetQTaskType())) return false;
    *position = *PositionOf(task);
    *orientation = *OrientationOf(task);
    return true;
}

// ---- Script functions ----

// The three Add functions act on the weapon inventory in their context, which
// only the "Weapon" line sets.
ScriptValue Human_AddWeaponFn(ScriptContext context, ScriptArgs* args) {
    // The name is read before the checks; an empty name adds nothing.
    char name[HUMAN_WEAPON_NAME_SIZE];
    Script_EvalArgString(args, 0, name, sizeof name);
    auto* weapon = reinterpret_cast<WeaponHandler*>(context);
    if (weapon && IsArmedByLevel() && name[0]) Weapon_EnableWeaponType(weapon, name, 1);
    // Returns 1 whether or not a weapon was enabled.
    return ScriptValue_Int(1);
}

ScriptValue Human_AddAmmoFn(ScriptContext context, ScriptArgs* args) {
    auto* weapon = reinterpret_cast<WeaponHandler*>(context);
    // Skipped and successful calls both return 2; only a wrong argument count returns 0.
    if (!weapon || !IsArmedByLevel()) return ScriptValue_Int(2);
    if (args->nArgs != 2) return ScriptValue_Int(0);
    char name[HUMAN_WEAPON_NAME_SIZE];
    Script_EvalArgString(args, 0, name, sizeof name);
    Weapon_AddAmmoToAmmoType(weapon, name, Script_EvalArgInt(args, 1));
    return ScriptValue_Int(2);
}

ScriptValue Human_AddAmmoForWeaponFn(ScriptContext context, ScriptArgs* args) {
    auto* weapon = reinterpret_cast<WeaponHandler*>(context);
    // Needs at least two arguments, a bound weapon handler and level arming; otherwise nothing is
    // added.
    if (args->nArgs < 2 || !weapon || !IsArmedByLevel()) return ScriptValue_Int(0);
    char scriptID[HUMAN_WEAPON_SCRIPT_ID_SIZE];
    Script_EvalArgString(args, 0, scriptID, sizeof scriptID);
    const int32_t count = Script_EvalArgInt(args, 1);
    // The optional third argument picks the fire slot, clamped to 0 or 1: 5 becomes 1, -3 becomes
    // 0.
    int32_t slot = args->nArgs >= 3 ? Script_EvalArgInt(args, 2) : 0;
    slot = slot < 0 ? 0 : (slot > 1 ? 1 : slot);
    // An unknown script id yields no type, and a slot without ammo yields no ammo type; both add
    // nothing.
    WeaponType* type = WeaponType_GetWeaponTypeFromID(WeaponType_GetIDFromScriptID(scriptID));
    if (const AmmoType* ammo = type ? WeaponType_GetAmmoTypeForWeaponFire(type, slot) : nullptr)
        Weapon_AddAmmoToAmmoType(weapon, ammo->zAmmoID, count);
    return ScriptValue_Int(0);
}

ScriptValue Human_PopPositionFn(ScriptContext, ScriptArgs* args) {
    // Arguments: level task id, then x, y, z in metres; (7, 1, 2, 0.5) moves task 7 to 4096, 8192,
    // 2048 world units.
    QTask* task = Level_GetQTaskFromLevelQTaskID(Script_EvalArgInt(args, 0));
    if (!IsHuman(task)) return ScriptValue_Int(0);
    const Real64x3 position = {Script_EvalArgFloat(args, 1) * HUMAN_WORLD_METER, Script_EvalArgFloat(args, 2) * HUMAN_WORLD_METER,
                               Script_EvalArgFloat(args, 3) * HUMAN_WORLD_METER};
    // The ground is cleared first, so the rebase inside Human_PopPosition finds no ground and does
    // nothing.
    Human_SetGroundTask(task, nullptr);
    Human_PopPosition(task, &position);
    // Only the player type is also sent back to its default state.
    if (task->nType == HumanPlayer_GetQTaskType()) HumanPlayer_GoToDefaultState(task);
    return ScriptValue_Int(0);
}

// Channel 0 of the human holding level id 0; a server has none and answers 0.
ScriptValue Human_GetCutSceneDeltaTimeFn(ScriptContext, ScriptArgs*) {
    QTask* task = Level_GetQTaskFromLevelQTaskID(0);
    const double value = IsHuman(task) ? Human_Get(task)->avChannel[0] * HUMAN_CUTSCENE_TIME_SCALE : 0.0;
    ScriptValue result = ScriptValue_Real(value);
    // The integer part is filled too, so 0.03 also reads as 0 when taken as an integer.
    result.nInteger = static_cast<int32_t>(value);
    return result;
}

// ---- Handlers ----

void* Human_UpdateInternalDataAfterCarryoverHandler(QTask* task) {
    // Passing 0 means that in a network game the Add functions do nothing, leaving arming to the
    // game mode.
    Human_RunWeaponLine(task, 0);
    return nullptr;
}

void* Human_GetParameterListHandler(QTask*, void*) { return Human_t.ptParameterList; }

void* Human_RegisterDynCubeObjHandler(QTask* task, void* request) {
    // Marked active before the base registration runs, and added back to the module list after it.
    Human_Get(task)->isActive = 1;
    void* result = QTask_TriggerBaseHandler(task, Human_t.eQTaskType, DynCubeObj_GetRegisterQTaskEvent(), request);
    QTaskList_RegisterSafe(Human_t.ptQTaskList, task);
    return result;
}

void* Human_RemoveDynCubeObjHandler(QTask* task, void* request) {
    // The rewound record is dropped before the body goes inactive and leaves the world.
    Human_ForgetRewound(task);
    Human_Get(task)->isActive = 0;
    void* result = QTask_TriggerBaseHandler(task, Human_t.eQTaskType, DynCubeObj_GetRemoveQTaskEvent(), request);
    QTaskList_RemoveSafe(Human_t.ptQTaskList, task);
    return result;
}

// Builds "<unique task name>.<member>", cut to the buffer size.
char* SymbolName(char* buffer, size_t size, QTask* task, const char* member) {
    char name[256];
    Level_GetUniqueQTaskNameFromTask(name, task);
    std::snprintf(buffer, size, "%s.%s", name, member);
    return buffer;
}

void* Human_RegisterScriptSymbolsHandler(QTask* task) {
    Human* h = Human_Get(task);
    // The flag stops a second registration; the symbols point into this record, so they must be
    // removed before the record is freed.
    if (h->isSymbolsCreated) return nullptr;
    char buffer[300];
    // Registered through an 8-bit pointer, so scripts see the first byte of isDead.
    Script_RegisterDynamicInt8(SymbolName(buffer, sizeof buffer, task, "isDead"),
                               reinterpret_cast<int8_t*>(&h->isDead));
    Script_RegisterDynamicInt32(SymbolName(buffer, sizeof buffer, task, "eTeam"), &h->eTeam);
    Script_RegisterDynamicInt32(SymbolName(buffer, sizeof buffer, task, "nSpotted"), &h->tMissionStats.nSpotted);
    h->isSymbolsCreated = 1;
    return nullptr;
}

void* Human_RemoveScriptSymbolsHandler(QTask* task) {
    Human* h = Human_Get(task);
    // Does nothing when the symbols were never made, so calling it twice is harmless.
    if (!h->isSymbolsCreated) return nullptr;
    char buffer[300];
    Script_RemoveDynamicSymbol(SymbolName(buffer, sizeof buffer, task, "isDead"));
    Script_RemoveDynamicSymbol(SymbolName(buffer, sizeof buffer, task, "eTeam"));
    Script_RemoveDynamicSymbol(SymbolName(buffer, sizeof buffer, task, "nSpotted"));
    h->isSymbolsCreated = 0;
    return nullptr;
}

// Humans ignore the physics move event, draw nothing of their own on the
// status display, hold no grenade, are no collision geometry and block no
// graph link.
void* Human_PhysicsObjMoveHandler(QTask*, void*) { return nullptr; }
void* Human_StatusDisplayHandler(QTask*, void*) { return nullptr; }
void* Human_EvaluateCollisionHandler(QTask*, void*) { return nullptr; }

// The shadow volume of a player uses the finer shadow model.
void* HumanShadow_CreateHandler(QTask* task, void* context) {
    QTask* owner = task->ptParent;
    while (owner && !IsHuman(owner)) owner = owner->ptParent;
    auto* record = static_cast<ModelObjCreateRecord*>(context);
    if (owner && owner->nType == HumanPlayer_GetQTaskType() && record) record->zModelName = "shadowhi_1";
    return ShadowVolume_CreateHandler(task, context);
}

void BuildParameterLists() {
    // Capacity 5 for five parameters; each add returns the list to use next, so every result is
    // reassigned.
    ParameterList* list = ParameterList_New(5);
    list = ParameterList_AddParameter(list, offsetof(Human, tEditorPosition), Level_GetParameterTypeObjectPos(),
                                      "Position", 7, nullptr);
    list = ParameterList_AddParameter(list, offsetof(Human, vEditorGamma), Level_GetParameterTypeAngle(), "Gamma", 7,
                                      nullptr);
    list = ParameterList_AddParameter(list, offsetof(Human, zModel), Level_GetParameterTypeString16(), "Model", 7,
                                      nullptr);
    list = ParameterList_AddParameter(list, offsetof(Human, eTeam), Level_GetParameterTypeint32(), "Team", 7, nullptr);
    Human_t.ptParameterList = ParameterList_AddParameter(list, offsetof(Human, pzWeapon),
                                                         Level_GetParameterTypeVarString(), "Weapon", 7, nullptr);
}


// Each entry pairs a field offset with its name; the _AS form gives nested fields a flat label.
#define HUMAN_SAVE(field) SaveField{offsetof(Human, field), #field}
#define HUMAN_SAVE_AS(field, label) SaveField{offsetof(Human, field), label}

// The save-game lists: the state machine's sub-list, then the body's 82
// fields after the model object's own.
void BuildSerializeLists() {
    // Capacity handed to the derived or new list.
    constexpr int32_t kSaveFields = 82;
    // Without the save-game types (a program that saves nothing) there are no save lists.
    if (SerializeArray_GetParameterType() < 0 || SerializeStruct_GetParameterType() < 0 ||
        SerializeQTaskRef_GetParameterType() < 0)
        return;
    // Capacity 6: five integers and the sequence-work array.
    ParameterList* state = ParameterList_New(6);
    state = AddSaveFields(state, Level_GetParameterTypeint32(),
                          {{offsetof(State, bStateSignal), "bStateSignal"},
                           {offsetof(State, nStateCompletedSequence), "nStateCompletedSequence"},
                           {offsetof(State, nStatePreviousState), "nStatePreviousState"},
                           {offsetof(State, nStateSequence), "nStateSequence"},
                           {offsetof(State, nStateState), "nStateState"}});
    // Kept in the module so the State struct entry below can point at it and Close can free it; it
    // must exist before that entry is added.
    Human_t.ptSerializeStateParameterList =
        SerializeArray_AddParameter(state, offsetof(State, atStateSequenceWork), "atStateSequenceWork", 7,
                                    sizeof(StateSequenceWork), STATE_MAX_SEQUENCES);

    const ParameterList* base = BoneDynCubeObj_GetSerializeParameterList();
    // Deriving from the base list puts the model object's fields first; without one the list
    // starts empty.
    ParameterList* l = base ? ParameterList_Derive(base, kSaveFields) : ParameterList_New(kSaveFields);
    l = SerializeArray_AddParameter(l, offsetof(Human, avLastChannel), "avLastChannel", 7, sizeof(float),
                                    HUMAN_NUM_CHANNELS);
    l = SerializeArray_AddParameter(l, offsetof(Human, avChannel), "avChannel", 7, sizeof(float), HUMAN_NUM_CHANNELS);
    l = AddSaveFields(l, Level_GetParameterTypeReal32(), {HUMAN_SAVE_AS(Damage.vDamage, "Damage")});
    // isShadow and isShadowPosValid are words; their first byte is saved.
    l = AddSaveFields(l, Level_GetParameterTypebool8(),
                      {HUMAN_SAVE(isLockChannel), HUMAN_SAVE(isDeathAnimationDone), HUMAN_SAVE(isWeaponReady),
                       HUMAN_SAVE(isWeaponFire), HUMAN_SAVE(isWeaponAlternateFire), HUMAN_SAVE(isWeaponFired),
                       HUMAN_SAVE(isThirdPerson), HUMAN_SAVE(isLockOrientation), HUMAN_SAVE(isDisableDeltaTranslation),
                       HUMAN_SAVE(isDisableDeltaTranslationScale), HUMAN_SAVE(isRotateUpperBody),
                       HUMAN_SAVE(isDisableCollision), HUMAN_SAVE(isGroundCollision), HUMAN_SAVE(isObjectCollision),
                       HUMAN_SAVE(isRoofCollision), HUMAN_SAVE(isHumanCollision), HUMAN_SAVE(isLockActivate),
                       HUMAN_SAVE(isCheckActivateButton), HUMAN_SAVE(isDelete), HUMAN_SAVE(isShadow),
                       HUMAN_SAVE(isShadowPosValid), HUMAN_SAVE(isSymbolsCreated), HUMAN_SAVE(isDead)});
    l = AddSaveFields(l, Level_GetParameterTypeint32(),
                      {HUMAN_SAVE(ePose), HUMAN_SAVE(eHumanCameraMode), HUMAN_SAVE(nActivateTime),
                       HUMAN_SAVE(nLastDrawTick), HUMAN_SAVE(nNextHitTick), HUMAN_SAVE(nNextGunShotMissTick),
                       HUMAN_SAVE(nFeetSoundSequence)});
    l = AddSaveFields(l, Level_GetParameterTypeReal32(),
                      {HUMAN_SAVE(vWeaponHitProbability), HUMAN_SAVE(vAlpha), HUMAN_SAVE(vIdealAlpha), HUMAN_SAVE(vBeta),
                       HUMAN_SAVE(vIdealBeta), HUMAN_SAVE(vGamma), HUMAN_SAVE(vIdealGamma), HUMAN_SAVE(vAnimTimeScale),
                       HUMAN_SAVE(vGroundAngle), HUMAN_SAVE(vGroundAngleFactor), HUMAN_SAVE(vShadowDistance),
                       HUMAN_SAVE(vVisibilityFactor)});
    l = AddSaveFields(l, Level_GetParameterTypeReal32x3(),
                      {HUMAN_SAVE(tDeltaTranslation), HUMAN_SAVE(tSpeed), HUMAN_SAVE(tImpactSpeed),
                       HUMAN_SAVE(tTotalSpeed), HUMAN_SAVE(tShadowNormal)});
    l = AddSaveFields(l, Level_GetParameterTypeQuat32(), {HUMAN_SAVE(tUpperBodyOrientation)});
    l = AddSaveFields(l, Level_GetParameterTypeReal64(), {HUMAN_SAVE(vDistanceToGround), HUMAN_SAVE(vDistanceToRoof)});
    l = AddSaveFields(l, Level_GetParameterTypeReal64x3(), {HUMAN_SAVE(tAttachPos), HUMAN_SAVE(tShadowPos)});
    l = AddSaveFields(l, Level_GetParameterTypeReal32x9(), {HUMAN_SAVE(tAttachOrientation)});
    l = AddSaveFields(l, Level_GetParameterTypeint32(),
                      {HUMAN_SAVE_AS(tMissionStats.eGameDifficulty, "eGameDifficulty"), HUMAN_SAVE_AS(tMissionStats.iMissionID, "iMissionID"),
                       HUMAN_SAVE_AS(tMissionStats.nSpotted, "nSpotted"), HUMAN_SAVE_AS(tMissionStats.nShots, "nShots"),
                       HUMAN_SAVE_AS(tMissionStats.nKills, "nKills"), HUMAN_SAVE_AS(tMissionStats.nHits, "nHits"),
                       HUMAN_SAVE_AS(tMissionStats.nGameLoads, "nGameLoads"), HUMAN_SAVE_AS(tMissionStats.nTime, "nTime"),
                       HUMAN_SAVE_AS(tMissionStats.nTimesAlarmTriggered, "nTimesAlarmTriggered"),
                       HUMAN_SAVE_AS(tMissionStats.nHealth, "nHealth"), HUMAN_SAVE(nClimbLadderSoundSequence)});
    // The State member is saved through the sub-list built above.
    l = SerializeStruct_AddParameter(l, offsetof(Human, tState), "State", 7, Human_t.ptSerializeStateParameterList);
    l = AddSaveFields(l, SerializeQTaskRef_GetParameterType(), {HUMAN_SAVE(ptGroundQTaskRef)});
    l = AddSaveFields(l, Level_GetParameterTypeReal64x3(),
                      {HUMAN_SAVE(tGroundRelativePos), HUMAN_SAVE(tGroundPrevPos), HUMAN_SAVE(tGroundOriginalPos)});
    l = AddSaveFields(l, Level_GetParameterTypeReal32x3(), {HUMAN_SAVE(tGroundSpeed)});
    // The two ground matrices are saved as one-element arrays of raw Real32x9 bytes.
    l = SerializeArray_AddParameter(l, offsetof(Human, tGroundInverseOriginalOrientation),
                                    "tGroundInverseOriginalOrientation", 7, sizeof(Real32x9), 1);
    l = SerializeArray_AddParameter(l, offsetof(Human, tGroundRelativeOrientation), "tGroundRelativeOrientation", 7,
                                    sizeof(Real32x9), 1);
    l = AddSaveFields(l, Level_GetParameterTypebool8(),
                      {HUMAN_SAVE(isUpdatePlatformPos), HUMAN_SAVE(isPlatformMoving), HUMAN_SAVE(isGroundRigidObj),
                       HUMAN_SAVE(isProtectedFromFallDamage)});
    l = AddSaveFields(l, Level_GetParameterTypeReal32x3(),
                      {HUMAN_SAVE_AS(tGroundTrace.vNormal, "tGroundNormal"), HUMAN_SAVE(tSlidingSpeed)});
    Human_t.ptSerializeParameterList =
        AddSaveFields(l, Level_GetParameterTypeReal32x9(), {HUMAN_SAVE(tDeadOrientation)});
}

#undef HUMAN_SAVE
#undef HUMAN_SAVE_AS
}  // namespace

// ---- Arming from the level ----

void Human_RunWeaponLine(QTask* task, int32_t isNetworkToo) {
    Human* h = Human_Get(task);
    // Needs both the level text and a weapon handler.
    if (!h->pzWeapon || !h->ptWeapon) return;
    Human_t.isArmingInNetworkGame = isNetworkToo ? 1 : 0;
    const auto weapon = reinterpret_cast<ScriptContext>(h->ptWeapon);
    // All three contexts are bound before the line runs and cleared after, so outside this window
    // the Add functions see a null context and change nothing.
    Script_SetSymbolContext("Human_AddWeapon", weapon);
    Script_SetSymbolContext("Human_AddAmmo", weapon);
    Script_SetSymbolContext("Human_AddAmmoForWeapon", weapon);
    Script_ParseLineInt32(h->pzWeapon);
    Script_SetSymbolContext("Human_AddAmmoForWeapon", 0);
    Script_SetSymbolContext("Human_AddWeapon", 0);
    Script_SetSymbolContext("Human_AddAmmo", 0);
    // Cleared so later script calls do not count as network arming.
    Human_t.isArmingInNetworkGame = 0;
}

// ---- Module ----

void Human_Open() {
    HumanModule& m = Human_t;
    // The group is allocated before the type is placed in it; Close frees it after deleting the
    // type.
    QTask_AllocateSystemGroup(HUMAN_QTASK_GROUP);
    m.eQTaskType = QTask_NewQTaskType("Human", sizeof(Human), BoneDynCubeObj_GetQTaskType(), 0);
    QTask_SetQTaskTypeGroup(m.eQTaskType, HUMAN_QTASK_GROUP);
    // Kept in a global that Human_GetAIDetectionQTaskMask returns and Close zeroes.
    Human_bAIDetectionQTaskMask = AIDetection_AllocateQTaskMask(m.eQTaskType);
    // Bodies crowd the world's cells: walks that want none of them pass them by.
    World_AddCellCrowdType(m.eQTaskType);

    m.eHumanUpdate = QTask_NewQTaskEventFn(m.eQTaskType, "HumanUpdate");
    m.eEvaluateGunShot = QTask_NewQTaskEventFn(m.eQTaskType, "HumanEvaluateGunShot");
    m.eCloseCombatDamage = QTask_NewQTaskEventFn(m.eQTaskType, "HumanCloseCombatDamage");
    m.eKilledByYou = QTask_NewQTaskEventFn(m.eQTaskType, "HumanKilledByYou");
    m.eHitByYou = QTask_NewQTaskEventFn(m.eQTaskType, "HumanHitByYou");
    // Made without a context, so Close deletes it with the matching NoContext call.
    m.eUpdateAfterCarryover = QTask_NewQTaskEventNoContextFn(m.eQTaskType, "HumanUpdateAfterCarryover");
    m.ptQTaskList = QTaskList_New(HUMAN_MAX_HUMANS);

    const QTaskType t = m.eQTaskType;
    QTask_LinkQTaskEventHandlerFn(t, QTASK_EVENT_CREATE, Human_CreateHandler);
    QTask_LinkQTaskEventHandlerNoContextFn(t, QTASK_EVENT_RUN, Human_RunHandler);
    QTask_LinkQTaskEventHandlerNoContextFn(t, QTASK_EVENT_DELETE, Human_DeleteHandler);
    QTask_LinkQTaskEventHandlerFn(t, ParameterList_GetGetParameterListQTaskEvent(), Human_GetParameterListHandler);
    QTask_LinkQTaskEventHandlerFn(t, ParameterList_GetUpdateInternalDataQTaskEvent(), Human_UpdateInternalDataHandler);
    QTask_LinkQTaskEventHandlerFn(t, GameFunctions_GetGetNextZEvaluateQTaskEvent(), GameFunctions_GetNextZEvaluateHandler);
    QTask_LinkQTaskEventHandlerFn(t, QTASK_EVENT_COLLISION_EVAL, Human_EvaluateCollisionHandler);
    QTask_LinkQTaskEventHandlerNoContextFn(t, Level_GetRegisterLevelScriptSymbolsEvent(),
                                           Human_RegisterScriptSymbolsHandler);
    QTask_LinkQTaskEventHandlerNoContextFn(t, Level_GetRemoveLevelScriptSymbolsEvent(),
                                           Human_RemoveScriptSymbolsHandler);
    QTask_LinkQTaskEventHandlerFn(t, DynCubeObj_GetRegisterQTaskEvent(), Human_RegisterDynCubeObjHandler);
    QTask_LinkQTaskEventHandlerFn(t, DynCubeObj_GetRemoveQTaskEvent(), Human_RemoveDynCubeObjHandler);
    QTask_LinkQTaskEventHandlerNoContextFn(t, m.eUpdateAfterCarryover, Human_UpdateInternalDataAfterCarryoverHandler);
    QTask_LinkQTaskEventHandlerFn(t, Attach_GetAttachEvent(), Human_AttachHandler);
    QTask_LinkQTaskEventHandlerNoContextFn(t, Attach_GetUpdateAttachmentEvent(), nullptr);
    QTask_LinkQTaskEventHandlerFn(t, PhysicsObj_GetMoveQTaskEvent(), Human_PhysicsObjMoveHandler);
    (void)Human_StatusDisplayHandler;
    Human_LinkQueryHandlers(t);

    BuildParameterLists();
    // The last argument counts differ: Human_AddAmmoForWeapon is registered with -1 and itself
    // accepts two or three arguments.
    Script_RegisterFunction("Human_AddWeapon", Human_AddWeaponFn, 0, 1);
    Script_RegisterFunction("Human_AddAmmo", Human_AddAmmoFn, 0, 2);
    Script_RegisterFunction("Human_AddAmmoForWeapon", Human_AddAmmoForWeaponFn, 0, -1);
    Script_RegisterFunction("Human_PopPosition", Human_PopPositionFn, 0, 4);

    m.bAreaActivateCriteriaHuman = AreaActivateQTask_RegisterCriteria("CRITERIA_HUMAN", Human_AreaActivateAllHumansCB);
    // Formats CRITERIA_HUMAN0 to CRITERIA_HUMAN7 and registers each with the team callback.
    for (int32_t i = 0; i < HUMAN_NUM_CRITERIA; ++i) {
        std::snprintf(m.azCriteriaNames[i], HUMAN_CRITERIA_NAME_SIZE, "CRITERIA_HUMAN%d", i);
        Human_abAreaActivateCriteriaHuman[i] =
            AreaActivateQTask_RegisterCriteria(m.azCriteriaNames[i], Human_AreaActivateTeamCB);
    }
    Script_RegisterConst(Human_apzTeamStrings[0], 0);
    Script_RegisterConst(Human_apzTeamStrings[1], 1);

    Script_RegisterRealFunction("Human_GetCutSceneDeltaTime", Human_GetCutSceneDeltaTimeFn, 0, 0);
    // A texture pointer may stay null; its users check before taking its texture.
    m.ptShadow = GameFunctions_RegisterGameTexture("shadow1.tex");
    m.ptBloodPuddle = GameFunctions_RegisterGameTexture("bloodpool.tex");

    Script_RegisterConst("TASKTYPE_HUMAN", t);
    for (const NamedConstant& c : Human_atAnimTriggers) Script_RegisterConst(c.zName, c.nValue);
    // May leave both save lists null when the save-game types are absent; Close checks for that.
    BuildSerializeLists();

    // Made after the shadow volume type it derives from; its create handler picks the finer model
    // for players.
    m.eShadowQTaskType =
        QTask_NewQTaskType("HumanShadow", sizeof(ShadowVolumeTask), ShadowVolume_GetQTaskType(), 0);
    QTask_LinkQTaskEventHandlerFn(m.eShadowQTaskType, QTASK_EVENT_CREATE, HumanShadow_CreateHandler);
    Script_RegisterConst("TASKTYPE_HUMANSHADOW", m.eShadowQTaskType);
    m.isOpen = 1;
}

// Takes down what the open made.
void Human_Close() {
    HumanModule& m = Human_t;
    // Without a prior Open nothing is done, so a second Close is harmless.
    if (!m.isOpen) return;
    AIDetection_FreeQTaskMask(m.eQTaskType);
    World_RemoveCellCrowdType(m.eQTaskType);
    Human_bAIDetectionQTaskMask = 0;
    QTaskList_Delete(m.ptQTaskList);
    ParameterList_Delete(m.ptParameterList);
    // Null when the save lists were skipped in Open.
    if (m.ptSerializeParameterList) ParameterList_Delete(m.ptSerializeParameterList);
    if (m.ptSerializeStateParameterList) ParameterList_Delete(m.ptSerializeStateParameterList);
    QTask_DeleteQTaskEvent(m.eHumanUpdate);
    // The fire and reload events exist only if their getters were called, so they are deleted only
    // then.
    if (m.eWeaponFire != QTASK_EVENT_NULL) QTask_DeleteQTaskEvent(m.eWeaponFire);
    if (m.eWeaponReload != QTASK_EVENT_NULL) QTask_DeleteQTaskEvent(m.eWeaponReload);
    QTask_DeleteQTaskEvent(m.eEvaluateGunShot);
    QTask_DeleteQTaskEvent(m.eCloseCombatDamage);
    QTask_DeleteQTaskEvent(m.eKilledByYou);
    QTask_DeleteQTaskEvent(m.eHitByYou);
    QTask_DeleteQTaskEventNoContext(m.eUpdateAfterCarryover);
    QTask_DeleteQTaskType(m.eQTaskType);
    AreaActivateQTask_RemoveCriteria(m.bAreaActivateCriteriaHuman);
    // Every team criterion is removed and zeroed.
    for (int32_t& bit : Human_abAreaActivateCriteriaHuman) {
        AreaActivateQTask_RemoveCriteria(bit);
        bit = 0;
    }
    Human_ResetQueries();
    Script_RemoveSymbol(Human_apzTeamStrings[0]);
    Script_RemoveSymbol(Human_apzTeamStrings[1]);
    QTask_FreeGroup(HUMAN_QTASK_GROUP);
    QTask_DeleteQTaskType(m.eShadowQTaskType);
    Script_RemoveSymbol("TASKTYPE_HUMANSHADOW");
    // Resetting returns every getter to the undefined or null values.
    m = HumanModule{};
}

// The module's types, lists and events.
QTaskType Human_GetQTaskType() { return Human_t.eQTaskType; }
QTaskType HumanShadow_GetQTaskType() { return Human_t.eShadowQTaskType; }
ParameterList* Human_GetParameterList() { return Human_t.ptParameterList; }
ParameterList* Human_GetSerializeParameterList() { return Human_t.ptSerializeParameterList; }
ParameterList* Human_GetSerializeStateParameterList() { return Human_t.ptSerializeStateParameterList; }
QTaskList* Human_GetHumanQTaskList() { return Human_t.ptQTaskList; }
// Open already makes this event; the getter only makes it when it is missing.
QTaskEvent Human_GetHumanUpdateQTaskEvent() {
    if (Human_t.eHumanUpdate == QTASK_EVENT_NULL)
        Human_t.eHumanUpdate = QTask_NewQTaskEventFn(Human_t.eQTaskType, "HumanUpdate");
    return Human_t.eHumanUpdate;
}
// Made on first request under the human type; Close deletes it only if made.
QTaskEvent Human_GetHumanWeaponFireQTaskEvent() {
    if (Human_t.eWeaponFire == QTASK_EVENT_NULL)
        Human_t.eWeaponFire = QTask_NewQTaskEventFn(Human_t.eQTaskType, "HumanWeaponFire");
    return Human_t.eWeaponFire;
}
QTaskEvent Human_GetHumanWeaponReloadQTaskEvent() {
    if (Human_t.eWeaponReload == QTASK_EVENT_NULL)
        Human_t.eWeaponReload = QTask_NewQTaskEventFn(Human_t.eQTaskType, "HumanWeaponReload");
    return Human_t.eWeaponReload;
}
QTaskEvent Human_GetEvaluateGunShotQTaskEvent() { return Human_t.eEvaluateGunShot; }
QTaskEvent Human_GetCloseCombatDamageQTaskEvent() { return Human_t.eCloseCombatDamage; }
QTaskEvent Human_GetKilledByYouQTaskEvent() { return Human_t.eKilledByYou; }
QTaskEvent Human_GetHitByYouQTaskEvent() { return Human_t.eHitByYou; }
QTaskEvent Human_GetUpdateAfterCarryOverQTaskEvent() { return Human_t.eUpdateAfterCarryover; }
uint32_t Human_GetAIDetectionQTaskMask() { return Human_bAIDetectionQTaskMask; }

// ---- Create, run, delete ----

void* Human_CreateHandler(QTask* task, void* context) {
    auto* record = static_cast<const ModelObjCreateRecord*>(context);
    // A null create record falls back to the game state's world.
    BoneDynCubeObj_Init(task, record ? record->ptWorld : GameState_GetWorld());
    Human* h = Human_Get(task);
    h->tBoneDynCubeObj.tModelObj.nRenderWord1 = 2;
    h->tBoneDynCubeObj.tModelObj.tDynCubeObj.nDrawCallQueue = 9;

    // Joins the module list, AI detection and the camera list; the delete handler leaves each.
    QTaskList_RegisterSafe(Human_t.ptQTaskList, task);
    AIDetection_AddQTaskToDetectionList(task);
    // A body made where no game has set up its lists (a bare fixture) joins none.
    if (QTaskList* explosions = GameFunctions_GetExplosionQTaskList()) QTaskList_Register(explosions, task);
    HumanCamera_RegisterHumanInCameraList(task);

    // The record is zeroed at creation: only what differs from 0 is set.
    const Real32x9 identity = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0};
    h->tDeadOrientation = identity;
    h->tAttachOrientation = identity;
    h->eHumanCameraMode = 1;
    h->vAnimTimeScale = 1.0f;
    h->isRotateUpperBody = 1;
    h->isGroundCollision = 1;
    Human_EnableCollision(task);
    h->vDistanceToGround = HUMAN_NO_DISTANCE;
    h->vDistanceToRoof = HUMAN_NO_DISTANCE;
    // -1 lets the first hit sound play at once, since any tick is at least -1.
    h->nNextHitTick = -1;
    h->nNextGunShotMissTick = -1;
    h->nLastDrawTick = -1;
    // No team until Human_SetTeam assigns one.
    h->eTeam = -1;
    h->zModel[0] = '\0';
    std::strcpy(h->zViewModel, HUMAN_DEFAULT_VIEW_MODEL);
    h->isWeaponReady = 1;
    h->vWeaponHitProbability = 1.0f;
    h->isShadowVisible = 1;
    h->isOnFoot = 1;
    h->vVisibilityFactor = 1.0f;
    h->vStepHeight = HUMAN_STEP_HEIGHT;
    h->vLightLevel = 1.0f;
    h->tAveragedGroundNormal = Real32x3{0, 0, 1};
    h->bAllowedMoves = HUMAN_MOVE_STAND | HUMAN_MOVE_CROUCH | HUMAN_MOVE_LIE | HUMAN_MOVE_JUMP;
    h->nWaterIndex = -1;
    HumanDamage_Init(&h->Damage, HumanPlayer_GetDamagePartDataMultiplayer(), 1.0f);
    MissionScoreSettings_Init(&h->tMissionStats);
    // A network body lives only after a spawn.
    h->isDead = IsNetworkGame() ? 1 : 0;
    h->isActive = IsNetworkGame() ? 0 : 1;

    h->ptWeapon = Weapon_New(task);
    Weapon_SetHumanOperator(h->ptWeapon, task);
    // For each ammo limit, the first ammo type with the matching id is limited by name; a limit
    // with no match is skipped.
    const int32_t limits = HumanPlayer_GetNumberOfAmmoLimits();
    for (int32_t i = 0; i < limits; ++i) {
        struct Find {
            int32_t id;
            const char* name;
        } find{HumanPlayer_GetAmmoLimitID(i), nullptr};
        // The lambda captures nothing, so state travels through the user pointer; the name check
        // keeps the first match.
        AmmoType_EnumerateAmmoTypes(
            [](AmmoType* type, void* user) {
                auto* f = static_cast<Find*>(user);
                if (type->iAmmoID == f->id && !f->name) f->name = type->zAmmoID;
            },
            &find);
        if (find.name) Weapon_LimitAmmoType(h->ptWeapon, find.name, HumanPlayer_GetMaxAmmoLimit(i));
    }
    // The blob follows the body's fields; it dies with the body as its child.
    if (Shadow_GetQTaskType() != QTASK_TYPE_UNDEFINED)
        h->ptShadow = Shadow_New(task, &h->tShadowPos, &h->tMoveDelta, &h->isShadowVisible, &h->isShadowPosValid,
                                 &h->vShadowDistance, &h->tShadowNormal, HUMAN_SHADOW_MAX_HEIGHT, HUMAN_SHADOW_SIZE,
                                 Human_t.ptShadow ? &Human_t.ptShadow->tTexture : nullptr);
    return nullptr;
}

// One tick of the body's own bookkeeping, then the skinned object's run.
void* Human_RunHandler(QTask* task) {
    Human* h = Human_Get(task);
    // In a network game history is recorded every tick and the bomb id is looked up once, then
    // cached in the module.
    if (IsNetworkGame()) {
        Human_RecordPositionHistory(task);
        QTask* highlight = NetGame_GetComputerHilightTask();
        if (Human_t.iBombWeaponID == WEAPON_ID_UNDEFINED)
            Human_t.iBombWeaponID = WeaponType_GetIDFromScriptID("WEAPON_ID_C4BOMB");
        WeaponType* bomb = WeaponType_GetWeaponTypeFromID(Human_t.iBombWeaponID);
        // The highlight points at a body that can select the bomb.
        if (highlight && bomb && h->ptWeapon && Weapon_IsWeaponSelectable(h->ptWeapon, bomb))
            ComputerHilight_SetObjectivePos(highlight, PositionOf(task));
    }
    // At 0 the flash light is zeroed; a timer of 3 fades it three times and then clears it.
    if (h->nIgnoreLightEffectTimer == 0) {
        h->tFlashLight = Real32x3{0, 0, 0};
    } else {
        --h->nIgnoreLightEffectTimer;
        h->tFlashLight.x *= HUMAN_FLASH_FADE;
        h->tFlashLight.y *= HUMAN_FLASH_FADE;
        h->tFlashLight.z *= HUMAN_FLASH_FADE;
    }
    // A body without a model is marked for deletion; deletion returns before the base run, so
    // nothing else runs for it.
    if (!h->tBoneDynCubeObj.tModelObj.ptLODVirModel) h->isDelete = 1;
    if (h->isDelete) {
        QTask_Delete(task);
        return nullptr;
    }
    // nTime counts ticks only while active.
    if (h->isActive) {
        ++h->nActiveTicks;
        ++h->tMissionStats.nTime;
    }
    // Runs once per death: the flag is set even when blood is off, so the check is not repeated
    // every tick.
    if (h->isDead && h->isBodyAtRest && !h->isBloodPoolDone) {
        const PlayerProfile* profile = Config_GetActivePlayerProfile();
        if (profile && profile->isBlood && !h->isNoBloodPool) {
            h->isShadow = 1;
            h->isShadowVisible = 1;
            if (h->ptShadow) {
                Shadow_ResetTexture(h->ptShadow, Human_t.ptBloodPuddle ? &Human_t.ptBloodPuddle->tTexture : nullptr);
                Shadow_SetLight(h->ptShadow, h->vLightLevel);
                Shadow_StretchFromPoint(h->ptShadow, HUMAN_BLOOD_POOL_STRETCH);
            }
        }
        h->isBloodPoolDone = 1;
    }
    h->isShadowExtrudeFixed = 0;
    Human_MaintainCough(task);
    // The base object's run comes after the body's own bookkeeping.
    return BoneDynCubeObj_RunHandler(task);
}

// Lets go of the lists, references and the model; child tasks go with the tree.
void* Human_DeleteHandler(QTask* task) {
    Human* h = Human_Get(task);
    Human_ForgetRewound(task);
    QTask_DeleteQTaskAndQTaskRefSafe(&h->ptCoughSoundRef);
    HumanAnim_DeInit(task);
    BoneDynCubeObj_SetLODVirModel(task, nullptr);
    if (QTaskList* explosions = GameFunctions_GetExplosionQTaskList()) QTaskList_RemoveSafe(explosions, task);
    QTaskList_RemoveSafe(Human_t.ptQTaskList, task);
    AIDetection_RemoveQTaskFromDetectionList(task);
    HumanCamera_RemoveHumanFromCameraList(task);
    // Freed and nulled, so a second delete sees no text.
    if (h->pzWeapon) Mem_DeAlloc(h->pzWeapon);
    h->pzWeapon = nullptr;
    SetReference(&h->ptGroundQTaskRef, nullptr);
    SetReference(&h->ptAttachQTaskRef, nullptr);
    SetReference(&h->ptEvaluateActivateQTaskRef, nullptr);
    SetReference(&h->ptActivateQTaskRef, nullptr);
    HumanDamage_DeInit(&h->Damage);
    SetReference(&h->ptHitSoundRef, nullptr);
    // Only level tasks have script symbols; the remove handler is found through the event table
    // and itself checks isSymbolsCreated.
    if (Level_GetLevelQTaskIDFromQTask(task) >= 0) {
        QTaskHandler remove = QTask_GetHandler(Level_GetRemoveLevelScriptSymbolsEvent(), task->nType);
        if (remove.pfNoContext) remove.pfNoContext(task);
    }
    // The base delete runs last, after every reference into other systems is gone.
    return BoneDynCubeObj_DeleteHandler(task);
}

// The editor's fields are set: model, view body, heading and place.
void* Human_UpdateInternalDataHandler(QTask* task, void*) {
    Human* h = Human_Get(task);
    // The model is updated first; the view body is deleted and made anew each time.
    Human_UpdateModel(task);
    if (h->ptHumanView) QTask_Delete(h->ptHumanView);
    h->ptHumanView = HumanView_New(task, h->zViewModel);
    h->vGamma = h->vIdealGamma = h->vEditorGamma;
    Real32x9_CreateGamma(OrientationOf(task), h->vEditorGamma);
    MoveBody(task, &h->tEditorPosition);
    ModelObj_AttachToParent(task, nullptr);
    // Every history slot takes the editor position and the stale flag is cleared.
    for (Real64x3& p : h->atPositionHistory) p = h->tEditorPosition;
    h->isHistoryStale = 0;
    h->isShadowExtrudeFixed = 0;
    return nullptr;
}

// ---- Accessors ----

MissionStats* Human_GetMissionStats(QTask* human) { return human ? &Human_Get(human)->tMissionStats : nullptr; }
float Human_GetDamage(const QTask* human) { return Human_Get(human)->Damage.vDamage; }
float Human_GetDamageLimit(const QTask* human) { return Human_Get(human)->Damage.vMaxDamage; }

const Real64x3* Human_GetPos(const QTask* human) {
    return &Human_Get(human)->tBoneDynCubeObj.tModelObj.tDynCubeObj.tQObj.vPosition;
}
const Real32x9* Human_GetOrientation(const QTask* human) {
    return &Human_Get(human)->tBoneDynCubeObj.tModelObj.mOrientation;
}
int32_t Human_GetState(const QTask* human) { return Human_Get(human)->tState.nStateState; }
int32_t Human_GetTeam(const QTask* human) { return Human_Get(human)->eTeam; }
int32_t Human_IsDead(const QTask* human) { return Human_Get(human)->isDead; }
int32_t Human_IsActive(const QTask* human) { return Human_Get(human)->isActive; }
// Only the task in player slot 0 counts.
int32_t Human_IsPlayer(const QTask* human) { return human == GameState_GetPlayerQTask(0) ? 1 : 0; }
// False for null and for tasks that are not human.
int32_t Human_IsAI(const QTask* human) { return IsHuman(human) && Human_Get(human)->ptHumanAI ? 1 : 0; }
int32_t Human_IsOnMovingPlatform(const QTask* human) {
    return Human_Get(human)->isGroundRigidObj && Human_Get(human)->isPlatformMoving ? 1 : 0;
}
int32_t Human_isInsideSpawnArea(const QTask* human) {
    return NetGame_IsInsideActiveSpawnArea(Human_Get(human)->eTeam, Human_GetPos(human));
}
int32_t Human_IsLaserDesignatorActive(const QTask* human) {
    WeaponHandler* weapon = Human_Get(human)->ptWeapon;
    const WeaponType* type = weapon ? Weapon_GetCurrentWeaponType(weapon) : nullptr;
    return type && type->eWeaponCategory == HUMAN_WEAPONCATEGORY_LASERDESIGNATOR ? 1 : 0;
}
Hierarchy* Human_GetHierarchy(const QTask* human) { return Human_Get(human)->tBoneDynCubeObj.ptHierarchy; }
WeaponTypeAnim* Human_GetWeaponTypeAnimPtr(const QTask* human) {
    WeaponHandler* weapon = Human_Get(human)->ptWeapon;
    WeaponType* type = weapon ? Weapon_GetCurrentWeaponType(weapon) : nullptr;
    if (!type) return nullptr;
    WeaponTypeAnim* first = type->aptAnimTable[0];
    // Animation table 0 is used when its hierarchy is this body's; otherwise table 1, which may be
    // null.
    return first && WeaponTypeAnim_GetHierarchy(first) == Human_GetHierarchy(human) ? first : type->aptAnimTable[1];
}
QTask* Human_GetTarget(const QTask* human) {
    QTask* agent = human ? Human_Get(human)->ptHumanAI : nullptr;
    return agent ? HumanAI_GetTargetQTask(agent, 1) : nullptr;
}
int32_t Human_IsZoomFireModeActive(const QTask* human) {
    WeaponHandler* weapon = Human_Get(human)->ptWeapon;
    const WeaponType* type = weapon ? Weapon_GetCurrentWeaponType(weapon) : nullptr;
    // Zoom needs a current weapon with its overlay on, and a slot-1 fire type derived from the
    // "Zoom" type, which is looked up once into the static cache.
    if (!type || !Weapon_GetOverlayStatus(weapon)) return 0;
    static QTaskType cache = QTASK_TYPE_UNDEFINED;
    const QTaskType zoom = QTask_GetQTaskTypeCached("Zoom", &cache);
    const int32_t fire = type->atSlot[1].eFireType;
    return zoom != QTASK_TYPE_UNDEFINED && fire != TASKTYPE_NONE && QTask_IsQTaskTypeValid(fire) &&
                   QTask_IsQTaskTypeDerived(static_cast<QTaskType>(fire), zoom)
               ? 1
               : 0;
}
QTask* Human_GetSector(const QTask* human) {
    World* world = World_ptActiveWorld;
    // Without an active world there is no sector; otherwise the sector event runs at the body's
    // position and the sector stays null when none answers.
    if (!world) return nullptr;
    GetSectorRequest request{};
    request.ptPoint = Human_GetPos(human);
    World_TriggerQTaskEventXyzSpecificTree(world, QCube_GetGetSectorQTaskEvent(), &request, request.ptPoint,
                                           0xFFFFFFFFu, 0);
    return request.ptSector;
}
WeaponType* Human_GetNextEnabledWeaponTypeSameCategoryFromGunPickup(QTask* human, QTask* pickup, WeaponType* after) {
    WeaponHandler* weapon = Human_Get(human)->ptWeapon;
    const WeaponType* type = GunPickup_GetWeaponType(pickup);
    // Null when the body has no weapon handler or the pickup has no weapon type.
    if (!weapon || !type) return nullptr;
    return Weapon_GetNextEnabledWeaponTypeFromCategory(weapon, type->eWeaponCategory, after);
}
void Human_SetHumanAIQTask(QTask* human, QTask* agent) { Human_Get(human)->ptHumanAI = agent; }
void Human_SetHumanCameraMode(QTask* human, int32_t mode) { Human_Get(human)->eHumanCameraMode = mode; }
void Human_SetRunning(QTask* human, int32_t flag) { Human_Get(human)->isRunning = flag ? 1 : 0; }
void Human_SetIgnoreLightEffectOnVisibilityTimer(QTask* human, int32_t ticks) {
    Human_Get(human)->nIgnoreLightEffectTimer = ticks;
}
// Stamps the timer's reading at the moment the position was updated.
void Human_NotifyPositionUpdated(QTask* human) { Human_Get(human)->nPositionTime = Timer_Read(); }
// Only flags the body; the run handler deletes it on its next tick.
void Human_Delete(QTask* human) { Human_Get(human)->isDelete = 1; }
void Human_PrintDebugTextOnPlayer() {}

// ---- Locks and switches ----

void Human_LockChannel(QTask* human) {
    Human* h = Human_Get(human);
    // Locking also zeroes the current and last channels.
    std::memset(h->avChannel, 0, sizeof h->avChannel);
    std::memset(h->avLastChannel, 0, sizeof h->avLastChannel);
    h->isLockChannel = 1;
}
void Human_UnlockChannel(QTask* human) { Human_Get(human)->isLockChannel = 0; }
void Human_LockOrientation(QTask* human) { Human_Get(human)->isLockOrientation = 1; }
void Human_UnlockOrientation(QTask* human) { Human_Get(human)->isLockOrientation = 0; }
void Human_LockActivate(QTask* human) { Human_Get(human)->isLockActivate = 1; }
void Human_UnlockActivate(QTask* human) {
    Human_Get(human)->isLockActivate = 0;
    // Unlocking also asks for a check of the activate button.
    Human_Get(human)->isCheckActivateButton = 1;
}
void Human_DisableCollision(QTask* human) { Human_Get(human)->isDisableCollision = 1; }
void Human_EnableCollision(QTask* human) { Human_Get(human)->isDisableCollision = 0; }
void Human_DisableDeltaTranslation(QTask* human) {
    Human_Get(human)->isDisableDeltaTranslation = 1;
    // Disabling also drops any translation already gathered.
    Human_Get(human)->tDeltaTranslation = Real32x3{0, 0, 0};
}
void Human_EnableDeltaTranslation(QTask* human) { Human_Get(human)->isDisableDeltaTranslation = 0; }
void Human_DisableDeltaTranslationScale(QTask* human) { Human_Get(human)->isDisableDeltaTranslationScale = 1; }
void Human_EnableDeltaTranslationScale(QTask* human) { Human_Get(human)->isDisableDeltaTranslationScale = 0; }
void Human_DisableShadow(QTask* human) {
    Human_Get(human)->isShadow = 1;
    Human_Get(human)->isShadowVisible = 0;
}
void Human_EnableShadow(QTask* human) {
    Human_Get(human)->isShadow = 0;
    Human_Get(human)->isShadowVisible = 1;
}
// Replacing frees the old reference; null clears it.
void Human_SetActivateTask(QTask* human, QTask* task) { SetReference(&Human_Get(human)->ptActivateQTaskRef, task); }
QTask* Human_GetActivateTask(const QTask* human) { return QReference_GetQTask(Human_Get(human)->ptActivateQTaskRef); }
void Human_SetEvaluateActivateTask(QTask* human, QTask* task) {
    SetReference(&Human_Get(human)->ptEvaluateActivateQTaskRef, task);
}
QTask* Human_GetEvaluateActivateTask(const QTask* human) {
    return QReference_GetQTask(Human_Get(human)->ptEvaluateActivateQTaskRef);
}

// ---- Sounds ----

QTask* Human_PlaySound(QTask* human, const char* sound, const Real64x3* position) {
    Human* h = Human_Get(human);
    // A player with a view plays through the view; a given position plays on the level's dynamic
    // task at that place, returning null without one; otherwise the sound plays on the body.
    if (Human_IsPlayer(human) && h->ptHumanView) return SoundSys_NewSoundFn(h->ptHumanView, sound);
    if (position) {
        QTask* owner = Level_GetDynamicQTask();
        if (!owner) return nullptr;
        QTask* s = SoundSys_NewSoundFn(owner, sound);
        if (s) SoundSys_SetSoundPosition(s, position);
        return s;
    }
    return SoundSys_NewSoundFn(human, sound);
}

void Human_HitSound(QTask* human, const char* const* soundNames, int32_t count) {
    Human* h = Human_Get(human);
    const int32_t tick = FlowClock_GetTicks();
    // Rate-limited: at tick 100 with a random 0.5 the next hit may play from tick 145, 30 to 60
    // ticks later.
    if (tick < h->nNextHitTick || count <= 0 || !soundNames) return;
    // Any earlier hit sound is stopped before the new one starts.
    QTask_DeleteQTaskAndQTaskRefSafe(&h->ptHitSoundRef);
    Random* random = GameState_GetRandomState();
    h->nNextHitTick = tick + static_cast<int32_t>(Random_GetRandomNumberReal32(random) * 30.0f) + 30;
    const char* name = soundNames[Random_GetRandomNumberBelowLimit(random, static_cast<uint32_t>(count))];
    // The reference lets the next hit or death sound stop this one.
    if (QTask* s = Human_PlaySound(human, name, nullptr)) h->ptHitSoundRef = QTask_NewQTaskRef(s);
}

QTask* Human_PlayDeathSound(QTask* human, const char* prefix, int32_t count) {
    Human* h = Human_Get(human);
    QTask_DeleteQTaskAndQTaskRefSafe(&h->ptHitSoundRef);
    char name[64];
    // The name is the prefix and a random index below count: prefix "die_" with count 3 gives
    // "die_0" to "die_2"; count 0 always gives "die_0".
    const uint32_t n = count > 0 ? Random_GetRandomNumberBelowLimit(GameState_GetRandomState(), uint32_t(count)) : 0;
    std::snprintf(name, sizeof name, "%s%u", prefix, n);
    return Human_PlaySound(human, name, nullptr);
}

void Human_MakeLadderFootstepSound(QTask* human) {
    Human* h = Human_Get(human);
    // The entry is read before the index advances, and the index advances even when that state
    // signal bit silences the step.
    const int32_t entry = Human_anLadderSoundSequence[h->nClimbLadderSoundSequence];
    h->nClimbLadderSoundSequence = (h->nClimbLadderSoundSequence + 1) % 12;
    if (h->tState.bStateSignal & 0x40000) return;
    char name[32];
    // Names are 1-based: entry 0 plays "walk_ladder_1".
    std::snprintf(name, sizeof name, "walk_ladder_%d", entry + 1);
    Human_PlaySound(human, name, PositionOf(human));
}

void Human_CreateSwimStrokeSound(QTask* human) {
    // The counter moves before use, so the first stroke uses index 1 and plays "swim_02".
    Human_t.nSwimSoundCounter = (Human_t.nSwimSoundCounter + 1) % 12;
    char name[32];
    std::snprintf(name, sizeof name, "swim_%02d", Human_anSwimSoundSequence[Human_t.nSwimSoundCounter]);
    Human_PlaySound(human, name, nullptr);
}

// ---- Model and team ----

void Human_MakeRandomFaceModel(char* modelName) {
    // The counter moves on every call, even when the name matches no generic model.
    const uint32_t k = (Human_t.nFaceCounter++ % 3) + 1;
    for (const FaceModel& f : Human_atFaceModels) {
        if (std::strcmp(modelName, f.zGeneric) != 0) continue;
        // Rewritten in place; modelName must hold HUMAN_MODEL_NAME_SIZE bytes.
        std::snprintf(modelName, HUMAN_MODEL_NAME_SIZE, f.zVariant, k);
        return;
    }
}

int32_t Human_IsModelUsable(const char* modelName, const char** missingBone) {
    // A missing model returns 0 with missingBone null, which Human_CheckTeamModels uses to tell a
    // missing model from a missing bone.
    if (missingBone) *missingBone = nullptr;
    LODVirModel* model = modelName ? MTP_GetBoneLODVirModel(modelName) : nullptr;
    if (!model) return 0;
    Hierarchy* hierarchy = model->aptLevel[0]->ptModel->tHeader.ptHierarchy;
    for (const char* bone : Human_apzRequiredBones) {
        // A model without a hierarchy reports the first required bone as missing.
        if (!hierarchy || Hierarchy_FindBone(hierarchy, bone) < 0) {
            if (missingBone) *missingBone = bone;
            return 0;
        }
    }
    return 1;
}

void Human_CheckTeamModels() {
    for (const char* name : {HUMAN_DEFAULT_MODEL_GOOD, HUMAN_DEFAULT_MODEL_BAD, HUMAN_DEFAULT_VIEW_MODEL}) {
        const char* bone = nullptr;
        if (Human_IsModelUsable(name, &bone)) continue;
        if (!bone) LDebug_Fatal("Human model '%s' not available", name);
        LDebug_Fatal("Bone '%s' could not be located\n", bone);
    }
}

void Human_UpdateModel(QTask* human) {
    Human* h = Human_Get(human);
    // Animation is taken down before the model changes and set up again only when the new model is
    // found.
    if (h->tBoneDynCubeObj.tModelObj.ptLODVirModel) HumanAnim_DeInit(human);
    Human_MakeRandomFaceModel(h->zModel);
    const bool network = IsNetworkGame();
    // Outside a network game the bomb backpack is disabled while the model is set and cleared
    // again after.
    if (!network) ModelObj_DisableAttachObject("bombbackpack");
    LODVirModel* model = MTP_GetBoneLODVirModel(h->zModel);
    BoneDynCubeObj_SetLODVirModel(human, model);
    if (model) HumanAnim_Init(human, 1);
    if (!network) ModelObj_ClearDisabledAttachObjects();
    ModelObj_UpdateAttachments(human);
    Weapon_SetTeam(h->ptWeapon, h->eTeam);
}

void Human_SetTeam(QTask* human, int32_t team, const char* modelName) {
    Human* h = Human_Get(human);
    // Copied with truncation; a null name leaves the model empty.
    std::snprintf(h->zModel, sizeof h->zModel, "%s", modelName ? modelName : "");
    h->eTeam = team;
    // A client names its model: the server dresses the body in something it
    // can animate and hit, whatever the name.
    if (IsNetworkGame()) {
        // Tests the face variant the update will load; the counter is restored, so
        // Human_UpdateModel picks the same variant.
        char probe[HUMAN_MODEL_NAME_SIZE];
        std::memcpy(probe, h->zModel, sizeof probe);
        const uint32_t counter = Human_t.nFaceCounter;
        Human_MakeRandomFaceModel(probe);
        Human_t.nFaceCounter = counter;
        if (!Human_IsModelUsable(probe, nullptr)) {
            // Team 1 falls back to the bad-team model; every other team falls back to the good
            // one.
            const char* fallback = team == 1 ? HUMAN_DEFAULT_MODEL_BAD : HUMAN_DEFAULT_MODEL_GOOD;
            LDebug_Warning("Human model '%s' cannot be used; wearing '%s'", h->zModel, fallback);
            std::snprintf(h->zModel, sizeof h->zModel, "%s", fallback);
        }
    }
    Human_UpdateModel(human);
}

// ---- Platforms and attachment ----

void Human_SetGroundTask(QTask* human, QTask* task) {
    Human* h = Human_Get(human);
    // Returns early when the body already stands on this task, or for null when no reference
    // exists; a reference to a task that went away is cleared.
    if (QReference_GetQTask(h->ptGroundQTaskRef) == task && (task || !h->ptGroundQTaskRef)) return;
    SetReference(&h->ptGroundQTaskRef, nullptr);
    h->isGroundRigidObj = 0;
    if (!task) return;
    h->ptGroundQTaskRef = QTask_NewQTaskRef(task);
    // Only a rigid carrier sets the flags, so the next Human_UpdatePlatformPos rebases the body on
    // it.
    if (QTask_IsQTaskTypeDerived(task->nType, RigidDynCubeObj_GetQTaskType())) {
        h->isGroundRigidObj = 1;
        h->isUpdatePlatformPos = 1;
        h->isPlatformMoving = 1;
    }
}

QTask* Human_GetGroundTask(const QTask* human) { return QReference_GetQTask(Human_Get(human)->ptGroundQTaskRef); }

void Human_UpdatePlatformMovement(QTask* human, int32_t carryPosition, int32_t carryOrientation, Real64x3* position) {
    Human* h = Human_Get(human);
    // After a pop, one update is skipped and the flag cleared, so the carrier does not drag the
    // body back.
    if (h->isPositionPopped) {
        h->isPositionPopped = 0;
        return;
    }
    Real64x3 p;
    Real32x9 o;
    if (!h->isGroundRigidObj || !CarrierFrame(Human_GetGroundTask(human), &p, &o)) return;
    if (carryOrientation) {
        Real32x9 r;
        // The carrier orientation times the stored relative orientation gives the body's; its
        // gamma becomes the ideal heading and the old ideal moves to vGamma.
        Real32x9_Multiply(&r, &o, &h->tGroundRelativeOrientation);
        float alpha, beta, gamma;
        Real32x9_GetAngles(&r, &alpha, &beta, &gamma);
        h->vGamma = h->vIdealGamma;
        h->vIdealGamma = gamma;
    }
    if (carryPosition) {
        Real32x9 m;
        // The offset is rotated by how far the carrier turned since the rebase: with no turn, an
        // offset of (100, 0, 0) on a carrier at (1000, 0, 0) puts the body at (1100, 0, 0).
        Real32x9_Multiply(&m, &o, &h->tGroundInverseOriginalOrientation);
        Real64x3 offset;
        Real32x9_MulReal64x3(&offset, &m, &h->tGroundRelativePos);
        *position = Real64x3{p.x + offset.x, p.y + offset.y, p.z + offset.z};
        // Ground speed is the carrier's move since the last call; any non-zero axis marks the
        // platform as moving.
        h->tGroundSpeed = Real32x3{float(p.x - h->tGroundPrevPos.x), float(p.y - h->tGroundPrevPos.y),
                                   float(p.z - h->tGroundPrevPos.z)};
        h->tGroundPrevPos = p;
        h->isPlatformMoving = (h->tGroundSpeed.x != 0 || h->tGroundSpeed.y != 0 || h->tGroundSpeed.z != 0) ? 1 : 0;
        h->tGroundOriginalPos = p;
    }
}

void Human_UpdatePlatformPos(QTask* human, int32_t rebasePosition, int32_t rebaseOrientation) {
    Human* h = Human_Get(human);
    // Runs only when the flag is set or a rebase is asked for.
    if (!h->isUpdatePlatformPos && !rebasePosition && !rebaseOrientation) return;
    QTask* ground = Human_GetGroundTask(human);
    if (!ground) return;
    Real64x3 p;
    Real32x9 o;
    // A ground that is not a rigid carrier ends the riding.
    if (!CarrierFrame(ground, &p, &o)) {
        h->isGroundRigidObj = 0;
        return;
    }
    Real32x9 inverse;
    // The inverse taken here is the reference that Human_UpdatePlatformMovement multiplies against
    // to measure the carrier's turn.
    Real32x9_InvertSafe(&inverse, &o);
    if (h->isUpdatePlatformPos || rebasePosition) {
        h->tGroundOriginalPos = h->tGroundPrevPos = p;
        const Real64x3* body = PositionOf(human);
        h->tGroundRelativePos = Real64x3{body->x - p.x, body->y - p.y, body->z - p.z};
        h->tGroundSpeed = Real32x3{0, 0, 0};
        h->tGroundInverseOriginalOrientation = inverse;
    }
    if (h->isUpdatePlatformPos || rebaseOrientation)
        Real32x9_Multiply(&h->tGroundRelativeOrientation, &inverse, OrientationOf(human));
    h->isUpdatePlatformPos = 0;
    h->isGroundRigidObj = 1;
}

// The attach offset is stored in the task's local axes through the transposed orientation; the
// shadow is hidden while attached.
void Human_AttachToTask(QTask* human, QTask* task, const Real64x3* position, const Real32x9* orientation) {
    Human* h = Human_Get(human);
    SetReference(&h->ptAttachQTaskRef, task);
    const Real32x9* o = OrientationOf(task);
    const Real64x3* p = PositionOf(task);
    const Real64x3 d = {position->x - p->x, position->y - p->y, position->z - p->z};
    Real32x9_MulTransposedReal64x3(&h->tAttachPos, o, &d);
    Real32x9 inverse;
    Real32x9_InvertSafe(&inverse, o);
    Real32x9_Multiply(&h->tAttachOrientation, &inverse, orientation);
    Human_DisableShadow(human);
}

void Human_DetachFromTask(QTask* human) {
    SetReference(&Human_Get(human)->ptAttachQTaskRef, nullptr);
    Human_EnableShadow(human);
}

QTask* Human_GetAttachTask(const QTask* human) { return QReference_GetQTask(Human_Get(human)->ptAttachQTaskRef); }

void Human_Attach(QTask* human) {
    Human* h = Human_Get(human);
    QTask* a = Human_GetAttachTask(human);
    if (!a) {
        // The task went away under the body: it lets go.
        if (h->ptAttachQTaskRef) Human_DetachFromTask(human);
        return;
    }
    // Speed plus pending translation is turned into the task's local axes and added to the offset,
    // then the offset is turned back to world axes around the task.
    Real32x3 v = h->tSpeed;
    if (!h->isDisableDeltaTranslation) {
        v.x += h->tDeltaTranslation.x;
        v.y += h->tDeltaTranslation.y;
        v.z += h->tDeltaTranslation.z;
        h->tDeltaTranslation = Real32x3{0, 0, 0};
    }
    Real32x3 local;
    Real32x9_MulTransposedReal32x3(&local, OrientationOf(a), &v);
    h->tAttachPos.x += local.x;
    h->tAttachPos.y += local.y;
    h->tAttachPos.z += local.z;
    Real64x3 offset;
    Real32x9_MulReal64x3(&offset, OrientationOf(a), &h->tAttachPos);
    const Real64x3* p = PositionOf(a);
    const Real64x3 position = {p->x + offset.x, p->y + offset.y, p->z + offset.z};
    MoveBody(human, &position);
    ModelObj_UpdateAttachments(human);
    // Cleared again so a disabled translation does not pile up.
    h->tDeltaTranslation = Real32x3{0, 0, 0};
}

void* Human_AttachHandler(QTask* human, void* request) {
    void* result = QTask_TriggerBaseHandler(human, Human_t.eQTaskType, Attach_GetAttachEvent(), request);
    // The attach link receives a pointer to the body's move delta.
    if (request) static_cast<AttachLink*>(request)->ptParentVelocity = &Human_Get(human)->tMoveDelta;
    return result;
}

void Human_PopPosition(QTask* human, const Real64x3* position) {
    Human* h = Human_Get(human);
    MoveBody(human, position);
    ModelObj_UpdateAttachments(human);
    HumanView_PopPosition(h->ptHumanView);
    // Only the shadow's x and y follow; its height is left for the shadow to find.
    h->tShadowPos.x = position->x;
    h->tShadowPos.y = position->y;
    h->tImpactSpeed = Real32x3{0, 0, 0};
    // The next platform update skips once, history is marked stale and the ground offset is
    // rebased on the new position.
    h->isPositionPopped = 1;
    h->isHistoryStale = 1;
    Human_UpdatePlatformPos(human, 1, 0);
}

void Human_PopOrientation(QTask* human, float gamma) {
    Human* h = Human_Get(human);
    h->vGamma = h->vIdealGamma = gamma;
    Real32x9_CreateGamma(OrientationOf(human), gamma);
    BoneDynCubeObj_UpdateHierarchy(human);
    h->isPositionPopped = 1;
    // Only the orientation relative to the ground is rebased here.
    Human_UpdatePlatformPos(human, 0, 1);
}

