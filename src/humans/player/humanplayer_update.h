// The local player's logic tick and what it keeps between ticks: the position
// extrapolated for network updates, the action lock, the progress bar, the
// screen-flash decays and the player's sounds.
#pragma once
#include <cstdint>

#include "foundation/qtask.h"
#include "foundation/real.h"

// The redraw between logic ticks: body and view follow the latest input
// without moving the body.
void* HumanPlayer_DrawInterpolateHandler(QTask* player);
// Where the player should be now: the position carried on by the last move
// for the time since it was stamped; restamps the position.
void HumanPlayer_ExtrapolatePos(QTask* player, Real64x3* out);
void HumanPlayer_LockAction(QTask* player);
void HumanPlayer_UnlockAction(QTask* player);
void HumanPlayer_EnableProgressBar(QTask* player);
void HumanPlayer_DisableProgressBar(QTask* player);
// One tick's decay of the damage flashes, the flash-bang and the electric shock.
void HumanPlayer_UpdateDamageFlash(QTask* player);
void HumanPlayer_UpdateFlashBangFlash(QTask* player);
void HumanPlayer_UpdateElectricDamage(QTask* player);
// Starts the named sound on the local player's view; nothing for null or no player.
void HumanPlayer_PlaySound(const char* name);
// Deletes the activation and slide sounds.
void HumanPlayer_DeleteSoundTasks(QTask* player);

// Called by the tick from the weapon selection and the climbing code.
void HumanPlayer_SelectWeaponFromCategory(QTask* player);
void HumanPlayer_Pickup(QTask* player);
int32_t HumanPlayer_IsOnTrain(QTask* player);
void HumanPlayer_ClimbLadder(QTask* player);
void HumanPlayer_ClimbFence(QTask* player);
void HumanPlayer_ClimbWire(QTask* player);
void HumanPlayer_SlideWire(QTask* player);
