/*
 * Runs a level's weather as a saved level object. Its seven parameters (rain or snow, the two
 * trace distances, colour, alpha, density and an Is Active condition) are bound by offset to the
 * RainEffect record. Create sets defaults. Rebuild makes the render layer's rain particles when
 * the system draws and a world exists. Run switches them on or off by the condition and steps them
 * each tick. The world's register and remove events are passed on to the particles.
 * RainEffect_Open must run before any rain is built, as it makes the type, the parameter list and
 * both textures.
 */
#include "presentation/effects/raineffect.h"

#include <cstddef>

#include "foundation/pc_appcontext.h"
#include "level/gamestate.h"
#include "level/level.h"
#include "level/levelobjecttype.h"
#include "level/parameterlist.h"
#include "level/serialize.h"
#include "presentation/rain.h"
#include "world/dyncubeobj.h"
#include "world/gamefunctions.h"

namespace {

// Module state shared by every rain object: the type made at Open, its parameter list and the two
// textures, null before Open and after Close.
struct RainEffectModule {
    QTaskType eQTaskType = QTASK_TYPE_UNDEFINED;
    ParameterList* ptParameterList = nullptr;
    GameTextureItem* ptRainTexture = nullptr;
    GameTextureItem* ptSnowTexture = nullptr;
};
RainEffectModule RainEffect_t;

// Deletes the particles from the current game world and clears the pointer, so a second call, or a
// later Rebuild, finds none.
void DeleteRain(RainEffect* e) {
    if (!e->ptRain) return;
    Rain_Delete(e->ptRain, GameState_GetWorld());
    e->ptRain = nullptr;
}

void* Create(QTask* task, void*) {
    RainEffect* e = RainEffect_Get(task);
    e->ptRain = nullptr;
    // Both flags start equal so the first Rebuild deletes nothing; the defaults below are a 50 m
    // and a 20 m trace, alpha 0.3125, white and density 1.
    e->isRainBuilt = e->isRain = 1;
    e->vTraceStart = 50.0f;
    e->vTraceEnd = 20.0f;
    e->vAlpha = 0.3125f;
    e->tColor = Real32x3{1.0f, 1.0f, 1.0f};
    e->nDensity = 1;
    Level_InitLevelExpression(&e->tIsActive);
    return nullptr;
}

void* Delete(QTask* task) {
    RainEffect* e = RainEffect_Get(task);
    DeleteRain(e);
    // Only a task that holds a level ID has script symbols to withdraw.
    if (Level_GetLevelQTaskIDFromQTask(task) >= 0)
        QTask_TriggerQTaskEventNoContext(task, Level_GetRemoveLevelScriptSymbolsEvent());
    Level_DeinitLevelExpression(&e->tIsActive);
    return nullptr;
}

// Only a switch between rain and snow makes the particles again; the other
// settings reach particles made from now on.
void* Rebuild(QTask* task, void*) {
    RainEffect* e = RainEffect_Get(task);
    // A flip of Is Rain drops the old particles, so the block below makes them anew with the other
    // texture.
    if (e->isRain != e->isRainBuilt) DeleteRain(e);
    World* world = GameState_GetWorld();
    // Particles are made only when none exist, the system draws and a world exists; a missing
    // texture is passed on as null.
    if (!e->ptRain && AppContext_IsDraw() && world) {
        GameTextureItem* texture = e->isRain ? RainEffect_t.ptRainTexture : RainEffect_t.ptSnowTexture;
        // The trace distances are metres turned into world units at 4096 a metre: the default 50 m
        // start becomes 204800.
        e->ptRain = Rain_New(world, texture ? &texture->tTexture : nullptr, e->isRain, e->vTraceStart * 4096.0,
                             e->vTraceEnd * 4096.0);
        Rain_SetAlpha(e->ptRain, e->vAlpha);
        Rain_SetRGB(e->ptRain, e->tColor.x, e->tColor.y, e->tColor.z);
        Rain_SetDensity(e->ptRain, e->nDensity);
    }
    // The condition is compiled on every rebuild, whether or not the system draws.
    Level_CompileLevelExpression(&e->tIsActive, task);
    // Recorded even when nothing was made, so a later switch is still noticed.
    e->isRainBuilt = e->isRain;
    return nullptr;
}

void* Run(QTask* task) {
    RainEffect* e = RainEffect_Get(task);
    // With no particles, as on a system that does not draw, there is nothing to run.
    if (!e->ptRain) return nullptr;
    int32_t on = 1;
    // Without a condition the rain stays on. With one, only the low byte of the truncated result
    // counts: 1 is on, 0 is off, and 256 also gives 0.
    if (Level_LevelExpressionDefined(&e->tIsActive))
        on = static_cast<uint8_t>(Level_TruncateToInt32(Level_RunLevelExpression(&e->tIsActive, task)));
    Rain_UpdateStatus(e->ptRain, on);
    Rain_UpdateParticles(e->ptRain);
    return nullptr;
}

void* RegisterInWorld(QTask* task, void* context) {
    RainEffect* e = RainEffect_Get(task);
    if (e->ptRain) Rain_RegisterHandler(e->ptRain, context);
    return nullptr;
}

void* RemoveFromWorld(QTask* task, void* context) {
    RainEffect* e = RainEffect_Get(task);
    if (e->ptRain) Rain_RemoveHandler(e->ptRain, context);
    return nullptr;
}

// A loaded save game starts the snow afresh; rain is left as it is.
void* DeSerializeDone(QTask* task, void*) {
    RainEffect* e = RainEffect_Get(task);
    if (e->ptRain && !e->isRain) Rain_RemoveParticles(e->ptRain);
    return nullptr;
}

const LevelObjectType RainEffect_tType = {
    "RainEffect", sizeof(RainEffect), QTask_GetBaseQTaskType, LEVELOBJECT_SAVED,
    Create, Run, Delete, Rebuild, QTask_NullHandlerNoContext, QTask_NullHandlerNoContext,
    &RainEffect_t.ptParameterList, nullptr,
};

}  // namespace

