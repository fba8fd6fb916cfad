/*
 * Keeps the registry of network game items and moves their states from server to client in GMIM
 * messages. A registry task, created through the type set up in NetworkGameItem_Open, owns a fixed
 * array of slots, each holding an item id, a reference to the item's task, its record data size
 * and a stale mark. On the server, NetworkGameItem_SendAllGameItemStates asks each listed item to
 * fill its record through the get-data event, then sends the records, split into parts when they
 * would not fit one message. On the client, the game-message handler passes each message to
 * NetworkGameItem_HandleMessage, which updates known items, creates missing ones of the kinds it
 * can make and, once a state's last part arrives, deletes the items that state did not list.
 */
#include "multiplayer/networkgameitem.h"

#include <cstdio>
#include <cstring>

#include "foundation/memory.h"
#include "foundation/qreference.h"
#include "multiplayer/netmanager.h"
#include "objects/door.h"
#include "objects/gunpickup.h"
#include "weapons/bomb.h"
#include "weapons/mine.h"

namespace {

constexpr int32_t kCodeGMIM = NetManager_Code("GMIM");
static_assert(NETWORKGAMEITEM_MAX_MESSAGE == NETMANAGER_MAX_MESSAGE);
// Bytes the sender leaves after the last record of a message.
constexpr int32_t kMessageTail = 4;

// Module state shared by every function here. NetworkGameItem_Open and NetworkGameItem_Close reset
// it but carry the send hook across.
struct NetworkGameItemModule {
    QTaskType eType = QTASK_TYPE_UNDEFINED;
    QTaskEvent eGetItemData = QTASK_EVENT_NULL;
    QTaskEvent eUpdate = QTASK_EVENT_NULL;
    QTaskEvent eGameMessage = QTASK_EVENT_NULL;
    NetworkGameItem* ptRegistry = nullptr;
    NetworkGameItem_SendHookFn pfSend = nullptr;
    // The state being received: its time stamp, and whether parts of it are
    // still to come (stale marks set, deletion pending).
    int32_t hasState = 0;
    int32_t isStateOpen = 0;
    int32_t nStateTime = 0;
};

NetworkGameItemModule NetworkGameItem_t;
// One message at a time is built here: sending allocates nothing.
uint8_t NetworkGameItem_aMessage[NETWORKGAMEITEM_MAX_MESSAGE];

// A free slot (id 0) yields no task even if a reference is left in it; otherwise the reference is
// resolved, and callers treat a null result as an item whose task is gone.
QTask* TaskOf(const GameItemSlot& slot) { return slot.nID ? QReference_GetQTask(slot.ptQTask) : nullptr; }

// Sets up a fresh registry and makes it the one every function here uses, so a later registry task
// replaces an earlier one. Tracking of the received state restarts with it, and the slots start
// free and marked stale.
void* CreateHandler(QTask* task, void*) {
    auto* r = reinterpret_cast<NetworkGameItem*>(task);
    r->nNextID = 1;
    r->nCount = 0;
    r->nTotalSize = 0;
    r->ptSlots = static_cast<GameItemSlot*>(Mem_Alloc(sizeof(GameItemSlot) * NETWORKGAMEITEM_SLOTS));
    for (int32_t i = 0; i < NETWORKGAMEITEM_SLOTS; ++i) r->ptSlots[i] = GameItemSlot{0, nullptr, 0, 1};
    NetworkGameItem_t.ptRegistry = r;
    NetworkGameItem_t.hasState = NetworkGameItem_t.isStateOpen = 0;
    return nullptr;
}

// Drops each slot's task reference and frees the slot array. The module forgets the registry only
// if it is this task, so deleting an older, replaced registry leaves the newer one in place.
void* DeleteHandler(QTask* task) {
    auto* r = reinterpret_cast<NetworkGameItem*>(task);
    if (r->ptSlots) {
        for (int32_t i = 0; i < NETWORKGAMEITEM_SLOTS; ++i)
            if (r->ptSlots[i].ptQTask) QTask_DeleteQTaskRef(r->ptSlots[i].ptQTask);
        Mem_DeAlloc(r->ptSlots);
        r->ptSlots = nullptr;
    }
    if (NetworkGameItem_t.ptRegistry == r) NetworkGameItem_t.ptRegistry = nullptr;
    return nullptr;
}

// The envelope's first 8 bytes are skipped so that the message handed on starts with the GMIM
// code, as NetworkGameItem_HandleMessage expects; anything shorter than 8 bytes is ignored.
void* GameMessageHandler(QTask*, void* context) {
    const auto* args = static_cast<const GameMessageArgs*>(context);
    // Only a client takes item states, and only from its server (id 0).
    if (!args || !args->ptEnvelope || args->nLocalNetworkID == 0 || args->nSender != 0) return nullptr;
    if (args->nSize < 8) return nullptr;
    NetworkGameItem_HandleMessage(args->ptEnvelope + 8, args->nSize - 8);
    return nullptr;
}

// Doors come from the level, so they are never marked stale and a door missing from a state is
// kept. While the door type is not registered, nothing counts as a door.
bool IsDoor(const QTask* task) {
    const QTaskType door = Door_GetQTaskType();
    return door != QTASK_TYPE_UNDEFINED && QTask_IsQTaskTypeDerived(task->nType, door);
}

void MarkStale(NetworkGameItem* r) {
    for (int32_t i = 0; i < NETWORKGAMEITEM_SLOTS; ++i) {
        GameItemSlot& slot = r->ptSlots[i];
        if (!slot.nID) continue;
        const QTask* task = TaskOf(slot);
        if (!task || !IsDoor(task)) slot.isStale = 1;
    }
}

// Deletes every item that is still stale: through its task when it has one, otherwise by just
// freeing its slot.
void DeleteStale(NetworkGameItem* r) {
    for (int32_t i = 0; i < NETWORKGAMEITEM_SLOTS; ++i) {
        GameItemSlot& slot = r->ptSlots[i];
        if (!slot.nID || !slot.isStale) continue;
        if (QTask* task = TaskOf(slot)) {
            // The id is copied first because deleting the task may run a handler that removes the
            // item and frees the slot; comparing afterwards avoids a second removal.
            const uint16_t id = slot.nID;
            QTask_Delete(task);
            // An item whose delete handler left it registered goes too.
            if (slot.nID == id) NetworkGameItem_RemoveGameItem(id);
        } else {
            NetworkGameItem_RemoveGameItem(slot.nID);
        }
    }
}

// Creates a listed item the client lacks, under the record's id.
void CreateItem(uint16_t id, uint16_t kind, const uint8_t* data) {
    // Unlisted kinds are skipped, so a record of an unknown kind under an unregistered id leaves
    // nothing behind.
    switch (kind) {
        case NETWORKGAMEITEM_KIND_GUNPICKUP: GunPickup_CreateFromItem(data, id); break;
        case NETWORKGAMEITEM_KIND_MINE: Mine_CreateFromItem(data, id); break;
        case NETWORKGAMEITEM_KIND_C4BOMB: Bomb_CreateC4FromItem(data, id); break;
        default: break;  // doors and panes exist from the level on; nothing else is made
    }
}

// Only the count at byte 8 and the more-parts flag are filled in here. The code and time stamp
// were written once at the start of the whole state, so every part carries the same stamp. A hook,
// when set, replaces the session manager's sender, and 1 goes to its unreliable argument.
void Send(int32_t destination, int32_t size, int32_t count, int32_t morePartsFollow) {
    NetworkGameItem_PutU16(NetworkGameItem_aMessage + 8, static_cast<uint16_t>(count));
    NetworkGameItem_PutU16(NetworkGameItem_aMessage + NETWORKGAMEITEM_PART_FLAG_OFFSET, morePartsFollow ? 1 : 0);
    const NetworkGameItem_SendHookFn send =
        NetworkGameItem_t.pfSend ? NetworkGameItem_t.pfSend : NetManager_SendGameMessage;
    send(destination, NetManager_GetLocalNetworkID(), 1, NetworkGameItem_aMessage, size);
}

}  // namespace

