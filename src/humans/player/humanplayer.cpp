#include "humans/player/humanplayer.h"

#include "foundation/calltrace.h"
#include "humans/human.h"
#include "humans/humanview.h"
#include "multiplayer/clientupdate.h"

namespace {

QTaskType HumanPlayer_eType = QTASK_TYPE_UNDEFINED;
QTask* HumanPlayer_ptPlayer = nullptr;

void* HumanPlayer_DeleteHandler(QTask* task) {
    if (HumanPlayer_ptPlayer == task) HumanPlayer_ptPlayer = nullptr;
    return Human_DeleteHandler(task);
}

// STAND-IN: the player's delayed run replaces this, which runs the body's own
// tick for a body that has its model (a test's bare body has none).
void* HumanPlayer_RunHandler(QTask* task) {
    if (Human_Get(task)->tBoneDynCubeObj.tModelObj.ptLODVirModel) Human_RunHandler(task);
    return nullptr;
}

}  // namespace

// STAND-IN: the module's registrations replace this bare body type.
void HumanPlayer_Open() {
    HumanPlayer_eType = QTask_NewQTaskType("HumanPlayer", sizeof(Human), Human_GetQTaskType(), 0);
    QTask_LinkQTaskEventHandlerNoContextFn(HumanPlayer_eType, QTASK_EVENT_DELETE, HumanPlayer_DeleteHandler);
    QTask_LinkQTaskEventHandlerNoContextFn(HumanPlayer_eType, QTASK_EVENT_RUN, HumanPlayer_RunHandler);
}

void HumanPlayer_Close() {
    if (HumanPlayer_eType != QTASK_TYPE_UNDEFINED) QTask_DeleteQTaskType(HumanPlayer_eType);
    HumanPlayer_eType = QTASK_TYPE_UNDEFINED;
    HumanPlayer_ptPlayer = nullptr;
}

QTaskType HumanPlayer_GetQTaskType() { return HumanPlayer_eType; }

// STAND-IN: the module's own behaviour replaces these neutral answers.
QTask* HumanPlayer_GetQTask() { return HumanPlayer_ptPlayer; }
int32_t HumanPlayer_IsInvincible() { return 0; }
int32_t HumanPlayer_isInPlayOutsideSpawnArea() { return 0; }
void HumanPlayer_SelectWeapon(QTask* /*player*/, int32_t /*flag*/) {}
// STAND-IN: the player's spawn replaces this report of the call.
void HumanPlayer_Spawn(QTask* /*player*/, int32_t spawnPointID) { CallTrace_Add("HumanPlayer_Spawn %d", spawnPointID); }

// STAND-IN: the player's own movement state replaces this state of the body record.
void HumanPlayer_FillGameMessageUpdate(QTask* player, ClientUpdate* record) {
    Human* h = Human_Get(player);
    Client_GetCentimetersFromWorld(Human_GetPos(player), &record->tPosition);
    Client_CompressOutput(record, &h->vVelocity, h->fAlpha, h->fAlphaSpeed, h->fGamma, h->fGammaSpeed);
    Client_CheckCompression(&h->tCompressionLoss, &h->vVelocity, h->fAlpha, h->fAlphaSpeed, h->fGamma,
                            h->fGammaSpeed);
    record->nState = h->nState;
    record->nSecondState = h->nSecondState;
    record->bFlags = h->isDisplay ? HUMAN_UPDATE_FLAG_IN_PLAY : 0;
}

