/*
 * Keeps a fixed table of surface materials that a material script fills through three registered
 * script functions: SetActiveMaterial picks a slot, then DefineQMaterial and DefineGameMaterial
 * write into that slot. GameMaterial_Open must run before any load, because it creates the three
 * effect task events and registers the functions; GameMaterial_Close undoes it.
 * GameMaterial_LoadParameters clears the table and executes the script. Effects work as plug-ins:
 * a task type that answers GetEffectParametersSize and ParseEffectParameters gets a heap parameter
 * record parsed from the definition's trailing arguments. GameMaterial_CreateEffect later hands
 * that record to the type's CreateEffect handler. The active index survives a reload, since only
 * Open and Close reset it.
 */
#include "level/gamematerial.h"

#include <cstring>

#include "foundation/debugconsole.h"
#include "foundation/ldebug.h"
#include "foundation/memory.h"
#include "foundation/warninglog.h"
#include "script/script.h"

namespace {

// Module state: the material table, the index the definition functions write to (-1 for none), and
// the three events created in GameMaterial_Open and deleted in GameMaterial_Close.
struct GameMaterialState {
    GameMaterial atMaterial[GAMEMATERIAL_COUNT];
    int32_t iActive = -1;
    QTaskEvent eGetEffectParametersSize = QTASK_EVENT_NULL;
    QTaskEvent eParseEffectParameters = QTASK_EVENT_NULL;
    QTaskEvent eCreateEffect = QTASK_EVENT_NULL;
};

GameMaterialState GameMaterial_t;

// Every script function returns this value, with integer 1 and real 1.0, whatever happened, so a
// failed definition does not stop the script.
ScriptValue True() {
    ScriptValue v;
    v.nInteger = 1;
    v.fReal = 1.0;
    v.zText = "";
    return v;
}

// A type counts as answering an event only when its handler for that event has a non-null context
// function.
bool HasHandler(QTaskType type, QTaskEvent event) { return QTask_GetHandler(event, type).pfContext != nullptr; }

// The material the definitions apply to; null (with a warning naming the
// function) while none is active.
GameMaterial* ActiveMaterial(const char* function) {
    if (GameMaterial_t.iActive < 0) {
        WarningLog_Warning("%s: no active material; call SetActiveMaterial first.", function);
        return nullptr;
    }
    return &GameMaterial_t.atMaterial[GameMaterial_t.iActive];
}

ScriptValue SetActiveMaterial(ScriptContext, ScriptArgs* args) {
    const int32_t index = Script_EvalArgInt(args, 0);
    // An out-of-range index leaves the previous active material in place rather than clearing it.
    if (index < 0 || index >= GAMEMATERIAL_COUNT)
        WarningLog_Warning("SetActiveMaterial: material %d is outside 0..%d; ignored.", index, GAMEMATERIAL_COUNT - 1);
    else
        GameMaterial_t.iActive = index;
    return True();
}

ScriptValue DefineQMaterial(ScriptContext, ScriptArgs* args) {
    GameMaterial* m = ActiveMaterial("DefineQMaterial");
    if (!m) return True();
    // The argument order differs from the slot order: argument 0 goes to [0], argument 1 to
    // solidity [3], and argument 2 to [2]; slots [1] and [4] are not written here.
    m->afValue[0] = static_cast<float>(Script_EvalArgFloat(args, 0));
    m->afValue[3] = static_cast<float>(Script_EvalArgFloat(args, 1));
    m->afValue[2] = static_cast<float>(Script_EvalArgFloat(args, 2));
    // Arguments 3 to 5 are fixed-point with 20 fractional bits, so 524288 becomes 0.5f and 1048576
    // becomes 1.0f; the division happens in double before narrowing.
    for (int32_t i = 0; i < 3; ++i)
        m->afValue[5 + i] = static_cast<float>(Script_EvalArgInt(args, 3 + i) / GAMEMATERIAL_FIXED_ONE);
    return True();
}

// Advances the shared argument cursor by count, so the order of the ReadSounds calls fixes the
// script's argument layout.
void ReadSounds(ScriptArgs* args, int32_t* counter, GameMaterialSoundName* names, int32_t count) {
    for (int32_t i = 0; i < count; ++i) Script_EvalArgString(args, (*counter)++, names[i], GAMEMATERIAL_NAME_SIZE);
}

// Reads one effect type and its own arguments from *counter on. False when the
// definition cannot go on: the type asked for a parameter record it may not have,
// so where its arguments end is unknown.
bool ReadEffect(ScriptArgs* args, int32_t* counter, GameMaterialEffect* effect) {
    // An index outside 0..QTASK_MAX_TYPES-1 is kept as QTASK_TYPE_UNDEFINED, so the effect slot is
    // never left holding an invalid type.
    const int32_t type = Script_EvalArgInt(args, (*counter)++);
    effect->eType = type >= 0 && type < QTASK_MAX_TYPES ? static_cast<QTaskType>(type) : QTASK_TYPE_UNDEFINED;
    effect->pParameters = nullptr;
    // A type without a size handler gets no record and consumes only its type argument.
    if (!HasHandler(effect->eType, GameMaterial_t.eGetEffectParametersSize)) return true;

    int32_t size = 0;
    QTask_QTaskTypeTriggerQTaskEvent(effect->eType, GameMaterial_t.eGetEffectParametersSize, &size);
    if (size < 0 || size > GAMEMATERIAL_MAX_EFFECT_PARAMETERS_SIZE) {
        WarningLog_Warning("DefineGameMaterial: effect type %d asks for %d parameter bytes (at most %d); effect dropped.",
                       type, size, GAMEMATERIAL_MAX_EFFECT_PARAMETERS_SIZE);
        effect->eType = QTASK_TYPE_UNDEFINED;
        return false;
    }
    // A size of 0 still gets a one-byte zeroed record, so every type that answered the size event
    // holds some record; the parse handler can rely on a zeroed start.
    effect->pParameters = Mem_Alloc(size > 0 ? static_cast<size_t>(size) : 1);
    std::memset(effect->pParameters, 0, size > 0 ? static_cast<size_t>(size) : 1);
    if (!HasHandler(effect->eType, GameMaterial_t.eParseEffectParameters)) return true;

    // The handler starts reading at the current cursor. For example, with the cursor at 14 and
    // nArgumentsUsed 3, the next effect's type is read at argument 17.
    EffectParseRequest request{effect->pParameters, args, *counter, 0};
    QTask_QTaskTypeTriggerQTaskEvent(effect->eType, GameMaterial_t.eParseEffectParameters, &request);
    // A zero or negative count leaves the cursor where it is, so the next effect type is read
    // right after this one.
    if (request.nArgumentsUsed > 0) *counter += request.nArgumentsUsed;
    return true;
}

// Releases each effect's record and nulls the pointer, so a second call or a later redefinition
// does not free the same record twice.
void FreeEffects(GameMaterial* m) {
    for (GameMaterialEffect& e : m->atEffect) {
        if (e.pParameters) Mem_DeAlloc(e.pParameters);
        e.pParameters = nullptr;
    }
}

ScriptValue DefineGameMaterial(ScriptContext, ScriptArgs* args) {
    GameMaterial* m = ActiveMaterial("DefineGameMaterial");
    if (!m) return True();
    // A material defined twice in one load keeps only its last effects.
    FreeEffects(m);
    // Marked in use before parsing, so GameMaterial_RemoveAll will free whatever effect records
    // this call allocates.
    m->isInUse = 1;
    int32_t counter = 0;
    // Argument layout: name, five numbers, then the walk, run, land, dead-body-land, rain,
    // bullet-hit, grenade-hit and knife-hit sounds, then the effects.
    Script_EvalArgString(args, counter++, m->zName, sizeof m->zName);
    m->fPenetrationPower = static_cast<float>(Script_EvalArgFloat(args, counter++));
    m->fMaxRicochetAngle = static_cast<float>(Script_EvalArgFloat(args, counter++));
    m->fMinThickness = static_cast<float>(Script_EvalArgFloat(args, counter++));
    m->isWalkThrough = static_cast<uint8_t>(Script_EvalArgInt(args, counter++));
    m->fAIEventRange = static_cast<float>(Script_EvalArgFloat(args, counter++));
    ReadSounds(args, &counter, m->azWalkSound, GAMEMATERIAL_WALK_SOUNDS);
    ReadSounds(args, &counter, m->azRunSound, GAMEMATERIAL_RUN_SOUNDS);
    ReadSounds(args, &counter, &m->zLandSound, 1);
    ReadSounds(args, &counter, m->azDeadBodyLandSound, GAMEMATERIAL_DEAD_BODY_LAND_SOUNDS);
    ReadSounds(args, &counter, &m->zRainSound, 1);
    ReadSounds(args, &counter, m->azBulletHitSound, GAMEMATERIAL_BULLET_HIT_SOUNDS);
    ReadSounds(args, &counter, m->azGrenadeHitSound, GAMEMATERIAL_GRENADE_HIT_SOUNDS);
    ReadSounds(args, &counter, &m->zKnifeHitSound, 1);
    // Both slots are reset first, so when ReadEffect stops early the remaining slot reads as
    // having no effect.
    for (GameMaterialEffect& e : m->atEffect) {
        e.eType = QTASK_TYPE_UNDEFINED;
        e.pParameters = nullptr;
    }
    // A false result stops parsing, because the cursor position after an unreadable effect is
    // unknown.
    for (GameMaterialEffect& e : m->atEffect)
        if (!ReadEffect(args, &counter, &e)) break;
    return True();
}

const char* const kScriptFunctions[] = {"SetActiveMaterial", "DefineQMaterial", "DefineGameMaterial"};

}  // namespace