// ---- Registry ----

NetworkGameItem* NetworkGameItem_GetRegistry() { return NetworkGameItem_t.ptRegistry; }

// Linear search over all slots; id 0 is refused because it marks a free slot.
GameItemSlot* NetworkGameItem_GetNode(uint16_t id) {
    NetworkGameItem* r = NetworkGameItem_t.ptRegistry;
    if (!r || id == 0) return nullptr;
    for (int32_t i = 0; i < NETWORKGAMEITEM_SLOTS; ++i)
        if (r->ptSlots[i].nID == id) return &r->ptSlots[i];
    return nullptr;
}

// The first free slot, or null when the registry is full.
GameItemSlot* NetworkGameItem_GetNextGameItemNode() {
    NetworkGameItem* r = NetworkGameItem_t.ptRegistry;
    if (!r) return nullptr;
    for (int32_t i = 0; i < NETWORKGAMEITEM_SLOTS; ++i)
        if (r->ptSlots[i].nID == 0) return &r->ptSlots[i];
    return nullptr;
}

uint16_t NetworkGameItem_GetNextGameItemID() {
    NetworkGameItem* r = NetworkGameItem_t.ptRegistry;
    if (!r) return 0;
    const uint16_t id = r->nNextID;
    r->nNextID = static_cast<uint16_t>(id + 1 ? id + 1 : 1);  // 0 names no item
    return id;
}

