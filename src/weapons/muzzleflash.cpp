/*
 * Muzzle flashes, as a task type derived from PolyListDynCubeObj and drawn from the world's manual
 * list instead of the cube tree. MuzzleFlash_New creates one under a weapon handler. Create copies
 * the textures and size, then calls MuzzleFlash_Update to place the flash at the weapon part's
 * muzzle vertex and register it. On each draw, Enter follows the weapon again and rebuilds up to
 * two quads, weighted by MuzzleFlash_GetWeights, as four polygons that point into the flash's own
 * quad storage. Run fades and grows the flash after its first draw and deletes it when its
 * brightness runs out.
 */
#include "weapons/muzzleflash.h"

#include <algorithm>
#include <cmath>

#include "level/flowclock.h"
#include "world/gamefunctions.h"
#include "models/modelobj.h"
#include "models/rigiddyncubeobj.h"
#include "presentation/transcontext.h"
#include "weapons/weapon.h"
#include "world/dyncubeobj.h"
#include "world/world.h"

namespace {

constexpr float kUnitsPerMetre = 4096.0f;

struct MuzzleFlashModule {
    QTaskType eType = QTASK_TYPE_UNDEFINED;
};
MuzzleFlashModule MuzzleFlash_t;

struct NewArgs {
    GameTextureItem* ptFront;
    GameTextureItem* ptSide;
    float fSize;
    int32_t nVariant;
};

MuzzleFlash* AsFlash(QTask* task) { return reinterpret_cast<MuzzleFlash*>(task); }

// Returns column 0, 1 or 2 of the matrix; any other index gives column 2.
Real32x3 Column(const Real32x9& m, int32_t c) {
    return c == 0 ? Real32x3{m.m00, m.m10, m.m20} : c == 1 ? Real32x3{m.m01, m.m11, m.m21} : Real32x3{m.m02, m.m12, m.m22};
}
Real32x3 Scaled(const Real32x3& v, float s) { return Real32x3{v.x * s, v.y * s, v.z * s}; }
Real32x3 Sum(const Real32x3& a, const Real32x3& b) { return Real32x3{a.x + b.x, a.y + b.y, a.z + b.z}; }

// The quad's corners are the centre plus and minus the two half axes.
void SetQuad(MuzzleFlashQuad* q, const Real32x3& centre, const Real32x3& u, const Real32x3& v,
             const Real32x3& normal) {
    // Corners go -u-v, +u-v, +u+v, -u+v around the quad. With u=(1,0,0), v=(0,0,1) and centre 0
    // they are (-1,0,-1), (1,0,-1), (1,0,1) and (-1,0,1).
    q->avCorner[0] = Sum(centre, Sum(Scaled(u, -1.0f), Scaled(v, -1.0f)));
    q->avCorner[1] = Sum(centre, Sum(u, Scaled(v, -1.0f)));
    q->avCorner[2] = Sum(centre, Sum(u, v));
    q->avCorner[3] = Sum(centre, Sum(Scaled(u, -1.0f), v));
    for (Real32x3& n : q->avNormal) n = normal;
}

// The colour is rgb times brightness times weight, so brightness 0.7 and weight 0.5 give 0.35 per
// channel. The quad becomes polygons index and index+1, as triangles 0-1-2 and 0-2-3, with UVs
// (0,0), (1,0), (1,1) and (0,1) on corners 0 to 3. The polygons hold pointers into the quad, so it
// must live in the flash.
void SetPolygons(MuzzleFlash* f, int32_t index, MuzzleFlashQuad* q, GameTextureItem* texture, float weight) {
    const float light = f->afColour[3] * weight;
    q->vColour = Real32x3{f->afColour[0] * light, f->afColour[1] * light, f->afColour[2] * light};
    q->fAlpha = 1.0f;
    constexpr int32_t kCorners[2][3] = {{0, 1, 2}, {0, 2, 3}};
    constexpr float kU[4] = {0.0f, 1.0f, 1.0f, 0.0f};
    constexpr float kV[4] = {0.0f, 0.0f, 1.0f, 1.0f};
    for (int32_t p = 0; p < 2; ++p) {
        PolyListPolygon& poly = f->atPolygon[index + p];
        poly = PolyListPolygon{};
        for (int32_t i = 0; i < 3; ++i) {
            const int32_t c = kCorners[p][i];
            poly.aptVertex[i] = &q->avCorner[c];
            poly.aptColour[i] = &q->vColour;
            poly.afU[i] = kU[c];
            poly.afV[i] = kV[c];
            poly.afAlpha[i] = q->fAlpha;
        }
        poly.ptTexture = texture ? &texture->tTexture : nullptr;
    }
}

// The owner chain is asked for the weapon part of the flash's variant.
QTask* WeaponObject(QTask* flash) {
    const QTaskEvent e = Weapon_GetGetWeaponObjectQTaskEvent();
    if (e == QTASK_EVENT_NULL) return nullptr;
    // The first owner up the chain with a handler for the event answers for nVariant. Its answer
    // is returned even when null, without asking further up.
    for (QTask* t = flash->ptParent; t; t = t->ptParent) {
        if (!QTask_GetHandler(e, t->nType).pfContext) continue;
        WeaponObjectRequest request{};
        request.nIndex = AsFlash(flash)->nVariant;
        QTask_TriggerQTaskEvent(t, e, &request);
        return request.ptObject;
    }
    return nullptr;
}

// The context may be null, which gives no textures, zero size and variant 0. Colour and brightness
// all start at 1.
void* Create(QTask* task, void* context) {
    const auto* a = static_cast<const NewArgs*>(context);
    MuzzleFlash* f = AsFlash(task);
    World_InitDynCubeObj(task);
    PolyListDynCubeObj& p = f->tPolyList;
    f->ptWorld = World_ptActiveWorld;
    p.ptWorld = f->ptWorld;
    p.ptPolygons = f->atPolygon;
    p.nPolygons = 0;
    p.isNormalView = 1;
    p.mOrientation = Real32x9{1, 0, 0, 0, 1, 0, 0, 0, 1, 0};
    for (float& c : f->afColour) c = 1.0f;
    f->ptFront = a ? a->ptFront : nullptr;
    f->ptSide = a ? a->ptSide : nullptr;
    f->fSize = f->fSize2 = a ? a->fSize : 0.0f;
    f->nVariant = a ? a->nVariant : 0;
    f->isDrawn = 0;
    f->isModelDisplayed = 1;
    f->mOrientation = Real32x9{1, 0, 0, 0, 1, 0, 0, 0, 1, 0};
    // The flash is placed and put on the world's manual list at once, so it can be drawn from its
    // first frame.
    MuzzleFlash_Update(task, 1);
    return nullptr;
}

void* Delete(QTask* task) {
    MuzzleFlash* f = AsFlash(task);
    // Leaves the manual list before the base delete, so the world keeps no pointer to the flash.
    if (f->tPolyList.isManual && f->ptWorld) World_RemoveManualObj(f->ptWorld, task);
    f->tPolyList.isManual = 0;
    QTask_TriggerBaseHandlerNoContext(task, MuzzleFlash_t.eType, QTASK_EVENT_DELETE);
    return nullptr;
}

// Fades once drawn: 1.0, 0.7, 0.4, 0.1, gone.
void* Run(QTask* task) {
    MuzzleFlash* f = AsFlash(task);
    // Fading starts only after Enter has drawn the flash once. Each run also adds 0.02 to the
    // size, so the quads grow as they fade.
    if (!f->isDrawn) return nullptr;
    f->afColour[3] -= MUZZLEFLASH_FADE;
    f->fSize += MUZZLEFLASH_GROWTH;
    if (f->afColour[3] <= 0.0f) QTask_Delete(task);
    return nullptr;
}

void* Enter(QTask* task, void* context) {
    MuzzleFlash* f = AsFlash(task);
    f->isDrawn = 1;
    // Follows the weapon again without registering. Counting starts at zero polygons, so a flash
    // with no front texture draws nothing.
    MuzzleFlash_Update(task, 0);
    f->tPolyList.nPolygons = 0;
    if (!f->ptFront) return nullptr;
    const TransContext& camera = TransContext_tActiveTransContext;
    // The view axis is the camera matrix's third row. The flash's axes are the weapon's columns,
    // with the barrel in column 1.
    const Real32x3 view{camera.mCamera.m20, camera.mCamera.m21, camera.mCamera.m22};
    const Real32x3 right = Column(f->mOrientation, 0);
    const Real32x3 barrel = Column(f->mOrientation, 1);
    const Real32x3 up = Column(f->mOrientation, 2);
    float front = 0.0f, side = 0.0f;
    MuzzleFlash_GetWeights(f, Real32x3_DotProduct(&barrel, &view), &front, &side);
    const float s = f->fSize * kUnitsPerMetre;
    int32_t n = 0;
    if (front > 0.0f) {
        // The front quad faces back down the barrel. Its half size is 1.25 s while the weapon
        // model is displayed and s otherwise.
        const float half = f->isModelDisplayed ? s * 1.25f : s;
        SetQuad(&f->tFront, Real32x3{0, 0, 0}, Scaled(right, half), Scaled(up, half), Scaled(barrel, -1.0f));
        SetPolygons(f, n, &f->tFront, f->ptFront, front);
        n += 2;
    }
    if (side > 0.0f) {
        // Turned about the barrel to face the camera.
        Real32x3 across{barrel.y * view.z - barrel.z * view.y, barrel.z * view.x - barrel.x * view.z,
                        barrel.x * view.y - barrel.y * view.x};
        const float length = std::sqrt(Real32x3_DotProduct(&across, &across));
        // When the barrel lies along the view axis the cross product is zero, and the up axis is
        // used instead.
        across = length > 0.0f ? Scaled(across, 1.0f / length) : up;
        const Real32x3 normal{barrel.y * across.z - barrel.z * across.y, barrel.z * across.x - barrel.x * across.z,
                              barrel.x * across.y - barrel.y * across.x};
        // The side quad lies along the barrel, centred 1.5 s out with a half length of 2 s. It
        // spans -0.5 s to 3.5 s along the barrel and s to either side across it.
        SetQuad(&f->tSide, Scaled(barrel, 1.5f * s), Scaled(barrel, 2.0f * s), Scaled(across, s), normal);
        SetPolygons(f, n, &f->tSide, f->ptSide, side);
        n += 2;
    }
    f->tPolyList.nPolygons = n;
    // The base enter runs only when there is something to draw.
    if (n > 0) QTask_TriggerBaseHandler(task, MuzzleFlash_t.eType, QTASK_EVENT_ENTER, context);
    return nullptr;
}

// Taken out of the cube tree: the flash goes.
void* Remove(QTask* task, void*) {
    QTask_Delete(task);
    return nullptr;
}

}  // namespace

