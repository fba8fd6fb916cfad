/*
 * Draws trails. Each trail is a task derived from DynCubeObj that holds a ring of fixed-size
 * items, each a point with velocity, acceleration, age and sprite; it is drawn as runs of sprites
 * between consecutive points. TrailDynCubeObj_Open makes a bounded table of trail types, which
 * NewType fills. TrailDynCubeObj_New copies one type's settings into a new trail, allocates
 * capacity slots of the rounded item size and registers the trail in the world. AddTrailItemEx
 * writes at the head. Run moves every item, grows the bounding box, drops dead items at the old
 * end and then calls the tick and sprite-find callbacks. Enter draws the segments.
 */
#include "presentation/effects/traildyncubeobj.h"

#include <cmath>
#include <cstring>

#include "foundation/memory.h"
#include "foundation/random.h"
#include "presentation/rendercontext.h"
#include "presentation/transcontext.h"
#include "presentation/viewport.h"
#include "world/world.h"

// Offsets added to a sample's age when choosing which sprites of a segment to draw, one for each
// step; filled once at Open.
float TrailDynCubeObj_avDitherValue[TRAIL_DITHER_VALUES];

namespace {

struct TrailModule {
    QTaskType eQTaskType = QTASK_TYPE_UNDEFINED;
    TrailType* ptTrailType = nullptr;
    int32_t nNumTrailTypes = 0;
    int32_t nMaxTrailTypes = 0;
    // One random state feeds the dither table, each item's age step and each random angle.
    Random tRandomState{};
};
TrailModule TrailDynCubeObj_t;

TrailDynCubeObjTask* Get(QTask* task) { return TrailDynCubeObj_Get(task); }

TrailItem* Slot(TrailDynCubeObjTask* t, int32_t slot) {
    // Slots lie nItemSize bytes apart, so an item may hold more bytes than a TrailItem record, up
    // to that size.
    return reinterpret_cast<TrailItem*>(t->ptItems + static_cast<size_t>(slot) * static_cast<size_t>(t->nItemSize));
}

TrailItem* Item(TrailDynCubeObjTask* t, int32_t i) {
    // Index 0 is the oldest item, nCount slots behind the head, and the double modulo keeps a
    // negative offset in range: with capacity 8, head 2 and count 5, item 0 is slot 5, and the
    // items run 5, 6, 7, 0, 1.
    return Slot(t, ((t->nHead - t->nCount + i) % t->nCapacity + t->nCapacity) % t->nCapacity);
}

// Drops the oldest item; true when that emptied a trail that then went.
bool DropOldest(QTask* task) {
    TrailDynCubeObjTask* t = Get(task);
    // Only the count shrinks; with the head fixed, Item 0 then names the next slot.
    if (t->nCount > 0) --t->nCount;
    if (t->nCount > 0 || !t->isDeleteWhenEmpty) return false;
    // The true result tells the caller the task is gone and must not be touched again.
    QTask_Delete(task);
    return true;
}

void Widen(TrailDynCubeObjTask* t, const Real64x3& p) {
    const double m = TRAIL_BOX;
    // The box grows only when a point passes an edge by more than the margin, and then it reaches
    // that point plus the margin; it never shrinks.
    if (p.x < t->tBoxMin.x - m) t->tBoxMin.x = p.x - m;
    if (p.y < t->tBoxMin.y - m) t->tBoxMin.y = p.y - m;
    if (p.z < t->tBoxMin.z - m) t->tBoxMin.z = p.z - m;
    if (p.x > t->tBoxMax.x + m) t->tBoxMax.x = p.x + m;
    if (p.y > t->tBoxMax.y + m) t->tBoxMax.y = p.y + m;
    if (p.z > t->tBoxMax.z + m) t->tBoxMax.z = p.z + m;
}

void* TrailDynCubeObj_RunHandler(QTask* task) {
    TrailDynCubeObjTask* t = Get(task);
    if (t->nCount == 0) return nullptr;
    for (int32_t i = 0; i < t->nCount; ++i) {
        TrailItem* item = Item(t, i);
        // Velocity takes the acceleration before the position moves.
        item->tVelocity.x += item->tAcceleration.x;
        item->tVelocity.y += item->tAcceleration.y;
        item->tVelocity.z += item->tAcceleration.z;
        item->tPos.x += item->tVelocity.x;
        item->tPos.y += item->tVelocity.y;
        item->tPos.z += item->tVelocity.z;
        Widen(t, item->tPos);
    }
    // The last dead item before a live one stays: it starts the first segment.
    while (t->nCount > 0 && !Item(t, 0)->isAlive && !(t->nCount >= 2 && Item(t, 1)->isAlive))
        if (DropOldest(task)) return nullptr;
    // The callbacks run after the drop, so an item they kill this tick stays until the next Run.
    if (t->pfTick) t->pfTick(task);
    if (t->pfSpritefind) t->pfSpritefind(task);
    ++t->nTick;
    return nullptr;
}

void* TrailDynCubeObj_DeleteHandler(QTask* task) {
    TrailDynCubeObjTask* t = Get(task);
    // Frees the item slots and takes the trail out of the world it was made in, if it had one.
    Mem_DeAllocFn(t->ptItems);
    t->ptItems = nullptr;
    t->nCount = 0;
    if (t->ptWorld) World_RemoveDynCubeObj(t->ptWorld, task);
    return nullptr;
}

Real32x3 ToView(const Real64x3& p) {
    const TransContext& tc = TransContext_tActiveTransContext;
    // The camera offset is taken in double precision before narrowing to float, so points near the
    // camera keep their detail even far from the world origin.
    const Real32x3 rel{static_cast<float>(p.x - tc.vCamera.x), static_cast<float>(p.y - tc.vCamera.y),
                       static_cast<float>(p.z - tc.vCamera.z)};
    Real32x3 out;
    Real32x9_MulReal32x3(&out, &tc.mCamera, &rel);
    return out;
}

// One end of a segment in view space, with the values interpolated along it.
struct SegmentEnd {
    Real32x3 vView;
    float fAge, fAngle, fWord0, fWord1;
};

SegmentEnd Lerp(const SegmentEnd& a, const SegmentEnd& b, float f) {
    const auto mix = [f](float x, float y) { return x + (y - x) * f; };
    return SegmentEnd{{mix(a.vView.x, b.vView.x), mix(a.vView.y, b.vView.y), mix(a.vView.z, b.vView.z)},
                      mix(a.fAge, b.fAge),
                      mix(a.fAngle, b.fAngle),
                      mix(a.fWord0, b.fWord0),
                      mix(a.fWord1, b.fWord1)};
}

void DrawSegment(TrailDynCubeObjTask* t, const TrailItem* from, const TrailItem* to) {
    SegmentEnd a{ToView(from->tPos), from->vAge, from->vAngle, static_cast<float>(from->anWord[0]),
                 static_cast<float>(from->anWord[1])};
    SegmentEnd b{ToView(to->tPos), to->vAge, to->vAngle, static_cast<float>(to->anWord[0]),
                 static_cast<float>(to->anWord[1])};
    // A segment wholly nearer than TRAIL_NEAR is not drawn; otherwise each nearer end moves along
    // the segment to the near depth. With a at depth 0 and b at four times TRAIL_NEAR, a moves a
    // quarter of the way.
    if (a.vView.z < TRAIL_NEAR && b.vView.z < TRAIL_NEAR) return;
    if (a.vView.z < TRAIL_NEAR) a = Lerp(a, b, (TRAIL_NEAR - a.vView.z) / (b.vView.z - a.vView.z));
    if (b.vView.z < TRAIL_NEAR) b = Lerp(b, a, (TRAIL_NEAR - b.vView.z) / (a.vView.z - b.vView.z));
    const float extent = std::fabs(b.vView.x - a.vView.x) + std::fabs(b.vView.y - a.vView.y) +
                         std::fabs(b.vView.z - a.vView.z);
    // The sprite count is the density times the segment's view-space length, with its x, y and z
    // spans summed, plus one. It is capped at TRAIL_MAX_SPRITES, also when the product is not a
    // number: density 0.001 over 5000 units gives 6.
    const float wanted = t->vDensity * extent + 1.0f;
    const int32_t steps = !(wanted < static_cast<float>(TRAIL_MAX_SPRITES)) ? TRAIL_MAX_SPRITES
                                                                             : static_cast<int32_t>(wanted);
    const RenderContext& rc = RenderContext_tActiveRenderContext;
    const QSpriteRGB colours[4] = {{t->tColor.x, t->tColor.y, t->tColor.z},
                                   {t->tColor.x, t->tColor.y, t->tColor.z},
                                   {t->tColor.x, t->tColor.y, t->tColor.z},
                                   {t->tColor.x, t->tColor.y, t->tColor.z}};
    for (int32_t k = 0; k < steps; ++k) {
        // Samples run from a to just short of b, so b's own position is left to the next segment.
        const SegmentEnd p = Lerp(a, b, static_cast<float>(k) / static_cast<float>(steps));
        // A sample is drawn only while nSprites exceeds its age plus step k's dither offset: with
        // nSprites 8 and age 5 it is drawn at offset 2.5 and skipped at offset 3 or more.
        if (!(static_cast<float>(t->nSprites) > p.fAge + TrailDynCubeObj_avDitherValue[k])) continue;
        Real32x2 screen;
        TransContext_ProjectRotatedPos(&screen, &p.vView);
        Real32x2 half;
        const Real32x2 size{TRAIL_SPRITE_SIZE, TRAIL_SPRITE_SIZE};
        TransContext_ProjectSize(&half, &size, p.vView.z);
        // Sprites with no positive projected size, and sprites wholly outside the render area, are
        // skipped.
        if (!(half.x > 0.0f && half.y > 0.0f)) continue;
        if (screen.x + half.x < rc.fOriginX || screen.x - half.x > rc.fEndX || screen.y + half.y < rc.fOriginY ||
            screen.y - half.y > rc.fEndY)
            continue;
        // The corners are top-left, top-right, bottom-left and bottom-right around the projected
        // centre, turned by the sample's angle when the trail rotates.
        Real32x2 corner[4] = {{-half.x, -half.y}, {half.x, -half.y}, {-half.x, half.y}, {half.x, half.y}};
        if (t->isRandomRotation) {
            const float cs = std::cos(p.fAngle), sn = std::sin(p.fAngle);
            for (Real32x2& c : corner) c = Real32x2{c.x * cs + c.y * sn, c.y * cs - c.x * sn};
        }
        // Each sprite starts as a copy of the older item's sprite and takes that item's flags; its
        // priority follows the depth through Viewport_GetLogZ.
        QSpriteEx sprite = from->tSprite;
        QSpriteEx_SetPos(&sprite, screen.x, screen.y);
        QSpriteEx_SetPri(&sprite, Viewport_GetLogZ(p.vView.z));
        QSpriteEx_SetVertices(&sprite, screen.x + corner[0].x, screen.y + corner[0].y, screen.x + corner[1].x,
                              screen.y + corner[1].y, screen.x + corner[2].x, screen.y + corner[2].y,
                              screen.x + corner[3].x, screen.y + corner[3].y);
        QSpriteEx_SetVertexColours(&sprite, colours);
        QSpriteEx_SetFlags(&sprite, from->tSprite.nFlags);
        QSpriteEx_Register(&sprite);
    }
}

void* TrailDynCubeObj_EnterHandler(QTask* task, void*) {
    TrailDynCubeObjTask* t = Get(task);
    // Draws consecutive pairs from oldest to newest; fewer than two items draw nothing.
    for (int32_t i = 0; i + 1 < t->nCount; ++i) DrawSegment(t, Item(t, i), Item(t, i + 1));
    return nullptr;
}

// The box's centre and half diagonal; a trail is never a camera target in
// the game, but an editor may follow one.
void* TrailDynCubeObj_GetCameraTargetHandler(QTask* task, void* context) {
    TrailDynCubeObjTask* t = Get(task);
    auto* info = static_cast<CameraTargetInfo*>(context);
    info->vPosition = t->tDynCubeObj.tQObj.vPosition;
    info->vVelocity = Real32x3{0.0f, 0.0f, 0.0f};
    info->mOrientation = Real32x9{1, 0, 0, 0, 1, 0, 0, 0, 1, 0};
    const double dx = t->tBoxMax.x - t->tBoxMin.x, dy = t->tBoxMax.y - t->tBoxMin.y,
                 dz = t->tBoxMax.z - t->tBoxMin.z;
    // Half the box diagonal: a fresh box reaching TRAIL_BOX each way gives TRAIL_BOX times the
    // square root of 3.
    info->fDistance = static_cast<float>(std::sqrt(dx * dx + dy * dy + dz * dz) * 0.5);
    if (info->zName) std::strcpy(info->zName, "TrailDynCubeObj");
    return nullptr;
}

float Thousandth() {
    // 0.000 to 0.999, in steps of a thousandth.
    return static_cast<float>(Random_GetRandomNumberBelowLimit(&TrailDynCubeObj_t.tRandomState, 1000)) / 1000.0f;
}

void FillDitherTable() {
    float* v = TrailDynCubeObj_avDitherValue;
    // Each value lies between 0 and just under 12288, to three decimals.
    for (int32_t i = 0; i < TRAIL_DITHER_VALUES - 1; ++i)
        v[i] = static_cast<float>(Random_GetRandomNumberBelowLimit(&TrailDynCubeObj_t.tRandomState, 12288000)) /
               1000.0f;
    // The last value is 0. Each of the two passes below blends a value, at ten elevenths, with one
    // eleventh of its successor, which is read before it is updated: 11000 followed by 0 becomes
    // 10000.
    v[TRAIL_DITHER_VALUES - 1] = 0.0f;
    // The last value has no successor: it keeps its own value.
    for (int32_t pass = 0; pass < 2; ++pass)
        for (int32_t i = 0; i < TRAIL_DITHER_VALUES - 1; ++i) v[i] = (v[i] + 0.1f * v[i + 1]) / 1.1f;
}

}  // namespace

