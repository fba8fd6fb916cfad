#include "weapons/mine.h"

#include "game/game.h"
#include "game/level.h"
#include "multiplayer/networkgameitem.h"

namespace {

QTaskType Mine_eQTaskType = QTASK_TYPE_UNDEFINED;
uint16_t Mine_nNextGameItemID = 0;

Mine* AsMine(QTask* task) { return reinterpret_cast<Mine*>(task); }

void* CreateHandler(QTask* task, void*) {
    Mine* m = AsMine(task);
    *m = Mine{m->tQTask, 0, {0, 0, 0}, {0, 0, 0}};
    const uint16_t fixedID = Mine_nNextGameItemID;
    Mine_nNextGameItemID = 0;
    if (Game_GetGameMode() == GAME_GAMEMODE_MULTIPLAYER)
        m->nGameItemID = NetworkGameItem_RegisterGameItem(task, NETWORKGAMEITEM_SIZE_MINE, fixedID);
    return nullptr;
}

void* DeleteHandler(QTask* task) {
    if (AsMine(task)->nGameItemID) NetworkGameItem_RemoveGameItem(AsMine(task)->nGameItemID);
    return nullptr;
}

void* GetItemDataHandler(QTask* task, void* context) {
    const Mine* m = AsMine(task);
    auto* record = static_cast<uint8_t*>(context);
    NetworkGameItem_WriteRecordHeader(record, m->nGameItemID, NETWORKGAMEITEM_SIZE_MINE, NETWORKGAMEITEM_KIND_MINE);
    uint8_t* data = record + NETWORKGAMEITEM_RECORD_HEADER;
    for (int32_t i = 0; i < 3; ++i) NetworkGameItem_PutF64(data + 8 * i, m->avPosition[i]);
    for (int32_t i = 0; i < 3; ++i) NetworkGameItem_PutF32(data + 24 + 4 * i, m->afDirection[i]);
    return nullptr;
}

}  // namespace

QTaskType Mine_GetQTaskType() { return Mine_eQTaskType; }

QTask* Mine_CreateFromItem(const uint8_t* data, uint16_t id) {
    QTask* parent = Level_GetDynamicQTask();
    if (!data || !parent || Mine_eQTaskType == QTASK_TYPE_UNDEFINED) return nullptr;
    Mine_nNextGameItemID = id;
    QTask* task = QTask_NewFn(parent, Mine_eQTaskType, nullptr);
    Mine* m = AsMine(task);
    for (int32_t i = 0; i < 3; ++i) m->avPosition[i] = NetworkGameItem_GetF64(data + 8 * i);
    for (int32_t i = 0; i < 3; ++i) m->afDirection[i] = NetworkGameItem_GetF32(data + 24 + 4 * i);
    return task;
}

// STAND-IN: the mine types (arming, triggering, explosion) replace this bare
// proximity mine, which only takes part in the game-item registry.
void Mine_Open() {
    Mine_nNextGameItemID = 0;
    Mine_eQTaskType = QTask_NewQTaskType("Mine", sizeof(Mine), QTask_GetBaseQTaskType(), 0);
    QTask_LinkQTaskEventHandlerFn(Mine_eQTaskType, QTASK_EVENT_CREATE, CreateHandler);
    QTask_LinkQTaskEventHandlerNoContextFn(Mine_eQTaskType, QTASK_EVENT_DELETE, DeleteHandler);
    if (NetworkGameItem_GetGetGameItemDataQTaskEvent() != QTASK_EVENT_NULL)
        QTask_LinkQTaskEventHandlerFn(Mine_eQTaskType, NetworkGameItem_GetGetGameItemDataQTaskEvent(),
                                      GetItemDataHandler);
}

void Mine_Close() {
    if (Mine_eQTaskType != QTASK_TYPE_UNDEFINED) QTask_DeleteQTaskType(Mine_eQTaskType);
    Mine_eQTaskType = QTASK_TYPE_UNDEFINED;
}

// STAND-IN: the module's own behaviour replaces these neutral answers.
void Mine_DeleteAll() {}