// On success the slot takes a new reference to the task and the total grows by the record size: a
// data size of 10 adds 16, counting the 6-byte record header.
uint16_t NetworkGameItem_RegisterGameItem(QTask* task, uint16_t dataSize, uint16_t fixedID) {
    NetworkGameItem* r = NetworkGameItem_t.ptRegistry;
    if (!r || !task) return 0;
    char line[128];
    GameItemSlot* slot = NetworkGameItem_GetNextGameItemNode();
    if (!slot) {
        // A full registry refuses the item; the item lives on unlisted.
        std::snprintf(line, sizeof line, "NetworkGameItem: Too many game items, item of %s not registered",
                      QTask_GetQTaskTypeName(task->nType));
        NetManager_LogMessage(line);
        return 0;
    }
    uint16_t id = fixedID;
    if (id != 0) {
        if (NetworkGameItem_GetNode(id)) {
            std::snprintf(line, sizeof line, "NetworkGameItem: Item id %u already in use, item of %s not registered",
                          unsigned(id), QTask_GetQTaskTypeName(task->nType));
            NetManager_LogMessage(line);
            return 0;
        }
    } else {
        // A running id that an item created under a fixed id holds is passed
        // over; at most 256 ids are in use, so this ends.
        do id = NetworkGameItem_GetNextGameItemID();
        while (NetworkGameItem_GetNode(id));
    }
    slot->nID = id;
    slot->ptQTask = QTask_NewQTaskRef(task);
    slot->nDataSize = dataSize;
    slot->isStale = 0;
    ++r->nCount;
    r->nTotalSize = static_cast<uint16_t>(r->nTotalSize + dataSize + NETWORKGAMEITEM_RECORD_HEADER);
    return id;
}

// Frees the slot, subtracts its record from the total and marks it stale, as a fresh slot is. When
// the last item goes, running ids start again at 1. An unknown id does nothing.
void NetworkGameItem_RemoveGameItem(uint16_t id) {
    NetworkGameItem* r = NetworkGameItem_t.ptRegistry;
    GameItemSlot* slot = NetworkGameItem_GetNode(id);
    if (!slot) return;
    if (slot->ptQTask) QTask_DeleteQTaskRef(slot->ptQTask);
    slot->ptQTask = nullptr;
    slot->nID = 0;
    slot->isStale = 1;
    --r->nCount;
    if (r->nCount == 0) r->nNextID = 1;
    r->nTotalSize = static_cast<uint16_t>(r->nTotalSize - slot->nDataSize - NETWORKGAMEITEM_RECORD_HEADER);
    slot->nDataSize = 0;
}

QTask* NetworkGameItem_GetQTaskFromID(uint16_t id) {
    GameItemSlot* slot = NetworkGameItem_GetNode(id);
    return slot ? TaskOf(*slot) : nullptr;
}

// ---- The message ----

