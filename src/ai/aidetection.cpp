#include "ai/aidetection.h"

#include <cmath>
#include <initializer_list>

#include "environment/forest.h"
#include "foundation/hashtable.h"
#include "foundation/ldebug.h"
#include "foundation/qreference.h"
#include "foundation/tasklist.h"
#include "level/flowclock.h"
#include "level/gamestate.h"
#include "world/gamefunctions.h"
#include "level/level.h"
#include "humans/human.h"
#include "humans/player/humanplayer.h"
#include "world/dyncubeobj.h"
#include "world/qobj.h"
#include "world/world.h"
#include "world/worldquery.h"

namespace {

constexpr QTaskType kFreeMaskSlot = QTaskType(512);
constexpr int32_t kStaggerSlots = 4;
// Besides the forests: rigid objects, spline segments and the terrain.
constexpr uint32_t kSightGroups = 0x98000000u;

struct AIDetectionModule {
    QTaskList* ptTargets = nullptr;
    QTaskType aeMaskType[AIDETECTION_MASK_SLOTS];
    int32_t nStagger = 0;
    QTaskEvent eLineOfSight = QTASK_EVENT_NULL;
    QTaskEvent eGetDetectionInfo = QTASK_EVENT_NULL;
    QTaskEvent eGetAIDetection = QTASK_EVENT_NULL;
    int32_t isFullTargetsWarned = 0;
    int32_t isFullItemsWarned = 0;
    // Cones come in few sizes: the cosines of the last half-angles asked
    // for, room for the four of a view's two cones and another view's.
    static constexpr int32_t kCosines = 8;
    float afCosLimit[kCosines] = {-1.0f, -1.0f, -1.0f, -1.0f, -1.0f, -1.0f, -1.0f, -1.0f};
    double afCos[kCosines] = {};
    int32_t nNextCos = 0;