void MuzzleFlash_GetWeights(const MuzzleFlash* flash, float e, float* front, float* side) {
    // Without a side texture the front takes the full weight. Otherwise front is 1.5 e² - 0.25
    // clamped to 0..1: e=1 gives 1, and e=0.6 gives 0.29 with side 0.71. Any |e| below about 0.41
    // gives all side, and the sign of e does not matter.
    if (!flash->ptSide) {
        *front = 1.0f;
        *side = 0.0f;
        return;
    }
    *front = std::clamp(1.5f * e * e - 0.25f, 0.0f, 1.0f);
    *side = 1.0f - *front;
}

void MuzzleFlash_Update(QTask* flash, int32_t isRegister) {
    MuzzleFlash* f = AsFlash(flash);
    QTask* weapon = WeaponObject(flash);
    // With no weapon part, or one not derived from a rigid dyn cube object, the flash keeps its
    // last pose. On Create it then stays off the manual list.
    if (!weapon || !QTask_IsQTaskTypeDerived(weapon->nType, RigidDynCubeObj_GetQTaskType())) return;
    const ModelObj* o = ModelObj_Get(weapon);
    f->mOrientation = o->mOrientation;
    Real64x3 at{};
    // The muzzle is magic vertex 2 of the weapon part.
    RigidDynCubeObj_GetMagicVertexPos(weapon, 2, &at);
    if (const Real32x3* v = o->tAttach.ptParentVelocity) {
        // The position is moved on by the parent's velocity times draw delta times frequency /
        // 1000, so the flash keeps up with a moving owner.
        const double k = double(FlowClock_GetDrawDeltaTime()) * double(FlowClock_GetFrequency()) / 1000.0;
        at = Real64x3{at.x + v->x * k, at.y + v->y * k, at.z + v->z * k};
    }
    f->tPolyList.tDynCubeObj.tQObj.vPosition = at;
    f->tPolyList.tDynCubeObj.nDrawCallQueue = o->tDynCubeObj.nDrawCallQueue;
    f->isModelDisplayed = o->nRenderWord1;
    // Registers at most once, and isManual records it for Delete.
    if (isRegister && f->ptWorld && !f->tPolyList.isManual) {
        World_RegisterManualObj(f->ptWorld, flash);
        f->tPolyList.isManual = 1;
    }
}

