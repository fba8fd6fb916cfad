#include "humans/human.h"
#include "humans/player/humanplayer.h"
#include "humans/player/humanplayer_aim.h"
#include "humans/player/humanplayer_states.h"
#include "humans/player/humanplayer_update.h"

namespace {

// STAND-IN: the jump, fall, swim, activation and climbing states' own run
// functions replace this, which stands a living player on the ground up
// again at the next tick.
int32_t HumanPlayer_RunStateStandIn(State* state, void* player) {
    const uint32_t s = state->bStateSignal;
    if ((s & HUMANPLAYER_SIGNAL_ON_GROUND) && !(s & (HUMANPLAYER_SIGNAL_DEAD | HUMANPLAYER_SIGNAL_DEEP_WATER)))
        HumanPlayer_ChangeState(state, HUMANPLAYER_STATE_STAND, player);
    return 0;
}

int32_t Returning(State* state) {
    state->pfState = HumanPlayer_RunStateStandIn;
    return 0;
}

}  // namespace

// STAND-IN: the jump, fall and swimming states replace these entries.
int32_t HumanPlayer_InitStateSwim(State* s, void*) { return Returning(s); }
int32_t HumanPlayer_InitStateJump(State* s, void*) { return Returning(s); }
int32_t HumanPlayer_ExitStateJump(State*, void*) { return 0; }
int32_t HumanPlayer_InitStateFall(State* s, void*) { return Returning(s); }
// STAND-IN: the activation states replace these entries.
int32_t HumanPlayer_InitStateActivateDoor(State* s, void*) { return Returning(s); }
int32_t HumanPlayer_InitStateActivateCabinet(State* s, void*) { return Returning(s); }
int32_t HumanPlayer_InitStateActivateTerminal(State* s, void*) { return Returning(s); }
int32_t HumanPlayer_InitStateActivateStationaryGun(State* s, void*) { return Returning(s); }
int32_t HumanPlayer_InitStateActivateGenericTBA(State* s, void*) { return Returning(s); }
int32_t HumanPlayer_InitStateActivateC4BombTBA(State* s, void*) { return Returning(s); }
int32_t HumanPlayer_InitStateActivatePlaceExplosiveTBA(State* s, void*) { return Returning(s); }
int32_t HumanPlayer_InitStateSilentKill(State* s, void*) { return Returning(s); }
// STAND-IN: the upper-body action machine's weapon animations replace this, which plays none.
void HumanPlayer_SetWeaponTypeAnim(QTask*, int32_t, int32_t, int32_t) {}
