// GameSpy query-and-reporting glue: the GameSpy task starts the query layer on
// the game socket, takes the game port's backslash datagrams from the
// transport, and answers from the session's settings, configuration and
// players.
#pragma once
#include <cstdint>

#include "foundation/qtask.h"

constexpr char GAMESPY_GAME_NAME[] = "dorozidozo2d";

// What NetManager_CreateGameSpy hands the task.
struct GameSpyParams {
    int32_t nSocket;
    int32_t nPort;
    int32_t isPublic;
};

struct GameSpyQTask {
    QTask tQTask;
    int32_t isPublic;
};

void GameSpy_Open();
void GameSpy_Close();
QTaskType GameSpy_GetQTaskType();
QTask* GameSpy_New(QTask* parent, const GameSpyParams* params);
void GameSpy_StateChanged();

// The game's key that the master server checks heartbeats and list requests
// against.
void GameSpy_MakeSecretKey(char (&key)[7]);

// Records the port the replies report.
void init_game(int32_t port);

// The reply callbacks (buffer, size, user data).
void basic_callback(char* outbuf, int32_t maxlen, void* userdata);
void info_callback(char* outbuf, int32_t maxlen, void* userdata);
void rules_callback(char* outbuf, int32_t maxlen, void* userdata);
void players_callback(char* outbuf, int32_t maxlen, void* userdata);
