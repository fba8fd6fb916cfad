/*
 * Bullet impact effects, registered as a task type that surface materials name, with three
 * material events handled. A material first asks for its parameter block size, then has its six
 * script arguments parsed into that block (textures registered at once), and on each impact asks
 * for the effect. The effect handler picks, from the struck object and the flags, any of sparks, a
 * water splash, a bullet hole and dust. The module keeps one random state, the dust sprite and a
 * reference to a lazily made container that dust particle systems are put in.
 */
#include "weapons/gunshoteffect.h"

#include <bit>
#include <cmath>
#include <cstring>

#include "environment/water.h"
#include "foundation/qreference.h"
#include "foundation/random.h"
#include "world/gamefunctions.h"
#include "level/gamematerial.h"
#include "level/level.h"
#include "levelobjects/container.h"
#include "models/bonedyncubeobj.h"
#include "objects/bullethole.h"
#include "presentation/effects/particle2ddyncubeobj.h"
#include "script/script.h"
#include "weapons/explosion0.h"
#include "weapons/weaponspeed.h"
#include "world/world.h"
#include "world/worldquery.h"

namespace {

constexpr const char* kConst = "TASKTYPE_GUNSHOTEFFECT";
constexpr float kUnitsPerMetre = 4096.0f;
// Dust rises at 0.15 to 0.9 of this speed (world units per tick).
constexpr float kDustOffset = 491.52f;  // 12 cm off the surface
constexpr float kDustGrowth = 0.088888891f;
constexpr int32_t kDustFlags = 0x1080000;
constexpr int32_t kDustLife = 30;

struct GunShotEffectModule {
    QTaskType eType = QTASK_TYPE_UNDEFINED;
    QReference* ptContainer = nullptr;
    GameSpriteItem* ptDust = nullptr;
    Random tRandom{};
};
GunShotEffectModule GunShotEffect_t;

// False for a null task and for an undefined type, so before GunShotEffect_Open nothing matches.
bool IsOfType(const QTask* task, QTaskType type) {
    return task && type != QTASK_TYPE_UNDEFINED && QTask_IsQTaskTypeDerived(task->nType, type);
}

float Random01() { return Random_GetRandomNumberReal32(&GunShotEffect_t.tRandom); }

// Zero-fills the whole buffer and copies at most size - 1 characters, so the result is always
// terminated; a null text leaves it empty.
void CopyText(char* out, size_t size, const char* text) {
    std::memset(out, 0, size);
    if (text) std::memcpy(out, text, strnlen(text, size - 1));
}

// An empty name registers nothing and yields null, which the effect code treats as no texture.
GameTextureItem* Register(const char* name) { return name[0] ? GameFunctions_RegisterGameTexture(name) : nullptr; }

void* GetSize(QTask*, void* context) {
    *static_cast<int32_t*>(context) = int32_t(sizeof(GunShotEffectParameters));
    return nullptr;
}

void* Parse(QTask*, void* context) {
    auto* r = static_cast<EffectParseRequest*>(context);
    // Reported even when no parameter block is given, so the caller still learns how many
    // arguments the effect takes.
    r->nArgumentsUsed = GUNSHOTEFFECT_ARGUMENTS;
    auto* p = static_cast<GunShotEffectParameters*>(r->pParameters);
    if (!p) return nullptr;
    ScriptArgs* args = r->ptArgs;
    const int32_t i = r->nFirstArgument;
    *p = GunShotEffectParameters{};
    p->isDust = Script_EvalArgInt(args, i) ? 1 : 0;
    p->isSpark = Script_EvalArgInt(args, i + 1) ? 1 : 0;
    char text[GUNSHOTEFFECT_MODEL_SIZE + 1];
    CopyText(p->zFirstTexture, sizeof p->zFirstTexture, Script_EvalArgString(args, i + 2, text, sizeof text));
    CopyText(p->zSecondTexture, sizeof p->zSecondTexture, Script_EvalArgString(args, i + 3, text, sizeof text));
    // Metres to world units: 0.05 becomes 0.05 × 4096 = 204.8.
    p->fHoleSize = float(Script_EvalArgFloat(args, i + 4)) * kUnitsPerMetre;
    CopyText(p->zFragmentModel, sizeof p->zFragmentModel, Script_EvalArgString(args, i + 5, text, sizeof text));
    p->ptFirstTexture = Register(p->zFirstTexture);
    p->ptSecondTexture = Register(p->zSecondTexture);
    return nullptr;
}

void Sparks(const TraceLinesResult* hit, const GunShotEffectParameters* p, const Real32x3* direction) {
    // One or two fragments, chosen by the low bit of a random number.
    const int32_t fragments = 1 + int32_t(Random_GetRandomNumber(&GunShotEffect_t.tRandom) % 2u);
    Explosion0_NewEx(&hit->vHitPoint, 1, 0, 0.0f, 2048.0f, 0.0f, 0.0f, fragments, 0, nullptr, p->zFragmentModel, "",
                     -1, 1026, 49152.0f, direction, 0.5235988f, 340.0f, 680.0f, nullptr, nullptr, 0);
}

void BulletHole(const EffectCreateRequest* r, const GunShotEffectParameters* p) {
    QTask* object = r->ptHit->ptHitObject;
    // The first texture is used only when the request's nValueA is set and that texture exists;
    // otherwise the second, which may be null.
    GameTextureItem* texture = r->nValueA && p->ptFirstTexture ? p->ptFirstTexture : p->ptSecondTexture;
    const QTaskEvent e = BulletHole_GetCreateBulletHoleTaskEvent();
    // The hole is made only if the struck object's type handles the bullet-hole event.
    if (!texture || e == QTASK_EVENT_NULL || !QTask_GetHandler(e, object->nType).pfContext) return;
    BulletHoleCreateRequest request{r->ptHit, 0, texture, p->fHoleSize};
    QTask_TriggerQTaskEvent(object, e, &request);
}

// Half of the impacts raise two puffs of dust.
void Dust(const EffectCreateRequest* r) {
    GunShotEffectModule& m = GunShotEffect_t;
    if ((Random_GetRandomNumber(&m.tRandom) & 1u) == 0) return;
    QTask* container = GunShotEffect_GetEffectsContainer();
    if (!container || !m.ptDust) return;
    const Real32x3 black{0.0f, 0.0f, 0.0f};
    const Real32x3 grey{127.0f, 127.0f, 127.0f};
    QTask* system = Particle2DDynCubeObj_New(container, World_ptActiveWorld, &m.ptDust->tSprite, &black, &grey,
                                             r->fReal, r->fReal, 4096000.0f, kDustFlags, 0, kDustGrowth, 0.0f, 2,
                                             nullptr);
    if (!system) return;
    const TraceLinesResult* hit = r->ptHit;
    Real32x3 n = hit->vNormal;
    const float length = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
    // A zero-length normal is left as it is, so the offset then adds nothing.
    if (length > 0.0f) n = Real32x3{n.x / length, n.y / length, n.z / length};
    Real64x3 at{hit->vHitPoint.x + n.x * kDustOffset, hit->vHitPoint.y + n.y * kDustOffset,
                hit->vHitPoint.z + n.z * kDustOffset};
    // A rise of 0.15 to 0.9 km/h, converted to units per tick.
    const float rise = Weapon_KmhToUnitsPerTick(0.15f + 0.75f * Random01());
    const float size = 0.75f + 0.25f * Random01();
    const auto spin = [] { return 0.012799082f + (2.0f * Random01() - 1.0f) * (REAL32_PI / 60.0f); };
    Real32x3 velocity{0.0f, 0.0f, rise};
    Particle2DDynCubeObj_AddParticle(system, &at, &velocity, size, spin(), 0.0f, 1.0f, 15, kDustLife);
    // The second puff starts a quarter of the effect size higher and rises 1.25 times as fast.
    at.z += r->fReal * 0.25f;
    velocity.z = 1.25f * rise;
    Particle2DDynCubeObj_AddParticle(system, &at, &velocity, size, spin(), 0.0f, 1.0f, 15, kDustLife);
}

void* CreateEffect(QTask*, void* context) {
    const auto* r = static_cast<const EffectCreateRequest*>(context);
    const auto* p = r ? static_cast<const GunShotEffectParameters*>(r->pParameters) : nullptr;
    if (!p || !r->ptHit) return nullptr;
    const TraceLinesResult* hit = r->ptHit;
    QTask* object = hit->ptHitObject;
    const bool isBoned = IsOfType(object, BoneDynCubeObj_GetQTaskType());
    // Boned objects never get sparks or dust, though they can still get a hole.
    if (p->isSpark && !isBoned) Sparks(hit, p, &r->vVector);
    // Water gets only the splash: the return skips the hole and the dust. nValueB carries a
    // float's bits.
    if (IsOfType(object, Water_GetQTaskType())) {
        Water_GunShotEffect(&hit->vHitPoint, hit, std::bit_cast<float>(r->nValueB), p->ptFirstTexture, 0, 0);
        return nullptr;
    }
    if (object) BulletHole(r, p);
    if (p->isDust && !isBoned) Dust(r);
    return nullptr;
}

}  // namespace

