/*
 * Registers two saved task types: a config task and its item tasks. Each item holds one AI soldier
 * type's tuning values or one difficulty's scale factors. Open builds both editor parameter lists
 * from one table of tuning rows, and must run before LoadSettings, which returns early while the
 * config type is undefined. LoadSettings makes the config, registers a script constant per
 * difficulty scale name, loads the settings file, files its items by index into aptType and
 * aptScale, and builds an item for any empty slot. HumanAIConfig_SetAISettingsFromConfig later
 * multiplies a type item by the current difficulty's scale item and converts each value to agent
 * units.
 */
#include "ai/humanaiconfig.h"

#include <cmath>
#include <cstddef>
#include <cstring>
#include <iterator>

#include "ai/humansoldier.h"
#include "foundation/ldebug.h"
#include "foundation/lstring.h"
#include "level/configprofile.h"
#include "level/level.h"
#include "levelobjects/levelflow.h"
#include "level/parameterlist.h"
#include "humans/humandamage.h"
#include "script/script.h"
#include "script/symbol.h"

namespace {

// Settings give distances in metres, while agents and the accuracy curve use world units at 4096
// per metre, so 50 m becomes 204800.
constexpr float kWorldUnitsPerMetre = 4096.0f;
// Seconds in the settings become ticks at 30 per second; a 0.3 s fire interval becomes 9 ticks.
constexpr float kTicksPerSecond = 30.0f;
// Angles are edited in degrees and handed to agents in radians.
constexpr float kRadiansPerDegree = REAL32_PI / 180.0f;
// Each difficulty's scale item name and script constant is this prefix plus the name from
// Config_GetDifficultyName.
constexpr char kScalePrefix[] = "DIFF_SCALE_";

// Names of the items built for type slots the file leaves empty, indexed like aptType.
const char* const kTypeNames[HUMANAICONFIG_TYPES] = {
    "HUMANAI_TYPE_C1_NORMAL_SOLDIER", "HUMANAI_TYPE_C1_TOUGH_SOLDIER", "HUMANAI_TYPE_C2_NORMAL_SOLDIER",
    "HUMANAI_TYPE_C2_TOUGH_SOLDIER",  "HUMANAI_TYPE_C3_NORMAL_SOLDIER", "HUMANAI_TYPE_C3_TOUGH_SOLDIER",
};

// The editor limits that are not shared ones.
ParameterRange HumanAIConfig_tRangeOne{0.0, 1.0};
// LimitContext hands the addresses of these ranges to the item parameter list, so they live for
// the whole program.
ParameterRange HumanAIConfig_tRangeAngle{0.0, 90.0};
ParameterRange HumanAIConfig_tRangeLength{0.0, 500.0};

// Picks the editor range a row's parameter gets; LIMIT_NONE gives a null context.
enum Limit : uint8_t { LIMIT_NONE, LIMIT_0_100, LIMIT_0_1, LIMIT_ONE, LIMIT_ANGLE, LIMIT_LENGTH };

// One tuning value in parameter order: its field, label, built-in value of
// an AI type's item and of a difficulty's scale, and its editor limit.
struct ValueRow {
    // Byte offset of the row's float inside HumanAIConfigItem, used both by Value and as the
    // parameter offset.
    size_t nOffset;
    const char* zLabel;
    // fType is the default for a type item (isBaseData 1) and fScale the default for a scale item.
    // Every scale is 1 except DetectionToAttackTime's 0.5, so by default only that value changes
    // with difficulty.
    float fType;
    float fScale;
    Limit eLimit;
};

// Every field a row names must be a float, since Value reads it through a float reference.
#define HUMANAI_ROW(field, label, type, scale, limit) {offsetof(HumanAIConfigItem, field), label, type, scale, limit}
// Row order is the editor order of the float parameters.
const ValueRow kValues[] = {
    HUMANAI_ROW(fDangerTimeout, "DangerTimeout[0..100]", 5.0f, 1.0f, LIMIT_0_100),
    HUMANAI_ROW(fInquireTimeout, "InquireTimeout[0..100]", 5.0f, 1.0f, LIMIT_0_100),
    HUMANAI_ROW(fDetectionTimeDistanceFactor, "DetectionTimeDistanceFactor[0..100]", 0.1f, 1.0f, LIMIT_0_100),
    HUMANAI_ROW(fMinRangeAccuracy, "MinRangeAccuracy[0..100]", 50.0f, 1.0f, LIMIT_0_100),
    HUMANAI_ROW(fMedRangeAccuracy, "MedRangeAccuracy[0..100]", 10.0f, 1.0f, LIMIT_0_100),
    HUMANAI_ROW(fMaxRangeAccuracy, "MaxRangeAccuracy[0..100]", 5.0f, 1.0f, LIMIT_0_100),
    HUMANAI_ROW(fAccuracyMedRange, "AccuracyMedRange[0..]", 50.0f, 1.0f, LIMIT_NONE),
    HUMANAI_ROW(fAccuracyMaxRange, "AccuracyMaxRange[0..]", 100.0f, 1.0f, LIMIT_NONE),
    // "Accuracy values" goes here in the list.
    HUMANAI_ROW(fAnimSpeed, "AnimSpeed[0..1]", 1.0f, 1.0f, LIMIT_0_1),
    HUMANAI_ROW(fCloseCombatDamage, "CloseCombatDamage[0..10]", 1.0f, 1.0f, LIMIT_ONE),
    HUMANAI_ROW(fCombatView1Alpha, "CombatView1Alpha[0..180]", 30.0f, 1.0f, LIMIT_ANGLE),
    HUMANAI_ROW(fCombatView1Length, "CombatView1Length[0..500]", 100.0f, 1.0f, LIMIT_LENGTH),
    HUMANAI_ROW(fCombatView2Alpha, "CombatView2Alpha[0..180]", 90.0f, 1.0f, LIMIT_ANGLE),
    HUMANAI_ROW(fCombatView2Length, "CombatView2Length[0..500]", 10.0f, 1.0f, LIMIT_LENGTH),
    HUMANAI_ROW(fEvasiveActionProb, "EvasiveActionProb[0..100]", 30.0f, 1.0f, LIMIT_0_100),
    HUMANAI_ROW(fGrenadeTimer, "GrenadeTimer[0..100]", 4.0f, 1.0f, LIMIT_0_100),
    HUMANAI_ROW(fGrenadeReactionProb, "GrenadeReactionProb[0..100]", 50.0f, 1.0f, LIMIT_0_100),
    HUMANAI_ROW(fGrenadeThrowProb, "GrenadeThrowProb[0..100]", 50.0f, 1.0f, LIMIT_0_100),
    HUMANAI_ROW(fHitPoints, "HitPoints[0..100]", 100.0f, 1.0f, LIMIT_0_100),
    HUMANAI_ROW(fHitAnimThreshold, "HitAnimThreshold[0..100]", 10.0f, 1.0f, LIMIT_0_100),
    HUMANAI_ROW(fIdleAnimFreq, "IdleAnimFreq[0..100]", 30.0f, 1.0f, LIMIT_0_100),
    HUMANAI_ROW(fIdleView1Alpha, "IdleView1Alpha[0..180]", 20.0f, 1.0f, LIMIT_ANGLE),
    HUMANAI_ROW(fIdleView1Length, "IdleView1Length[0..500]", 40.0f, 1.0f, LIMIT_LENGTH),
    HUMANAI_ROW(fIdleView2Alpha, "IdleView2Alpha[0..180]", 90.0f, 1.0f, LIMIT_ANGLE),
    HUMANAI_ROW(fIdleView2Length, "IdleView2Length[0..500]", 5.0f, 1.0f, LIMIT_LENGTH),
    HUMANAI_ROW(fInvShoutFreq, "InvShoutFreq[0..100]", 10.0f, 1.0f, LIMIT_0_100),
    HUMANAI_ROW(fInvView1Alpha, "InvView1Alpha[0..180]", 40.0f, 1.0f, LIMIT_ANGLE),
    HUMANAI_ROW(fInvView1Length, "InvView1Length[0..500]", 60.0f, 1.0f, LIMIT_LENGTH),
    HUMANAI_ROW(fInvView2Alpha, "InvView2Alpha[0..180]", 90.0f, 1.0f, LIMIT_ANGLE),
    HUMANAI_ROW(fInvView2Length, "InvView2Length[0..500]", 10.0f, 1.0f, LIMIT_LENGTH),
    HUMANAI_ROW(fMinFireInterval, "MinFireInterval[0..1]", 0.3f, 1.0f, LIMIT_0_1),
    HUMANAI_ROW(fPercentFirecPerBurst, "PercentFirecPerBurst[0..100]", 10.0f, 1.0f, LIMIT_0_100),
    HUMANAI_ROW(fMaxTrackingDist, "MaxTrackingDist[0..500]", 100.0f, 1.0f, LIMIT_LENGTH),
    HUMANAI_ROW(fMaxTrackingTime, "MaxTrackingTime[0..500]", 30.0f, 1.0f, LIMIT_LENGTH),
    HUMANAI_ROW(fDetectionToAttackTime, "DetectionToAttackTime[0..100]", 2.0f, 0.5f, LIMIT_0_100),
};
#undef HUMANAI_ROW
// The first eight rows, DangerTimeout through AccuracyMaxRange, come before the read-only accuracy
// text in the editor. Inserting or moving rows above that point shifts where the text appears.
constexpr size_t kValuesBeforeAccuracyText = 8;

// One label per entry of afDamageMultiplier, in the same order, since Open adds the parameters at
// consecutive float offsets.
const char* const kDamageLabels[HUMANAICONFIG_DAMAGE_PARTS] = {
    "Damagemultiplier Right Foot [0..100]",      "Damagemultiplier Right Lower Leg [0..100]",
    "Damagemultiplier Right Upper Leg [0..100]", "Damagemultiplier Right Hand [0..100]",
    "Damagemultiplier Right Lower Arm [0..100]", "Damagemultiplier Right Upper Arm [0..100]",
    "Damagemultiplier Left Foot [0..100]",       "Damagemultiplier Left Lower Leg [0..100]",
    "Damagemultiplier Left Upper Leg [0..100]",  "Damagemultiplier Left Hand [0..100]",
    "Damagemultiplier Left Lower Arm [0..100]",  "Damagemultiplier Left Upper Arm [0..100]",
    "Damagemultiplier Upper Body [0..100]",      "Damagemultiplier Chest [0..100]",
    "Damagemultiplier Back [0..100]",            "Damagemultiplier Groin [0..100]",
    "Damagemultiplier Head [0..100]",
};

// Process-wide state shared by every function here: the two types, their lists, the loaded config
// and the scale names. Close resets it to these defaults.
struct HumanAIConfigModule {
    QTaskType eType = QTASK_TYPE_UNDEFINED;
    QTaskType eItemType = QTASK_TYPE_UNDEFINED;
    ParameterList* ptParameterList = nullptr;
    ParameterList* ptItemParameterList = nullptr;
    // Set by LoadSettings and cleared when that task is deleted; null means agents keep their
    // settings unchanged.
    HumanAIConfig* ptConfig = nullptr;
    // Filled by LoadSettings; Close removes a constant only for non-empty entries.
    char azScaleNames[HUMANAICONFIG_SCALES][HUMANAICONFIG_SCALE_NAME_SIZE] = {};
};
HumanAIConfigModule HumanAIConfig_t;

// Both casts rely on tQTask being the first member of each struct, so a task of these types starts
// the whole record.
HumanAIConfigItem* AsItem(QTask* task) { return reinterpret_cast<HumanAIConfigItem*>(task); }
HumanAIConfig* AsConfig(QTask* task) { return reinterpret_cast<HumanAIConfig*>(task); }

// Reads or writes the float at a kValues row offset inside an item.
float& Value(HumanAIConfigItem* item, size_t offset) {
    return *reinterpret_cast<float*>(reinterpret_cast<uint8_t*>(item) + offset);
}

void* LimitContext(Limit limit) {
    switch (limit) {
        case LIMIT_0_100: return ParameterList_Real32ZeroToOneHundredContext();
        case LIMIT_0_1: return ParameterList_Real32ZeroToOneContext();
        case LIMIT_ONE: return &HumanAIConfig_tRangeOne;
        case LIMIT_ANGLE: return &HumanAIConfig_tRangeAngle;
        case LIMIT_LENGTH: return &HumanAIConfig_tRangeLength;
        case LIMIT_NONE: break;
    }
    return nullptr;
}

// "50%, 26%, ..": the item's own accuracy at 0, 20, .. 100 metres.
void BuildAccuracyText(HumanAIConfigItem* item) {
    // The edited ranges are in metres; converting them here makes the shown curve use the same
    // units as the agents'.
    const float medRange = item->fAccuracyMedRange * kWorldUnitsPerMetre;
    const float maxRange = item->fAccuracyMaxRange * kWorldUnitsPerMetre;
    // Per-world-unit factor from min-range to med-range accuracy. With the built-in values 50 and
    // 10 over 204800 units, f1 is 0.2^(1/204799).
    const float f1 = HumanAIConfig_CalculateAccuracyFactor(item->fMinRangeAccuracy, item->fMedRangeAccuracy, 1.0f,
                                                           medRange);
    // Second segment, from med range (50 m) to max range (100 m), using the med and max
    // accuracies.
    const float f2 =
        HumanAIConfig_CalculateAccuracyFactor(item->fMedRangeAccuracy, item->fMaxRangeAccuracy, medRange, maxRange);
    // used marks the end of the text so far, so each entry is appended, with ", " before every
    // entry except the first.
    char* out = item->zAccuracyValues;
    size_t used = 0;
    out[0] = '\0';
    // Six samples: 0, 20, 40, 60, 80 and 100 m.
    for (int32_t metres = 0; metres <= 100; metres += 20) {
        const float a = HumanAIConfig_CalculateAccuracy(item->fMinRangeAccuracy, item->fMedRangeAccuracy, medRange,
                                                        maxRange, f1, f2, float(metres) * kWorldUnitsPerMetre);
        // Adding 0.5 before truncating rounds to the nearest percent, so 25.6 shows as 26.
        const int32_t percent = Level_TruncateToInt32(double(a) + 0.5);
        used += size_t(String_sprintf(out + used, sizeof item->zAccuracyValues - used, "%s%i%%",
                                      metres ? ", " : "", percent));
        // Stops once the text reaches the end of the buffer, leaving no room for another entry.
        if (used >= sizeof item->zAccuracyValues - 1) break;
    }
}

// A new config has every slot null until FileItems or LoadSettings fills it.
void* Config_CreateHandler(QTask* task, void*) {
    HumanAIConfig* c = AsConfig(task);
    c->nSaveAllSettings = 0;
    for (HumanAIConfigItem*& p : c->aptType) p = nullptr;
    for (HumanAIConfigItem*& p : c->aptScale) p = nullptr;
    return nullptr;
}

// The module's config leaves with its task, so that nothing reads it after.
void* Config_DeleteHandler(QTask* task) {
    // Clears the pointer only when the deleted task is the loaded config; deleting any other
    // config task leaves it.
    if (HumanAIConfig_t.ptConfig == AsConfig(task)) HumanAIConfig_t.ptConfig = nullptr;
    return nullptr;
}

// Answers the get-list event by writing the shared config list into the caller's ParameterList*
// slot.
void* Config_GetListHandler(QTask*, void* context) {
    *static_cast<ParameterList**>(context) = HumanAIConfig_t.ptParameterList;
    return nullptr;
}

void* Item_GetListHandler(QTask*, void* context) {
    *static_cast<ParameterList**>(context) = HumanAIConfig_t.ptItemParameterList;
    return nullptr;
}

// With a null context the item gets an empty name and isBaseData 0, so it takes the scale
// defaults.
void* Item_CreateHandler(QTask* task, void* context) {
    HumanAIConfigItem* item = AsItem(task);
    const auto* c = static_cast<const HumanAIConfigItemContext*>(context);
    String_sprintf(item->zAIType, sizeof item->zAIType, "%s", c && c->zName ? c->zName : "");
    item->isBaseData = c ? c->isBaseData : 0;
    item->nIndex = 0;
    // A type item takes each row's fType and a scale item each row's fScale, so an untouched scale
    // multiplies by 1.
    for (const ValueRow& row : kValues) Value(item, row.nOffset) = item->isBaseData ? row.fType : row.fScale;
    // Every body part starts at a damage multiplier of 1.
    for (float& m : item->afDamageMultiplier) m = 1.0f;
    // The reserved words always start at zero.
    item->anReserved[0] = item->anReserved[1] = 0;
    item->zAccuracyValues[0] = '\0';
    return nullptr;
}

// Runs for loaded, edited and built-in items alike, deriving everything that is not stored
// directly.
void* Item_UpdateInternalDataHandler(QTask* task, void*) {
    HumanAIConfigItem* item = AsItem(task);
    // Forces termination, so parsing and the task note never read past the 256-byte field,
    // whatever the file held.
    item->zAIType[sizeof item->zAIType - 1] = '\0';
    // nIndex is whatever Script_ParseLineInt32 makes of the name. FileItems drops the item when
    // that value is outside its slot range.
    item->nIndex = Script_ParseLineInt32(item->zAIType);
    Level_SetQTaskNote(task, item->zAIType);
    // Only type items show an accuracy curve; a scale item's values are factors, not percentages.
    if (item->isBaseData) BuildAccuracyText(item);
    // Damage multipliers may have changed, so the soldier's damage part table is rebuilt on every
    // item update.
    HumanSoldier_InitDamagePartTable();
    return nullptr;
}

// Builds an item as a child of the config and fires its update event, so nIndex, the note and the
// accuracy text are derived just as for a loaded item. Returns null when the task cannot be made.
HumanAIConfigItem* NewItem(HumanAIConfig* config, const char* name, uint8_t isBaseData) {
    HumanAIConfigItemContext context{name, isBaseData};
    QTask* task = QTask_NewFn(&config->tQTask, HumanAIConfig_t.eItemType, &context);
    if (!task) return nullptr;
    QTask_TriggerQTaskEvent(task, ParameterList_GetUpdateInternalDataQTaskEvent(), nullptr);
    return AsItem(task);
}

// Files the loaded items by index; items of another type or out of range are
// left out with a warning.
void FileItems(HumanAIConfig* config) {
    // Walks only the config's direct children. A later item with the same index replaces an
    // earlier one in its slot.
    for (QTask* t = QTask_GetFirstChild(&config->tQTask); t; t = QTask_GetNextSibling(t)) {
        if (t->nType != HumanAIConfig_t.eItemType) {
            LDebug_Warning("AI settings: a task that is no HumanAIConfigItem is left out");
            continue;
        }
        HumanAIConfigItem* item = AsItem(t);
        // Type items must index 0..5 and scale items 0..2.
        const int32_t limit = item->isBaseData ? HUMANAICONFIG_TYPES : HUMANAICONFIG_SCALES;
        if (item->nIndex < 0 || item->nIndex >= limit) {
            LDebug_Warning("AI settings: item \"%s\" has index %d outside 0..%d and is left out", item->zAIType,
                           item->nIndex, limit - 1);
            continue;
        }
        (item->isBaseData ? config->aptType : config->aptScale)[item->nIndex] = item;
    }
}

}  // namespace

