/*
 * Runs smoke emitters as level objects. Each Smoke task owns a particle-system child, which Update
 * builds from the editor parameters. Run then adds particles to it at the rate in vGenerateFactor,
 * which a level expression or a script can drive. An accumulator turns that rate into whole
 * particles, one for every 30 units collected, so the factor works out to particles per second at
 * 30 ticks a second. An emitter hung on a parent keeps its offset in the parent's frame, and
 * UpdateAttachment moves it there. Smoke_Open must run before any emitter is made, since it builds
 * the type, parameter list, sprites and handlers.
 */
#include "weapons/smoke.h"

#include <cmath>
#include <cstddef>

#include "foundation/qreference.h"
#include "foundation/random.h"
#include "foundation/tasklist.h"
#include "level/gamestate.h"
#include "world/gamefunctions.h"
#include "level/level.h"
#include "levelobjects/editorrigidobj.h"
#include "level/levelobjecttype.h"
#include "level/parameterlist.h"
#include "level/serialize.h"
#include "humans/human.h"
#include "models/attach.h"
#include "presentation/effects/particle2ddyncubeobj.h"
#include "script/script.h"
#include "world/dyncubeobj.h"

namespace {

// World units in one metre; radius, particle size, view range and damage radius are all scaled by
// it.
constexpr float kUnitsPerMetre = 4096.0f;
constexpr float kTicksPerSecond = 30.0f;
// Multiplies each editor colour channel before it goes to the particle system.
constexpr float kColourScale = 63.0f;
constexpr float kGravityUnit = 204.8f;
constexpr float kVelocityUnit = 136.0f;  // metres per second to units per tick
// The range given to a new particle system; it equals 100 m in units, the editor's default cutoff,
// and Update sets the real range right after creation.
constexpr float kNewRange = 409600.0f;
// Generate-factor units spent per particle; equal to the tick rate, so a factor of 30 gives one
// particle a tick.
constexpr float kEmitThreshold = 30.0f;
// Floor for the intensity that divides the fade time: intensity 0 with a 1 s fade gives 1/0.01 =
// 100 s, or 3000 ticks.
constexpr float kLeastIntensity = 0.01f;
// Indexed by eFadeMode; any mode outside 0..2 uses the first entry.
constexpr int32_t kFadeFlags[3] = {0x1080000, 0x1000008, 0x1000010};
// Indexed by the clamped iSprite; Update turns damage on for index 0 when it is not already on.
constexpr const char* kSprites[4] = {"fireball.spr", "blood1.spr", "smoke2.spr", "smoke1.spr"};
constexpr const char* kScriptName = "TASKTYPE_SMOKE";
// Matches the editor maximum for "Number of Particles".
constexpr int32_t kMostParticles = 65535;

// Module state shared by every emitter; eDamage is created lazily by Smoke_GetSmokeDamageEvent.
struct SmokeModule {
    QTaskType eType = QTASK_TYPE_UNDEFINED;
    QTaskEvent eDamage = QTASK_EVENT_NULL;
    ParameterList* ptParameterList = nullptr;
    GameSpriteItem* aptSprite[4] = {};
    // Create also calls Random_InitState on this generator, so each new emitter resets the draws
    // that all emitters share.
    Random tRandom{};  // every emitter's draws
};
SmokeModule Smoke_t;

// Next value from the shared generator; Emit uses it as a fraction for angle, distance and spin.
float Draw() { return Random_GetRandomNumberReal32(&Smoke_t.tRandom); }

// Seconds of a level file as whole ticks; nonsense reads as none.
int32_t Ticks(float seconds) {
    // For example, 1.5 s gives 45 ticks. NaN and negative input fail the test below and give 0,
    // and anything at or above 2e9 ticks is capped.
    const float ticks = seconds * kTicksPerSecond;
    if (!(ticks > 0.0f)) return 0;
    return ticks < 2.0e9f ? static_cast<int32_t>(ticks) : 2000000000;
}

// The editor's limits, held here: the count sizes the particle memory.
int32_t Capacity(const Smoke* s) {
    // For example, 0 gives 1 and 70000 gives 65535.
    return s->nParticles < 1 ? 1 : (s->nParticles > kMostParticles ? kMostParticles : s->nParticles);
}

QTask* System(const Smoke* s) { return QReference_GetQTask(s->ptSystem); }

// Deletes the system through its reference if there is one, and always leaves the pointer null so
// that Update builds a new one.
void DropSystem(Smoke* s) {
    if (s->ptSystem) QTask_DeleteQTaskAndQTaskRefSafe(&s->ptSystem);
    s->ptSystem = nullptr;
}

// Asks the parent for the attachment and keeps the offset in its frame.
void Attach(QTask* task) {
    // The link is reset with index and bone -1 before the parent fills it in. If the parent leaves
    // either pointer null, vOffset keeps its old value.
    Smoke* s = Smoke_Get(task);
    s->tAttach = AttachLink{};
    s->tAttach.nAttachIndex = s->tAttach.nBone = -1;
    QTask_TriggerQTaskEventParent(task, Attach_GetAttachEvent(), &s->tAttach);
    if (!s->tAttach.ptParentPosition || !s->tAttach.ptParentOrientation) return;
    const Real64x3& p = *s->tAttach.ptParentPosition;
    // World-space offset from the parent. The transposed multiply below puts it into the parent's
    // frame; for example, with an identity parent orientation at the origin, an emitter at
    // (4096,0,0) gets offset (4096,0,0).
    const Real32x3 d{static_cast<float>(s->vPosition.x - p.x), static_cast<float>(s->vPosition.y - p.y),
                     static_cast<float>(s->vPosition.z - p.z)};
    Real32x9_MulTransposedReal32x3(&s->vOffset, s->tAttach.ptParentOrientation, &d);
}

// Rebuilds an emitter after its parameters change. It returns to the placed position, recreates
// the particle system unless only the intensity changed, sets the view range, compiles the
// expression and measures the attachment offset.
void Update(QTask* task) {
    Smoke* s = Smoke_Get(task);
    // Editor and Smoke_New positions override wherever an attachment had moved the emitter.
    s->vPosition = s->vPlacedPosition;
    // Only a change of intensity alone keeps the particles.
    if (s->fIntensity == s->fLastIntensity) DropSystem(s);
    s->fLastIntensity = s->fIntensity;
    // Stops the next Run from moving live particles by the jump back to the placed position.
    s->isPrevPositionValid = 0;
    if (!System(s)) {
        DropSystem(s);
        Real32x9 turn;
        Real32x9_Create(&turn, s->fAlpha, 0.0f, s->fGamma);
        const Real32x3 up{0.0f, 0.0f, 1.0f};
        // The emission axis is straight up turned by alpha and gamma.
        Real32x9_MulReal32x3(&s->vAxis, &turn, &up);
        const int32_t flags = s->eFadeMode >= 0 && s->eFadeMode < 3 ? kFadeFlags[s->eFadeMode] : kFadeFlags[0];
        // Only indices 0..2 are used as given; anything else, 3 included, selects the last sprite.
        const int32_t sprite = s->iSprite >= 0 && s->iSprite < 3 ? s->iSprite : 3;
        if (sprite == 0 && !s->isDoDamage) {
            // These defaults are written into the parameters themselves, so they stay once set.
            s->isDoDamage = 1;
            s->fDamagePerSec = 0.5f;
            s->fDamageRadius = 1.0f;
        }
        const Real32x3 fall{0.0f, 0.0f, -s->fGravityFactor * kGravityUnit};
        const Real32x3 colour{s->vColour.x * kColourScale, s->vColour.y * kColourScale, s->vColour.z * kColourScale};
        GameSpriteItem* item = Smoke_t.aptSprite[sprite];
        // For example, the default 0.5 m gives 2048 units.
        const float size = s->fParticleSize * kUnitsPerMetre;

        // The size delta is given per second and is passed per tick: the default 2.6666667 becomes
        // about 0.089.
        if (QTask* system = Particle2DDynCubeObj_New(task, GameState_GetWorld(), item ? &item->tSprite : nullptr, &fall,
                                                     &colour, size, size, kNewRange, flags, 1,
                                                     s->fParticleSizeDelta / kTicksPerSecond, 0.0f, Capacity(s),
                                                     nullptr)) {
            Particle2DDynCubeObj_SetDestruct(system, 0);
            s->ptSystem = QTask_NewQTaskRef(system);
        }
    }
    // For example, the default cutoff of 100 m becomes 409600 units.
    if (QTask* system = System(s)) Particle2DDynCubeObj_SetRange(system, s->fViewCutoff * kUnitsPerMetre);
    Level_CompileLevelExpression(&s->tGenerateFactor, task);
    // Done last, so the offset is measured from the placed position set above.
    Attach(task);
}

void SendDamage(const Smoke* s) {
    // The radius goes from metres to units (1 m becomes 4096); fDamagePerSec is sent unchanged
    // with each pulse.
    SmokeDamageInfo info{s->vPosition, s->fDamagePerSec, s->fDamageRadius * kUnitsPerMetre};
    // Goes to every task on the human list; each human decides from the position and radius
    // whether it is hit.
    QTaskList_TriggerQTaskEventAnswering(Human_GetHumanQTaskList(), Smoke_GetSmokeDamageEvent(), &info);
}

void Emit(Smoke* s, QTask* system) {
    // Picks a point on a horizontal disc of fRadius around the emitter, at the emitter's height.
    // The distance grows linearly with the draw.
    const float angle = 2.0f * REAL32_PI * Draw();
    const float distance = Draw() * s->fRadius * kUnitsPerMetre;
    const Real64x3 at{s->vPosition.x + std::cos(angle) * distance, s->vPosition.y + std::sin(angle) * distance,
                      s->vPosition.z};
    // Rotation speed is drawn between the minimum and maximum per second and is passed per tick.
    const float spin = (s->fMinRotation + (s->fMaxRotation - s->fMinRotation) * Draw()) / kTicksPerSecond;
    // Only the fade length uses the floored intensity; the particle itself is given fIntensity as
    // set.
    const float intensity = s->fIntensity < kLeastIntensity ? kLeastIntensity : s->fIntensity;
    Particle2DDynCubeObj_AddConeParticle(system, &at, &s->vAxis, s->fRandomAngle, s->fMinVelocity * kVelocityUnit,
                                         s->fMaxVelocity * kVelocityUnit, s->fIntensity, spin, 0.0f, 1.0f,
                                         Ticks(s->fLifeTime), Ticks(s->fFadeTime / intensity));
}

void* Create(QTask* task, void*) {
    Smoke* s = Smoke_Get(task);
    // Editor defaults. Update and Smoke_New overwrite what they set, and the rest stays as written
    // here.
    s->vPlacedPosition = s->vPosition = s->vPrevPosition = Real64x3{0.0, 0.0, 0.0};
    s->fAlpha = s->fGamma = 0.0f;
    s->nParticles = 100;
    s->fRadius = 0.0f;
    s->fRandomAngle = 0.25f * REAL32_PI;
    s->fMinVelocity = 4.5f;
    s->fMaxVelocity = 6.0f;
    s->vColour = Real32x3{2.0f, 2.0f, 2.0f};
    s->fLifeTime = 0.5f;
    s->fFadeTime = 1.0f;
    s->eFadeMode = 0;
    s->iSprite = 3;
    s->fParticleSize = 0.5f;
    s->fParticleSizeDelta = 2.6666667f;
    s->fMinRotation = s->fMaxRotation = 0.0f;
    s->fIntensity = 1.0f;
    s->fGravityFactor = 0.0f;
    s->vGenerateFactor = 30.0;
    Level_InitLevelExpression(&s->tGenerateFactor);
    s->isMoveParticles = 0;
    s->fViewCutoff = 100.0f;
    s->isDoDamage = 0;
    s->fDamagePerSec = s->fDamageRadius = 0.0f;
    s->vAxis = Real32x3{0.0f, 0.0f, 1.0f};
    s->tAttach = AttachLink{};
    s->vOffset = Real32x3{0.0f, 0.0f, 0.0f};
    s->ptSystem = nullptr;
    // This value is outside the editor's 0..1 range, so the first Update never sees an unchanged
    // intensity.
    s->fLastIntensity = -1.0f;
    s->fAccumulator = 0.0f;
    s->nDamageCountdown = 0;
    s->isPrevPositionValid = s->isSymbolsRegistered = 0;
    Random_InitState(&Smoke_t.tRandom);
    return nullptr;
}

// Runs once a tick. Without a particle system it returns at once, which also skips the expression,
// damage and emission.
void* Run(QTask* task) {
    Smoke* s = Smoke_Get(task);
    QTask* system = System(s);
    if (!system) return nullptr;
    // When enabled, live particles move with the emitter by its displacement since the last tick.
    if (s->isMoveParticles && s->isPrevPositionValid) {
        const Real64x3 moved{s->vPosition.x - s->vPrevPosition.x, s->vPosition.y - s->vPrevPosition.y,
                             s->vPosition.z - s->vPrevPosition.z};
        Particle2DDynCubeObj_MoveParticles(system, &moved);
    }
    s->isPrevPositionValid = 1;
    s->vPrevPosition = s->vPosition;
    QTask_TriggerQTaskEventChildrenNoContext(task, QTASK_EVENT_RUN);
    // A defined expression replaces the factor every tick, which overwrites values set by
    // Smoke_SetGenerateFactor or by scripts.
    if (Level_LevelExpressionDefined(&s->tGenerateFactor))
        s->vGenerateFactor = Level_RunLevelExpression(&s->tGenerateFactor, task);
    if (s->vGenerateFactor > 0.0 && s->isDoDamage) {
        // The first pulse is sent at once. Then the countdown runs from 30 down to 0, so pulses
        // come 31 ticks apart.
        if (s->nDamageCountdown > 0) {
            --s->nDamageCountdown;
        } else {
            s->nDamageCountdown = SMOKE_DAMAGE_INTERVAL;
            SendDamage(s);
        }
    }
    // Looked up again after the children have run; if the system has gone, the loop still spends
    // the accumulator but adds nothing.
    system = System(s);
    s->fAccumulator += static_cast<float>(s->vGenerateFactor);
    // More than the system holds in one tick would all be refused: a huge
    // factor costs no more than that.
    int32_t room = Capacity(s);
    while (s->fAccumulator > kEmitThreshold && room > 0) {
        if (system) Emit(s, system);
        s->fAccumulator -= kEmitThreshold;
        --room;
    }
    // Drops the excess that the room limit left. For example, with capacity 1 and a factor of 100,
    // one particle leaves 70, which becomes 10.
    if (s->fAccumulator > kEmitThreshold) s->fAccumulator = std::fmod(s->fAccumulator, kEmitThreshold);
    return nullptr;
}

void* Delete(QTask* task) {
    Smoke* s = Smoke_Get(task);
    // Script symbols are removed only for tasks the level knows, which have an ID of 0 or more.
    if (Level_GetLevelQTaskIDFromQTask(task) >= 0)
        QTask_TriggerQTaskEventNoContext(task, Level_GetRemoveLevelScriptSymbolsEvent());
    Level_DeinitLevelExpression(&s->tGenerateFactor);
    if (s->ptSystem) QTask_DeleteQTaskRef(s->ptSystem);
    s->ptSystem = nullptr;
    return nullptr;
}

void* UpdateInternalData(QTask* task, void*) {
    Update(task);
    return nullptr;
}

// Makes vGenerateFactor a real script variable. The flag makes repeated calls do nothing until
// RemoveSymbols clears it.
void* RegisterSymbols(QTask* task) {
    Smoke* s = Smoke_Get(task);
    if (s->isSymbolsRegistered) return nullptr;
    s->isSymbolsRegistered = 1;
    Level_RegisterLevelScriptVariable(task, "vGenerateFactor", LEVEL_VARIABLE_REAL, &s->vGenerateFactor);
    return nullptr;
}

void* RemoveSymbols(QTask* task) {
    Smoke* s = Smoke_Get(task);
    if (!s->isSymbolsRegistered) return nullptr;
    s->isSymbolsRegistered = 0;
    Level_RemoveLevelScriptVariable(task, "vGenerateFactor", &s->vGenerateFactor);
    return nullptr;
}

// The parent moved: the emitter keeps its place in the parent's frame.
void* UpdateAttachment(QTask* task) {
    // Inverse of Attach: the stored offset is turned by the parent orientation and added to the
    // parent position.
    Smoke* s = Smoke_Get(task);
    if (s->tAttach.ptParentPosition && s->tAttach.ptParentOrientation) {
        Real32x3 d;
        Real32x9_MulReal32x3(&d, s->tAttach.ptParentOrientation, &s->vOffset);
        const Real64x3& p = *s->tAttach.ptParentPosition;
        s->vPosition = Real64x3{p.x + d.x, p.y + d.y, p.z + d.z};
    }
    // Passed on to the children, whether or not the emitter moved.
    QTask_TriggerQTaskEventChildrenNoContext(task, Attach_GetUpdateAttachmentEvent());
    return nullptr;
}

// Asks the parent again with a fresh link. The offset is measured again only if the parent's
// position or orientation pointers differ, so the same parent keeps its old offset.
void* ParentChanged(QTask* task, void*) {
    Smoke* s = Smoke_Get(task);
    const AttachLink before = s->tAttach;
    AttachLink now{};
    now.nAttachIndex = now.nBone = -1;
    QTask_TriggerQTaskEventParent(task, Attach_GetAttachEvent(), &now);
    if (now.ptParentPosition != before.ptParentPosition || now.ptParentOrientation != before.ptParentOrientation)
        Attach(task);
    return nullptr;
}

// The particle system is what the cube tree holds.
void* ForwardRegister(QTask* task, void* context) {
    QTask_TriggerQTaskEventChildren(task, DynCubeObj_GetRegisterQTaskEvent(), context);
    return nullptr;
}
void* ForwardRemove(QTask* task, void* context) {
    QTask_TriggerQTaskEventChildren(task, DynCubeObj_GetRemoveQTaskEvent(), context);
    return nullptr;
}

// A loaded save game restarts the smoke clean.
void* DeSerializeDone(QTask* task, void*) {
    if (QTask* system = System(Smoke_Get(task))) Particle2DDynCubeObj_RemoveParticles(system);
    return nullptr;
}

// Saved without children, so the particle system is never saved.
const LevelObjectType Smoke_tType = {
    "Smoke", sizeof(Smoke), EditorRigidObj_GetQTaskType, LEVELOBJECT_SAVED_NO_CHILDREN,
    Create, Run, Delete, UpdateInternalData, RegisterSymbols, RemoveSymbols,
    &Smoke_t.ptParameterList, nullptr,
};

// Adds 26 entries in the field order of Smoke, the count SMOKE_PARAMETERS sizes the list for. The
// editor limits here match the clamping in Capacity and Update.
ParameterList* NewParameterList() {
    const int32_t real = Level_GetParameterTypeReal32();
    const int32_t angle = Level_GetParameterTypeAngle();
    const int32_t int32 = Level_GetParameterTypeint32();
    const int32_t flag = Level_GetParameterTypebool8();
    ParameterList* l = ParameterList_New(SMOKE_PARAMETERS);
    l = ParameterList_AddParameter(l, offsetof(Smoke, vPlacedPosition), Level_GetParameterTypeObjectPos(),
                                   "Position", 7, nullptr);
    l = ParameterList_AddParameterMinMax(l, offsetof(Smoke, fAlpha), angle, "Alpha", 7, 0.0, REAL32_PI);
    l = ParameterList_AddParameterMinMax(l, offsetof(Smoke, fGamma), angle, "Gamma", 7, -REAL32_PI, REAL32_PI);
    l = ParameterList_AddParameterMinMax(l, offsetof(Smoke, nParticles), int32, "Number of Particles", 7, 1.0,
                                         65535.0);
    l = ParameterList_AddParameterMinMax(l, offsetof(Smoke, fRadius), real, "Radius", 7, 0.0, 5.0);
    l = ParameterList_AddParameter(l, offsetof(Smoke, fRandomAngle), angle, "Maximum Random Angle", 7, nullptr);
    l = ParameterList_AddParameterMinMax(l, offsetof(Smoke, fMinVelocity), real, "Minimum Velocity", 7, 0.0,
                                         14.6484375);
    l = ParameterList_AddParameterMinMax(l, offsetof(Smoke, fMaxVelocity), real, "Maximum Velocity", 7, 0.0,
                                         14.6484375);
    l = ParameterList_AddParameter(l, offsetof(Smoke, vColour), Level_GetParameterTypeRGB(), "Colour", 7, nullptr);
    l = ParameterList_AddParameterMinMax(l, offsetof(Smoke, fLifeTime), real, "Life Time", 7, 0.0, 4.0);
    l = ParameterList_AddParameterMinMax(l, offsetof(Smoke, fFadeTime), real, "Fade Time", 7, 0.0, 4.0);
    l = ParameterList_AddParameterMinMax(l, offsetof(Smoke, eFadeMode), int32, "Fade Mode", 7, 0.0, 2.0);
    l = ParameterList_AddParameterMinMax(l, offsetof(Smoke, iSprite), int32, "Sprite index", 7, 0.0, 3.0);
    l = ParameterList_AddParameterMinMax(l, offsetof(Smoke, fParticleSize), real, "Particle Size", 7, 0.0, 5.0);
    l = ParameterList_AddParameterMinMax(l, offsetof(Smoke, fParticleSizeDelta), real, "Particle Size Delta", 7,
                                         -150.0, 150.0);
    l = ParameterList_AddParameter(l, offsetof(Smoke, fMinRotation), angle, "Minimum Rotation Speed", 7, nullptr);
    l = ParameterList_AddParameter(l, offsetof(Smoke, fMaxRotation), angle, "Maximum Rotation Speed", 7, nullptr);
    l = ParameterList_AddParameterMinMax(l, offsetof(Smoke, fIntensity), real, "Intensity", 7, 0.0, 1.0);
    l = ParameterList_AddParameterMinMax(l, offsetof(Smoke, fGravityFactor), real, "Gravity factor", 7, -1.0, 1.0);
    l = ParameterList_AddParameterMinMax(l, offsetof(Smoke, vGenerateFactor), Level_GetParameterTypeReal64(),
                                         "Initial generate factor value", 7, 0.0, 150.0);
    l = ParameterList_AddParameter(l, offsetof(Smoke, tGenerateFactor), Level_GetParameterTypeVarString(),
                                   "Generate factor", 7, nullptr);
    l = ParameterList_AddParameter(l, offsetof(Smoke, isMoveParticles), flag, "Move Particles", 7, nullptr);
    l = ParameterList_AddParameter(l, offsetof(Smoke, fViewCutoff), real, "View cutoff", 7, nullptr);
    l = ParameterList_AddParameter(l, offsetof(Smoke, isDoDamage), flag, "Do Damage", 7, nullptr);
    l = ParameterList_AddParameter(l, offsetof(Smoke, fDamagePerSec), real, "Damage Per Sec", 7, nullptr);
    return ParameterList_AddParameter(l, offsetof(Smoke, fDamageRadius), real, "Damage Radius (m)", 7, nullptr);
}

}  // namespace