void GameMaterial_Open() {
    // The zero fill leaves every material not in use, with empty names and all values at 0.
    std::memset(GameMaterial_t.atMaterial, 0, sizeof GameMaterial_t.atMaterial);
    // Each effect slot is marked undefined explicitly rather than relying on the zero fill.
    for (GameMaterial& m : GameMaterial_t.atMaterial)
        for (GameMaterialEffect& e : m.atEffect) e.eType = QTASK_TYPE_UNDEFINED;
    GameMaterial_t.iActive = -1;
    // The events are created on the base task type, so any effect task type can link handlers to
    // them.
    const QTaskType base = QTask_GetBaseQTaskType();
    GameMaterial_t.eGetEffectParametersSize = QTask_NewQTaskEventFn(base, "GetEffectParametersSize");
    GameMaterial_t.eParseEffectParameters = QTask_NewQTaskEventFn(base, "ParseEffectParameters");
    GameMaterial_t.eCreateEffect = QTask_NewQTaskEventFn(base, "CreateEffect");
    Script_RegisterFunction("SetActiveMaterial", SetActiveMaterial, 0, -1);
    Script_RegisterFunction("DefineQMaterial", DefineQMaterial, 0, -1);
    Script_RegisterFunction("DefineGameMaterial", DefineGameMaterial, 0, -1);
}

