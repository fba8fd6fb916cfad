// Status messages: level objects that, when their condition turns true, show
// a text on the heads-up display in timed pieces, with an icon and a spoken
// sound. In a network game a message is one critical line of the feed.
#pragma once
#include <cstdint>

#include "foundation/qreference.h"
#include "foundation/real.h"
#include "level/levelexpression.h"
// StatusMessage_New, which the world calls.
#include "presentation/uilink.h"

constexpr int32_t STATUSMESSAGE_NAME_SIZE = 256;
// Longest localisation key of a piece.
constexpr int32_t STATUSMESSAGE_KEY_SIZE = 255;
// TickSent right after sending: nothing shown yet.
constexpr int32_t STATUSMESSAGE_NOT_SHOWN = -10000000;
// In a network game a level message whose condition holds repeats its line
// at most this often.
constexpr int32_t STATUSMESSAGE_NETWORK_REPEAT_TICKS = 300;

struct StatusMessage {
    QTask tQTask;
    Real64x3 vPosition;
    Real32x9 mOrientation;
    LevelExpression tSend;
    const char* pzText;  // the piece now shown (localised), or null
    char zSprite[STATUSMESSAGE_NAME_SIZE];
    char zSound[STATUSMESSAGE_NAME_SIZE];
    const char* pzCursor;  // the next piece, null when none is left
    char* zText;           // owned
    uint8_t isSymbolsRegistered;
    uint8_t isSendOnce;
    uint8_t isCutscene;
    uint8_t isLocalised;
    int32_t nPieces;
    int32_t nTotalLength;
    int32_t nBox;  // the message screen's box, -1 none
    QReference* ptSound;
    char zMorphIDs[STATUSMESSAGE_NAME_SIZE];
    float vDuration;  // seconds
    uint8_t isFinishedPrinting;
    int32_t nTicks;
    int32_t nTickSent;
    int32_t nFinishedDisplay;
    int32_t nTicksSinceFinishedDisplay;
    uint8_t isForceSend;
    uint8_t isDisplay;
    uint8_t isSent;
    uint8_t isFinishedDisplay;
    uint8_t isConditionHeld;  // network game: the condition held on the last run
};

// Installs the module's entry of the link; closing restores the neutral one.
void StatusMessage_Open();
void StatusMessage_Close();

QTaskType StatusMessage_GetQTaskType();
// Deletes every message made at run time (no level task id); before a saved
// game loads.
void StatusMessage_CleanUp();
// Moves to the next piece of the text: its localised text becomes current.
void StatusMessage_Advance(StatusMessage* message);
// Compiles the condition and splits the text into pieces.
void StatusMessage_Update(QTask* task);
