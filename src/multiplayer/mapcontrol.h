// Map control: when the server leaves the current map (round, time and score
// limits), the state every client receives, and the map status texts.
#pragma once
#include <cstdint>

#include "foundation/qtask.h"

struct ServerConfig;
struct ServerSettings;

struct MapControl {
    QTask tQTask;
    int32_t nRoundLimit;  // -1 off
    int32_t nTimeLimit;  // ms, -1 off
    int32_t nScoreLimit;  // -1 off
    int32_t nRoundsPlayed;
    int32_t nMapEndTime;  // session clock, -1 none
    int32_t nScoreUpdatePeriod;  // ms
    int32_t nLastScoreUpdate;  // local timer
    int32_t isStateValid;
    int32_t isLoading;
};

// Where the map control's fields sit in the team-score message (TSCR, 48 bytes
// from its code on).
constexpr int32_t MAPCONTROL_TSCR_ROUND = 16;
constexpr int32_t MAPCONTROL_TSCR_MAP_END_TIME = 20;
constexpr int32_t MAPCONTROL_TSCR_LOADING = 44;
constexpr int32_t MAPCONTROL_TSCR_SIZE = 48;
constexpr int32_t MAPCONTROL_SCORE_UPDATE_PERIOD = 10000;
// Most minutes a time limit may have: their milliseconds fit 32 bits.
constexpr int32_t MAPCONTROL_MAX_TIME_MINUTES = 35791;

void MapControl_Open();
void MapControl_Close();

MapControl* MapControl_New(QTask* parent, void* context);
QTaskType MapControl_GetQTaskType();
// The first MapControl child of the network manager, or null.
MapControl* MapControl_GetControl();

// Limits from the server configuration: 0 is off (-1), minutes become
// milliseconds, round and score limits stay within -1..127.
void MapControl_LoadServerConfig(const ServerConfig* config);
// A server game starts: the clock runs and this is round 1.
void MapControl_ServerReset();
void MapControl_ServerRoundComplete();
// 1 when a limit is reached and the map must change.
int32_t MapControl_isChangeMapNow();
// The team scores to every client once a period.
void MapControl_SendTimedScoreUpdate(MapControl* control);
void MapControl_SetLoading(int32_t flag);
int32_t MapControl_IsLoading();
// The state in the session settings (server writes, client reads).
void MapControl_WriteState(ServerSettings* settings);
void MapControl_ReadState(const ServerSettings* settings);
// The state in a team-score message of MAPCONTROL_TSCR_SIZE bytes.
void MapControl_WriteToScoreUpdate(uint8_t* body);
void MapControl_ReadFromScoreUpdate(const uint8_t* body);
// A client starting a game waits for the server's state again.
void MapControl_ClearClientState();
// The localised status of the heads-up display, zero-terminated within size.
void MapControl_PrintMapStat(char* buffer, int32_t size);
// The map status for server queries, zero-terminated within size.
void MapControl_PrintUnlocMapStat(char* buffer, int32_t size);
