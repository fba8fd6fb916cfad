#include "humans/humanremote.h"

#include "foundation/calltrace.h"
#include "humans/human.h"
#include "humans/humanview.h"
#include "multiplayer/clientupdate.h"

namespace {

QTaskType HumanRemote_eType = QTASK_TYPE_UNDEFINED;

// STAND-IN: the remote's delayed run replaces this, which runs the body's own
// tick for a body that has its model (a test's bare body has none).
void* HumanRemote_RunHandler(QTask* task) {
    if (Human_Get(task)->tBoneDynCubeObj.tModelObj.ptLODVirModel) Human_RunHandler(task);
    return nullptr;
}

}  // namespace

// STAND-IN: the module's registrations replace this bare body type.
void HumanRemote_Open() {
    HumanRemote_eType = QTask_NewQTaskType("HumanRemote", sizeof(Human), Human_GetQTaskType(), 0);
    QTask_LinkQTaskEventHandlerNoContextFn(HumanRemote_eType, QTASK_EVENT_RUN, HumanRemote_RunHandler);
}

void HumanRemote_Close() {
    if (HumanRemote_eType != QTASK_TYPE_UNDEFINED) QTask_DeleteQTaskType(HumanRemote_eType);
    HumanRemote_eType = QTASK_TYPE_UNDEFINED;
}

QTaskType HumanRemote_GetQTaskType() { return HumanRemote_eType; }

// STAND-IN: the remote body's smoothing and movement replace this keeping of
// the last state received.
void HumanRemote_HandleUpdate(QTask* remote, const ClientUpdate* record, int32_t timeStamp, int32_t smoothingMs) {
    Human* h = Human_Get(remote);
    Client_DecompressInput(record, &h->vNetworkPosition, &h->vVelocity, &h->fAlpha, &h->fAlphaSpeed, &h->fGamma,
                           &h->fGammaSpeed);
    h->nState = record->nState;
    h->nSecondState = record->nSecondState;
    h->bUpdateFlags = record->bFlags;
    h->isDisplay = (record->bFlags & HUMAN_UPDATE_FLAG_IN_PLAY) ? 1 : 0;
    h->nLastUpdateStamp = timeStamp;
    h->nLastSmoothingTime = smoothingMs;
    ++h->nUpdatesApplied;
}

// STAND-IN: the remote body's smoothed state replaces this state of the body record.
void HumanRemote_FillGameMessageUpdate(QTask* remote, ClientUpdate* record) {
    Human* h = Human_Get(remote);
    Client_GetCentimetersFromWorld(Human_GetPos(remote), &record->tPosition);
    Client_CompressOutput(record, &h->vVelocity, h->fAlpha, h->fAlphaSpeed, h->fGamma, h->fGammaSpeed);
    Client_CheckCompression(&h->tCompressionLoss, &h->vVelocity, h->fAlpha, h->fAlphaSpeed, h->fGamma,
                            h->fGammaSpeed);
    record->nState = h->nState;
    record->nSecondState = h->nSecondState;
    record->bFlags = static_cast<uint8_t>((h->bUpdateFlags & ~HUMAN_UPDATE_FLAG_IN_PLAY) |
                                          (h->isDisplay ? HUMAN_UPDATE_FLAG_IN_PLAY : 0));
}

// STAND-IN: the remote body's creation replaces this body dressed in its
// client's model and team.
QTask* HumanRemote_New(QTask* parent, const void* /*start*/, int32_t /*flags*/, const char* modelName, int32_t team,
                       int32_t /*networkID*/) {
    QTask* body = QTask_NewFn(parent, HumanRemote_eType, nullptr);
    if (modelName) Human_SetTeam(body, team, modelName);
    Human* h = Human_Get(body);
    h->ptHumanView = HumanView_New(body, h->zViewModel);
    if (h->ptHumanView) HumanView_EnableObject(h->ptHumanView);
    return body;
}

// STAND-IN: the remote body's own idle clock replaces this: it is never idle.
int32_t HumanRemote_IsIdleFor(QTask* /*remote*/, int32_t /*ms*/) { return 0; }

// STAND-IN: the remote body's smoothing and world move replace this report of the call.
void HumanRemote_MoveInWorld(QTask* /*remote*/, int32_t flag) { CallTrace_Add("HumanRemote_MoveInWorld %d", flag); }