QTask* GunShotEffect_GetEffectsContainer() {
    GunShotEffectModule& m = GunShotEffect_t;
    // Returns the container while its reference still resolves; a dangling reference is freed and
    // a new container made under the level's dynamic task.
    if (QTask* c = m.ptContainer ? QReference_GetQTask(m.ptContainer) : nullptr) return c;
    if (m.ptContainer) QTask_DeleteQTaskRef(m.ptContainer);
    m.ptContainer = nullptr;
    QTask* dynamic = Level_GetDynamicQTask();
    QTask* c = dynamic ? Container_New(dynamic) : nullptr;
    if (c) m.ptContainer = QTask_NewQTaskRef(c);
    return c;
}

void GunShotEffect_DeleteEffectsContainer() {
    GunShotEffectModule& m = GunShotEffect_t;
    if (!m.ptContainer) return;
    // The container task is deleted before its reference is released.
    if (QTask* c = QReference_GetQTask(m.ptContainer)) QTask_Delete(c);
    QTask_DeleteQTaskRef(m.ptContainer);
    m.ptContainer = nullptr;
}

void GunShotEffect_Open() {
    GunShotEffectModule& m = GunShotEffect_t;
    m.eType = QTask_NewQTaskType("GunShotEffect", sizeof(QTask), QTask_GetBaseQTaskType(), 0);
    QTask_LinkQTaskEventHandlerFn(m.eType, GameMaterial_GetGetEffectParametersSizeQTaskEvent(), GetSize);
    QTask_LinkQTaskEventHandlerFn(m.eType, GameMaterial_GetParseEffectParametersQTaskEvent(), Parse);
    QTask_LinkQTaskEventHandlerFn(m.eType, GameMaterial_GetCreateEffectQTaskEvent(), CreateEffect);
    Script_RegisterConst(kConst, m.eType);
    m.ptDust = GameFunctions_RegisterGameSprite("concrete1.spr");
    GameFunctions_RegisterGameSprite("concrete2.spr");
    Random_InitState(&m.tRandom);
}

void GunShotEffect_Close() {
    // The container goes before the type and sprite state are reset.
    GunShotEffect_DeleteEffectsContainer();
    GunShotEffectModule& m = GunShotEffect_t;
    Symbol* symbol = nullptr;
    if (Symbol_Find(kConst, &symbol)) Script_RemoveSymbol(kConst);
    if (m.eType != QTASK_TYPE_UNDEFINED) QTask_DeleteQTaskType(m.eType);
    // Resetting the module makes eType undefined again, so IsOfType matches nothing until the next
    // Open.
    m = GunShotEffectModule{};
}

QTaskType GunShotEffect_GetQTaskType() { return GunShotEffect_t.eType; }
