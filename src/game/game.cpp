#include "game/game.h"

// STAND-IN: the running game's registrations replace these empty bodies.
void Game_Open() {}
void Game_Close() {}

// STAND-IN: the running game's network keep-alive of loading replaces this.
void Game_MPRunNetwork() {}
