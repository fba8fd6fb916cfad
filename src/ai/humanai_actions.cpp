// The agent's action stack, its patrol path stack and the registry of
// objects being activated.
#include "ai/humanai.h"
#include "ai/humanai_internal.h"
#include "foundation/tasklist.h"
#include "humans/human.h"
#include "script/symbol.h"

// Fixed at compile time, so every predicate knows every behaviour from the start.
HumanAIActionKinds HumanAI_tActionKinds{
    .pfIdle = HumanAIContent_IdleInitCB,
    .pfCombatIdle = HumanAIContent_CombatIdleInitCB,
    .pfMoveInFormation = HumanAIContent_MoveInFormationSquadOrderInitCB,
    .pfWaitForLeapfrog = nullptr,  // no squad sends that order
    .pfActivate = HumanAIContent_ActivateInitCB,
    .pfPatrol = HumanAIContent_PatrolInitCB,
    .pfMove = HumanAIContent_MoveToNodeSquadOrderInitCB,
    .pfDelayedPassOn = HumanAIContent_DelayedEventPassOnInitCB,
    .pfStationaryGun = HumanAIContent_CombatStationaryGunInitCB,
    .pfLookAtPosition = HumanAIContent_LookAtPositionInitCB,
    .pfLookAtEvent = HumanAIContent_LookAtEventInitCB,
    .pfLookInApproximateDirection = HumanAIContent_LookInApproxDirectionInitCB,
    .pfReloadStep = HumanAIContent_ReloadWeaponCB,
    .pfFireStep = HumanAIContent_FireAtTargetPositionCB,
    .pfIsBurstUnderWay = HumanAIContent_IsBurstUnderWay,
    .pfGetActivateTarget = HumanAIContent_GetActivateTarget,
};

namespace {

struct ActivationRegistry {
    HumanAIActivationEntry atEntry[HUMANAI_MAX_ACTIVATIONS];
    List tFree;
    List tUsed;
    bool isOpen = false;
} g_tActivation;

// Turns a list node back into its action item. This only works while tNode sits at the very start
// of the item. A null node gives null, which is how an empty stack reads as "no top item".
HumanAIActionStackItem* AsItem(Node* node) { return reinterpret_cast<HumanAIActionStackItem*>(node); }

// An item with no init callback is put on the stack without any setup.
void Init(QTask* agent, HumanAIActionStackItem* item) {
    if (item->pfInit) item->pfInit(agent, item);
}

// Whether the top action's init is this known behaviour.
int32_t TopInitIs(QTask* agent, HumanAIActionFn init) {
    // A null init never matches. Without that check, a kind left null in the table, such as
    // pfWaitForLeapfrog, would match every item whose own pfInit is null.
    const HumanAIActionStackItem* top = HumanAI_GetTopActionStackItem(agent);
    return top && init && top->pfInit == init ? 1 : 0;
}

// Only the top action counts. An activate action lying lower in the stack has no target here, so
// HumanAI_GetActivatingAI and HumanAI_NotifyTaskHasBeenActivated skip that agent.
QTask* ActivateTarget(QTask* agent) {
    const HumanAIActionKinds& k = HumanAI_tActionKinds;
    HumanAIActionStackItem* top = HumanAI_GetTopActionStackItem(agent);
    // Any missing table entry, or a top action of another kind, gives null instead of calling the
    // target getter.
    if (!top || !k.pfActivate || top->pfInit != k.pfActivate || !k.pfGetActivateTarget) return nullptr;
    return k.pfGetActivateTarget(agent, top);
}

}  // namespace

// ---- Items and data blocks ----

