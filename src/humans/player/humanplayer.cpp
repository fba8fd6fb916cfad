#include "humans/player/humanplayer.h"

#include "humans/human.h"
#include "multiplayer/clientupdate.h"

namespace {

QTaskType HumanPlayer_eType = QTASK_TYPE_UNDEFINED;

}  // namespace

// STAND-IN: the module's registrations replace this bare body type.
void HumanPlayer_Open() {
    HumanPlayer_eType = QTask_NewQTaskType("HumanPlayer", sizeof(Human), Human_GetQTaskType(), 0);
}

void HumanPlayer_Close() {
    if (HumanPlayer_eType != QTASK_TYPE_UNDEFINED) QTask_DeleteQTaskType(HumanPlayer_eType);
    HumanPlayer_eType = QTASK_TYPE_UNDEFINED;
}

QTaskType HumanPlayer_GetQTaskType() { return HumanPlayer_eType; }

// STAND-IN: the module's own behaviour replaces these neutral answers.
QTask* HumanPlayer_GetQTask() { return nullptr; }
int32_t HumanPlayer_IsInvincible() { return 0; }
void HumanPlayer_SelectWeapon(QTask* /*player*/, int32_t /*flag*/) {}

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
