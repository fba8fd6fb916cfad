// Remote humans and the player-update message.
#pragma once
#include <cstdint>

#include "foundation/qtask.h"

struct ClientUpdate;

void HumanRemote_Open();
void HumanRemote_Close();

QTaskType HumanRemote_GetQTaskType();
// The body of a remote player under parent; start may be null.
QTask* HumanRemote_New(QTask* parent, const void* start, int32_t flags, const char* modelName, int32_t team,
                       int32_t networkID);
// Moves the body to its smoothed position in the world.
void HumanRemote_MoveInWorld(QTask* remote, int32_t flag);
// No update arrived for that long.
int32_t HumanRemote_IsIdleFor(QTask* remote, int32_t ms);
// Applies a received state; smoothingMs is how long the body takes to reach it.
void HumanRemote_HandleUpdate(QTask* remote, const ClientUpdate* record, int32_t timeStamp, int32_t smoothingMs);
void HumanRemote_FillGameMessageUpdate(QTask* remote, ClientUpdate* record);