    AIDetectionModule() {
        for (QTaskType& t : aeMaskType) t = kFreeMaskSlot;
    }
};

AIDetectionModule AIDetection_t;

AIDetectionListItem* ItemOf(Node* node) { return reinterpret_cast<AIDetectionListItem*>(node); }

void FreeItem(AIDetectionListItem* item) {
    if (item->ptTarget) QTask_DeleteQTaskRef(item->ptTarget);
    *item = AIDetectionListItem{};
}

// A zeroed detector, never initialised, has empty lists.
bool IsInitialised(const AIDetection* d) { return d->tOtherTeamList.ptHead && d->tSameTeamList.ptHead; }

void ClearList(List* list) {
    while (Node* node = List_RemHead(list)) FreeItem(ItemOf(node));
}

// The item of the task in one list, in use or not.
AIDetectionListItem* FindInList(List* list, const QTask* task, bool isInUseOnly) {
    for (Node* n = List_First(list); n; n = Node_Next(n)) {
        AIDetectionListItem* item = ItemOf(n);
        if (QReference_GetQTask(item->ptTarget) == task && (!isInUseOnly || item->isInUse)) return item;
    }
    return nullptr;
}

// A free item of the pool for a task known to hold none in the list.
AIDetectionListItem* TakeItem(AIDetection* d, List* list, QTask* task) {
    for (AIDetectionListItem& item : d->atItem) {
        if (item.isInUse) continue;
        item = AIDetectionListItem{};
        item.ptTarget = QTask_NewQTaskRef(task);
        item.nCreatedTick = item.nFirstSeenTick = Level_GetTicks();
        item.isInUse = 1;
        List_AddTail(list, &item.tNode);
        return &item;
    }
    // A target that changed team holds an item in both lists, so a full
    // pool is reachable by play: skip rather than stop the server.
    if (!AIDetection_t.isFullItemsWarned)
        LDebug_Warning("AIDetection: all %d items of a detector are in use; a target is skipped.",
                       AIDETECTION_MAX_ITEMS);
    AIDetection_t.isFullItemsWarned = 1;
    return nullptr;
}

// The items a detector holds, by target, gathered once a pass so that
// finding a target's item walks no list. A target's items change only while
// that target is handled, so the index stays true for every later one. A
// list holds one item per target at most.
class HeldItems {
public:
    explicit HeldItems(AIDetection* d) {
        // A table at least twice the items held, cleared only as far as used.
        uint32_t items = 0;
        for (const List* list : {&d->tOtherTeamList, &d->tSameTeamList})
            for (Node* n = List_First(list); n; n = Node_Next(n)) ++items;
        while (nSlots_ < 2 * items) nSlots_ *= 2;
        for (uint32_t i = 0; i < nSlots_; ++i) at_[i] = Entry{};
        for (Node* n = List_First(&d->tOtherTeamList); n; n = Node_Next(n)) Insert(ItemOf(n), 0);
        for (Node* n = List_First(&d->tSameTeamList); n; n = Node_Next(n)) Insert(ItemOf(n), 1);
    }
    // The target's item in the other-team (0) or same-team (1) list.
    AIDetectionListItem* Find(const QTask* task, int32_t list) const {
        for (uint32_t i = Slot(task);; i = (i + 1) & (nSlots_ - 1)) {
            if (!at_[i].ptTask) return nullptr;
            if (at_[i].ptTask == task) return at_[i].aptItem[list];
        }
    }

private:
    struct Entry {
        const QTask* ptTask;
        AIDetectionListItem* aptItem[2];
    };
    static constexpr uint32_t kMaxSlots = 512;
    static_assert(kMaxSlots >= 2 * AIDETECTION_MAX_ITEMS);
    uint32_t Slot(const QTask* task) const { return QHashTable_PointerSlot(task, nSlots_); }
    void Insert(AIDetectionListItem* item, int32_t list) {
        const QTask* task = QReference_GetQTask(item->ptTarget);
        if (!task) return;
        uint32_t i = Slot(task);
        while (at_[i].ptTask && at_[i].ptTask != task) i = (i + 1) & (nSlots_ - 1);
        at_[i].ptTask = task;
        if (!at_[i].aptItem[list]) at_[i].aptItem[list] = item;
    }
    uint32_t nSlots_ = 16;  // a power of two, more than the targets held: a probe meets an empty slot
    Entry at_[kMaxSlots];
};

// Whether the angle of a view-space offset from the forward axis (the
// game's angle: the arc cosine of the normalised forward part, rounded to a
// float) lies below a half-angle. Its cosine against the half-angle's tells
// without an arc cosine whenever the two lie further apart than any rounding
// of the angle reaches; only offsets close to the edge of a cone work the
// angle out.
class AngleTest {
public:
    AngleTest(double across, double forward, const Real64x3* offset, float (*angle)(const Real64x3*))
        : across_(across), forward_(forward), pvOffset_(offset), pfnAngle_(angle) {}
    bool IsBelow(float limit) {
        const double squared = across_ * across_ + forward_ * forward_;
        // Half-angles over pi have no single cosine; a null offset has angle 0.
        if (squared > 0.0 && limit > 0.0f && limit < kMaxLimit) {
            const double cosLimit = CosOf(limit);
            // Not ahead: a cosine of at most 0, below that of any cone
            // narrower than a right angle by more than the margin.
            if (forward_ <= 0.0 && cosLimit - kCosMargin > 0.0) return false;
            const double c = forward_ / std::sqrt(squared);
            if (c < cosLimit - kCosMargin) return false;
            if (c > cosLimit + kCosMargin) return true;
        }
        if (!isAngle_) {
            fAngle_ = std::fabs(pfnAngle_(pvOffset_));
            isAngle_ = true;
        }
        return fAngle_ < limit;
    }

private:
    // An angle moves at least as much as its cosine: 1e-6 keeps it well
    // clear of a float's rounding (under 2.4e-7 below pi) and of the arc
    // cosine's.
    static constexpr double kCosMargin = 1e-6;
    static constexpr float kMaxLimit = 3.0f;
    static double CosOf(float limit) {
        AIDetectionModule& m = AIDetection_t;
        for (int32_t i = 0; i < AIDetectionModule::kCosines; ++i)
            if (m.afCosLimit[i] == limit) return m.afCos[i];
        const int32_t i = m.nNextCos;
        m.nNextCos = (m.nNextCos + 1) % AIDetectionModule::kCosines;
        m.afCosLimit[i] = limit;
        m.afCos[i] = std::cos(double(limit));
        return m.afCos[i];
    }
    double across_, forward_;
    const Real64x3* pvOffset_;
    float (*pfnAngle_)(const Real64x3*);
    double fAngle_ = 0.0;
    bool isAngle_ = false;
};

void DeleteVanished(List* list) {
    for (Node* n = List_First(list); n;) {
        Node* next = Node_Next(n);
        if (!QReference_GetQTask(ItemOf(n)->ptTarget)) AIDetection_DeleteListItem(ItemOf(n));
        n = next;
    }
}

// The watcher's world while it is registered in one, else the game's.
World* WorldOf(QTask* self) {
    if (self && QTask_IsQTaskTypeDerived(QTaskType(self->nType), DynCubeObj_GetQTaskType())) {
        const DynCube* cube = DynCubeObj_Get(self)->ptCube;
        if (cube && cube->ptWorld) return cube->ptWorld;
    }
    World* world = GameState_GetWorld();
    return world ? world : World_ptActiveWorld;
}

// Whether the point is seen from the eye; a blocker that leaves enough of the
// view is noted.
int32_t AIDetection_CheckTargetVisibility(const AIDetectionView* view, const Real64x3* point, QTask* self,
                                          QTask* target, QTask** blocker) {
    World* world = WorldOf(self);
    *blocker = nullptr;
    if (!world) return 1;
    AIDetectionLineOfSightFilter filter{1, self, self, target};
    LineOfSightResult result{};
    if (World_LineOfSight(world, &view->vPosition, point, AIDetection_t.eLineOfSight, &filter,
                          Forest_GetQTaskGroup() | kSightGroups, 0xFFFFFFFFu, &result))
        return 1;
    if (result.fVisibility >= AIDETECTION_MIN_TRANSPARENCY) {
        *blocker = result.ptNearestObject;
        return 1;
    }
    return 0;
}

void AIDetection_RunDetectionCheck(AIDetection* d, AIDetectionListItem* item, const AIDetectionView* view,
                                   QTask* self, QTask* target, const Real64x3* points) {
    const bool isEveryPass = (d->bFlags & AIDETECTION_FLAG_EVERY_PASS) != 0;
    if (item->nViewCountdown == 0 || isEveryPass) {
        for (int32_t i = 0; i < AIDETECTION_SAMPLE_POINTS; ++i) {
            item->aisInView[i] = AIDetection_IsPositionInsideView(view, &points[i]) ? 1 : 0;
            if (!item->aisInView[i]) item->aisVisible[i] = 0;
        }
        if (item->nViewCountdown == 0) item->nViewCountdown = d->nViewInterval + 1;
    }
    if (AIDetection_IsConeVisible(item)) {
        if (item->nSightCountdown == 0 || isEveryPass) {
            const int32_t i = item->nSampleIndex;
            QTask* blocker = nullptr;
            const uint8_t isVisible = AIDetection_CheckTargetVisibility(view, &points[i], self, target, &blocker) ? 1 : 0;
            item->aisVisible[i] = isVisible;
            item->aptBlocker[i] = blocker;
            if (isVisible) {
                item->isReported = 0;
                if (!item->isSeen) item->nFirstSeenTick = Level_GetTicks();
                item->vLastSeenPosition = points[i];
            }
            item->isSeen |= isVisible;
            item->nSampleIndex = (i + 1) % AIDETECTION_SAMPLE_POINTS;
            if (item->nSightCountdown == 0) item->nSightCountdown = d->nSightInterval + 1;
        }
        --item->nSightCountdown;
    }
    --item->nViewCountdown;
    item->fDistance = Real64x3_Distance(&view->vPosition, &points[0]);
}

bool IsBeyondCones(const AIDetectionView* view, double distance) {
    const bool isCone2 = (view->nFlags & AIDETECTION_VIEW_CONE2) != 0;
    return distance > view->fLength && (!isCone2 || distance > view->fLength2);
}

// Whether the target's answer lets the detector take it at any distance.
bool IsWanted(const AIDetection* d, const AIDetectionInfo& info, bool isSameTeam) {
    if (!info.isActive || !(info.bTypeMask & d->bTypeMask)) return false;
    const int32_t relation = isSameTeam ? (info.isAlive ? AIDETECTION_RELATION_SAME_ACTIVE
                                                        : AIDETECTION_RELATION_SAME_INACTIVE)
                                        : (info.isAlive ? AIDETECTION_RELATION_OTHER_ACTIVE
                                                        : AIDETECTION_RELATION_OTHER_INACTIVE);
    return (d->bRelationFlags & relation) != 0;
}

// `distance` is the eye's from the target's position.
bool IsAcceptable(const AIDetection* d, const AIDetectionView* view, double distance, QTask* target,
                  const AIDetectionInfo& info, bool isSameTeam) {
    if (!IsWanted(d, info, isSameTeam)) return false;
    const QTaskType human = Human_GetQTaskType();
    const bool isHuman = human != QTASK_TYPE_UNDEFINED && QTask_IsQTaskTypeDerived(QTaskType(target->nType), human);
    if (isHuman && !(d->bFlags & AIDETECTION_FLAG_IGNORE_VISIBILITY)) {
        const double visibility = Human_Get(target)->vVisibilityFactor;
        if (distance > visibility * view->fLength && distance > visibility * view->fLength2) return false;
    }
    const QTaskType player = HumanPlayer_GetQTaskType();
    if (player != QTASK_TYPE_UNDEFINED && QTask_IsQTaskTypeDerived(QTaskType(target->nType), player) &&
        HumanPlayer_IsInvisible())
        return false;
    return true;
}

}  // namespace