void TrailDynCubeObj_Open(int32_t maxTypes) {
    TrailModule& m = TrailDynCubeObj_t;
    const QTaskType t = m.eQTaskType = QTask_NewQTaskType("TrailDynCubeObjTask", sizeof(TrailDynCubeObjTask),
                                                          DynCubeObj_GetQTaskType(), 0);
    QTask_LinkQTaskEventHandlerNoContextFn(t, QTASK_EVENT_RUN, TrailDynCubeObj_RunHandler);
    QTask_LinkQTaskEventHandlerNoContextFn(t, QTASK_EVENT_DELETE, TrailDynCubeObj_DeleteHandler);
    QTask_LinkQTaskEventHandlerFn(t, QTASK_EVENT_ENTER, TrailDynCubeObj_EnterHandler);
    QTask_LinkQTaskEventHandlerFn(t, QTASK_EVENT_GET_CAMERA_TARGET, TrailDynCubeObj_GetCameraTargetHandler);
    // The random state is set up before FillDitherTable uses it.
    Random_InitState(&m.tRandomState);
    // A maximum of zero or less leaves no table, and NewType then always returns null.
    m.nMaxTrailTypes = maxTypes > 0 ? maxTypes : 0;
    m.nNumTrailTypes = 0;
    m.ptTrailType = m.nMaxTrailTypes > 0
                        ? static_cast<TrailType*>(Mem_Alloc(sizeof(TrailType) * static_cast<size_t>(m.nMaxTrailTypes)))
                        : nullptr;
    FillDitherTable();
}