void RainEffect_Open() {
    RainEffectModule& m = RainEffect_t;
    // The register and remove events may be undefined; a handler is linked only for an event that
    // exists.
    const QTaskType t = m.eQTaskType = LevelObject_NewType<RainEffect_tType>();
    if (DynCubeObj_GetRegisterQTaskEvent() != QTASK_EVENT_NULL)
        QTask_LinkQTaskEventHandlerFn(t, DynCubeObj_GetRegisterQTaskEvent(), RegisterInWorld);
    if (DynCubeObj_GetRemoveQTaskEvent() != QTASK_EVENT_NULL)
        QTask_LinkQTaskEventHandlerFn(t, DynCubeObj_GetRemoveQTaskEvent(), RemoveFromWorld);
    QTask_LinkQTaskEventHandlerFn(t, Serialize_GetDeSerializeDoneQTaskEvent(), DeSerializeDone);
    const int32_t real = Level_GetParameterTypeReal32();
    // Each add returns the list to use next, so every call takes the previous call's result.
    // Traces are held to 5 to 150 m, alpha to 0 to 1, density to 0 to 32.
    ParameterList* list = ParameterList_New(7);
    list = ParameterList_AddParameter(list, offsetof(RainEffect, isRain), Level_GetParameterTypebool8(), "Is Rain", 7,
                                      nullptr);
    list = ParameterList_AddParameterMinMax(list, offsetof(RainEffect, vTraceStart), real, "Traceline start", 7, 5.0,
                                            150.0);
    list = ParameterList_AddParameterMinMax(list, offsetof(RainEffect, vTraceEnd), real, "Traceline end", 7, 5.0,
                                            150.0);
    list = ParameterList_AddParameter(list, offsetof(RainEffect, tColor), Level_GetParameterTypeRGB(), "Rain Colour",
                                      7, nullptr);
    list = ParameterList_AddParameterMinMax(list, offsetof(RainEffect, vAlpha), real, "Rain Alpha", 7, 0.0, 1.0);
    list = ParameterList_AddParameterMinMax(list, offsetof(RainEffect, nDensity), Level_GetParameterTypeint32(),
                                            "Density", 7, 0.0, 32.0);
    m.ptParameterList = ParameterList_AddParameter(list, offsetof(RainEffect, tIsActive),
                                                   Level_GetParameterTypeVarString(), "Is Active", 7, nullptr);
    // Both textures are registered here by file name; Rebuild reads them, so Open must come before
    // any rain is built.
    m.ptSnowTexture = GameFunctions_RegisterGameTexture("snow.tex");
    m.ptRainTexture = GameFunctions_RegisterGameTexture("drop.tga");
}

void RainEffect_Close() {
    RainEffectModule& m = RainEffect_t;
    // Deletes the type and its parameter list and clears both texture pointers.
    LevelObject_DeleteType(&m.eQTaskType, &m.ptParameterList, nullptr);
    m.ptRainTexture = m.ptSnowTexture = nullptr;
}

QTaskType RainEffect_GetQTaskType() { return RainEffect_t.eQTaskType; }
GameTextureItem* RainEffect_GetRainTexture() { return RainEffect_t.ptRainTexture; }
GameTextureItem* RainEffect_GetSnowTexture() { return RainEffect_t.ptSnowTexture; }
