// Team manager: the two team scores, the team of a joining player and the
// auto-balance requests. One TeamManager task under the network manager.
#pragma once
#include <cstdint>

#include "foundation/qtask.h"

struct TeamManager {
    QTask tQTask;
    int32_t anScore[2];  // team 0, team 1
    int32_t nReserved;
};

void TeamManager_Open();
void TeamManager_Close();

TeamManager* TeamManager_New(QTask* parent, void* context);
QTaskType TeamManager_GetQTaskType();
// The first TeamManager child of the network manager, or null.
TeamManager* TeamManager_GetTeamManager();

// Team 1's score for 1, team 0's for any other; -1 without a team manager.
int32_t TeamManager_GetScore(int32_t team);
// The higher of the two scores; 0 without a team manager.
int32_t TeamManager_GetMaxScore();
// Adds to team 1's score for 1, else team 0's; never below 0. A change sends
// the team scores to every client.
void TeamManager_AddScore(int32_t points, int32_t team);
// Sets a score without a message (clients take the server's scores).
void TeamManager_SetScore(int32_t team, int32_t score);
void TeamManager_ClearScore();
// Clients on teams 0 and 1; any other team counts as none (logged).
void TeamManager_CountPlayers(int32_t* team0, int32_t* team1);
// The team for a joining player: the smaller team, else the wanted one, else
// (wanted -1) a random one.
int32_t TeamManager_GetFairTeam(int32_t wanted);
int32_t TeamManager_GetNumberOfTeamClients(int32_t team);
// Under auto-balance asks players of the larger team to change sides.
void TeamManager_Rebalance();
// Asks one client through a remote evaluation to take the team.
void TeamManager_SendChangeTeamRequest(int32_t networkID, int32_t team);
void TeamManager_ListTeamsForClients();
