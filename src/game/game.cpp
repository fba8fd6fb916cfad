#include "game/game.h"

// STAND-IN: the running game's network keep-alive of loading replaces this.
void Game_MPRunNetwork() {}
