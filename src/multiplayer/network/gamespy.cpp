#include "multiplayer/network/gamespy.h"

// STAND-IN: the module's registrations replace these empty bodies.
void GameSpy_Open() {}
void GameSpy_Close() {}
