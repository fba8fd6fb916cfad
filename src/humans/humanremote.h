// Remote humans and the player-update message.
#pragma once
#include <cstdint>

#include "foundation/qtask.h"

struct ClientUpdate;

void HumanRemote_Open();
void HumanRemote_Close();

QTaskType HumanRemote_GetQTaskType();
// Applies a received state; smoothingMs is how long the body takes to reach it.
void HumanRemote_HandleUpdate(QTask* remote, const ClientUpdate* record, int32_t timeStamp, int32_t smoothingMs);
void HumanRemote_FillGameMessageUpdate(QTask* remote, ClientUpdate* record);
