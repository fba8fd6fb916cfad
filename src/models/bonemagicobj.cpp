/*
 * Registers a task type for skinned magic objects, derived from BoneDynCubeObj, and supplies its
 * event handlers. On creation, a ModelObjCreateRecord supplies a virtual model by name, which must
 * already exist, plus orientation, owner, visibility and draw-call queue. After that, the object
 * is attached to its parent. In collision checks, a hit is reported for every asking task except
 * the object itself and its owner. BoneMagicObj_Open must run before BoneMagicObj_GetQTaskType
 * returns a usable type, and BoneMagicObj_Close undoes it.
 */
#include "models/bonemagicobj.h"

#include "foundation/ldebug.h"
#include "world/gamefunctions.h"
#include "models/magicobj.h"
#include "models/modelobj.h"
#include "models/mtp.h"
#include "script/symbol.h"

namespace {

// Holds the undefined type until BoneMagicObj_Open runs, and again after BoneMagicObj_Close.
QTaskType BoneMagicObj_eQTaskType = QTASK_TYPE_UNDEFINED;

// Passes the magic-object enter event straight to the BoneDynCubeObj enter handler, with the same
// context.
void* MagicObjEnterHandler(QTask* task, void* context) { return BoneDynCubeObj_EnterHandler(task, context); }

void* CreateHandler(QTask* task, void* context) {
    const auto* record = static_cast<const ModelObjCreateRecord*>(context);
    // With no create record, the task is left without a model.
    if (!record) return nullptr;
    // A missing name becomes an empty string, so both the lookup and the error message get a valid
    // string.
    const char* name = record->zModelName ? record->zModelName : "";
    LODVirModel* slot = MTP_GetLODVirModelExists(name);
    if (!slot) LDebug_Fatal("VirModel \"%s\" not available", name);
    BoneMagicObj* m = BoneMagicObj_Get(task);
    ModelObj* o = &m->tBone.tModelObj;
    o->mOrientation = record->mOrientation;
    m->ptOwner = record->ptOwner;
    o->isVisible = record->isVisible;
    o->tDynCubeObj.nDrawCallQueue = record->nDrawCallQueue;
    BoneDynCubeObj_SetLODVirModel(task, slot);
    ModelObj_AttachToParent(task, record);
    return nullptr;
}

void* CollisionEvalHandler(QTask* task, void* context) {
    auto* filter = static_cast<CollisionFilter*>(context);
    const QTask* asking = filter->ptSkip;
    // Example: if ptSkip is this object's owner, isHit becomes 0; any other task, apart from the
    // object itself, gets 1.
    filter->isHit = asking != task && asking != BoneMagicObj_Get(task)->ptOwner ? 1 : 0;
    return nullptr;
}

void* DeleteHandler(QTask* task) {
    BoneDynCubeObj_DeInit(task);
    return nullptr;
}

}  // namespace

void BoneMagicObj_Open() {
    const QTaskType type = BoneMagicObj_eQTaskType =
        QTask_NewQTaskType("BoneMagicObj", sizeof(BoneMagicObj), BoneDynCubeObj_GetQTaskType(), 0);
    QTask_LinkQTaskEventHandlerFn(type, QTASK_EVENT_ENTER, nullptr);
    QTask_LinkQTaskEventHandlerFn(type, MagicObj_GetMagicObjEnterEvent(), MagicObjEnterHandler);
    QTask_LinkQTaskEventHandlerNoContextFn(type, QTASK_EVENT_RUN, nullptr);
    QTask_LinkQTaskEventHandlerFn(type, QTASK_EVENT_CREATE, CreateHandler);
    QTask_LinkQTaskEventHandlerFn(type, QTASK_EVENT_COLLISION_EVAL, CollisionEvalHandler);
    QTask_LinkQTaskEventHandlerNoContextFn(type, QTASK_EVENT_DELETE, DeleteHandler);
    // Exposes the type number to scripts; BoneMagicObj_Close removes this constant only if
    // Symbol_Find still finds it.
    Script_RegisterConst("TASKTYPE_BONEMAGICOBJ", type);
}

void BoneMagicObj_Close() {
    Symbol* symbol = nullptr;
    if (Symbol_Find("TASKTYPE_BONEMAGICOBJ", &symbol)) Script_RemoveSymbol("TASKTYPE_BONEMAGICOBJ");
    QTask_DeleteQTaskType(BoneMagicObj_eQTaskType);
    BoneMagicObj_eQTaskType = QTASK_TYPE_UNDEFINED;
}

QTaskType BoneMagicObj_GetQTaskType() { return BoneMagicObj_eQTaskType; }