HumanAIActionStackItem* HumanAI_GetFreeActionStackItem(QTask* agent) {
    // Takes the first unused slot of the agent's fixed atAction array. Every callback, the delay
    // and the data pointer are reset, so nothing from the slot's last use leaks in. The item is
    // marked in use but is linked to no list; the caller fills in priority, flags and init.
    HumanAI* a = HumanAI_Get(agent);
    for (HumanAIActionStackItem& item : a->atAction) {
        if (item.isInUse) continue;
        item.nDelay = 0;
        item.pfInit = item.pfRun = item.pfResume = item.pfExit = item.pfPushDown = nullptr;
        item.pfSubStep = nullptr;
        item.ptData = nullptr;
        item.isInUse = 1;
        return &item;
    }
    // A script that queues too much loses the action, not the program.
    Script_Warning("ActionStack full: an action is not queued");
    // Callers must check for null, which means all slots are in use.
    return nullptr;
}

// Queues an action for the agent whose script is running now. It returns 1 when the item reached
// the local list and 0 otherwise. The priority comes from the handler being run, not from the
// caller.
int32_t HumanAI_AddActionToLocalList(HumanAIActionFn init, HumanAIActionContext* data, int32_t flags) {
    QTask* agent = HumanAI_ptCurrentHumanAI;
    // Outside a script run nothing is queued and the data block is left untouched, so the caller
    // still owns it.
    if (!agent || !HumanAI_ptLocalActionList) return 0;
    HumanAIActionStackItem* item = HumanAI_GetFreeActionStackItem(agent);
    if (!item) {
        // When the stack is full, the data block goes back to the agent's free pool, so the caller
        // must not keep using it.
        if (data) HumanAI_RemoveActionContext(agent, data);
        return 0;
    }
    item->nPriority = HumanAI_nHandlerPriority;
    item->nFlags = flags;
    item->pfInit = init;
    item->ptData = data;
    // The item only waits in the local list here. Its init does not run until
    // HumanAI_PushActionStackList or HumanAI_AddAction puts it on the stack.
    List_AddTail(HumanAI_ptLocalActionList, &item->tNode);
    return 1;
}

// Takes the head of the agent's free data blocks, or null when none are left. The block is not
// cleared here; NewData in the behaviours clears it.
HumanAIActionContext* HumanAI_CreateActionContext(QTask* agent) {
    return reinterpret_cast<HumanAIActionContext*>(List_RemHead(&HumanAI_Get(agent)->tFreeActionContexts));
}

void HumanAI_RemoveActionContext(QTask* agent, HumanAIActionContext* data) {
    // A null block is ignored, so items without data can be popped without a check.
    if (data) List_AddTail(&HumanAI_Get(agent)->tFreeActionContexts, &data->tNode);
}

// ---- Push and pop ----

void HumanAI_PopActionStackItem(QTask* agent, HumanAIActionStackItem* item) {
    // A null or already freed item is ignored, so popping the same item twice does no harm.
    if (!item || !item->isInUse) return;
    // The exit callback runs while the item is still linked and still holds its data, so it can
    // read both before they go.
    if (item->pfExit) item->pfExit(agent, item);
    Node_Remove(&item->tNode);
    item->isInUse = 0;
    // The data block goes back to the agent's pool only after the exit has used it.
    HumanAI_RemoveActionContext(agent, item->ptData);
    item->ptData = nullptr;
}

// Pops from the top until the first pushable item or the end of the stack. For a stack A, B,
// C(pushable), D, the items A and B are popped and C and D stay.
void HumanAI_PopTopActionStackItems(QTask* agent) {
    while (HumanAIActionStackItem* top = HumanAI_GetTopActionStackItem(agent)) {
        if (top->nFlags & AIACTIONFLAG_PUSHABLE) break;
        HumanAI_PopActionStackItem(agent, top);
    }
}

// Pops every item, pushable ones too. Each exit callback runs once, top first.
void HumanAI_ClearActionStack(QTask* agent) {
    while (HumanAIActionStackItem* top = HumanAI_GetTopActionStackItem(agent)) HumanAI_PopActionStackItem(agent, top);
}