// Must run before any emitter is created or loaded.
void Smoke_Open() {
    SmokeModule& m = Smoke_t;
    // Built before the type, whose descriptor refers to Smoke_t.ptParameterList.
    m.ptParameterList = NewParameterList();
    const QTaskType type = m.eType = LevelObject_NewType<Smoke_tType>();
    QTask_LinkQTaskEventHandlerNoContextFn(type, Attach_GetUpdateAttachmentEvent(), UpdateAttachment);
    QTask_LinkQTaskEventHandlerFn(type, Attach_GetAttachEvent(), nullptr);
    QTask_LinkQTaskEventHandlerFn(type, QTASK_EVENT_PARENT_CHANGED, ParentChanged);
    QTask_LinkQTaskEventHandlerFn(type, QTASK_EVENT_ENTER, nullptr);
    QTask_LinkQTaskEventHandlerFn(type, DynCubeObj_GetRegisterQTaskEvent(), ForwardRegister);
    QTask_LinkQTaskEventHandlerFn(type, DynCubeObj_GetRemoveQTaskEvent(), ForwardRemove);
    QTask_LinkQTaskEventHandlerFn(type, Serialize_GetDeSerializeDoneQTaskEvent(), DeSerializeDone);
    // Registered in kSprites order, so aptSprite[i] matches sprite index i.
    for (int32_t i = 0; i < 4; ++i) m.aptSprite[i] = GameFunctions_RegisterGameSprite(kSprites[i]);
    Random_InitState(&m.tRandom);
    // Lets scripts refer to the type by the name in kScriptName.
    Script_RegisterConst(kScriptName, type);
}