void TrailDynCubeObj_Close() {
    TrailModule& m = TrailDynCubeObj_t;
    // Frees the type table; types handed out earlier no longer point into live memory, while
    // trails still hold their ptType.
    Mem_DeAllocFn(m.ptTrailType);
    m.ptTrailType = nullptr;
    m.nNumTrailTypes = m.nMaxTrailTypes = 0;
    if (m.eQTaskType != QTASK_TYPE_UNDEFINED) QTask_DeleteQTaskType(m.eQTaskType);
    m.eQTaskType = QTASK_TYPE_UNDEFINED;
}

QTaskType TrailDynCubeObj_GetQTaskType() { return TrailDynCubeObj_t.eQTaskType; }
int32_t TrailDynCubeObj_GetNumTrailTypes() { return TrailDynCubeObj_t.nNumTrailTypes; }

TrailType* TrailDynCubeObj_NewType(int32_t sprites, int32_t capacity, int32_t itemSize, TrailDynCubeObjFn tick,
                                   TrailDynCubeObjFn spritefind, int32_t word0, int32_t word1,
                                   const QSpriteEx* sprite, float density, float red, float green, float blue,
                                   int32_t isDeleteWhenEmpty, int32_t isRandomRotation) {
    TrailModule& m = TrailDynCubeObj_t;
    // Null when the table is full, the item size is outside sizeof(TrailItem) to 65535, or the
    // capacity is outside 0 to 65535.
    if (m.nNumTrailTypes >= m.nMaxTrailTypes) return nullptr;
    // A slot smaller than an item record would have items overlap their
    // neighbours.
    if (itemSize < static_cast<int32_t>(sizeof(TrailItem)) || itemSize > UINT16_MAX) return nullptr;
    if (capacity < 0 || capacity > UINT16_MAX) return nullptr;
    TrailType* type = &m.ptTrailType[m.nNumTrailTypes];
    *type = TrailType{};
    // The record was cleared just before, so a null sprite leaves a zeroed one.
    type->nSprites = sprites;
    type->nCapacity = static_cast<uint16_t>(capacity);
    type->nItemSize = static_cast<uint16_t>(itemSize);
    type->pfTick = tick;
    type->pfSpritefind = spritefind;
    type->anItemWord[0] = word0;
    type->anItemWord[1] = word1;
    if (sprite) type->tSprite = *sprite;
    type->vDensity = density;
    // The slot index is kept for DeleteType.
    type->nIndex = m.nNumTrailTypes++;
    type->tColor = Real32x3{red, green, blue};
    type->isDeleteWhenEmpty = static_cast<uint8_t>(isDeleteWhenEmpty);
    type->isRandomRotation = static_cast<uint8_t>(isRandomRotation);
    return type;
}