int32_t NetworkGameItem_SendAllGameItemStates(int32_t destination) {
    // Layout: the code at byte 0, the server timer at byte 4 as the state's time stamp, the record
    // count at byte 8 and the more-parts flag, then the records, then 4 zero bytes.
    NetworkGameItem* r = NetworkGameItem_t.ptRegistry;
    if (!r) return 0;
    uint8_t* m = NetworkGameItem_aMessage;
    NetworkGameItem_PutI32(m, kCodeGMIM);
    NetworkGameItem_PutI32(m + 4, NetManager_GetTimer());
    int32_t used = NETWORKGAMEITEM_MESSAGE_HEADER;
    int32_t count = 0;
    int32_t sent = 0;
    for (int32_t i = 0; i < NETWORKGAMEITEM_SLOTS; ++i) {
        const GameItemSlot& slot = r->ptSlots[i];
        QTask* task = TaskOf(slot);
        if (!task) continue;
        const int32_t recordSize = NETWORKGAMEITEM_RECORD_HEADER + slot.nDataSize;
        // A split happens only once the part holds a record, so no part is sent empty. Example: if
        // the part is near full and a 16-byte record plus the 4-byte tail would pass the maximum,
        // the part goes out with the records it has and this record starts the next part.
        if (used + recordSize + kMessageTail > NETWORKGAMEITEM_MAX_MESSAGE && count > 0) {
            // Split at this record: the part says more follow.
            std::memset(m + used, 0, kMessageTail);
            Send(destination, used + kMessageTail, count, 1);
            ++sent;
            used = NETWORKGAMEITEM_MESSAGE_HEADER;
            count = 0;
        }
        if (used + recordSize + kMessageTail > NETWORKGAMEITEM_MAX_MESSAGE) continue;  // never: records are small
        uint8_t* record = m + used;
        // The data is zeroed so that an item handler writing only part of its record leaves zeros
        // in the rest.
        std::memset(record, 0, size_t(recordSize));
        // A type without a handler still frames its record, so readers stay aligned.
        NetworkGameItem_WriteRecordHeader(record, slot.nID, slot.nDataSize, 0);
        QTask_TriggerQTaskEvent(task, NetworkGameItem_t.eGetItemData, record);
        used += recordSize;
        ++count;
    }
    std::memset(m + used, 0, kMessageTail);
    Send(destination, used + kMessageTail, count, 0);
    // The final part counts as well, so the result is 1 when nothing was split.
    return sent + 1;
}

void NetworkGameItem_SetSendHook(NetworkGameItem_SendHookFn fn) { NetworkGameItem_t.pfSend = fn; }

// A state is the set of parts that share one time stamp. A newer stamp starts a new state: every
// non-door item is marked stale, and each record received clears its item's mark. When a part
// arrives with the more-parts flag not set to 1, the items still stale are deleted.
void NetworkGameItem_HandleMessage(const uint8_t* message, int32_t size) {
    NetworkGameItemModule& t = NetworkGameItem_t;
    NetworkGameItem* r = t.ptRegistry;
    if (!r || !message || size < NETWORKGAMEITEM_MESSAGE_HEADER) return;
    const int32_t stamp = NetworkGameItem_GetI32(message + 4);
    const int32_t count = NetworkGameItem_GetU16(message + 8);
    // Any value but 1 ends the state, so senders that leave it unset still work.
    const bool isLast = NetworkGameItem_GetU16(message + NETWORKGAMEITEM_PART_FLAG_OFFSET) != 1;
    bool isNewState = false;
    if (t.hasState) {
        // The difference is taken in unsigned arithmetic so the timer may wrap: a stamp of 5 after
        // one of 0xFFFFFFFE gives an age of 7, which counts as newer.
        const int32_t age = static_cast<int32_t>(static_cast<uint32_t>(stamp) - static_cast<uint32_t>(t.nStateTime));
        if (age < 0) return;  // a part of an older state, overtaken
        isNewState = age > 0;
    } else {
        isNewState = true;
    }
    // A late part of a state already completed updates and creates, but
    // marks and deletes nothing.
    const bool isSweeping = isNewState || t.isStateOpen;
    if (isNewState) {
        MarkStale(r);
        t.hasState = 1;
        t.nStateTime = stamp;
    }
    t.isStateOpen = isLast ? 0 : 1;

    int32_t at = NETWORKGAMEITEM_MESSAGE_HEADER;
    for (int32_t i = 0; i < count; ++i) {
        // A record is read only while its header and data lie within size; a truncated record ends
        // the reading.
        if (size - at < NETWORKGAMEITEM_RECORD_HEADER) break;
        const uint8_t* record = message + at;
        const uint16_t id = NetworkGameItem_GetU16(record);
        const uint16_t dataSize = NetworkGameItem_GetU16(record + 2);
        const uint16_t kind = NetworkGameItem_GetU16(record + 4);
        if (size - at - NETWORKGAMEITEM_RECORD_HEADER < dataSize) break;  // runs past the message
        at += NETWORKGAMEITEM_RECORD_HEADER + dataSize;
        // A record whose size disagrees with its kind is skipped, but its bytes have already been
        // stepped over, so the next record stays aligned.
        if (id == 0 || dataSize != NetworkGameItem_GetKindDataSize(kind)) continue;
        if (GameItemSlot* slot = NetworkGameItem_GetNode(id)) {
            if (QTask* task = TaskOf(*slot)) QTask_TriggerQTaskEvent(task, t.eUpdate, const_cast<uint8_t*>(record));
            // The mark is cleared whether or not the item still has a task.
            slot->isStale = 0;
        } else {
            CreateItem(id, kind, record + NETWORKGAMEITEM_RECORD_HEADER);
        }
    }
    // Deleting only after the last part lets an item listed in any part of the state survive.
    if (isSweeping && isLast) DeleteStale(r);
}