// A pushable top with a push-down callback is told and stays under the new item. Otherwise the
// non-pushable items above the first pushable one are popped. A pushable top without a push-down
// callback also stays, because the pop loop stops at it at once.
void HumanAI_PushActionStackItem(QTask* agent, HumanAIActionStackItem* item) {
    HumanAIActionStackItem* top = HumanAI_GetTopActionStackItem(agent);
    if (top && (top->nFlags & AIACTIONFLAG_PUSHABLE) && top->pfPushDown)
        top->pfPushDown(agent, top);
    else
        HumanAI_PopTopActionStackItems(agent);
    // The list head is the top, so the new item becomes the running action.
    List_AddHead(&HumanAI_Get(agent)->tActionStack, &item->tNode);
    // Movement is cleared before the init, so the init and the item's first run start without a
    // route left over from the covered action.
    HumanAI_ClearMovementData(agent);
    // The init may end the item straight away, as the behaviours do when their data is missing.
    Init(agent, item);
}

// Even an empty list pops the non-pushable top items first.
void HumanAI_PushActionStackList(QTask* agent, List* list) {
    HumanAI_PopTopActionStackItems(agent);
    Node* last = List_Last(list);
    if (!last) return;
    // The flags of the last queued item are given to the whole batch, so either every item of one
    // script call is pushable or none is.
    const int32_t flags = AsItem(last)->nFlags;
    // Last queued first: the first queued ends on top.
    while (Node* node = List_Last(list)) {
        Node_Remove(node);
        HumanAIActionStackItem* item = AsItem(node);
        item->nFlags = flags;
        List_AddHead(&HumanAI_Get(agent)->tActionStack, &item->tNode);
        Init(agent, item);
    }
}

// A lower nPriority value wins. An item whose priority is equal to or lower than the top's value,
// or any item on an empty stack, is pushed normally after the destination is reset to the current
// node.
void HumanAI_AddAction(QTask* agent, HumanAIActionStackItem* item) {
    HumanAI* a = HumanAI_Get(agent);
    const HumanAIActionStackItem* top = HumanAI_GetTopActionStackItem(agent);
    if (!top || top->nPriority >= item->nPriority) {
        a->nDestinationNode = a->nCurrentNode;
        HumanAI_PushActionStackItem(agent, item);
        return;
    }
    // Less urgent than the current action: it stays only when its init moved
    // it off the top.
    List_AddHead(&a->tActionStack, &item->tNode);
    Init(agent, item);
    // An item still on top after its init is popped with its exit. It survives only when its init
    // left something above it; an item that ended itself is already gone and is not popped twice.
    if (HumanAI_GetTopActionStackItem(agent) == item) HumanAI_PopActionStackItem(agent, item);
}

// Walks from the top and runs the first item that has no delay and has a run callback, then stops;
// items with no delay and no run are passed over. Only the first delayed item met loses one tick
// per call. For a top item with delay 2 above a ready item, the top item goes to 1 while the lower
// one runs.
void HumanAI_RunActionStack(QTask* agent) {
    bool isDelayCounted = false;
    for (Node* node = List_First(&HumanAI_Get(agent)->tActionStack); node; node = Node_Next(node)) {
        HumanAIActionStackItem* item = AsItem(node);
        if (item->nDelay == 0) {
            if (item->pfRun) {
                item->pfRun(agent, item);
                return;
            }
            continue;
        }
        if (!isDelayCounted) {
            --item->nDelay;
            isDelayCounted = true;
        }
    }
}

// Null on an empty stack.
HumanAIActionStackItem* HumanAI_GetTopActionStackItem(QTask* agent) {
    return AsItem(List_First(&HumanAI_Get(agent)->tActionStack));
}
HumanAIActionStackItem* HumanAI_GetCurrentActionItem(QTask* agent) { return HumanAI_GetTopActionStackItem(agent); }
int32_t HumanAI_GetCurrentActionPriority(QTask* agent) {
    const HumanAIActionStackItem* top = HumanAI_GetTopActionStackItem(agent);
    // An empty stack gives -1, below any item priority.
    return top ? top->nPriority : -1;
}

// ---- Predicates ----