// Both types derive from the base task type. The config's update event is a null handler, so only
// items derive data on update.
void HumanAIConfig_Open() {
    HumanAIConfigModule& m = HumanAIConfig_t;
    const QTaskType base = QTask_GetBaseQTaskType();
    const QTaskEvent getList = ParameterList_GetGetParameterListQTaskEvent();
    const QTaskEvent update = ParameterList_GetUpdateInternalDataQTaskEvent();
    m.eType = QTask_NewQTaskType("HumanAIConfig", sizeof(HumanAIConfig), base, 0);
    QTask_LinkQTaskEventHandlerFn(m.eType, QTASK_EVENT_CREATE, Config_CreateHandler);
    QTask_LinkQTaskEventHandlerNoContextFn(m.eType, QTASK_EVENT_DELETE, Config_DeleteHandler);
    QTask_LinkQTaskEventHandlerFn(m.eType, getList, Config_GetListHandler);
    QTask_LinkQTaskEventHandlerFn(m.eType, update, QTask_NullHandler);
    Level_SetQTaskTypeSaved(m.eType);
    m.eItemType = QTask_NewQTaskType("HumanAIConfigItem", sizeof(HumanAIConfigItem), base, 0);
    QTask_LinkQTaskEventHandlerFn(m.eItemType, QTASK_EVENT_CREATE, Item_CreateHandler);
    QTask_LinkQTaskEventHandlerNoContextFn(m.eItemType, QTASK_EVENT_RUN, QTask_NullHandlerNoContext);
    QTask_LinkQTaskEventHandlerNoContextFn(m.eItemType, QTASK_EVENT_DELETE, QTask_NullHandlerNoContext);
    QTask_LinkQTaskEventHandlerFn(m.eItemType, getList, Item_GetListHandler);
    QTask_LinkQTaskEventHandlerFn(m.eItemType, update, Item_UpdateInternalDataHandler);
    Level_SetQTaskTypeSavedNoChildren(m.eItemType);

    // The config's own list holds only the push button.
    m.ptParameterList = ParameterList_AddParameter(ParameterList_New(1), offsetof(HumanAIConfig, nSaveAllSettings),
                                                   Level_GetParameterTypePushButton(), "Save all settings", 7,
                                                   nullptr);
    const int32_t real32 = Level_GetParameterTypeReal32();
    // Capacity for the 35 rows, the 17 damage parts, and the name, flag and accuracy text entries:
    // 55 in all.
    const auto count = int32_t(std::size(kValues) + HUMANAICONFIG_DAMAGE_PARTS + 3);
    ParameterList* p = ParameterList_New(count);
    p = ParameterList_AddParameter(p, offsetof(HumanAIConfigItem, zAIType), Level_GetParameterTypeString256(),
                                   "AI Type", 3, nullptr);
    p = ParameterList_AddParameter(p, offsetof(HumanAIConfigItem, isBaseData), Level_GetParameterTypebool8(),
                                   "isBaseData", 3, nullptr);
    for (size_t i = 0; i < std::size(kValues); ++i) {
        // Inserted just before row 8, so the text follows AccuracyMaxRange in the editor.
        if (i == kValuesBeforeAccuracyText)
            p = ParameterList_AddParameter(p, offsetof(HumanAIConfigItem, zAccuracyValues),
                                           Level_GetParameterTypeString256(), "Accuracy values", 2, nullptr);
        p = ParameterList_AddParameter(p, int32_t(kValues[i].nOffset), real32, kValues[i].zLabel, 7,
                                       LimitContext(kValues[i].eLimit));
    }
    // Each multiplier is a separate float parameter, four bytes after the previous one.
    for (int32_t i = 0; i < HUMANAICONFIG_DAMAGE_PARTS; ++i)
        p = ParameterList_AddParameter(p, int32_t(offsetof(HumanAIConfigItem, afDamageMultiplier) + 4 * size_t(i)),
                                       real32, kDamageLabels[i], 7, ParameterList_Real32ZeroToOneHundredContext());
    m.ptItemParameterList = p;
}

