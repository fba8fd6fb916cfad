#include "game/game.h"

#include "foundation/random.h"
#include "foundation/real.h"

double Game_vMathPI = REAL64_PI;

// STAND-IN: the running game's registrations replace these empty bodies.
void Game_Open() {}
void Game_Close() {}

// STAND-IN: the running game's network keep-alive of loading replaces this.
void Game_MPRunNetwork() {}

// STAND-IN: the running game and its level load replace these; no game runs
// yet, and the mode is the one a dedicated server always has (network).
QTask* Game_New(QTask* /*parent*/, LoadingScreen* /*loadingScreen*/) { return nullptr; }
QTask* Game_GetGame() { return nullptr; }
World* Game_GetWorld() { return nullptr; }
// STAND-IN: the running game's logic random state replaces this one module state.
Random* Game_GetRandomState() {
    static Random state{RANDOM_SEED0, RANDOM_SEED1, RANDOM_SEED2};
    return &state;
}
int32_t Game_GetGameMode() { return 1; }
int32_t Game_GetGameMission() { return 0; }
int32_t Game_GetDefaultMissionID() { return 0; }
void Game_SetDisplayMode() {}
void Game_LoadFontResource(const char* /*name*/) {}
void Game_UnloadFontResource() {}
void Game_Restart() {}
