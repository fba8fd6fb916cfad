/*
 * Keeps the map's round, score and time limits in one MapControl task under the net manager, and
 * decides when the map must change. The server loads limits from its config, starts the clock with
 * ServerReset and counts rounds. Clients receive that state through the settings and score-update
 * records, read it back and mark it valid. A limit of -1 means off everywhere. MapControl_Open
 * must run first, since every lookup needs the registered type.
 */
#include "multiplayer/mapcontrol.h"

#include <cstdio>

#include "foundation/timer.h"
#include "level/configtext.h"
#include "multiplayer/netmanager.h"
#include "multiplayer/networkconfig.h"
#include "multiplayer/teammanager.h"
#include "multiplayer/network/network.h"

namespace {

// Undefined until MapControl_Open and again after MapControl_Close.
struct MapControlState {
    QTaskType eType = QTASK_TYPE_UNDEFINED;
};

// MapControl_t holds only the type id; the control's state lives in the task itself.
MapControlState MapControl_t;

// The limits travel as signed bytes.
int32_t ClampLimit(int32_t value) {
    // Examples: 0, -5 and -1 give -1 (off), 200 gives 127 and 50 stays 50, so WriteState's int8_t
    // casts keep the value.
    if (value == 0 || value < -1) return -1;
    return value > 127 ? 127 : value;
}

// Milliseconds from now to the map's end; the session clock wraps.
int32_t MsLeft(const MapControl* c) {
    // Negative once the end has passed. Example: end 1000 and now 1500 give -500, and that still
    // holds across a wrap.
    return static_cast<int32_t>(static_cast<uint32_t>(c->nMapEndTime) - static_cast<uint32_t>(NetManager_GetTimer()));
}

void FormatCount(char* out, size_t size, int32_t done, int32_t limit) {
    // Played counts above the limit are shown at the limit: 4 rounds against a limit of 3 prints
    // (3/3).
    std::snprintf(out, size, "(%d/%d)", done < limit ? done : limit, limit);
}

void FormatTimeLeft(char* out, size_t size, const char* prefix, const MapControl* c) {
    // A passed end prints 00:00; 125999 ms gives 125 s, printed 02:05.
    const int32_t seconds = MsLeft(c) / 1000;
    if (seconds < 1)
        std::snprintf(out, size, "%s00:00", prefix);
    else
        std::snprintf(out, size, "%s%02d:%02d", prefix, seconds / 60, seconds % 60);
}

// Every limit starts off with no end time, and the state stays invalid until a config or a server
// record arrives. The score-update clock starts now, so the first timed update waits a full
// period.
void* MapControl_CreateHandler(QTask* task, void*) {
    auto* c = reinterpret_cast<MapControl*>(task);
    c->nRoundLimit = -1;
    c->nTimeLimit = -1;
    c->nScoreLimit = -1;
    c->nRoundsPlayed = 0;
    c->nMapEndTime = -1;
    c->nScoreUpdatePeriod = MAPCONTROL_SCORE_UPDATE_PERIOD;
    c->nLastScoreUpdate = Timer_Read();
    c->isStateValid = 0;
    c->isLoading = 0;
    return nullptr;
}

}  // namespace

void MapControl_Open() {
    MapControl_t.eType = QTask_NewQTaskType("MapControl", sizeof(MapControl), QTask_GetBaseQTaskType(), 0);
    QTask_LinkQTaskEventHandlerFn(MapControl_t.eType, QTASK_EVENT_CREATE, MapControl_CreateHandler);
    // The run handler does nothing, so all work happens through the calls below.
    QTask_LinkQTaskEventHandlerNoContextFn(MapControl_t.eType, QTASK_EVENT_RUN, QTask_NullHandlerNoContext);
}

void MapControl_Close() {
    // A second call finds the type undefined and does nothing.
    if (MapControl_t.eType != QTASK_TYPE_UNDEFINED) QTask_DeleteQTaskType(MapControl_t.eType);
    MapControl_t.eType = QTASK_TYPE_UNDEFINED;
}

QTaskType MapControl_GetQTaskType() { return MapControl_t.eType; }

MapControl* MapControl_New(QTask* parent, void* context) {
    if (MapControl_t.eType == QTASK_TYPE_UNDEFINED) return nullptr;
    return reinterpret_cast<MapControl*>(QTask_NewFn(parent, MapControl_t.eType, context));
}