void GameMaterial_Close() {
    // Effect records are freed while the events still exist, then the script symbols and events
    // go; the handles are reset so the getters return QTASK_EVENT_NULL afterwards.
    GameMaterial_RemoveAll();
    for (const char* name : kScriptFunctions) Script_RemoveSymbol(name);
    QTask_DeleteQTaskEvent(GameMaterial_t.eCreateEffect);
    QTask_DeleteQTaskEvent(GameMaterial_t.eParseEffectParameters);
    QTask_DeleteQTaskEvent(GameMaterial_t.eGetEffectParametersSize);
    GameMaterial_t.eGetEffectParametersSize = QTASK_EVENT_NULL;
    GameMaterial_t.eParseEffectParameters = QTASK_EVENT_NULL;
    GameMaterial_t.eCreateEffect = QTASK_EVENT_NULL;
    GameMaterial_t.iActive = -1;
}

void GameMaterial_LoadParameters() {
    // The table is cleared first, so any material the script does not define stays not in use.
    GameMaterial_RemoveAll();
    Script* script = Script_New(GAMEMATERIAL_SCRIPT);
    if (!script) LDebug_Fatal("GameMaterial_LoadParameters: Couldn't load script \"%s\"", GAMEMATERIAL_SCRIPT);
    // Executing runs the script's SetActiveMaterial and Define calls against the table; the script
    // object is only needed during this call.
    Script_Execute(script);
    Script_Delete(script);
}