void Smoke_Close() {
    SmokeModule& m = Smoke_t;
    LevelObject_DeleteType(&m.eType, &m.ptParameterList, kScriptName);
    if (m.eDamage != QTASK_EVENT_NULL) QTask_DeleteQTaskEvent(m.eDamage);
    // Resetting to defaults leaves eDamage null, so after a later Open the damage event is created
    // again on first use.
    m = SmokeModule{};
}

QTaskType Smoke_GetQTaskType() { return Smoke_t.eType; }

// Created on the base task type the first time it is asked for, so listeners and Run share one
// event and get it in any order.
QTaskEvent Smoke_GetSmokeDamageEvent() {
    if (Smoke_t.eDamage == QTASK_EVENT_NULL)
        Smoke_t.eDamage = QTask_NewQTaskEventFn(QTask_GetBaseQTaskType(), "SmokeDamage");
    return Smoke_t.eDamage;
}

QTask* Smoke_New(QTask* parent, const Real64x3* position, float alpha, float gamma, int32_t particles, float radius,
                 float randomAngle, float minVelocity, float maxVelocity, const Real32x3* colour, float lifeTime,
                 float fadeTime, int32_t fadeMode, int32_t sprite, float particleSize, float particleSizeDelta,
                 float minRotation, float maxRotation, float intensity, double generateFactor) {
    // Create fills in the defaults; fields not set below, such as gravity, damage and view cutoff,
    // keep them.
    QTask* task = QTask_NewFn(parent, Smoke_t.eType, nullptr);
    Smoke* s = Smoke_Get(task);
    s->vPlacedPosition = *position;
    s->fAlpha = alpha;
    s->fGamma = gamma;
    s->nParticles = particles;
    s->fRadius = radius;
    s->fRandomAngle = randomAngle;
    s->fMinVelocity = minVelocity;
    s->fMaxVelocity = maxVelocity;
    s->vColour = *colour;
    s->fLifeTime = lifeTime;
    s->fFadeTime = fadeTime;
    s->eFadeMode = fadeMode;
    s->iSprite = sprite;
    s->fParticleSize = particleSize;
    s->fParticleSizeDelta = particleSizeDelta;
    s->fMinRotation = minRotation;
    s->fMaxRotation = maxRotation;
    s->fIntensity = intensity;
    s->vGenerateFactor = generateFactor;
    // The value 0 is the context the update handler receives; here it marks an update that is not
    // part of loading.
    int32_t notLoading = 0;
    // Runs Update at once, so the emitter has its particle system when this returns.
    QTask_TriggerQTaskEvent(task, ParameterList_GetUpdateInternalDataQTaskEvent(), &notLoading);
    return task;
}

void Smoke_SetPos(QTask* smoke, const Real64x3* position) {
    Smoke* s = Smoke_Get(smoke);
    // Both are set, so the next Update does not snap back. With isMoveParticles set, the next Run
    // also moves live particles by the jump.
    s->vPosition = s->vPlacedPosition = *position;
}

// Ignored while an expression is defined, since Run overwrites the factor every tick.
void Smoke_SetGenerateFactor(QTask* smoke, double factor) { Smoke_Get(smoke)->vGenerateFactor = factor; }

// Does not trigger Update; the particle system is kept either way, because a change of intensity
// alone does not rebuild it.
void Smoke_SetIntensity(QTask* smoke, float intensity) { Smoke_Get(smoke)->fIntensity = intensity; }