// STAND-IN: the player body's creation with its input replaces this body
// dressed in its model and team.
QTask* HumanPlayer_New(QTask* parent, const void* /*start*/, int32_t /*flags*/, const char* modelName, int32_t team,
                       int32_t /*networkID*/) {
    HumanPlayer_ptPlayer = QTask_NewFn(parent, HumanPlayer_eType, nullptr);
    if (modelName) Human_SetTeam(HumanPlayer_ptPlayer, team, modelName);
    Human* h = Human_Get(HumanPlayer_ptPlayer);
    h->ptHumanView = HumanView_New(HumanPlayer_ptPlayer, h->zViewModel);
    if (h->ptHumanView) HumanView_EnableObject(h->ptHumanView);
    return HumanPlayer_ptPlayer;
}
// STAND-IN: the player tuning's ammunition limits replace these: there are none.
int32_t HumanPlayer_GetNumberOfAmmoLimits() { return 0; }
int32_t HumanPlayer_GetAmmoLimitID(int32_t /*index*/) { return -1; }
int32_t HumanPlayer_GetMaxAmmoLimit(int32_t /*index*/) { return 0; }
// STAND-IN: the player's lower-body states replace this report of the call.
void HumanPlayer_GoToDefaultState(QTask* /*player*/) { CallTrace_Add("HumanPlayer_GoToDefaultState"); }

namespace {

// A row: the multiplier, then the part's reaction state four times, state 59
// three times and the part's state seven times.
constexpr HumanDamagePartData Row(float multiplier, int32_t s) {
    return {multiplier, {s, s, s, s, 59, 59, 59, s, s, s, s, s, s, s}};
}

}  // namespace

HumanDamagePartData HumanPlayer_atDamagePartData[HUMANDAMAGE_NUM_PARTS] = {
    Row(0.5f, 58),  Row(0.75f, 58), Row(1.0f, 58), Row(0.5f, 61), Row(0.75f, 61), Row(1.0f, 61),
    Row(0.5f, 62),  Row(0.75f, 62), Row(1.0f, 62), Row(0.5f, 63), Row(0.75f, 63), Row(1.0f, 63),
    Row(1.0f, 64),  Row(1.0f, 64),  Row(1.0f, 64), Row(1.0f, 64), Row(100.0f, 64),
};

HumanDamagePartData HumanPlayer_atDamagePartDataMultiplayer[HUMANDAMAGE_NUM_PARTS] = {
    Row(0.8f, 58), Row(0.6f, 58), Row(1.5f, 58), Row(0.8f, 61), Row(0.6f, 61), Row(0.6f, 61),
    Row(0.8f, 62), Row(0.6f, 62), Row(1.5f, 62), Row(0.8f, 63), Row(0.6f, 63), Row(0.6f, 63),
    Row(2.0f, 64), Row(4.0f, 64), Row(2.0f, 64), Row(4.0f, 64), Row(100.0f, 64),
};

HumanDamagePartData* HumanPlayer_GetDamagePartDataMultiplayer() { return HumanPlayer_atDamagePartDataMultiplayer; }

// STAND-IN: the player's damage handling replaces this: no killer is known.
QTask* HumanPlayer_GetKillerQTask(const QTask* /*player*/) { return nullptr; }

// The animation slot of each lower-body state, in the weapon's animation set.
const int32_t HumanPlayer_atStateAnimData[HUMANPLAYER_NUM_STATES] = {
    60, 1, 61, 5, 9, 8, 10, 12, 11, 7, 6, 13,
    17, 16, 18, 20, 19, 15, 14, 229, 230, 231, 232, 100,
    119, 101, 102, 106, 105, 107, 109, 108, 104, 103, 100, 193,
    52, 0, 0, 0, 0, 21, 0, 0, 0, 136, 137, 138,
    139, 140, 141, 142, 0, 100, 143, 215, 0, 0, 170, 215,
    215, 176, 173, 167, 164, 215, 215, 215, 117, 54, 55, 57,
    56, 58, 21, 120, 121, 122, 123, 124, 128, 126, 187, 78,
    79, 80, 81, 233, 234, 60, 235, 236, 215, 216, 217, 218,
    219, 220, 209, 210, 199, 200, 201, 202, 203, 204, 228, 237,
    0,
};

const int32_t* HumanPlayer_GetStateAnimData() { return HumanPlayer_atStateAnimData; }