void GameMaterial_RemoveAll() {
    for (GameMaterial& m : GameMaterial_t.atMaterial) {
        // Slots not in use are skipped. Their effect slots still hold null records after a
        // previous RemoveAll or the Open zero fill.
        if (!m.isInUse) continue;
        FreeEffects(&m);
        m.isInUse = 0;
    }
}

// The pointer is returned whether or not the material is in use, so callers check isInUse.
GameMaterial* GameMaterial_Get(int32_t index) {
    if (index < 0 || index >= GAMEMATERIAL_COUNT) return nullptr;
    return &GameMaterial_t.atMaterial[index];
}

void GameMaterial_CreateEffect(QTaskType effectType, void* parameters, TraceLinesResult* hit, int32_t valueA,
                               int32_t valueB, const Real32x3* vector, float real) {
    if (!HasHandler(effectType, GameMaterial_t.eCreateEffect)) return;
    // The request is value-initialised, so with a null vector vVector stays all zeros.
    EffectCreateRequest request{};
    request.ptHit = hit;
    request.pParameters = parameters;
    if (vector) request.vVector = *vector;
    request.fReal = real;
    request.nValueB = valueB;
    request.nValueA = valueA;
    QTask_QTaskTypeTriggerQTaskEvent(effectType, GameMaterial_t.eCreateEffect, &request);
}

QTaskEvent GameMaterial_GetGetEffectParametersSizeQTaskEvent() { return GameMaterial_t.eGetEffectParametersSize; }
QTaskEvent GameMaterial_GetParseEffectParametersQTaskEvent() { return GameMaterial_t.eParseEffectParameters; }
QTaskEvent GameMaterial_GetCreateEffectQTaskEvent() { return GameMaterial_t.eCreateEffect; }

// A null material reads as solidity 0.
float GameMaterial_GetSolidity(const GameMaterial* material) { return material ? material->afValue[3] : 0.0f; }

int32_t GameMaterial_GetActiveMaterialIndex() { return GameMaterial_t.iActive; }

// Prints only the name, sounds and physical fields; neither the knife-hit sound, the afValue slots
// nor the effects are listed.
void GameMaterial_PrintGameMaterialInfo(const GameMaterial* m) {
    if (!m) return;
    DebugConsole_printf("GameMaterial properties:\n");
    DebugConsole_printf("  Name: '%s' \n", m->zName);
    for (int32_t i = 0; i < GAMEMATERIAL_WALK_SOUNDS; ++i) DebugConsole_printf("  Walk sound%d: '%s'\n", i, m->azWalkSound[i]);
    for (int32_t i = 0; i < GAMEMATERIAL_RUN_SOUNDS; ++i) DebugConsole_printf("  Run sound%d: '%s'\n", i, m->azRunSound[i]);
    DebugConsole_printf("  Land sound: '%s'\n", m->zLandSound);
    for (const GameMaterialSoundName& s : m->azDeadBodyLandSound) DebugConsole_printf("  Dead Body Land sound: '%s'\n", s);
    for (int32_t i = 0; i < GAMEMATERIAL_BULLET_HIT_SOUNDS; ++i)
        DebugConsole_printf("  Bullet hit sound%d: '%s'\n", i, m->azBulletHitSound[i]);
    for (int32_t i = 0; i < GAMEMATERIAL_GRENADE_HIT_SOUNDS; ++i)
        DebugConsole_printf("  Grenade hit sound%d: '%s'\n", i, m->azGrenadeHitSound[i]);
    DebugConsole_printf("  Rain sound '%s'\n", m->zRainSound);
    DebugConsole_printf("  AI event range: %f\n", m->fAIEventRange);
    DebugConsole_printf("  Max angle for riccochet: %f\n", m->fMaxRicochetAngle);
    DebugConsole_printf("  Min thickness: %f\n", m->fMinThickness);
    DebugConsole_printf("  Penetration power %f\n", m->fPenetrationPower);
    DebugConsole_printf("  Walk through? : %s\n", m->isWalkThrough ? "TRUE" : "FALSE");
}