int32_t HumanAI_IsIdle(QTask* agent) {
    // An empty stack also counts as idle.
    return !HumanAI_GetTopActionStackItem(agent) || TopInitIs(agent, HumanAI_tActionKinds.pfIdle);
}
int32_t HumanAI_IsCombatIdle(QTask* agent) { return TopInitIs(agent, HumanAI_tActionKinds.pfCombatIdle); }
int32_t HumanAI_IsMovingInFormation(QTask* agent) { return TopInitIs(agent, HumanAI_tActionKinds.pfMoveInFormation); }
// pfWaitForLeapfrog is null in the table, so this gives 0 whatever is on the stack.
int32_t HumanAI_IsWaitingForLeapfrog(QTask* agent) { return TopInitIs(agent, HumanAI_tActionKinds.pfWaitForLeapfrog); }
int32_t HumanAI_IsActivating(QTask* agent) { return TopInitIs(agent, HumanAI_tActionKinds.pfActivate); }
int32_t HumanAI_IsPatrolling(QTask* agent) { return TopInitIs(agent, HumanAI_tActionKinds.pfPatrol); }
int32_t HumanAI_IsMoving(QTask* agent) { return TopInitIs(agent, HumanAI_tActionKinds.pfMove); }
int32_t HumanAI_IsRunningDelayedPassOn(QTask* agent) { return TopInitIs(agent, HumanAI_tActionKinds.pfDelayedPassOn); }
int32_t HumanAI_IsUsingStationaryGun(QTask* agent) { return TopInitIs(agent, HumanAI_tActionKinds.pfStationaryGun); }
// True when the top action is any one of the three look behaviours.
int32_t HumanAI_IsLookingAtSomething(QTask* agent) {
    const HumanAIActionKinds& k = HumanAI_tActionKinds;
    return TopInitIs(agent, k.pfLookAtPosition) || TopInitIs(agent, k.pfLookAtEvent) ||
                   TopInitIs(agent, k.pfLookInApproximateDirection)
               ? 1
               : 0;
}
// This tests the top item's sub-step, not its init, so any kind of action that runs the reload
// step counts as reloading.
int32_t HumanAI_IsReloading(QTask* agent) {
    const HumanAIActionStackItem* top = HumanAI_GetTopActionStackItem(agent);
    return top && HumanAI_tActionKinds.pfReloadStep && top->pfSubStep == HumanAI_tActionKinds.pfReloadStep ? 1 : 0;
}
// The fire sub-step alone is not enough; a burst must also be under way.
int32_t HumanAI_IsFiring(QTask* agent) {
    const HumanAIActionKinds& k = HumanAI_tActionKinds;
    const HumanAIActionStackItem* top = HumanAI_GetTopActionStackItem(agent);
    return top && k.pfFireStep && top->pfSubStep == k.pfFireStep && k.pfIsBurstUnderWay && k.pfIsBurstUnderWay(agent)
               ? 1
               : 0;
}

// ---- Patrol path stack ----

void HumanAI_PushPatrolPathStack(QTask* agent, int32_t pathID, int32_t index) {
    HumanAI* a = HumanAI_Get(agent);
    if (a->nPatrolPathStackPos < 0 || a->nPatrolPathStackPos >= HUMANAI_PATROL_STACK) return;
    PatrolPathWalker* walker = &a->atPatrolPath[a->nPatrolPathStackPos];
    PatrolPath_InitPatrolPath(walker, pathID, index);
    if (walker->ptPatrolPath && QReference_GetQTask(walker->ptPatrolPath)) ++a->nPatrolPathStackPos;
}

void HumanAI_PopPatrolPathStack(QTask* agent) {
    HumanAI* a = HumanAI_Get(agent);
    // An empty stack is ignored. Otherwise the top walker, just below the new position, is
    // released.
    if (a->nPatrolPathStackPos <= 0) return;
    --a->nPatrolPathStackPos;
    PatrolPath_ReleasePatrolPathWalker(&a->atPatrolPath[a->nPatrolPathStackPos]);
}

// ---- Activation registry ----

void HumanAI_OpenActivationRegistry() {
    // Rebuilds both lists from scratch and puts every entry in the free list with no task.
    ActivationRegistry& r = g_tActivation;
    List_Init(&r.tFree);
    List_Init(&r.tUsed);
    for (HumanAIActivationEntry& e : r.atEntry) {
        e.ptTask = nullptr;
        List_AddTail(&r.tFree, &e.tNode);
    }
    r.isOpen = true;
}

