/*
 * Defines the Gun fire type: a block of designer parameters edited through a shared parameter
 * list, plus handlers the fire-type framework calls. On fire, it triggers the configured
 * projectile type's create-projectile event once per bullet, spreading the aim when there are
 * several. It then sets the rounds used, the delay before the next shot and a random kick, alerts
 * the AI, shows the muzzle flash and casing, and plays the fire sound. Each gun owns a parameters
 * task for its projectile type; that task is rebuilt whenever the type in use differs from the
 * configured one, and deleted with the gun. Animation requests map fixed request kinds onto the
 * gun's animation texts, and set reload speeds from the configured reload time.
 */
#include "weapons/gun.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>

#include "ai/humanai.h"
#include "foundation/pc_appcontext.h"
#include "foundation/qreference.h"
#include "foundation/random.h"
#include "foundation/warninglog.h"
#include "level/gamestate.h"
#include "world/gamefunctions.h"
#include "level/level.h"
#include "level/parameterenumlist.h"
#include "level/parameterlist.h"
#include "level/tagitem.h"
#include "humans/human.h"
#include "humans/humanview.h"
#include "models/hierarchy.h"
#include "models/modelobj.h"
#include "models/rigiddyncubeobj.h"
#include "weapons/ammotype.h"
#include "weapons/firetype.h"
#include "weapons/guncasing.h"
#include "weapons/muzzleflash.h"
#include "weapons/weapon.h"
#include "weapons/weapontype.h"