// Removes only scale constants that were named and still resolve, then deletes the lists and then
// the item type before the config type.
void HumanAIConfig_Close() {
    HumanAIConfigModule& m = HumanAIConfig_t;
    Symbol* symbol = nullptr;
    for (const char* name : m.azScaleNames)
        if (name[0] && Symbol_Find(name, &symbol)) Script_RemoveSymbol(name);
    for (ParameterList* l : {m.ptParameterList, m.ptItemParameterList})
        if (l) ParameterList_Delete(l);
    for (QTaskType t : {m.eItemType, m.eType})
        if (t != QTASK_TYPE_UNDEFINED) QTask_DeleteQTaskType(t);
    // After the reset every value is back to its default, so Open can run again.
    m = HumanAIConfigModule{};
}

QTaskType HumanAIConfig_GetQTaskType() { return HumanAIConfig_t.eType; }
QTaskType HumanAIConfigItem_GetQTaskType() { return HumanAIConfig_t.eItemType; }
HumanAIConfig* HumanAIConfig_GetHumanAIConfigQTask() { return HumanAIConfig_t.ptConfig; }

void HumanAIConfig_LoadSettings(QTask* parent) {
    HumanAIConfigModule& m = HumanAIConfig_t;
    if (m.eType == QTASK_TYPE_UNDEFINED) return;
    // The scale constants below are registered even when this task cannot be made.
    QTask* task = QTask_NewFn(parent, m.eType, nullptr);
    // The scale names exist before the file is read, so that it can name them.
    Symbol* symbol = nullptr;
    // The comment above covers why this loop runs before the file is read.
    for (int32_t d = 0; d < HUMANAICONFIG_SCALES; ++d) {
        const char* difficulty = Config_GetDifficultyName(d);
        String_sprintf(m.azScaleNames[d], sizeof m.azScaleNames[d], "%s%s", kScalePrefix, difficulty ? difficulty : "");
        // Registers each name as a constant equal to its difficulty number, unless a symbol of
        // that name already exists.
        if (!Symbol_Find(m.azScaleNames[d], &symbol)) Script_RegisterConst(m.azScaleNames[d], d);
    }
    if (!task) return;
    HumanAIConfig* config = m.ptConfig = AsConfig(task);
    // Items are filed only after a successful load; otherwise every slot is filled by the loops
    // below.
    if (Level_LoadQTask(task, HUMANAICONFIG_SETTINGS_PATH, 0)) FileItems(config);
    // Only empty slots get built-in items, so file items win and a partial file is completed with
    // defaults.
    for (int32_t i = 0; i < HUMANAICONFIG_TYPES; ++i)
        if (!config->aptType[i]) config->aptType[i] = NewItem(config, kTypeNames[i], 1);
    for (int32_t i = 0; i < HUMANAICONFIG_SCALES; ++i)
        if (!config->aptScale[i]) config->aptScale[i] = NewItem(config, m.azScaleNames[i], 0);
}

