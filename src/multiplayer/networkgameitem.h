// Network game items and the GMIM message: the registry of world items whose
// state the server owns (doors, glass panes, gun pickups, proximity mines,
// planted C4 bombs) under 16-bit item ids, the message that carries all their
// states to a client, and the client's update from it.
#pragma once
#include <cstdint>

#include "foundation/qtask.h"
#include "objects/networkgameitemrecord.h"

struct QReference;

// The record fields, kinds and sizes: objects/networkgameitemrecord.h.

struct GameItemSlot {
    uint16_t nID;  // 0: free
    QReference* ptQTask;
    uint16_t nDataSize;
    int32_t isStale;
};

struct NetworkGameItem {
    QTask tQTask;
    uint16_t nNextID;
    uint16_t nCount;
    uint16_t nTotalSize;  // sum of data size + 6 over the registered items
    GameItemSlot* ptSlots;  // NETWORKGAMEITEM_SLOTS
};

// "NetworkGI-GetItemData" hands an item the start of its record (uint8_t*);
// the registry has written the id and the data size there already and zeroed
// the data, and the item writes its id, data size, kind and state.
// "NetworkGI-Update" hands an item a received record (const uint8_t*) whose
// data size is that of its kind; the item takes it when the kind is its own.

// The registry task (the one created last), or none.
NetworkGameItem* NetworkGameItem_GetRegistry();
// The id the item registers under, or 0 when refused (registry missing or
// full, or the fixed id in use: logged). Fixed id 0 takes the next running id.
uint16_t NetworkGameItem_RegisterGameItem(QTask* task, uint16_t dataSize, uint16_t fixedID);
void NetworkGameItem_RemoveGameItem(uint16_t id);
GameItemSlot* NetworkGameItem_GetNode(uint16_t id);
GameItemSlot* NetworkGameItem_GetNextGameItemNode();
QTask* NetworkGameItem_GetQTaskFromID(uint16_t id);
uint16_t NetworkGameItem_GetNextGameItemID();
// Sends every item's state as "GMIM" to one session member: one message when
// it fits, else parts split at record boundaries with the same time stamp.
// The number of messages sent.
int32_t NetworkGameItem_SendAllGameItemStates(int32_t destination);
// Takes every GMIM message instead of the session manager (null restores it);
// for tools and tests.
using NetworkGameItem_SendHookFn = int32_t (*)(int32_t destination, int32_t sender, int32_t unreliable,
                                               const void* message, int32_t size);
void NetworkGameItem_SetSendHook(NetworkGameItem_SendHookFn fn);
// The client's update from one received GMIM message (message as sent: code
// first), read only within size bytes.
void NetworkGameItem_HandleMessage(const uint8_t* message, int32_t size);

QTask* NetworkGameItem_New(QTask* parent);
QTaskType NetworkGameItem_GetQTaskType();
QTaskEvent NetworkGameItem_GetGetGameItemDataQTaskEvent();
QTaskEvent NetworkGameItem_GetGameItemUpdateQTaskEvent();
QTaskEvent NetworkGameItem_GetGameMessageGameItemQTaskEvent();

void NetworkGameItem_Open();
void NetworkGameItem_Close();
