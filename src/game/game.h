// The running game.
#pragma once
#include <cstdint>

#include "foundation/qtask.h"

struct LoadingScreen;
struct World;

void Game_Open();
void Game_Close();

// Services the network once during a long loading step.
void Game_MPRunNetwork();

// Creates the game task under the parent with the loading screen as creation
// context; the level is loaded when it returns.
QTask* Game_New(QTask* parent, LoadingScreen* loadingScreen);
// The running game, or null.
QTask* Game_GetGame();
World* Game_GetWorld();
// 0 single player, 1 network game.
int32_t Game_GetGameMode();
int32_t Game_GetGameMission();
void Game_SetDisplayMode();
// Loads a font resource pack and its fonts; null picks one by the display width.
void Game_LoadFontResource(const char* name);
void Game_UnloadFontResource();
// Restarts the level in place.
void Game_Restart();