void HumanAIConfig_SetAISettingsFromConfig(HumanAISettings* s, int32_t aiType, HumanDamage* damage) {
    const HumanAIConfig* config = HumanAIConfig_t.ptConfig;
    if (!config || !Config_GetActivePlayerProfile() || aiType < 0 || aiType >= HUMANAICONFIG_TYPES) return;
    const HumanAIConfigItem* t = config->aptType[aiType];
    const LevelFlow* flow = LevelFlow_ptLevelFlow;
    if (!t || !flow || flow->eDifficulty < 0 || flow->eDifficulty >= HUMANAICONFIG_SCALES) return;
    const HumanAIConfigItem* k = config->aptScale[flow->eDifficulty];
    if (!k) return;
    // Each value is the type item's field times the difficulty item's same field. With the
    // built-in 2.0 and 0.5, DetectionToAttackTime becomes 1 s, which is 30 ticks below.
    auto v = [&](float HumanAIConfigItem::*field) { return t->*field * k->*field; };
    const float percent = 0.01f;
    s->fDangerTimeout = v(&HumanAIConfigItem::fDangerTimeout);
    s->fInquireTimeout = v(&HumanAIConfigItem::fInquireTimeout);
    // Clamped to 0..1 whatever the product.
    s->fDetectionTimeDistanceFactor = std::fmin(1.0f, std::fmax(0.0f, v(&HumanAIConfigItem::fDetectionTimeDistanceFactor)));
    s->fPercentFiredPerBurst = v(&HumanAIConfigItem::fPercentFirecPerBurst) * percent;
    s->fEvasiveActionProb = v(&HumanAIConfigItem::fEvasiveActionProb) * percent;
    // Percentages become fractions. Min and med are floored at 0.01, so the accuracy factors below
    // always start from a positive accuracy.
    s->fMinRangeAccuracy = std::fmax(0.01f, v(&HumanAIConfigItem::fMinRangeAccuracy) * percent);
    s->fMedRangeAccuracy = std::fmax(0.01f, v(&HumanAIConfigItem::fMedRangeAccuracy) * percent);
    s->fMaxRangeAccuracy = std::fmax(0.0f, v(&HumanAIConfigItem::fMaxRangeAccuracy) * percent);
    // Both ranges are floored at one world unit.
    s->fAccuracyMedRange = std::fmax(1.0f, v(&HumanAIConfigItem::fAccuracyMedRange) * kWorldUnitsPerMetre);
    s->fAccuracyMaxRange = std::fmax(1.0f, v(&HumanAIConfigItem::fAccuracyMaxRange) * kWorldUnitsPerMetre);
    // The agent's first segment starts at distance 0.
    s->fAccuracyFactor1 =
        HumanAIConfig_CalculateAccuracyFactor(s->fMinRangeAccuracy, s->fMedRangeAccuracy, 0.0f, s->fAccuracyMedRange);
    s->fAccuracyFactor2 = HumanAIConfig_CalculateAccuracyFactor(s->fMedRangeAccuracy, s->fMaxRangeAccuracy,
                                                                s->fAccuracyMedRange, s->fAccuracyMaxRange);
    s->fMinFireInterval = v(&HumanAIConfigItem::fMinFireInterval) * kTicksPerSecond;
    s->fMaxTrackingTime = v(&HumanAIConfigItem::fMaxTrackingTime) * kTicksPerSecond;
    s->fMaxTrackingDist = v(&HumanAIConfigItem::fMaxTrackingDist) * kWorldUnitsPerMetre;
    s->fGrenadeThrowProb = v(&HumanAIConfigItem::fGrenadeThrowProb) * percent;
    s->fGrenadeTimer = t->fGrenadeTimer * kTicksPerSecond;  // not scaled
    s->fGrenadeReactionProb = v(&HumanAIConfigItem::fGrenadeReactionProb) * percent;
    s->fCloseCombatDamage = v(&HumanAIConfigItem::fCloseCombatDamage);
    s->fHitPoints = v(&HumanAIConfigItem::fHitPoints) * percent;
    s->fHitAnimThreshold = v(&HumanAIConfigItem::fHitAnimThreshold) * percent;
    s->fCombatView1Alpha = v(&HumanAIConfigItem::fCombatView1Alpha) * kRadiansPerDegree;
    s->fCombatView1Length = v(&HumanAIConfigItem::fCombatView1Length) * kWorldUnitsPerMetre;
    s->fCombatView2Alpha = v(&HumanAIConfigItem::fCombatView2Alpha) * kRadiansPerDegree;
    s->fCombatView2Length = v(&HumanAIConfigItem::fCombatView2Length) * kWorldUnitsPerMetre;
    s->fIdleView1Alpha = v(&HumanAIConfigItem::fIdleView1Alpha) * kRadiansPerDegree;
    s->fIdleView1Length = v(&HumanAIConfigItem::fIdleView1Length) * kWorldUnitsPerMetre;
    s->fIdleView2Alpha = v(&HumanAIConfigItem::fIdleView2Alpha) * kRadiansPerDegree;
    s->fIdleView2Length = v(&HumanAIConfigItem::fIdleView2Length) * kWorldUnitsPerMetre;
    s->fIdleAnimFreq = v(&HumanAIConfigItem::fIdleAnimFreq) * kTicksPerSecond;
    s->fInvView1Alpha = v(&HumanAIConfigItem::fInvView1Alpha) * kRadiansPerDegree;
    s->fInvView1Length = v(&HumanAIConfigItem::fInvView1Length) * kWorldUnitsPerMetre;
    s->fInvView2Alpha = v(&HumanAIConfigItem::fInvView2Alpha) * kRadiansPerDegree;
    s->fInvView2Length = v(&HumanAIConfigItem::fInvView2Length) * kWorldUnitsPerMetre;
    s->fInvShoutFreq = v(&HumanAIConfigItem::fInvShoutFreq) * kTicksPerSecond;
    // Animation speed is held to 0.8..1.2 whatever the product.
    s->fAnimSpeed = std::fmin(1.2f, std::fmax(0.8f, v(&HumanAIConfigItem::fAnimSpeed)));
    s->fDetectionToAttackTime = v(&HumanAIConfigItem::fDetectionToAttackTime) * kTicksPerSecond;
    // The body's maximum damage is the hit-point fraction, so 100 becomes 1.0.
    if (damage) damage->vMaxDamage = s->fHitPoints;
}

float HumanAIConfig_CalculateAccuracyFactor(float a, float b, float r0, float r1) {
    // Equal or reversed ranges, or no accuracy to start from, give a flat curve
    // rather than infinities.
    if (!(r1 > r0) || !(a > 0.0f)) return 1.0f;
    // With a = 0.5, b = 0.1 and a span of 204800, f is 0.2^(1/204800). Then a x f^204800 = 0.1 =
    // b, so the curve meets b at r1.
    const float f = std::pow(b / a, 1.0f / (r1 - r0));
    // A NaN or infinite power, for instance from b / a overflowing, also gives a flat curve.
    return std::isfinite(f) ? f : 1.0f;
}

float HumanAIConfig_CalculateAccuracy(float min, float med, float medRange, float maxRange, float f1, float f2,
                                      float d) {
    // Below medRange the curve decays from min, so at d = 0 the result is min.
    if (d < medRange) return min * std::pow(f1, d);
    // Past medRange the distance is clamped to maxRange, so accuracy stops falling at max range.
    d = std::fmin(maxRange, std::fmax(1.0f, d));
    return med * std::pow(f2, d - medRange);
}
