/*
 * Implements the flash-bang task. FlashBang_New triggers the FlashBang event on the human task
 * list, passing position, radius and team, and scorches the ground. The task's Create builds a
 * smoke particle system. Its Run adds three rising puffs, plays the sound at the position and then
 * deletes the task. The module keeps the type, the event and the registered burn texture and smoke
 * sprite between Open and Close.
 */
#include "weapons/flashbang.h"

#include "foundation/qreference.h"
#include "foundation/random.h"
#include "foundation/tasklist.h"
#include "level/gamestate.h"
#include "world/gamefunctions.h"
#include "level/level.h"
#include "humans/human.h"
#include "presentation/effects/particle2ddyncubeobj.h"
#include "presentation/soundsys.h"
#include "weapons/explosion0.h"
#include "weapons/weaponspeed.h"

namespace {

constexpr float kPuffSize = 2457.6f;
constexpr float kPuffRange = 819200.0f;
constexpr int32_t kPuffFlags = 0x1000008;
constexpr float kPuffGrowth = 0.014583333f;
constexpr int32_t kPuffCapacity = 20;
constexpr int32_t kPuffs = 3;
constexpr int32_t kPuffLife = 90;
constexpr int32_t kPuffFade = 30;
constexpr float kScorchSize = 2048.0f;
constexpr const char* kSound = "explo_flash";

struct FlashBangModule {
    QTaskType eType = QTASK_TYPE_UNDEFINED;
    QTaskEvent eFlashBang = QTASK_EVENT_NULL;
    GameTextureItem* ptBurn = nullptr;
    GameSpriteItem* ptSmoke = nullptr;
};
FlashBangModule FlashBang_t;

// Each call draws one random real from the game state's random state.
float Draw() { return Random_GetRandomNumberReal32(GameState_GetRandomState()); }

void* Create(QTask* task, void*) {
    FlashBang* f = FlashBang_Get(task);
    f->vPosition = Real64x3{0.0, 0.0, 0.0};
    f->fRadius = 0.0f;
    f->iTeam = -1;
    f->ptSystem = nullptr;
    QTask* parent = Level_GetDynamicQTask();
    // Without a dynamic parent ptSystem stays null, and Run adds no puffs.
    if (!parent) return nullptr;
    const Real32x3 still{0.0f, 0.0f, 0.0f};
    const Real32x3 colour{127.0f, 127.0f, 127.0f};
    GameSpriteItem* sprite = FlashBang_t.ptSmoke;
    // If the smoke sprite is missing, a null sprite is passed; if no system is made, ptSystem
    // stays null.
    if (QTask* system = Particle2DDynCubeObj_New(parent, GameState_GetWorld(), sprite ? &sprite->tSprite : nullptr, &still,
                                                 &colour, kPuffSize, kPuffSize, kPuffRange, kPuffFlags, 1,
                                                 kPuffGrowth, 0.0f, kPuffCapacity, nullptr))
        f->ptSystem = QTask_NewQTaskRef(system);
    return nullptr;
}

void* Run(QTask* task) {
    FlashBang* f = FlashBang_Get(task);
    if (QTask* system = QReference_GetQTask(f->ptSystem)) {
        for (int32_t i = 0; i < kPuffs; ++i) {
            // The puff rises straight up at 1.5 km/h for a draw of 0 and 3 km/h for a draw of 1,
            // converted to units per tick.
            const Real32x3 rise{0.0f, 0.0f, Weapon_KmhToUnitsPerTick(1.5f + 1.5f * Draw())};
            const float intensity = 0.25f + 0.25f * Draw();
            // A draw of 0 gives about -0.0233 and a draw of 1 about 0.0640.
            const float spin = (2.0f * Draw() - 1.0f) * 0.043633234f + 0.020362176f;
            Particle2DDynCubeObj_AddParticle(system, &f->vPosition, &rise, intensity, spin, 0.0f, 1.0f, kPuffLife,
                                             kPuffFade);
        }
    }
    if (QTask* parent = Level_GetDynamicQTask())
        if (QTask* sound = SoundSys_NewSoundFn(parent, kSound)) SoundSys_SetSoundPosition(sound, &f->vPosition);
    // The task deletes itself in the same run, so the puffs and the sound are emitted once.
    QTask_Delete(task);
    return nullptr;
}

void* Delete(QTask* task) {
    FlashBang* f = FlashBang_Get(task);
    // Only the reference is released here; the system task itself is not deleted.
    if (f->ptSystem) QTask_DeleteQTaskRef(f->ptSystem);
    f->ptSystem = nullptr;
    return nullptr;
}

}  // namespace

void FlashBang_Open() {
    FlashBangModule& m = FlashBang_t;
    // The event is made on the base type, and New triggers it on the human task list.
    m.eFlashBang = QTask_NewQTaskEventFn(QTask_GetBaseQTaskType(), "FlashBang");
    m.eType = QTask_NewQTaskType("FlashBang", sizeof(FlashBang), QTask_GetBaseQTaskType(), FLASHBANG_POOL);
    QTask_LinkQTaskEventHandlerFn(m.eType, QTASK_EVENT_CREATE, Create);
    QTask_LinkQTaskEventHandlerNoContextFn(m.eType, QTASK_EVENT_RUN, Run);
    QTask_LinkQTaskEventHandlerNoContextFn(m.eType, QTASK_EVENT_DELETE, Delete);
    m.ptBurn = GameFunctions_RegisterGameTexture("burn1.tex");
    m.ptSmoke = GameFunctions_RegisterGameSprite("smoke1.spr");
}

void FlashBang_Close() {
    FlashBangModule& m = FlashBang_t;
    if (m.eType != QTASK_TYPE_UNDEFINED) QTask_DeleteQTaskType(m.eType);
    if (m.eFlashBang != QTASK_EVENT_NULL) QTask_DeleteQTaskEvent(m.eFlashBang);
    // Resetting to defaults returns the handles to undefined so a later Open starts from scratch.
    m = FlashBangModule{};
}

QTaskType FlashBang_GetQTaskType() { return FlashBang_t.eType; }
QTaskEvent FlashBang_GetFlashBangQTaskEvent() { return FlashBang_t.eFlashBang; }

QTask* FlashBang_New(const Real64x3* position, const TraceLinesResult* ground, float radius, int32_t team) {
    QTask* parent = Level_GetDynamicQTask();
    // Returns null with no level, or while the type is undefined, that is before Open or after
    // Close.
    if (!parent || FlashBang_t.eType == QTASK_TYPE_UNDEFINED) return nullptr;
    QTask* task = QTask_NewFn(parent, FlashBang_t.eType, nullptr);
    FlashBang* f = FlashBang_Get(task);
    // Create resets these fields, so they are filled in after QTask_NewFn.
    f->vPosition = *position;
    f->fRadius = radius;
    f->iTeam = team;
    FlashBangInfo info{&f->vPosition, radius, team};
    QTaskList_TriggerQTaskEventAnswering(Human_GetHumanQTaskList(), FlashBang_t.eFlashBang, &info);
    Explosion0_BurnMark(ground, FlashBang_t.ptBurn, kScorchSize);
    return task;
}