// ---- Type ----

QTask* NetworkGameItem_New(QTask* parent) {
    // Before NetworkGameItem_Open there is no type, so nothing is created.
    if (NetworkGameItem_t.eType == QTASK_TYPE_UNDEFINED) return nullptr;
    return QTask_NewFn(parent, NetworkGameItem_t.eType, nullptr);
}
QTaskType NetworkGameItem_GetQTaskType() { return NetworkGameItem_t.eType; }
QTaskEvent NetworkGameItem_GetGetGameItemDataQTaskEvent() { return NetworkGameItem_t.eGetItemData; }
QTaskEvent NetworkGameItem_GetGameItemUpdateQTaskEvent() { return NetworkGameItem_t.eUpdate; }
QTaskEvent NetworkGameItem_GetGameMessageGameItemQTaskEvent() { return NetworkGameItem_t.eGameMessage; }

// Resets the module but keeps the send hook, so a hook set before opening still applies. It then
// registers the task type and its three events, and routes GMIM messages to the game-message
// event.
void NetworkGameItem_Open() {
    NetworkGameItemModule& t = NetworkGameItem_t;
    const NetworkGameItem_SendHookFn hook = t.pfSend;
    t = NetworkGameItemModule{};
    t.pfSend = hook;
    const QTaskType base = QTask_GetBaseQTaskType();
    t.eType = QTask_NewQTaskType("NetworkGameItem", sizeof(NetworkGameItem), base, 0);
    QTask_LinkQTaskEventHandlerFn(t.eType, QTASK_EVENT_CREATE, CreateHandler);
    QTask_LinkQTaskEventHandlerNoContextFn(t.eType, QTASK_EVENT_RUN, QTask_NullHandlerNoContext);
    QTask_LinkQTaskEventHandlerNoContextFn(t.eType, QTASK_EVENT_DELETE, DeleteHandler);
    t.eGetItemData = QTask_NewQTaskEventFn(base, "NetworkGI-GetItemData");
    t.eUpdate = QTask_NewQTaskEventFn(base, "NetworkGI-Update");
    t.eGameMessage = QTask_NewQTaskEventFn(base, "NetworkGM-GameItem");
    QTask_LinkQTaskEventHandlerFn(t.eType, t.eGameMessage, GameMessageHandler);
    NetManager_RegisterGameMessage(kCodeGMIM, t.eGameMessage, 0);
}

// Undoes Open in reverse order and does nothing if Open was never run. The hook again survives the
// reset.
void NetworkGameItem_Close() {
    NetworkGameItemModule& t = NetworkGameItem_t;
    if (t.eType == QTASK_TYPE_UNDEFINED) return;
    NetManager_RemoveGameMessage(kCodeGMIM);
    QTask_DeleteQTaskEvent(t.eGameMessage);
    QTask_DeleteQTaskEvent(t.eUpdate);
    QTask_DeleteQTaskEvent(t.eGetItemData);
    QTask_DeleteQTaskType(t.eType);
    const NetworkGameItem_SendHookFn hook = t.pfSend;
    t = NetworkGameItemModule{};
    t.pfSend = hook;
}
