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

// STAND-IN: the death, network-wait and fly states replace this, which holds the state.
int32_t HumanPlayer_RunStateHold(State* /*state*/, void* /*player*/) { return 0; }

int32_t Returning(State* state) {
    state->pfState = HumanPlayer_RunStateStandIn;
    return 0;
}

int32_t Holding(State* state) {
    state->pfState = HumanPlayer_RunStateHold;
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
// STAND-IN: the ladder, fence, wire, peek, computer, hit, death and network-wait
// states' own functions replace these entries.
int32_t HumanPlayer_InitStateClimbLadder(State* s, void*) { return Returning(s); }
int32_t HumanPlayer_InitStateClimbLadderGetOnTop(State* s, void*) { return Returning(s); }
int32_t HumanPlayer_InitStateClimbLadderGetOffTop(State* s, void*) { return Returning(s); }
int32_t HumanPlayer_InitStateClimbLadderSlideDown(State* s, void*) { return Returning(s); }
int32_t HumanPlayer_InitStateClimbFence(State* s, void*) { return Returning(s); }
int32_t HumanPlayer_InitStateClimbWire(State* s, void*) { return Returning(s); }
int32_t HumanPlayer_InitStateSlideWire(State* s, void*) { return Returning(s); }
int32_t HumanPlayer_InitStatePeek(State* s, void*) { return Returning(s); }
int32_t HumanPlayer_InitStateComputer(State* s, void*) { return Returning(s); }
int32_t HumanPlayer_InitStateHit(State* s, void*) { return Returning(s); }
int32_t HumanPlayer_InitStateDie(State* s, void*) { return Holding(s); }
int32_t HumanPlayer_InitStateNetworkWait(State* s, void*) { return Holding(s); }
int32_t HumanPlayer_InitStateFly(State* s, void*) { return Holding(s); }
int32_t HumanPlayer_InitStateFlat(State* s, void*) { return Returning(s); }
int32_t HumanPlayer_InitStateFlatCrawl(State* s, void*) { return Returning(s); }
int32_t HumanPlayer_ExitStateFlatCrawl(State*, void*) { return 0; }

// STAND-IN: the player's climbing routines replace these, which do nothing.
void HumanPlayer_ClimbLadder(QTask*) {}
void HumanPlayer_ClimbFence(QTask*) {}
void HumanPlayer_ClimbWire(QTask*) {}
void HumanPlayer_SlideWire(QTask*) {}
// STAND-IN: the upper-body action machine's weapon animations replace this, which plays none.
void HumanPlayer_SetWeaponTypeAnim(QTask*, int32_t, int32_t, int32_t) {}