namespace {

constexpr uint8_t kFlags = 5;
constexpr float kDegrees = REAL32_PI / 180.0f;
// Animation time units per second; Seconds divides an animation's nTotalTime by this.
constexpr float kAnimTicksPerSecond = 4800.0f;
constexpr float kVisualGunshotRange = 614400.0f;  // 150 m
// A loud shot makes the shooter's visibility ignore light effects for this many ticks, half a
// second at 30 ticks a second.
constexpr int32_t kLightTicks = 15;
constexpr float kCasingSpeed = 4096.0f / 15.0f;  // 2 m/s in units per tick

// The animation texts by kind: 1st-person fire, hold, release, reload start,
// hold, end, then the 3rd-person ones.
enum : int32_t { ANIM_1P_FIRE = 0, ANIM_1P_RELOAD = 3, ANIM_3P_FIRE = 6, ANIM_3P_RELOAD = 9 };
// Parameter-list labels for the azAnim entries, in the same index order as the enum above.
constexpr const char* kAnimLabels[GUN_ANIMS] = {
    "1st Person Fire Anim",         "1st Person Fire Hold Anim",   "1st Person Fire Release Anim",
    "1st Person Reload Start Anim", "1st Person Reload Hold Anim", "1st Person Reload End Anim",
    "3rd Person Fire Anim",         "3rd Person Fire Hold Anim",   "3rd Person Fire Release Anim",
    "3rd Person Reload Start Anim", "3rd Person Reload Hold Anim", "3rd Person Reload End Anim"};
// The weapon's own animation-table entries of the 3rd-person reload: standing, lying flat.
constexpr int32_t kTableReload[2][3] = {{79, 80, 81}, {122, 123, 124}};

// Holds the task type from FireType_NewType and the parameter list that GetList hands to every
// gun; Gun_Close clears both.
struct GunModule {
    QTaskType eType = QTASK_TYPE_UNDEFINED;
    ParameterList* ptList = nullptr;
};
GunModule Gun_t;

Gun* AsGun(QTask* task) { return reinterpret_cast<Gun*>(task); }

// A projectile type counts only if it is valid and has a create-projectile handler. For any other
// type Fire returns before doing anything, sound included.
bool IsProjectileType(int32_t type) {
    return type != TASKTYPE_NONE && QTask_IsQTaskTypeValid(type) &&
           QTask_GetHandler(Weapon_GetCreateProjectileQTaskEvent(), QTaskType(type)).pfContext;
}

void DeleteProjectileParameters(Gun* g) { WeaponType_DeleteParameters(&g->ptProjectileParameters); }

// Deletes the old parameters first, then marks the configured type as in use even when it is none
// or invalid, so UpdateInternalData does not retry until the type is edited again.
void CreateProjectileParameters(Gun* g) {
    DeleteProjectileParameters(g);
    g->eProjectileInUse = g->eProjectileType;
    if (g->eProjectileType != TASKTYPE_NONE && QTask_IsQTaskTypeValid(g->eProjectileType))
        g->ptProjectileParameters = WeaponType_CreateParameters(QTaskType(g->eProjectileType), &g->tQTask);
}

void* Create(QTask* task, void*) {
    Gun* g = AsGun(task);
    // Zeroes everything after the QTask header, then sets defaults. Counts and rate start at 1 so
    // the fire delay and the reload sum have usable values.
    std::memset(reinterpret_cast<char*>(g) + sizeof(QTask), 0, sizeof(Gun) - sizeof(QTask));
    g->iAmmoType = AMMO_ID_UNDEFINED;
    g->eAmmoDisplayType = 1;
    g->nBulletsPerRound = 1;
    g->nRoundsPerClip = 1;
    g->nRoundsPerMinute = 1;
    g->fEffectiveRange = 100.0f;
    g->fReloadTime = 1.0f;
    g->fMuzzleVelocity = 1.0f;
    g->fFlashSize = 0.25f;
    g->fKickFloor = 1.0f;
    g->fKickAttackTime = 5.0f;
    g->fKickAcceleration = 2.0f;
    g->fKickDamping = 0.2f;
    g->fCrosshairDamping = 0.2f;
    g->eProjectileType = TASKTYPE_NONE;
    // 409600 units is 100 metres at 4096 units per metre.
    g->fAIDetectionRange = 409600.0f;
    g->eProjectileInUse = TASKTYPE_NONE;
    return nullptr;
}

void* Delete(QTask* task) {
    DeleteProjectileParameters(AsGun(task));
    return nullptr;
}

void* UpdateAfterLoad(QTask* task) {
    // After a load, the projectile parameters are rebuilt from the projectile type that was
    // loaded.
    CreateProjectileParameters(AsGun(task));
    return nullptr;
}

void* GetList(QTask*, void* context) {
    *static_cast<ParameterList**>(context) = Gun_t.ptList;
    return nullptr;
}

// Copies at most the field's size, and at most 32 bytes, into a zeroed buffer, so the name is
// terminated even when the field is full. An empty name gives no texture.
GameTextureItem* Texture(const char* name, size_t size) {
    if (!name[0]) return nullptr;
    char text[33]{};
    std::memcpy(text, name, std::min(size, sizeof text - 1));
    return GameFunctions_RegisterGameTexture(text);
}

void* UpdateInternalData(QTask* task, void* context) {
    Gun* g = AsGun(task);
    // context, when given, points to an int that is nonzero while loading.
    const bool isLoading = context && *static_cast<const int32_t*>(context) != 0;
    // The delay divides by the rate: a rate below 1 is read as 1.
    if (g->nRoundsPerMinute < 1) {
        WarningLog_Warning("Gun: \"Rounds Per Minute\" %d below 1 read as 1\n", g->nRoundsPerMinute);
        g->nRoundsPerMinute = 1;
    }
    g->ptFlashFront = Texture(g->zFlashFrontSprite, sizeof g->zFlashFrontSprite);
    g->ptFlashSide = Texture(g->zFlashSideSprite, sizeof g->zFlashSideSprite);
    // An edited projectile type takes effect at once; a loaded gun's waits for
    // its tag items, read after the load.
    if (!isLoading && g->eProjectileType != g->eProjectileInUse) CreateProjectileParameters(g);
    return nullptr;
}

void* CreateParameters(QTask*, void* context) {
    auto* c = static_cast<WeaponTypeCreateParametersContext*>(context);
    c->ptCreated = QTask_NewFn(c->ptParent, Gun_t.eType, nullptr);
    // The new parameters task gets its own projectile parameters at once, instead of waiting for
    // an update.
    if (c->ptCreated) CreateProjectileParameters(AsGun(c->ptCreated));
    return nullptr;
}

// The animation of the text, or null when the text is empty or not found.
Anim* AnimOf(Hierarchy* hierarchy, const char* name) {
    return hierarchy && name[0] ? Hierarchy_GetAnim(hierarchy, name) : nullptr;
}

// A null animation counts as 0 seconds.
float Seconds(const Anim* anim) { return anim ? float(anim->nTotalTime) / kAnimTicksPerSecond : 0.0f; }

// Speed of a reload sequence so that it lasts "Reload Time (In Seconds)".
float ReloadSpeed(const Gun* g, const Anim* start, const Anim* hold, const Anim* end, bool isHoldCounted) {
    // Totals the start, plus the hold once per round after the first and the end when counted. For
    // example, start 1 s, hold 0.5 s, end 1 s and 5 rounds per clip give 1 + 0.5×4 + 1 = 4 s; a 2
    // s reload time then plays at speed 2. A reload time of 0 or less plays at speed 1.
    float total = Seconds(start);
    if (isHoldCounted) total += Seconds(hold) * float(g->nRoundsPerClip - 1) + Seconds(end);
    return g->fReloadTime > 0.0f ? total / g->fReloadTime : 1.0f;
}

// Kinds 4 to 6 are 1st-person fire, 17 to 19 3rd-person fire, 7 to 9 the 1st-person reload steps,
// and 20 to 25 the 3rd-person reload steps for two poses; any other kind leaves the request
// untouched. Only the start step of a gun without a 1st-person hold text times the start alone.
void* GetAnim(QTask*, void* context) {
    auto* r = static_cast<WeaponAnimRequest*>(context);
    Gun* g = r->ptParameters ? AsGun(r->ptParameters) : nullptr;
    if (!g || !r->ptHierarchy) return nullptr;
    Hierarchy* hy = r->ptHierarchy;
    const int32_t kind = r->eKind;
    const bool hasHold = g->azAnim[ANIM_1P_RELOAD + 1][0] != 0;
    if (kind >= 4 && kind <= 6) {
        r->ptResult = AnimOf(hy, g->azAnim[ANIM_1P_FIRE + kind - 4]);
    } else if (kind >= 17 && kind <= 19) {
        r->ptResult = AnimOf(hy, g->azAnim[ANIM_3P_FIRE + kind - 17]);
    } else if (kind >= 7 && kind <= 9) {
        Anim* a[3];
        for (int32_t i = 0; i < 3; ++i) a[i] = AnimOf(hy, g->azAnim[ANIM_1P_RELOAD + i]);
        r->fSpeed = ReloadSpeed(g, a[0], a[1], a[2], kind != 7 || hasHold);
        r->ptResult = a[kind - 7];
    } else if (kind >= 20 && kind <= 25) {
        // For example, kind 24 gives pose 1 (lying flat) and step 1, which reads table entry 123.
        const int32_t pose = kind >= 23 ? 1 : 0;
        const int32_t step = (kind - 20) % 3;
        // With a weapon type, the 3rd-person reload comes from that type's animation table; the
        // gun's own texts are used only without one.
        if (r->ptWeaponType) {
            Anim* a[3];
            for (int32_t i = 0; i < 3; ++i)
                a[i] = WeaponType_GetAnimHeaderFromWeaponTypeAnim(r->ptWeaponType, hy, kTableReload[pose][i]);
            r->fSpeed = ReloadSpeed(g, a[0], a[1], a[2], step != 0 || hasHold);
            r->ptResult = a[step];
        } else {
            r->ptResult = AnimOf(hy, g->azAnim[ANIM_3P_RELOAD + step]);
        }
    }
    return nullptr;
}

void* GetAmmoInfo(QTask*, void* context) {
    auto* e = static_cast<WeaponTypeAmmoInfoEntry*>(context);
    const Gun* g = e->ptParameters ? AsGun(e->ptParameters) : nullptr;
    if (!g) return nullptr;
    // Rounds per shot is always 1 here, whatever isCountBulletsAsRounds says; bullets per round
    // are reported separately.
    e->ptAmmoType = AmmoType_GetAmmoTypeFromID(g->iAmmoType);
    e->nRoundsPerShot = 1;
    e->nBulletsPerRound = g->nBulletsPerRound;
    e->nRoundsPerClip = g->nRoundsPerClip;
    return nullptr;
}

// Draws from the game state's random state, so every draw advances that shared sequence.
float Draw() { return Random_GetRandomNumberReal32(GameState_GetRandomState()); }

Real32x3 Unit(Real32x3 v) {
    const float len = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    // A zero-length vector is returned unchanged instead of being divided by zero.
    return len > 0.0f ? Real32x3{v.x / len, v.y / len, v.z / len} : v;
}

// The saved aim turned to a random direction inside the spread cone.
void Spread(Real32x9* out, const Real32x9& m, float spread) {
    // Picks an angle around the forward axis and a radial offset up to tan(spread), and builds the
    // direction in the aim's frame with forward as y. It then turns that into world space and
    // rebuilds right and up by cross products with the aim's up axis. For example, a spread of 5
    // degrees allows an offset up to about 0.087.
    const float a = Draw() * 2.0f * REAL32_PI;
    const float s = std::tan(spread * kDegrees) * Draw();
    const Real32x3 d = Unit(Real32x3{std::sin(a) * s, 1.0f, std::cos(a) * s});
    Real32x3 f;
    Real32x9_MulReal32x3(&f, &m, &d);
    const Real32x3 u{m.m02, m.m12, m.m22};
    Real32x3 r, up;
    Real32x3_CrossProduct(&r, &f, &u);
    Real32x3_CrossProduct(&up, &r, &f);
    r = Unit(r);
    f = Unit(f);
    up = Unit(up);
    *out = Real32x9{r.x, f.x, up.x, r.y, f.y, up.y, r.z, f.z, up.z, m.nOperations};
}

// Computes raw = r×(hi−lo)−|lo|, clamps it to [lo, hi] and scales it by factor. For example, lo
// −2, hi 2 and r 0.75 give raw 3 − 2 = 1, and factor 0.5 makes that 0.5.
float Kick(float lo, float hi, float factor) {
    const float raw = Draw() * (hi - lo) - std::fabs(lo);
    return factor * std::min(std::max(raw, lo), hi);
}

// Sends up to three AI events from the muzzle position, all pointing along the aim's forward axis
// scaled to the effective range. The visual gunshot, with its fixed 150 m range, goes out only
// when the detection range is above GUN_SILENCED_RANGE; both gunshot events go out every time with
// the gun's detection range.
void SendNoise(WeaponFireContext* c, const Gun* g, QTask* op) {
    const Real32x9& o = c->tOrientation;
    const float reach = g->fEffectiveRange * 4096.0f;
    const Real32x3 shot{o.m01 * reach, o.m11 * reach, o.m21 * reach};
    const bool isLoud = g->fAIDetectionRange > GUN_SILENCED_RANGE;
    const struct {
        int32_t eType, nFlags;
        float fRange;
        bool isSent;
    } events[] = {
        {AIEVENT_VISUAL_GUNSHOT, 0x2C2, kVisualGunshotRange, isLoud},
        {AIEVENT_GUNSHOT, 0x442, g->fAIDetectionRange, true},
        {AIEVENT_FRIENDLY_GUNSHOT, 0x522, g->fAIDetectionRange, true},
    };
    for (const auto& e : events) {
        if (!e.isSent) continue;
        const Real64x3 position = c->vPosition;
        HumanAIEventInfo info{};
        info.eType = e.eType;
        info.iTeam = Weapon_GetTeam(c->ptHandler);
        info.nFlags = e.nFlags;
        info.fRange = e.fRange;
        info.pvPosition = &position;
        info.vDirection = shot;
        info.ptRelated = &c->ptHandler->tQTask;
        info.ptSource = op;
        HumanAI_SendEvent(&info);
    }
    if (op && isLoud) Human_SetIgnoreLightEffectOnVisibilityTimer(op, kLightTicks);
}

// Flash and casing, where drawing happens and the shooter does not look down a scope.
void ShowShot(WeaponFireContext* c, const Gun* g, QTask* op, QTask* weaponObject, int32_t index) {
    // Nothing is shown on a dedicated server or without a weapon object, and a zoomed view hides
    // both flash and casing. The flash variant follows the index parity.
    if (AppContext_GetServerDedicatedState() || !weaponObject) return;
    const HumanView* view = op && Human_Get(op)->ptHumanView ? HumanView_Get(Human_Get(op)->ptHumanView) : nullptr;
    if (view && view->isZoomMode) return;
    MuzzleFlash_New(c->ptHandler, g->ptFlashFront, g->ptFlashSide, g->fFlashSize, index % 2);
    if (!g->zCasingModel[0] || !op) return;
    Real64x3 at;
    RigidDynCubeObj_GetMagicVertexPos(weaponObject, 3, &at);
    // k runs from −10 to 9, so the casing leaves at 20 to 39 degrees for a WEAPONTYPE_GUN weapon
    // and 50 to 69 otherwise, in the weapon's frame. Only the WEAPONTYPE_GUN case also gets a y
    // component.
    const int32_t k = int32_t(Random_GetRandomNumberBelowLimit(GameState_GetRandomState(), 20)) - 10;
    const bool isRifle = c->ptWeaponType && c->ptWeaponType->eWeaponType == WEAPONTYPE_GUN;
    const float angle = float(k + (isRifle ? 30 : 60)) * kDegrees;
    const Real32x3 local{std::cos(angle) * kCasingSpeed, isRifle ? kCasingSpeed : 0.0f, std::sin(angle) * kCasingSpeed};
    const ModelObj* model = ModelObj_Get(weaponObject);
    Real32x3 velocity;
    Real32x9_MulReal32x3(&velocity, &model->mOrientation, &local);
    // One extra byte keeps the copied name terminated even when the field is full.
    char name[sizeof g->zCasingModel + 1]{};
    std::memcpy(name, g->zCasingModel, sizeof g->zCasingModel);
    GunCasing_New(Level_GetDynamicQTask(), &at, &velocity, &model->mOrientation, name, model->isVisible ? 0 : 1);
}

void PlayFireSound(WeaponFireContext* c, const Gun* g) {
    // Plays only on the first tick of a press. For a looped mode whose rounds in succession differ
    // from the clip size, it queues sound 1 until the mode's stop time and then sound 2. Otherwise
    // it plays sound 1 once, and the looped case where the counts match gets sound 2 from Release.
    if (c->nTicksHeld != 0) return;
    const int32_t m = std::clamp(Weapon_GetActiveFireMode(c->ptHandler), 0, GUN_FIRE_MODES - 1);
    char first[33]{}, second[33]{};
    std::memcpy(first, g->azFireSound1[m], 32);
    std::memcpy(second, g->zFireSound2, 32);
    const WeaponType* type = c->ptWeaponType;
    if (g->aisFireSoundLooped[m] && type && type->anFiremodeRoundsInSuccession[m] != g->nRoundsPerClip) {
        Weapon_ClearSoundSequence(c->ptHandler);
        Weapon_AddSoundToSoundSequence(c->ptHandler, first, type->afFiremodeFiresoundStopTime[m]);
        Weapon_AddSoundToSoundSequence(c->ptHandler, second, -1.0f);
    } else {
        Weapon_PlaySound(c->ptHandler, 0, first);
    }
}

// Returns the ammo in the clip of the last used slot, with the slot clamped into range; 0 without
// a weapon item.
int32_t ClipOfFiredSlot(WeaponHandler* h, WeaponType* type) {
    const WeaponItem* item = type ? Weapon_GetWeaponTypeItemFromWeaponType(h, type) : nullptr;
    const int32_t slot = std::clamp(h->iLastSlot, 0, WEAPON_SLOTS - 1);
    return item ? item->anClip[slot] : 0;
}

void* Fire(QTask*, void* context) {
    auto* c = static_cast<WeaponFireContext*>(context);
    Gun* g = c && c->ptParameters && c->ptHandler ? AsGun(c->ptParameters) : nullptr;
    if (!g) return nullptr;
    WeaponHandler* h = c->ptHandler;
    QTask* op = Weapon_GetHumanOperator(h);
    if (!IsProjectileType(g->eProjectileType)) return nullptr;

    int32_t n = g->nBulletsPerRound;
    // When bullets count as rounds, a short clip caps the bullets: 8 per round with 3 left fires
    // 3. With 0 left, none fire, but the delay, kick, noise, flash and sound below still run.
    if (g->isCountBulletsAsRounds) n = std::min(n, ClipOfFiredSlot(h, c->ptWeaponType));
    // Keeps the unspread aim, so each bullet spreads from the same direction and the context gets
    // that aim back after the loop.
    const Real32x9 aim = c->tOrientation;
    ProjectileRequest r{};
    r.ptTarget = op ? Human_GetTarget(op) : nullptr;
    r.ptOperator = op;
    r.ptHandler = h;
    r.ptOwner = c->ptOwner;
    r.pvPosition = &c->vPosition;
    r.pmAim = &c->tOrientation;
    r.pmOrientation = &c->tOrientation;
    r.fSpeed = g->fMuzzleVelocity;
    r.fRange = g->fEffectiveRange;
    r.nTicksHeld = c->nTicksHeld;
    r.ptWeaponType = c->ptWeaponType;
    r.ptAmmoType = AmmoType_GetAmmoTypeFromID(g->iAmmoType);
    r.ptParameters = QReference_GetQTask(g->ptProjectileParameters);
    r.nFireTimeStamp = c->nFireTimeStamp;
    const QTaskEvent create = Weapon_GetCreateProjectileQTaskEvent();
    for (int32_t i = 0; i < n; ++i) {
        // A single bullet keeps the exact aim; with two or more, each bullet gets its own spread.
        if (n >= 2) Spread(&c->tOrientation, aim, g->fSpread);
        QTask_QTaskTypeTriggerQTaskEvent(QTaskType(g->eProjectileType), create, &r);
    }
    c->tOrientation = aim;

    // Without counting bullets as rounds, one round is used however many bullets fired.
    c->nRoundsUsed = g->isCountBulletsAsRounds ? n : 1;
    // 1800 / rate rounded to the nearest tick, halves up, in whole numbers:
    // the float form lands a hair under the half at 400 under the build's rounding.
    const int64_t rate = std::max(g->nRoundsPerMinute, 1);
    // For example, rate 400 gives (3600+400)/800 = 5 ticks for 4.5, and rate 600 gives 4200/1200 =
    // 3.
    c->nDelayTicks = int32_t((2 * 1800 + rate) / (2 * rate));

    // Kick grows with shots in succession: share reaches 1 after fKickAttackTime shots, and factor
    // = floor + share^acceleration, kept within 0 to 1. For example, floor 0.2, attack 5,
    // acceleration 2 and 2 shots give 0.2 + 0.4² = 0.36. With the default floor of 1 the factor is
    // always 1.
    const float share = std::min(1.0f, float(c->nShotsInSuccession) / g->fKickAttackTime);
    const float factor = std::clamp(g->fKickFloor + std::pow(share, g->fKickAcceleration), 0.0f, 1.0f);
    c->fKickAlpha = Kick(g->fMinAlphaKick, g->fMaxAlphaKick, factor);
    c->fKickGamma = Kick(g->fMinGammaKick, g->fMaxGammaKick, factor);
    c->fKickDamping = g->fKickDamping;
    c->fCrosshairDamping = g->fCrosshairDamping;

    SendNoise(c, g, op);
    // The parity of the total rounds fired picks which weapon object the owner is asked for and
    // which flash variant is shown.
    const int32_t index = h->nTotalRoundsFired % 2;
    WeaponObjectRequest object{nullptr, index, 0};
    if (c->ptOwner) QTask_TriggerQTaskEvent(c->ptOwner, Weapon_GetGetWeaponObjectQTaskEvent(), &object);
    ShowShot(c, g, op, object.ptObject, index);
    PlayFireSound(c, g);
    return nullptr;
}

// Plays sound 2 on release only for a looped mode whose rounds in succession equal the clip size,
// the one case PlayFireSound leaves without it.
void* Release(QTask*, void* context) {
    auto* c = static_cast<WeaponReleaseContext*>(context);
    const Gun* g = c && c->ptParameters && c->ptHandler ? AsGun(c->ptParameters) : nullptr;
    if (!g || !c->ptWeaponType) return nullptr;
    const int32_t m = std::clamp(Weapon_GetActiveFireMode(c->ptHandler), 0, GUN_FIRE_MODES - 1);
    if (g->aisFireSoundLooped[m] && c->ptWeaponType->anFiremodeRoundsInSuccession[m] == g->nRoundsPerClip) {
        char second[33]{};
        std::memcpy(second, g->zFireSound2, 32);
        Weapon_PlaySound(c->ptHandler, 0, second);
    }
    return nullptr;
}

// Each entry records a field offset inside Gun, a parameter type and a label, and each call's
// returned list replaces l.
ParameterList* BuildList() {
    const int32_t text32 = Level_GetParameterTypeString32();
    const int32_t real = Level_GetParameterTypeReal32();
    const int32_t whole = Level_GetParameterTypeint32();
    const int32_t flag = Level_GetParameterTypebool8();
    const int32_t degrees = Level_GetParameterTypeDegrees();
    const int32_t enumInt = ParameterEnumList_GetParameterTypeEnumListInt32();
    ParameterList* l = ParameterList_New(64);
    auto add = [&](size_t offset, int32_t type, const char* label, void* list = nullptr) {
        l = ParameterList_AddParameter(l, int32_t(offset), type, label, kFlags, list);
    };
    auto range = [&](size_t offset, int32_t type, const char* label, double lo, double hi) {
        l = ParameterList_AddParameterMinMax(l, int32_t(offset), type, label, kFlags, lo, hi);
    };
    add(offsetof(Gun, iAmmoType), enumInt, "AmmoType ID", AmmoType_GetAmmoEnumList());
    add(offsetof(Gun, eAmmoDisplayType), enumInt, "Ammo Display Type", WeaponType_GetAmmoDisplayTypeEnumList());
    add(offsetof(Gun, nBulletsPerRound), whole, "Bullets Per Round");
    add(offsetof(Gun, nRoundsPerClip), whole, "Rounds Per Clip");
    add(offsetof(Gun, nRoundsPerMinute), whole, "Rounds Per Minute");
    add(offsetof(Gun, fEffectiveRange), real, "Effective Range (Meters)");
    add(offsetof(Gun, fReloadTime), real, "Reload Time (In Seconds)");
    add(offsetof(Gun, fMuzzleVelocity), real, "Muzzle Velocity (m/s)");
    add(offsetof(Gun, zFlashFrontSprite), text32, "Muzzle flash front sprite");
    add(offsetof(Gun, zFlashSideSprite), text32, "Muzzle flash side sprite");
    range(offsetof(Gun, fFlashSize), real, "Muzzle flash size", 0.1, 1.0);
    add(offsetof(Gun, fMinAlphaKick), degrees, "Min Alpha Kickback (In Degress)");
    add(offsetof(Gun, fMaxAlphaKick), degrees, "Max Alpha Kickback (In Degress)");
    add(offsetof(Gun, fMinGammaKick), degrees, "Min Gamma Kickback (In Degress)");
    add(offsetof(Gun, fMaxGammaKick), degrees, "Max Gamma Kickback (In Degress)");
    range(offsetof(Gun, fKickFloor), real, "Kickback factor floor", 0.0, 1.0);
    range(offsetof(Gun, fKickAttackTime), real, "Kickback factor attack time", 1.0, 100.0);
    range(offsetof(Gun, fKickAcceleration), real, "Kickback factor acceleration", 1.0, 20.0);
    range(offsetof(Gun, fKickDamping), real, "Kickback damping factor", 0.0, 1.0);
    range(offsetof(Gun, fCrosshairDamping), real, "Crosshair damping factor", 0.0, 1.0);
    add(offsetof(Gun, eProjectileType), enumInt, "Projectile TaskType", WeaponType_GetTaskTypeEnumList());
    add(offsetof(Gun, zCasingModel), text32, "Bullet casing model");
    // The animation texts are 32-byte fields laid back to back, so entry i sits at azAnim plus
    // 32×i.
    for (int32_t i = 0; i < GUN_ANIMS; ++i) add(offsetof(Gun, azAnim) + 32 * size_t(i), text32, kAnimLabels[i]);
    // Fire sound 1 and its looped flag are arrays with one element per fire mode, 32 bytes and 1
    // byte wide.
    l = ParameterList_AddParameterArray(l, int32_t(offsetof(Gun, azFireSound1)), text32, "Fire Sound 1", kFlags,
                                        nullptr, 32, GUN_FIRE_MODES);
    l = ParameterList_AddParameterArray(l, int32_t(offsetof(Gun, aisFireSoundLooped)), flag,
                                        "Play Fire Sound Looped", kFlags, nullptr, 1, GUN_FIRE_MODES);
    add(offsetof(Gun, zFireSound2), text32, "Fire Sound 2");
    add(offsetof(Gun, fAIDetectionRange), ParameterEnumList_GetParameterTypeEnumListReal32(), "AI Detection Range",
        WeaponType_GetAIDetectionRangeEnumList());
    add(offsetof(Gun, isCountBulletsAsRounds), flag, "Count bullets per round as rounds");
    add(offsetof(Gun, fSpread), real, "Bullets per round Spread (In Degrees)");
    return l;
}

}  // namespace

