#include "weapons/bomb.h"

#include "game/game.h"
#include "game/level.h"
#include "multiplayer/netmanager.h"
#include "multiplayer/networkgameitem.h"

namespace {

QTaskType Bomb_eC4QTaskType = QTASK_TYPE_UNDEFINED;
uint16_t Bomb_nNextGameItemID = 0;

C4BombItem* AsBomb(QTask* task) { return reinterpret_cast<C4BombItem*>(task); }

// The server registers its bombs under running ids; a client registers the
// bombs the server's list made, under their ids, so that the next list finds them.
void* CreateHandler(QTask* task, void*) {
    C4BombItem* b = AsBomb(task);
    *b = C4BombItem{b->tQTask, 0, {0, 0, 0}, {0, 0, 0}, {0, 0}};
    const uint16_t fixedID = Bomb_nNextGameItemID;
    Bomb_nNextGameItemID = 0;
    if (Game_GetGameMode() == GAME_GAMEMODE_MULTIPLAYER && (fixedID != 0 || NetManager_GetLocalNetworkID() == 0))
        b->nGameItemID = NetworkGameItem_RegisterGameItem(task, NETWORKGAMEITEM_SIZE_C4BOMB, fixedID);
    return nullptr;
}

void* DeleteHandler(QTask* task) {
    if (AsBomb(task)->nGameItemID) NetworkGameItem_RemoveGameItem(AsBomb(task)->nGameItemID);
    return nullptr;
}

void* GetItemDataHandler(QTask* task, void* context) {
    const C4BombItem* b = AsBomb(task);
    auto* record = static_cast<uint8_t*>(context);
    NetworkGameItem_WriteRecordHeader(record, b->nGameItemID, NETWORKGAMEITEM_SIZE_C4BOMB,
                                      NETWORKGAMEITEM_KIND_C4BOMB);
    uint8_t* data = record + NETWORKGAMEITEM_RECORD_HEADER;
    for (int32_t i = 0; i < 3; ++i) NetworkGameItem_PutF64(data + 8 * i, b->avPosition[i]);
    for (int32_t i = 0; i < 3; ++i) NetworkGameItem_PutF32(data + 24 + 4 * i, b->afDirection[i]);
    for (int32_t i = 0; i < 2; ++i) NetworkGameItem_PutF32(data + 36 + 4 * i, b->afSeconds[i]);
    return nullptr;
}

}  // namespace

QTaskType Bomb_GetC4QTaskType() { return Bomb_eC4QTaskType; }

QTask* Bomb_CreateC4FromItem(const uint8_t* data, uint16_t id) {
    QTask* parent = Level_GetDynamicQTask();
    if (!data || !parent || Bomb_eC4QTaskType == QTASK_TYPE_UNDEFINED) return nullptr;
    Bomb_nNextGameItemID = id;
    QTask* task = QTask_NewFn(parent, Bomb_eC4QTaskType, nullptr);
    C4BombItem* b = AsBomb(task);
    for (int32_t i = 0; i < 3; ++i) b->avPosition[i] = NetworkGameItem_GetF64(data + 8 * i);
    for (int32_t i = 0; i < 3; ++i) b->afDirection[i] = NetworkGameItem_GetF32(data + 24 + 4 * i);
    for (int32_t i = 0; i < 2; ++i) b->afSeconds[i] = NetworkGameItem_GetF32(data + 36 + 4 * i);
    return task;
}

// STAND-IN: the bomb types (planting, timer, defusing, explosion) replace this
// bare planted C4 bomb, which only takes part in the game-item registry.
void Bomb_Open() {
    Bomb_nNextGameItemID = 0;
    Bomb_eC4QTaskType = QTask_NewQTaskType("C4Bomb", sizeof(C4BombItem), QTask_GetBaseQTaskType(), 0);
    QTask_LinkQTaskEventHandlerFn(Bomb_eC4QTaskType, QTASK_EVENT_CREATE, CreateHandler);
    QTask_LinkQTaskEventHandlerNoContextFn(Bomb_eC4QTaskType, QTASK_EVENT_DELETE, DeleteHandler);
    if (NetworkGameItem_GetGetGameItemDataQTaskEvent() != QTASK_EVENT_NULL)
        QTask_LinkQTaskEventHandlerFn(Bomb_eC4QTaskType, NetworkGameItem_GetGetGameItemDataQTaskEvent(),
                                      GetItemDataHandler);
}

void Bomb_Close() {
    if (Bomb_eC4QTaskType != QTASK_TYPE_UNDEFINED) QTask_DeleteQTaskType(Bomb_eC4QTaskType);
    Bomb_eC4QTaskType = QTASK_TYPE_UNDEFINED;
}