// Null when the manager or the type is missing, so every function below then returns early or
// reports 0.
MapControl* MapControl_GetControl() {
    QTask* manager = NetManager_GetQTask();
    if (!manager || MapControl_t.eType == QTASK_TYPE_UNDEFINED) return nullptr;
    return reinterpret_cast<MapControl*>(QTask_GetFirstChildOfType(manager, MapControl_t.eType));
}

void MapControl_LoadServerConfig(const ServerConfig* config) {
    MapControl* c = MapControl_GetControl();
    if (!c || !config) return;
    c->nRoundLimit = ClampLimit(config->nMapMaxRounds);
    c->nScoreLimit = ClampLimit(config->nMapMaxTeamScore);
    // No time below one minute: a negative limit would end every map at once.
    const int32_t minutes = config->nMapMaxTime;
    if (minutes < 1)
        c->nTimeLimit = -1;
    else
        c->nTimeLimit = (minutes > MAPCONTROL_MAX_TIME_MINUTES ? MAPCONTROL_MAX_TIME_MINUTES : minutes) * 60000;
    c->isStateValid = 1;
}

void MapControl_ServerReset() {
    MapControl* c = MapControl_GetControl();
    if (!c) return;
    // The end time is now plus the limit with wrapping arithmetic; the current round counts as
    // round 1.
    c->nMapEndTime = c->nTimeLimit == -1
                         ? -1
                         : static_cast<int32_t>(static_cast<uint32_t>(NetManager_GetTimer()) +
                                                static_cast<uint32_t>(c->nTimeLimit));
    c->nRoundsPlayed = 1;
}

void MapControl_ServerRoundComplete() {
    MapControl* c = MapControl_GetControl();
    // The count stops at INT32_MAX.
    if (c && c->nRoundsPlayed < INT32_MAX) ++c->nRoundsPlayed;
}

// Invalid state never changes the map. A round limit of 3 triggers only after the count reaches 4,
// but a score limit triggers as soon as the best score reaches it.
int32_t MapControl_isChangeMapNow() {
    const MapControl* c = MapControl_GetControl();
    if (!c || !c->isStateValid) return 0;
    if (c->nRoundLimit != -1 && c->nRoundsPlayed > c->nRoundLimit) return 1;
    if (c->nMapEndTime != -1 && MsLeft(c) < 0) return 1;
    if (c->nScoreLimit != -1 && TeamManager_GetMaxScore() >= c->nScoreLimit) return 1;
    return 0;
}

void MapControl_SendTimedScoreUpdate(MapControl* control) {
    if (!control) return;
    const int32_t now = Timer_Read();
    // The comparison is strict: with period 1000 and last update 0, time 1000 does not send but
    // 1001 does. Timer_Read is used here, not the session clock.
    if (now - control->nLastScoreUpdate <= control->nScoreUpdatePeriod) return;
    control->nLastScoreUpdate = now;
    NetManager_SendScoreUpdate();
}

void MapControl_SetLoading(int32_t flag) {
    MapControl* c = MapControl_GetControl();
    if (!c) return;
    c->isLoading = flag;
    NetManager_LogMessage(flag ? "MapControl_SetLoading(): set toTRUE\n" : "MapControl_SetLoading(): set to FALSE\n");
}

int32_t MapControl_IsLoading() {
    const MapControl* c = MapControl_GetControl();
    return c ? c->isLoading : 0;
}

void MapControl_WriteState(ServerSettings* settings) {
    const MapControl* c = MapControl_GetControl();
    if (!c || !settings) return;
    // The limits fit their signed bytes because ClampLimit kept them in -1..127.
    settings->nMapRound = static_cast<uint8_t>(c->nRoundsPlayed);
    settings->nMapRoundLimit = static_cast<int8_t>(c->nRoundLimit);
    settings->nTeamScoreLimit = static_cast<int8_t>(c->nScoreLimit);
    settings->nMapEndTime = c->nMapEndTime;
    settings->nMapTimeLimit = c->nTimeLimit;
}

void MapControl_ReadState(const ServerSettings* settings) {
    MapControl* c = MapControl_GetControl();
    if (!c || !settings) return;
    // The -1 limits read back as -1 from the signed bytes.
    c->nRoundsPlayed = settings->nMapRound;
    c->nRoundLimit = settings->nMapRoundLimit;
    c->nScoreLimit = settings->nTeamScoreLimit;
    c->nMapEndTime = settings->nMapEndTime;
    c->nTimeLimit = settings->nMapTimeLimit;
    c->isStateValid = 1;
}

