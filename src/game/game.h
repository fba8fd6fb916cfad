// The running game.
#pragma once
#include <cstdint>

#include "foundation/qtask.h"

struct LoadingScreen;
struct Random;
struct World;

// Pi as scripts and the game's arithmetic see it: the double with the bits
// 0x400921FB54442D1B, three units in the last place above the nearest one.
extern double Game_vMathPI;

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
// The logic random state that every game decision draws from.
Random* Game_GetRandomState();
// 0 single player, 1 network game.
int32_t Game_GetGameMode();
int32_t Game_GetGameMission();
// The campaign index a new profile starts at.
int32_t Game_GetDefaultMissionID();
void Game_SetDisplayMode();
// Loads a font resource pack and its fonts; null picks one by the display width.
void Game_LoadFontResource(const char* name);
void Game_UnloadFontResource();
// Restarts the level in place.
void Game_Restart();