// ---- Module ----

void AIDetection_Open() {
    AIDetectionModule& m = AIDetection_t;
    m = AIDetectionModule{};
    m.ptTargets = QTaskList_New(AIDETECTION_MAX_TARGETS);
    const QTaskType base = QTask_GetBaseQTaskType();
    m.eLineOfSight = QTask_NewQTaskEventFn(base, "AIDetection_LineOfSight");
    m.eGetDetectionInfo = QTask_NewQTaskEventFn(base, "AIDetection_GetDetectionInfo");
    m.eGetAIDetection = QTask_NewQTaskEventFn(base, "AIDetection_eGetAIDetectionEvent");
}

void AIDetection_Close() {
    AIDetectionModule& m = AIDetection_t;
    for (QTaskEvent e : {m.eLineOfSight, m.eGetDetectionInfo, m.eGetAIDetection})
        if (e != QTASK_EVENT_NULL) QTask_DeleteQTaskEvent(e);
    if (m.ptTargets) QTaskList_Delete(m.ptTargets);
    m = AIDetectionModule{};
}

QTaskEvent AIDetection_GetLineOfSightQTaskEvent() { return AIDetection_t.eLineOfSight; }
QTaskEvent AIDetection_GetGetDetectionInfoQTaskEvent() { return AIDetection_t.eGetDetectionInfo; }
QTaskEvent AIDetection_GetGetAIDetectionEvent() { return AIDetection_t.eGetAIDetection; }

