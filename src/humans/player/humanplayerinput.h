// Player input, recording and playback: the player's child task that turns
// input port 0 (or a recorded file) into one frame of input channels a tick,
// hands it to the player and, on a client, sends the player update.
#pragma once
#include <cstdint>

#include "foundation/file.h"
#include "foundation/qtask.h"
#include "foundation/real.h"
#include "level/levelexpression.h"

constexpr int32_t HUMANPLAYERINPUT_FRAME_SIZE = 252;
constexpr int32_t HUMANPLAYERINPUT_MAX_RECORD_FRAMES = 36000;
constexpr int32_t HUMANPLAYERINPUT_NAME_SIZE = 256;
// The player-update message: code, stamp, record count, then one record.
constexpr int32_t HUMANPLAYERINPUT_HNUP_SIZE = 48;

// What each channel of a frame carries (1.0 held, 0 released; 0 and 1 are the
// turn and look axes). Channel 13 is HUMAN_CHANNEL_SELECT_WEAPON, 47 and 50 to
// 55 are the player's own (humanplayer.h).
enum HumanPlayerInputChannel : int32_t {
    HUMANPLAYERINPUT_CHANNEL_TURN = 0,
    HUMANPLAYERINPUT_CHANNEL_LOOK = 1,
    HUMANPLAYERINPUT_CHANNEL_MOVE_LEFT = 2,
    HUMANPLAYERINPUT_CHANNEL_MOVE_RIGHT = 3,
    HUMANPLAYERINPUT_CHANNEL_MOVE_FORWARDS = 4,
    HUMANPLAYERINPUT_CHANNEL_MOVE_BACKWARDS = 5,
    HUMANPLAYERINPUT_CHANNEL_FIRE = 6,
    HUMANPLAYERINPUT_CHANNEL_ALTERNATE_FIRE = 7,
    HUMANPLAYERINPUT_CHANNEL_RELOAD = 8,
    HUMANPLAYERINPUT_CHANNEL_ACTIVATE = 9,
    HUMANPLAYERINPUT_CHANNEL_CROUCH = 10,
    HUMANPLAYERINPUT_CHANNEL_JUMP = 11,
    HUMANPLAYERINPUT_CHANNEL_PEEK = 12,
    HUMANPLAYERINPUT_CHANNEL_ZOOM_IN = 14,
    HUMANPLAYERINPUT_CHANNEL_ZOOM_OUT = 15,
    HUMANPLAYERINPUT_CHANNEL_DROP_WEAPON = 16,
    HUMANPLAYERINPUT_CHANNEL_SAY = 17,
    HUMANPLAYERINPUT_CHANNEL_TEAM_SAY = 18,
    HUMANPLAYERINPUT_CHANNEL_TOGGLE_WALK_RUN = 23,
    HUMANPLAYERINPUT_CHANNEL_NEXT_WEAPON = 24,
    HUMANPLAYERINPUT_CHANNEL_PREV_WEAPON = 25,
    HUMANPLAYERINPUT_CHANNEL_WEAPON_CATEGORY_1 = 26,  // to 34: categories 1 to 9, pressed this tick
    HUMANPLAYERINPUT_CHANNEL_COMPUTER_MAP = 35,
    HUMANPLAYERINPUT_CHANNEL_BINOCULARS = 37,
    HUMANPLAYERINPUT_CHANNEL_LOWER_STANCE = 38,
    HUMANPLAYERINPUT_CHANNEL_RAISE_STANCE = 39,
    HUMANPLAYERINPUT_CHANNEL_MODIFY_WALK_RUN = 40,
    HUMANPLAYERINPUT_CHANNEL_THERMAL = 43,
    HUMANPLAYERINPUT_CHANNEL_COMPUTER_LOG = 44,
    HUMANPLAYERINPUT_CHANNEL_COMPUTER_OBJECTIVES = 45,
    HUMANPLAYERINPUT_CHANNEL_COMPUTER_VAQHQ = 46,
    HUMANPLAYERINPUT_CHANNEL_CONSOLE = 48,
    HUMANPLAYERINPUT_CHANNEL_TOGGLE_STAND_LIE = 49,
    // 56 to 59: input port 0's two words of controls pressed this tick, 16 bits
    // a channel, the first word's low half first; a recording carries the
    // session's keys (spawn choice, team, shop) as well as the body's.
    HUMANPLAYERINPUT_CHANNEL_PRESSED = 56,
};
constexpr int32_t HUMANPLAYERINPUT_PRESSED_CHANNELS = 4;

struct HumanPlayerInput {
    QTask tQTask;
    uint8_t* pbPlayback;  // the file's bytes; owned
    int32_t nPlaybackFrames;
    int32_t nPlaybackPos;
    uint8_t* pbRecord;  // owned
    int32_t nRecordFrames;
    int32_t nRecordPos;  // bytes
    File* ptRecordFile;  // open while frames are recorded
    LevelExpression tMapComputerOn;
    LevelExpression tMapComputerUnavailable;
    int32_t nLastSendTime;  // Timer_Read of the last update sent, -1 none
    char zRecordFilename[HUMANPLAYERINPUT_NAME_SIZE];
    char zPlaybackFilename[HUMANPLAYERINPUT_NAME_SIZE];
    Real32x3 tLastVelocity;
    uint8_t isRecord, isPlayback;
    uint8_t isFreezeFire;
    int32_t nTimeSends, nDiffSends;
};

void HumanPlayerInput_Open();
void HumanPlayerInput_Close();
QTaskType HumanPlayerInput_GetQTaskType();

// The command-line options "Record:" and "Playback:": a non-empty value is the
// file-name stem.
void HumanPlayerInput_ParseRecordCmdLineArgs(const char* value);
void HumanPlayerInput_ParsePlaybackCmdLineArgs(const char* value);
// Fills a frame of 63 channels from input port 0.
void HumanPlayerInput_ReadChannels(QTask* input, float* frame);
// The pressed words into their channels, and back (a channel that holds no
// 16-bit whole number gives no keys).
void HumanPlayerInput_PutPressed(float* frame, uint64_t pressed);
uint64_t HumanPlayerInput_GetPressed(const float* frame);
// Sends the player update when it is due.
void HumanPlayerInput_SendClientInformation(QTask* input);
// Blocks the fire button of this machine's player until it is released.
void HumanPlayerInput_SetFreezeFire();
// The updates sent because the interval ran out and because the velocity
// changed or a send was forced; both 0 for no task.
void HumanPlayerInput_GetSendCounts(const QTask* input, int32_t* timeSends, int32_t* diffSends);
// The millisecond clock that paces the player update (null: Timer_Read).
using HumanPlayerInput_ClockFn = int32_t (*)();
void HumanPlayerInput_SetClockFn(HumanPlayerInput_ClockFn fn);
// Not linked: input reaches the player through the channels only.
void HumanPlayerInput_InputHandler(void* input, void* context);

void* HumanPlayerInput_CreateHandler(QTask* task, void* context);
void* HumanPlayerInput_RunHandler(QTask* task);
void* HumanPlayerInput_DeleteHandler(QTask* task);
