#include "objects/door.h"

#include "game/game.h"
#include "multiplayer/networkgameitem.h"

namespace {

Door* AsDoor(QTask* task) { return reinterpret_cast<Door*>(task); }

QTaskType Door_eQTaskType = QTASK_TYPE_UNDEFINED;

void* CreateHandler(QTask* task, void*) {
    Door* d = AsDoor(task);
    d->nGameItemID = 0;
    d->isLocked = d->isOpen = 0;
    d->fOpen = 0.0f;
    if (Game_GetGameMode() == GAME_GAMEMODE_MULTIPLAYER)
        d->nGameItemID = NetworkGameItem_RegisterGameItem(task, NETWORKGAMEITEM_SIZE_DOOR, 0);
    return nullptr;
}

void* DeleteHandler(QTask* task) {
    if (AsDoor(task)->nGameItemID) NetworkGameItem_RemoveGameItem(AsDoor(task)->nGameItemID);
    return nullptr;
}

void* GetItemDataHandler(QTask* task, void* context) {
    const Door* d = AsDoor(task);
    auto* record = static_cast<uint8_t*>(context);
    NetworkGameItem_WriteRecordHeader(record, d->nGameItemID, NETWORKGAMEITEM_SIZE_DOOR, NETWORKGAMEITEM_KIND_DOOR);
    record[NETWORKGAMEITEM_RECORD_HEADER] = d->isLocked;
    record[NETWORKGAMEITEM_RECORD_HEADER + 1] = d->isOpen;
    return nullptr;
}

// The locked flag always; a door at rest toggles when the open flag differs.
void* UpdateHandler(QTask* task, void* context) {
    Door* d = AsDoor(task);
    const auto* record = static_cast<const uint8_t*>(context);
    if (NetworkGameItem_GetU16(record + 4) != NETWORKGAMEITEM_KIND_DOOR) return nullptr;
    d->isLocked = record[NETWORKGAMEITEM_RECORD_HEADER] ? 1 : 0;
    const uint8_t isOpen = record[NETWORKGAMEITEM_RECORD_HEADER + 1] ? 1 : 0;
    if ((d->fOpen == 0.0f || d->fOpen == 1.0f) && isOpen != d->isOpen) {
        d->isOpen = isOpen;
        d->fOpen = isOpen ? 1.0f : 0.0f;
    }
    return nullptr;
}

}  // namespace

QTaskType Door_GetQTaskType() { return Door_eQTaskType; }

// STAND-IN: the door type (model, portals, activation, movement) replaces this
// bare type, which only takes part in the game-item registry.
void Door_Open() {
    Door_eQTaskType = QTask_NewQTaskType("Door", sizeof(Door), QTask_GetBaseQTaskType(), 0);
    QTask_LinkQTaskEventHandlerFn(Door_eQTaskType, QTASK_EVENT_CREATE, CreateHandler);
    QTask_LinkQTaskEventHandlerNoContextFn(Door_eQTaskType, QTASK_EVENT_DELETE, DeleteHandler);
    if (NetworkGameItem_GetGetGameItemDataQTaskEvent() != QTASK_EVENT_NULL) {
        QTask_LinkQTaskEventHandlerFn(Door_eQTaskType, NetworkGameItem_GetGetGameItemDataQTaskEvent(),
                                      GetItemDataHandler);
        QTask_LinkQTaskEventHandlerFn(Door_eQTaskType, NetworkGameItem_GetGameItemUpdateQTaskEvent(), UpdateHandler);
    }
}

void Door_Close() {
    if (Door_eQTaskType != QTASK_TYPE_UNDEFINED) QTask_DeleteQTaskType(Door_eQTaskType);
    Door_eQTaskType = QTASK_TYPE_UNDEFINED;
}

// STAND-IN: the door's activation replaces these: a toggle sets the target
// state at once, a picked lock opens it, and no sound is named.
void Door_SetPicked(QTask* door, int32_t isPicked) {
    if (door && isPicked) AsDoor(door)->isLocked = 0;
}
void Door_ToggleOpenDoor(QTask* door) {
    if (!door) return;
    Door* d = AsDoor(door);
    d->isOpen = d->isOpen ? 0 : 1;
    d->fOpen = d->isOpen ? 1.0f : 0.0f;
}
void Door_ToggleOpenDoorEx(QTask* door, const Real64x3* /*position*/) { Door_ToggleOpenDoor(door); }
const char* Door_GetActivateSound(QTask* /*door*/) { return ""; }