void TrailDynCubeObj_DeleteType(TrailType* type) {
    TrailModule& m = TrailDynCubeObj_t;
    if (!type || m.nNumTrailTypes == 0) return;
    const int32_t index = type->nIndex;
    // Only a pointer that sits at its own recorded slot in the live table is removed; any other is
    // ignored.
    if (index < 0 || index >= m.nNumTrailTypes || &m.ptTrailType[index] != type) return;
    // The last type moves into the hole and takes this index, so the table stays packed; a pointer
    // held to that last type now lies past the count.
    m.ptTrailType[index] = m.ptTrailType[--m.nNumTrailTypes];
    m.ptTrailType[index].nIndex = index;
}

QTask* TrailDynCubeObj_New(QTask* parent, World* world, const TrailType* type, const QSpriteEx* sprite,
                           void* context) {
    // Null while the module is closed or when no type is given.
    if (TrailDynCubeObj_t.eQTaskType == QTASK_TYPE_UNDEFINED || !type) return nullptr;
    QTask* task = QTask_NewFn(parent, TrailDynCubeObj_t.eQTaskType, context);
    if (!task) return nullptr;
    TrailDynCubeObjTask* t = Get(task);
    t->nTick = 0;
    t->nSprites = type->nSprites;
    t->nHead = t->nCount = 0;
    t->nCapacity = type->nCapacity;
    // Slots keep every item on its record's alignment.
    constexpr int32_t align = static_cast<int32_t>(alignof(TrailItem));
    // Rounded up to the item alignment: with an alignment of 8, 52 bytes become 56.
    t->nItemSize = (type->nItemSize + align - 1) / align * align;
    t->pfTick = type->pfTick;
    t->pfSpritefind = type->pfSpritefind;
    t->anItemWord[0] = type->anItemWord[0];
    t->anItemWord[1] = type->anItemWord[1];
    // A sprite passed here overrides the type's sprite for every item this trail makes.
    t->tSprite = sprite ? *sprite : type->tSprite;
    t->ptWorld = world;
    t->vDensity = type->vDensity;
    t->ptType = type;
    t->isDeleteWhenEmpty = type->isDeleteWhenEmpty;
    t->isRandomRotation = type->isRandomRotation;
    t->tColor = type->tColor;
    const size_t bytes = static_cast<size_t>(t->nCapacity) * static_cast<size_t>(t->nItemSize);
    Mem_PushAllocationState(1);
    // A capacity of 0 allocates nothing; AddTrailItemEx then always returns null, as the count is
    // never below the capacity.
    t->ptItems = bytes ? static_cast<uint8_t*>(Mem_Alloc(bytes)) : nullptr;
    Mem_PopAllocationState();
    TrailDynCubeObj_Register(world, task);
    const Real64x3& at = t->tDynCubeObj.tQObj.vPosition;
    // The box starts TRAIL_BOX around the registered position each way.
    t->tBoxMin = Real64x3{at.x - TRAIL_BOX, at.y - TRAIL_BOX, at.z - TRAIL_BOX};
    t->tBoxMax = Real64x3{at.x + TRAIL_BOX, at.y + TRAIL_BOX, at.z + TRAIL_BOX};
    return task;
}

