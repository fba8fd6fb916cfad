// Level restart and map change on every machine of the session, the
// game-started flag, and the players' map and kick votes.
#pragma once
#include <cstdint>

// Registers and withdraws the map and vote commands ("gotomap", "gotonext",
// "restartmap", "votemap", "votenext", "votekick" and their long names).
void NetManager_OpenVotes();
void NetManager_CloseVotes();

// Server: changes to the map on every machine (money back to the start
// amount, scores cleared) / to the next map of the cycle.
void NetManager_InitiateChangeMap(int32_t missionID);

// The map change command: refused locally and without super-user rights; on a
// client the server's order to change the map.
void NetManager_GotoMap(int32_t missionID);
void NetManager_GotoNext();
// Server: the requester's map vote (a multiplayer map).
void NetManager_VoteMap(int32_t missionID);
// Clients voting to kick the player.
int32_t NetManager_GetVoteCount(int32_t networkID);
// Votes a kick needs: max(2, 40 % of the players, rounded).
int32_t NetManager_GetKickMin();

// A restart or map change asked for by a command runs here, at the start of
// the manager's next run, outside the handling of the packet that carried it
// (the restart services the network itself). 1 when one ran.
int32_t NetManager_RunPendingMapCommand();