// Gives every used entry back, deleting its task reference, and then closes the registry. A
// registry that is already closed is left alone.
void HumanAI_CloseActivationRegistry() {
    ActivationRegistry& r = g_tActivation;
    if (!r.isOpen) return;
    while (Node* node = List_First(&r.tUsed)) HumanAI_ClearActivationEntry(reinterpret_cast<HumanAIActivationEntry*>(node));
    r.isOpen = false;
}

// Turning a task on takes a free entry, stores a new reference to the task and returns the entry.
// It gives null when the registry is closed, the task is null or no entry is free. The same task
// can be turned on twice and gets two entries.
HumanAIActivationEntry* HumanAI_SetActivationStatus(QTask* task, int32_t isOn) {
    ActivationRegistry& r = g_tActivation;
    if (!r.isOpen || !task) return nullptr;
    if (isOn) {
        auto* entry = reinterpret_cast<HumanAIActivationEntry*>(List_RemHead(&r.tFree));
        if (!entry) return nullptr;
        entry->ptTask = QTask_NewQTaskRef(task);
        List_AddTail(&r.tUsed, &entry->tNode);
        return entry;
    }
    // Turning a task off clears only the first used entry that refers to it and returns null. Any
    // other entries for the same task stay.
    for (Node* node = List_First(&r.tUsed); node; node = Node_Next(node)) {
        auto* entry = reinterpret_cast<HumanAIActivationEntry*>(node);
        if (QReference_GetQTask(entry->ptTask) == task) {
            HumanAI_ClearActivationEntry(entry);
            break;
        }
    }
    return nullptr;
}

int32_t HumanAI_GetActivationStatus(QTask* task) {
    ActivationRegistry& r = g_tActivation;
    if (!r.isOpen || !task) return 0;
    for (Node* node = List_First(&r.tUsed); node; node = Node_Next(node))
        if (QReference_GetQTask(reinterpret_cast<HumanAIActivationEntry*>(node)->ptTask) == task) return 1;
    return 0;
}

// Gives the entry back to the free list and deletes its task reference. Null entries, such as an
// agent's empty activation slots, are ignored, and nothing happens while the registry is closed.
void HumanAI_ClearActivationEntry(HumanAIActivationEntry* entry) {
    // An entry already given back (its task cleared) is not freed twice.
    if (!entry || !entry->ptTask || !g_tActivation.isOpen) return;
    QTask_DeleteQTaskRef(entry->ptTask);
    entry->ptTask = nullptr;
    Node_Remove(&entry->tNode);
    List_AddTail(&g_tActivation.tFree, &entry->tNode);
}

// Returns the first human's AI whose top action is an activate aimed at this task, or null if
// there is none.
QTask* HumanAI_GetActivatingAI(QTask* task) {
    const QTaskList* humans = Human_GetHumanQTaskList();
    if (!humans || !task) return nullptr;
    for (uint32_t i = 0; i < QTaskList_GetCount(humans); ++i) {
        QTask* agent = Human_Get(QTaskList_Get(humans, i))->ptHumanAI;
        if (agent && ActivateTarget(agent) == task) return agent;
    }
    return nullptr;
}

// Every other agent whose top action activates the same task pops that action. Its exit releases
// that agent's registry entries. The calling agent itself is skipped.
void HumanAI_NotifyTaskHasBeenActivated(QTask* agent, QTask* task) {
    const QTaskList* humans = Human_GetHumanQTaskList();
    if (!humans || !task) return;
    for (uint32_t i = 0; i < QTaskList_GetCount(humans); ++i) {
        QTask* other = Human_Get(QTaskList_Get(humans, i))->ptHumanAI;
        if (other && other != agent && ActivateTarget(other) == task)
            HumanAI_PopActionStackItem(other, HumanAI_GetTopActionStackItem(other));
    }
}
