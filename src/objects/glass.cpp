#include "objects/glass.h"

#include "game/game.h"
#include "multiplayer/networkgameitem.h"

namespace {

QTaskType Glass_eQTaskType = QTASK_TYPE_UNDEFINED;

Glass* AsGlass(QTask* task) { return reinterpret_cast<Glass*>(task); }

void* CreateHandler(QTask* task, void*) {
    Glass* g = AsGlass(task);
    g->nGameItemID = 0;
    g->isBroken = 0;
    if (Game_GetGameMode() == GAME_GAMEMODE_MULTIPLAYER)
        g->nGameItemID = NetworkGameItem_RegisterGameItem(task, NETWORKGAMEITEM_SIZE_GLASS, 0);
    return nullptr;
}

void* DeleteHandler(QTask* task) {
    if (AsGlass(task)->nGameItemID) NetworkGameItem_RemoveGameItem(AsGlass(task)->nGameItemID);
    return nullptr;
}

void* GetItemDataHandler(QTask* task, void* context) {
    const Glass* g = AsGlass(task);
    auto* record = static_cast<uint8_t*>(context);
    NetworkGameItem_WriteRecordHeader(record, g->nGameItemID, NETWORKGAMEITEM_SIZE_GLASS, NETWORKGAMEITEM_KIND_GLASS);
    record[NETWORKGAMEITEM_RECORD_HEADER] = g->isBroken;
    return nullptr;
}

// A set flag breaks the pane; a clear one changes nothing.
void* UpdateHandler(QTask* task, void* context) {
    const auto* record = static_cast<const uint8_t*>(context);
    if (NetworkGameItem_GetU16(record + 4) != NETWORKGAMEITEM_KIND_GLASS) return nullptr;
    if (record[NETWORKGAMEITEM_RECORD_HEADER]) Glass_Break(task);
    return nullptr;
}

}  // namespace

QTaskType Glass_GetQTaskType() { return Glass_eQTaskType; }

// STAND-IN: the pane's shattering replaces this flag.
void Glass_Break(QTask* pane) {
    if (pane) AsGlass(pane)->isBroken = 1;
}

// STAND-IN: the glass type (model, shattering, containers) replaces this bare
// type, which only takes part in the game-item registry.
void Glass_Open() {
    Glass_eQTaskType = QTask_NewQTaskType("Glass", sizeof(Glass), QTask_GetBaseQTaskType(), 0);
    QTask_LinkQTaskEventHandlerFn(Glass_eQTaskType, QTASK_EVENT_CREATE, CreateHandler);
    QTask_LinkQTaskEventHandlerNoContextFn(Glass_eQTaskType, QTASK_EVENT_DELETE, DeleteHandler);
    if (NetworkGameItem_GetGetGameItemDataQTaskEvent() != QTASK_EVENT_NULL) {
        QTask_LinkQTaskEventHandlerFn(Glass_eQTaskType, NetworkGameItem_GetGetGameItemDataQTaskEvent(),
                                      GetItemDataHandler);
        QTask_LinkQTaskEventHandlerFn(Glass_eQTaskType, NetworkGameItem_GetGameItemUpdateQTaskEvent(), UpdateHandler);
    }
}

void Glass_Close() {
    if (Glass_eQTaskType != QTASK_TYPE_UNDEFINED) QTask_DeleteQTaskType(Glass_eQTaskType);
    Glass_eQTaskType = QTASK_TYPE_UNDEFINED;
}