// ---- Target list ----

void AIDetection_AddQTaskToDetectionList(QTask* task) {
    QTaskList* list = AIDetection_t.ptTargets;
    if (!list || !task || QTaskList_IsQTaskRegistered(list, nullptr, task)) return;
    if (QTaskList_GetCount(list) >= list->nCapacity) {
        // A crowded level loses a target's visibility, not the server.
        if (!AIDetection_t.isFullTargetsWarned)
            LDebug_Warning("AIDetection: the detection list holds %d targets; no more are seen.",
                           AIDETECTION_MAX_TARGETS);
        AIDetection_t.isFullTargetsWarned = 1;
        return;
    }
    QTaskList_Register(list, task);
}

void AIDetection_RemoveQTaskFromDetectionList(QTask* task) {
    if (AIDetection_t.ptTargets) QTaskList_Remove(AIDetection_t.ptTargets, task);
}

int32_t AIDetection_IsQTaskInDetectionList(QTask* task) {
    return AIDetection_t.ptTargets && QTaskList_IsQTaskRegistered(AIDetection_t.ptTargets, nullptr, task) ? 1 : 0;
}

const QTaskList* AIDetection_GetDetectionList() { return AIDetection_t.ptTargets; }

// ---- Type masks ----

uint32_t AIDetection_AllocateQTaskMask(QTaskType type) {
    for (int32_t i = 0; i < AIDETECTION_MASK_SLOTS; ++i) {
        if (AIDetection_t.aeMaskType[i] != kFreeMaskSlot) continue;
        AIDetection_t.aeMaskType[i] = type;
        return 1u << i;
    }
    return 0;
}