// Only rounds, end time and the loading flag travel here; the limits come through the settings
// record.
void MapControl_WriteToScoreUpdate(uint8_t* body) {
    const MapControl* c = MapControl_GetControl();
    if (!c || !body) return;
    Network_WriteI32LE(body + MAPCONTROL_TSCR_ROUND, c->nRoundsPlayed);
    Network_WriteI32LE(body + MAPCONTROL_TSCR_MAP_END_TIME, c->nMapEndTime);
    body[MAPCONTROL_TSCR_LOADING] = static_cast<uint8_t>(c->isLoading ? 1 : 0);
}

// Reading marks the state valid, while the limits keep whatever values the control already had.
void MapControl_ReadFromScoreUpdate(const uint8_t* body) {
    MapControl* c = MapControl_GetControl();
    if (!c || !body) return;
    c->nMapEndTime = Network_ReadI32LE(body + MAPCONTROL_TSCR_MAP_END_TIME);
    c->nRoundsPlayed = Network_ReadI32LE(body + MAPCONTROL_TSCR_ROUND);
    c->isStateValid = 1;
    c->isLoading = body[MAPCONTROL_TSCR_LOADING];
}

// Until new data arrives, the status prints show the waiting text and MapControl_isChangeMapNow
// returns 0.
void MapControl_ClearClientState() {
    MapControl* c = MapControl_GetControl();
    if (c) c->isStateValid = 0;
}

// Each part is the localised OFF text or a count or time left; the line begins with a space
// because the first field is empty.
void MapControl_PrintMapStat(char* buffer, int32_t size) {
    if (!buffer || size <= 0) return;
    const size_t n = static_cast<size_t>(size);
    const MapControl* c = MapControl_GetControl();
    if (!c || !c->isStateValid) {
        std::snprintf(buffer, n, "[%s...]", Config_GetLocalizedString("mp/WaitingforData"));
        return;
    }
    const char* off = Config_GetLocalizedString("mp/OFF");
    char rounds[32], score[32], time[32];
    if (c->nRoundLimit == -1)
        std::snprintf(rounds, sizeof rounds, "%s", off);
    else
        FormatCount(rounds, sizeof rounds, c->nRoundsPlayed, c->nRoundLimit);
    if (c->nScoreLimit == -1)
        std::snprintf(score, sizeof score, "%s", off);
    else
        FormatCount(score, sizeof score, TeamManager_GetMaxScore(), c->nScoreLimit);
    if (c->nTimeLimit == -1)
        std::snprintf(time, sizeof time, "%s", off);
    else
        FormatTimeLeft(time, sizeof time, "", c);
    std::snprintf(buffer, n, "%s [%s %s %s %s %s %s]", "", Config_GetLocalizedString("mp/Round"), rounds,
                  Config_GetLocalizedString("mp/Score"), score, Config_GetLocalizedString("mp/Time"), time);
}

// Limits that are off leave empty parts: round limit 5 with 2 played, score off and 65 s left
// prints "roundlimit_2/5    timeleft_01:05".
void MapControl_PrintUnlocMapStat(char* buffer, int32_t size) {
    if (!buffer || size <= 0) return;
    const size_t n = static_cast<size_t>(size);
    const MapControl* c = MapControl_GetControl();
    if (!c || !c->isStateValid) {
        std::snprintf(buffer, n, "NO DATA");
        return;
    }
    char rounds[48] = "", score[48] = "", time[48] = "";
    if (c->nRoundLimit != -1) {
        const int32_t done = c->nRoundsPlayed < c->nRoundLimit ? c->nRoundsPlayed : c->nRoundLimit;
        std::snprintf(rounds, sizeof rounds, "roundlimit_%d/%d", done, c->nRoundLimit);
    }
    if (c->nScoreLimit != -1) {
        const int32_t best = TeamManager_GetMaxScore();
        std::snprintf(score, sizeof score, "scorelimit_%d/%d", best < c->nScoreLimit ? best : c->nScoreLimit,
                      c->nScoreLimit);
    }
    if (c->nTimeLimit != -1) FormatTimeLeft(time, sizeof time, "timeleft_", c);
    std::snprintf(buffer, n, "%s  %s  %s", rounds, score, time);
}