void TrailDynCubeObj_Register(World* world, QTask* trail) {
    // The position is saved before World_InitDynCubeObj and written back after it, so the init
    // cannot lose it; with no world the trail is only initialised.
    const Real64x3 at = DynCubeObj_Get(trail)->tQObj.vPosition;
    World_InitDynCubeObj(trail);
    DynCubeObj_Get(trail)->tQObj.vPosition = at;
    if (world)
        World_RegisterDynCubeObjFirstTimeRadius(world, trail, &at, TRAIL_REGISTER_RADIUS,
                                                DYNCUBEOBJ_REGISTRATION_CLASS);
}

TrailItem* TrailDynCubeObj_AddTrailItem(QTask* trail, const Real64x3* position, const Real32x3* velocity) {
    const TrailDynCubeObjTask* t = Get(trail);
    const Real32x3 still{0.0f, 0.0f, 0.0f};
    // Adds an item with no acceleration and the trail's default words.
    return TrailDynCubeObj_AddTrailItemEx(trail, position, velocity, &still, t->anItemWord[0], t->anItemWord[1]);
}

TrailItem* TrailDynCubeObj_AddTrailItemEx(QTask* trail, const Real64x3* position, const Real32x3* velocity,
                                          const Real32x3* acceleration, int32_t word0, int32_t word1) {
    TrailDynCubeObjTask* t = Get(trail);
    // A full ring returns null rather than overwrite the oldest item.
    if (t->nCount >= t->nCapacity) return nullptr;
    TrailItem* item = Slot(t, t->nHead);
    item->tPos = *position;
    item->tVelocity = *velocity;
    item->tAcceleration = *acceleration;
    item->vAge = 0.0f;
    item->vRandom = Thousandth();
    // The age step falls between about 0.5 and 1: a random value of 0.25 gives 0.8.
    item->vAgeStep = 1.0f / (1.0f + item->vRandom);
    // Random angles are hundredths of a radian from 0 to 6.27.
    item->vAngle = t->isRandomRotation
                       ? static_cast<float>(Random_GetRandomNumberBelowLimit(&TrailDynCubeObj_t.tRandomState, 628)) /
                             100.0f
                       : 0.0f;
    item->anWord[0] = word0;
    item->anWord[1] = word1;
    item->tSprite = t->tSprite;
    item->isAlive = 1;
    ++t->nCount;
    // The head wraps to slot 0 after the last slot.
    t->nHead = (t->nHead + 1) % t->nCapacity;
    // The world registration follows the newest point.
    if (t->ptWorld) World_MoveDynCubeObjRadius(t->ptWorld, trail, position, TRAIL_REGISTER_RADIUS);
    return item;
}

// Removes the oldest item, the one GetItem(0) returns, and may delete the trail.
void TrailDynCubeObj_RemoveLastTrailItem(QTask* trail) { DropOldest(trail); }

void TrailDynCubeObj_DefaultSpritefind(QTask* trail) {
    TrailDynCubeObjTask* t = Get(trail);
    for (int32_t i = 0; i < t->nCount; ++i) {
        TrailItem* item = Item(t, i);
        item->vAge += item->vAgeStep;
        // An item dies once its age reaches nSprites: with nSprites 8 and a step of 0.8 that is
        // the tenth call, and Run drops it later.
        if (item->vAge >= static_cast<float>(t->nSprites)) item->isAlive = 0;
    }
}

TrailItem* TrailDynCubeObj_GetItem(QTask* trail, int32_t i) {
    TrailDynCubeObjTask* t = Get(trail);
    // Index 0 is the oldest item; any index outside 0 to nCount - 1 gives null.
    return i >= 0 && i < t->nCount ? Item(t, i) : nullptr;
}