void AIDetection_FreeQTaskMask(QTaskType type) {
    for (QTaskType& t : AIDetection_t.aeMaskType)
        if (t == type) t = kFreeMaskSlot;
}

uint32_t AIDetection_GetQTaskMask(QTaskType type) {
    for (int32_t i = 0; i < AIDETECTION_MASK_SLOTS; ++i)
        if (AIDetection_t.aeMaskType[i] == type) return 1u << i;
    return 0;
}

// ---- Detectors ----

// Items a detector still holds let go of their targets first.
void AIDetection_InitDetection(AIDetection* d, int32_t team, int32_t relations, uint32_t typeMask, int32_t viewTicks,
                               int32_t sightTicks) {
    if (!d) return;
    d->bFlags = 0;
    d->eTeam = team;
    d->bRelationFlags = relations;
    d->bTypeMask = typeMask;
    d->nViewInterval = viewTicks / kStaggerSlots;
    d->nSightInterval = sightTicks / kStaggerSlots;
    d->nStaggerSlot = AIDetection_t.nStagger;
    AIDetection_t.nStagger = (AIDetection_t.nStagger + 1) % kStaggerSlots;
    for (AIDetectionListItem& item : d->atItem)
        if (item.ptTarget) QTask_DeleteQTaskRef(item.ptTarget);
    for (AIDetectionListItem& item : d->atItem) item = AIDetectionListItem{};
    List_Init(&d->tOtherTeamList);
    List_Init(&d->tSameTeamList);
}

void AIDetection_ClearDetection(AIDetection* d) {
    if (!d || !IsInitialised(d)) return;
    ClearList(&d->tOtherTeamList);
    ClearList(&d->tSameTeamList);
}

void AIDetection_RunDetection(AIDetection* d, AIDetectionView* view, QTask* self, int32_t team) {
    if (!d || !view || !IsInitialised(d)) return;
    DeleteVanished(&d->tOtherTeamList);
    DeleteVanished(&d->tSameTeamList);
    if (FlowClock_GetTicks() % kStaggerSlots != d->nStaggerSlot) return;
    const QTaskList* targets = AIDetection_t.ptTargets;
    if (!targets) return;
    const QTaskEvent infoEvent = AIDetection_t.eGetDetectionInfo;
    const QTaskType qobj = QObj_GetQTaskType();
    const HeldItems held(d);
    for (uint32_t t = 0; t < QTaskList_GetCount(targets); ++t) {
        QTask* target = QTaskList_Get(targets, t);
        if (target == self || !QTask_IsQTaskTypeDerived(QTaskType(target->nType), qobj)) continue;
        AIDetectionListItem* const otherItem = held.Find(target, 0);
        // A human answers with its own fields and three points: the fields
        // alone say whether it is wanted at all, and the points, the dear
        // part, are worked out only for a target taken.
        const QTaskEventFn answer = QTask_GetHandler(infoEvent, QTaskType(target->nType)).pfContext;
        const bool isHumanAnswer = answer == Human_AIDetectionGetInfoHandler;
        AIDetectionInfo info;
        if (isHumanAnswer) {
            Human_GetAIDetectionStatus(target, &info);
            // Unwanted and held in no list: nothing to take or let go of, near or far.
            if (!otherItem && !IsWanted(d, info, info.eTeam == team) && !held.Find(target, 1)) continue;
        }
        const QObj* o = QObj_Get(target);
        const double distance = Real64x3_Distance(&view->vPosition, &o->vPosition);
        const double reach = distance + o->fRadius;
        if (IsBeyondCones(view, reach) && !otherItem) continue;
        if (!isHumanAnswer) {
            AIDetectionInfo_Clear(&info);
            if (answer) answer(target, &info);
        }
        const bool isSameTeam = info.eTeam == team;
        List* list = isSameTeam ? &d->tSameTeamList : &d->tOtherTeamList;
        if (IsAcceptable(d, view, distance, target, info, isSameTeam)) {
            // A used-up pool skips the target this pass.
            AIDetectionListItem* item = isSameTeam ? held.Find(target, 1) : otherItem;
            if (!item) item = TakeItem(d, list, target);
            if (!item) continue;
            if (isHumanAnswer) {
                info.vEye = Real64x3{};  // a body in no known pose has its eye at the origin
                Human_GetAIDetectionPoints(target, &info);
            }
            AIDetection_RunDetectionCheck(d, item, view, self, target, &info.vEye);
            continue;
        }
        AIDetectionListItem* item = otherItem ? otherItem : held.Find(target, 1);
        if (!item) continue;
        for (int32_t i = 0; i < AIDETECTION_SAMPLE_POINTS; ++i) item->aisInView[i] = item->aisVisible[i] = 0;
        if (item->isKeep) continue;
        if (AIDetectionListItem* used = AIDetection_FindMatchingListItem(d, target)) AIDetection_DeleteListItem(used);
    }
}

