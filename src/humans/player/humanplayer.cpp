#include "humans/player/humanplayer.h"

// STAND-IN: the module's registrations replace these empty bodies.
void HumanPlayer_Open() {}
void HumanPlayer_Close() {}

// STAND-IN: the module's own behaviour replaces these neutral answers.
int32_t HumanPlayer_IsInvincible() { return 0; }
void HumanPlayer_SelectWeapon(QTask* /*player*/, int32_t /*flag*/) {}