void MuzzleFlash_Open() {
    MuzzleFlashModule& m = MuzzleFlash_t;
    m.eType = QTask_NewQTaskType("MuzzleFlash", sizeof(MuzzleFlash), PolyListDynCubeObj_GetQTaskType(), 0);
    QTask_LinkQTaskEventHandlerFn(m.eType, QTASK_EVENT_CREATE, Create);
    QTask_LinkQTaskEventHandlerNoContextFn(m.eType, QTASK_EVENT_DELETE, Delete);
    QTask_LinkQTaskEventHandlerNoContextFn(m.eType, QTASK_EVENT_RUN, Run);
    QTask_LinkQTaskEventHandlerFn(m.eType, QTASK_EVENT_ENTER, Enter);
    // Never put into the cube tree: it is drawn from the manual list.
    QTask_LinkQTaskEventHandlerFn(m.eType, DynCubeObj_GetRegisterQTaskEvent(), QTask_NullHandler);
    // Removal from the cube tree deletes the flash, since the Remove handler deletes it.
    QTask_LinkQTaskEventHandlerFn(m.eType, DynCubeObj_GetRemoveQTaskEvent(), Remove);
}

void MuzzleFlash_Close() {
    MuzzleFlashModule& m = MuzzleFlash_t;
    if (m.eType != QTASK_TYPE_UNDEFINED) QTask_DeleteQTaskType(m.eType);
    m = MuzzleFlashModule{};
}

QTaskType MuzzleFlash_GetQTaskType() { return MuzzleFlash_t.eType; }

QTask* MuzzleFlash_New(WeaponHandler* handler, GameTextureItem* front, GameTextureItem* side, float size,
                       int32_t variant) {
    // Returns null when both textures are missing, when there is no handler, or before
    // MuzzleFlash_Open.
    if ((!front && !side) || !handler || MuzzleFlash_t.eType == QTASK_TYPE_UNDEFINED) return nullptr;
    NewArgs args{front, side, size, variant};
    // Create copies the fields out of args, so the stack struct only has to outlive this call.
    return QTask_NewFn(&handler->tQTask, MuzzleFlash_t.eType, &args);
}