// Creates the fire type with its handlers, then links delete, the after-load rebuild (only when
// the level provides that event) and a null handler for tag-item updates, and builds the parameter
// list last.
void Gun_Open() {
    GunModule& m = Gun_t;
    m.eType = FireType_NewType("Gun", sizeof(Gun), "TASKTYPE_GUN",
                               FireTypeHandlers{Create, GetList, UpdateInternalData, CreateParameters, GetAnim,
                                                GetAmmoInfo, Fire, Release});
    QTask_LinkQTaskEventHandlerNoContextFn(m.eType, QTASK_EVENT_DELETE, Delete);
    if (Level_GetUpdateInternalDataAfterLoadEvent() != QTASK_EVENT_NULL)
        QTask_LinkQTaskEventHandlerNoContextFn(m.eType, Level_GetUpdateInternalDataAfterLoadEvent(), UpdateAfterLoad);
    QTask_LinkQTaskEventHandlerFn(m.eType, TagItem_GetUpdateTagItemQTaskEvent(), QTask_NullHandler);
    m.ptList = BuildList();
}

void Gun_Close() {
    GunModule& m = Gun_t;
    // Hands the type and the list back to the fire-type framework, then clears the module.
    FireType_DeleteType(m.eType, "TASKTYPE_GUN", m.ptList);
    m = GunModule{};
}

QTaskType Gun_GetQTaskType() { return Gun_t.eType; }