// ---- Items ----

AIDetectionListItem* AIDetection_GetFirstListItem(AIDetection* d) {
    if (!d || !IsInitialised(d)) return nullptr;
    if (Node* n = List_First(&d->tOtherTeamList)) return ItemOf(n);
    Node* n = List_First(&d->tSameTeamList);
    return n ? ItemOf(n) : nullptr;
}

AIDetectionListItem* AIDetection_GetNextListItem(AIDetection* d, AIDetectionListItem* item) {
    if (Node* n = Node_Next(&item->tNode)) return ItemOf(n);
    if (Node_GetList(&item->tNode) != List_HeadSentinel(&d->tOtherTeamList)) return nullptr;
    Node* n = List_First(&d->tSameTeamList);
    return n ? ItemOf(n) : nullptr;
}

AIDetectionListItem* AIDetection_FindMatchingListItem(AIDetection* d, QTask* task) {
    if (!d || !IsInitialised(d)) return nullptr;
    if (AIDetectionListItem* item = FindInList(&d->tOtherTeamList, task, true)) return item;
    return FindInList(&d->tSameTeamList, task, true);
}

AIDetectionListItem* AIDetection_GetListItemFromQTask(AIDetection* d, QTask* task) {
    if (!d || !IsInitialised(d)) return nullptr;
    if (AIDetectionListItem* item = FindInList(&d->tOtherTeamList, task, false)) return item;
    return FindInList(&d->tSameTeamList, task, false);
}

AIDetectionListItem* AIDetection_NewListItem(AIDetection* d, List* list, QTask* task) {
    if (AIDetectionListItem* item = FindInList(list, task, false)) return item;
    return TakeItem(d, list, task);
}

void AIDetection_DeleteListItem(AIDetectionListItem* item) {
    if (!item || !item->isInUse) return;
    Node_Remove(&item->tNode);
    FreeItem(item);
}

int32_t AIDetection_IsFullVisible(const AIDetectionListItem* item) {
    if (!item) return 0;
    uint8_t any = 0;
    for (uint8_t v : item->aisVisible) any |= v;
    return any ? 1 : 0;
}

int32_t AIDetection_IsConeVisible(const AIDetectionListItem* item) {
    if (!item) return 0;
    uint8_t any = 0;
    for (uint8_t v : item->aisInView) any |= v;
    return any ? 1 : 0;
}

int32_t AIDetection_IsPositionInsideView(const AIDetectionView* view, const Real64x3* position) {
    const Real64x3 offset = {position->x - view->vPosition.x, position->y - view->vPosition.y,
                             position->z - view->vPosition.z};
    Real64x3 v;
    Real32x9_MulTransposedReal64x3(&v, &view->mOrientation, &offset);
    const double length = Real64x3_FastLen(&v);
    const bool isNear1 = length <= view->fLength;
    const bool isNear2 = (view->nFlags & AIDETECTION_VIEW_CONE2) && length <= view->fLength2;
    // Beyond both cones' reach no angle can bring it in. The horizontal angle
    // is looked at only while a cone that reaches the point still holds it
    // vertically.
    if (!isNear1 && !isNear2) return 0;
    AngleTest alpha{v.z, v.y, &v, GameFunctions_CalcAlpha};
    const bool isUp1 = isNear1 && alpha.IsBelow(view->fAlpha);
    const bool isUp2 = isNear2 && alpha.IsBelow(view->fAlpha2);
    if (!isUp1 && !isUp2) return 0;
    AngleTest gamma{v.x, v.y, &v, GameFunctions_CalcGamma};
    return (isUp1 && gamma.IsBelow(view->fGamma)) || (isUp2 && gamma.IsBelow(view->fGamma2)) ? 1 : 0;
}
